/*
 * Runs one TwspTalkChan against a loopback FramePeer and checks the order of its reports: results
 * of sent frames, received data, errors and the disconnection. Frames wait in a queue and go out
 * one at a time, each after the acknowledgement of the one ahead; the tests upset this with
 * silence, closed or reset links, refused ports and malformed frames. The fixture writes the
 * callbacks into one list of strings. The clock is a number moved by the tests, and waits run out
 * only when CheckTimeOut is called, while socket events have to be waited for.
 */
#include "serverlink/transport/transportchannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "platform/clock.h"
#include "support/fatallogwatch.h"
#include "support/framebytes.h"
#include "support/framepeer.h"
#include "support/heldport.h"
#include "support/testtls.h"

namespace serverlink {
namespace {

using fixture::FramePeer;
using fixture::sealedFrame;
using fixture::settle;
using fixture::waitUntil;

constexpr std::uint32_t kWaitMs = 60000;

class TransportChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setTickSource([this] { return now; });
    chan.events.OnSockHND = [this](std::int32_t elapsed, TwspCommHand r, const TwspHNDpacket&) {
      // The numbers seen below are 1 for acknowledged, 2 for lost with the channel, 3 for no
      // acknowledgement in time and 4 for no connection in time.
      events.push_back("result " + std::to_string(r));
      elapsedOf.push_back(elapsed);
    };
    chan.events.OnSockSTR = [this](const TwspRXpacket& p) {
      events.push_back("data " + p.Msg);
      packets.push_back(p);
    };
    chan.events.OnSockDisconnect = [this](const std::string&, std::int32_t) {
      events.push_back("disconnect");
    };
    chan.events.OnSockError = [this](int code, const std::string& host, std::int32_t port) {
      events.push_back("error " + std::to_string(code) + " " + host + ":" + std::to_string(port));
    };
    chan.events.OnPingFailed = [this](const std::string&, std::int32_t, std::int32_t) {
      events.push_back("ping failed");
    };
  }
  void TearDown() override {
    // The tick source reads now through this fixture, so it is taken out before the members are
    // destroyed.
    platform::setTickSource({});
  }

  void open(quint16 port, int pingInterval = 60) {
    // The last argument is the TLS context, and null gives a plain connection. The interval is in
    // seconds.
    chan.Init({"127.0.0.1", port}, 0, pingInterval, nullptr);
  }
  void send(const std::string& msg) {
    TwspTXpacket p;
    p.TimeOut = kWaitMs;
    p.Msg = msg;
    ASSERT_EQ(chan.Send(p), 0);
  }
  // Connected, its first frame acknowledged: nothing in flight.
  void openIdle() {
    open(peer.port());
    send("one");
    ASSERT_TRUE(framesReach(1));
    peer.ack();
    // Leaves "result 1" as the first entry, which tests that start from here find at the head of
    // their list.
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
  }
  bool framesReach(std::size_t n) { return waitUntil([&] { return peer.frames().size() >= n; }); }
  bool disconnected() {
    return waitUntil([&] { return !events.empty() && events.back() == "disconnect"; });
  }
  // Skips the 16 header bytes and inflates the rest, so it suits frames with a compressed payload
  // and no others.
  static std::string payloadOf(const std::string& frame) {
    std::string out, error;
    wspInflate(frame.substr(16), kMaxPayloadBytes, out, error);
    return out;
  }

  platform::Tick now = 1000;
  fixture::FatalLogWatch fatalLog;
  std::vector<std::string> events;
  std::vector<std::int32_t> elapsedOf;
  std::vector<TwspRXpacket> packets;
  FramePeer peer;
  // Last of the members and so destroyed first, while the peer and the lists its callbacks write
  // to are still there.
  TwspTalkChan chan;
};

TEST_F(TransportChannel, FramesQueuedBeforeConnectingGoOutOnePerAcknowledgement) {
  open(peer.port());
  send("one");
  send("two");
  send("three");
  for (std::size_t i = 1; i <= 3; ++i) {
    ASSERT_TRUE(framesReach(i));
    // Gives a frame that goes out too early the time to arrive; checked at once, the count could
    // be right just because that frame was still on its way.
    settle(50);
    ASSERT_EQ(peer.frames().size(), i) << "a frame went out before the one ahead was acknowledged";
    peer.ack();
    ASSERT_TRUE(waitUntil([&] { return events.size() == i; }));
  }
  EXPECT_EQ(payloadOf(peer.frames()[0]), "one");
  EXPECT_EQ(payloadOf(peer.frames()[2]), "three");
  EXPECT_EQ(events, (std::vector<std::string>{"result 1", "result 1", "result 1"}));
  EXPECT_EQ(chan.status()->state(), TClientStatus::IDLE);
  EXPECT_TRUE(fatalLog.texts().empty());
}

TEST_F(TransportChannel, ReceivedFramesAreAcknowledgedAndDataHandedUp) {
  open(peer.port());
  send("hello");
  ASSERT_TRUE(framesReach(1));
  peer.ack();
  TwspTXpacket reply;
  reply.Msg = "abc";
  // Ping and data travel in one write, and the answers must come back in the same order, behind
  // the "hello" that is frame 0.
  peer.send(fixture::sealedFrame(0, -2, "any") + wspWriteFrame(reply, 0, true));
  ASSERT_TRUE(framesReach(3));
  EXPECT_EQ(peer.frames()[1], fixture::kPingAck);
  EXPECT_EQ(peer.frames()[2], fixture::kAbcAck);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].Msg, "abc");
  EXPECT_EQ(packets[0].SrcIPadrs, "127.0.0.1");
  EXPECT_EQ(packets[0].SrcIPport, peer.port());
  EXPECT_FALSE(packets[0].IsSSL);
}

TEST_F(TransportChannel, WithATlsContextFramesPassTheFilter) {
  fixture::TestContexts tls;
  // A peer of its own with the server's context; the fixture's plain peer is not used in this
  // test.
  FramePeer tlsPeer(tls.server);
  chan.Init({"127.0.0.1", tlsPeer.port()}, 0, 60, tls.client);
  send("over tls");
  ASSERT_TRUE(waitUntil([&] { return tlsPeer.frames().size() == 1; }));
  EXPECT_EQ(payloadOf(tlsPeer.frames()[0]), "over tls");
  tlsPeer.ack();
  TwspTXpacket reply;
  reply.Msg = "abc";
  tlsPeer.send(wspWriteFrame(reply, 0, true));
  ASSERT_TRUE(waitUntil([&] { return tlsPeer.frames().size() == 2; }));
  EXPECT_EQ(tlsPeer.frames()[1], fixture::kAbcAck);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_TRUE(packets[0].IsSSL);

  // Ends the TLS session in an orderly way, which must reach the owner as a plain disconnection
  // and leave the fatal log empty.
  tlsPeer.closeTls();
  ASSERT_TRUE(disconnected());
  EXPECT_EQ(events, (std::vector<std::string>{"result 1", "data abc", "disconnect"}));
  // GoogleTest evaluates the streamed text only when the check fails, so front() is not reached on
  // an empty list.
  EXPECT_TRUE(fatalLog.texts().empty()) << fatalLog.texts().front();
}

TEST_F(TransportChannel, ConnectionKeepsAliveWithoutDelay) {
  open(peer.port());
  send("x");
  ASSERT_TRUE(framesReach(1));
  // Read after a frame has arrived, when the connection is up and its options are set.
  int fd = static_cast<int>(chan.socket().socketDescriptor());
  int keepAlive = 0, noDelay = 0;
  socklen_t len = sizeof(int);
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &len), 0);
  ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
  EXPECT_EQ(keepAlive, 1);
  EXPECT_EQ(noDelay, 1);
}

TEST_F(TransportChannel, RepeatedAcknowledgementTakesNoFrameOffTheQueue) {
  open(peer.port());
  send("one");
  send("two");
  ASSERT_TRUE(framesReach(1));
  peer.ack();
  peer.ack();  // arrives while "two" is queued but not yet on the wire
  ASSERT_TRUE(framesReach(2)) << "the second frame was taken as acknowledged without being sent";
  EXPECT_EQ(payloadOf(peer.frames()[1]), "two");
  // Two acknowledgements have been sent, yet just one result is raised: the repeated one belongs
  // to no frame on the wire.
  EXPECT_EQ(events, (std::vector<std::string>{"result 1"}));
  peer.ack();
  ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
}

// Frames handed over by the handlers of a read, while it frees the line or
// while the line is busy, keep their place in the queue and go out as the
// frame writer makes them.
TEST_F(TransportChannel, FramesHandedOverDuringAReadKeepTheirOrderAndBytes) {
  openIdle();
  std::vector<TwspTXpacket> handed;
  auto handOver = [&](const std::string& msg) {
    TwspTXpacket p;
    p.TimeOut = kWaitMs;
    p.Msg = msg + std::string(300, '.');
    // Ids from 10 upward stay clear of the reserved -1 and -2 and make each frame's bytes
    // different, so a swap shows in the final comparison.
    p.MsgID = static_cast<std::uint32_t>(10 + handed.size());
    handed.push_back(p);
    ASSERT_EQ(chan.Send(p), 0);
  };
  // Leaves out the acknowledgements the channel writes for received data, told by the id word at
  // byte 8 of the header.
  auto dataFrames = [&] {
    std::vector<std::string> out;
    for (const std::string& f : peer.frames())
      if (static_cast<std::int32_t>(wspWordAt(f, 8)) != kAckId) out.push_back(f);
    return out;
  };
  auto dataFrom = [](const std::string& msg) {
    TwspTXpacket p;
    p.Msg = msg;
    return wspWriteFrame(p, 0, true);
  };
  handOver("two");
  ASSERT_TRUE(framesReach(2));
  chan.events.OnSockSTR = [&](const TwspRXpacket& p) { handOver("reply to " + p.Msg); };
  chan.events.OnSockHND = [&](std::int32_t, TwspCommHand, const TwspHNDpacket&) {
    events.push_back("result");
    // openIdle left one entry and the line above adds the second when "two" is acknowledged, so
    // this sends once; later results make the list longer and send nothing.
    if (events.size() == 2) handOver("after the acknowledgement");
  };
  // Data and the acknowledgement of "two" in one read: the line frees in it,
  // and what the handlers hand over follows in their order.
  peer.send(dataFrom("x") + fixture::sealedFrame(kCompressedBit, -1, kAckReply));
  // The three are "one", "two" and "reply to x". The last was handed over while "two" still held
  // the line and goes out once that read has freed it.
  ASSERT_TRUE(waitUntil([&] { return dataFrames().size() == 3; }));
  // Data alone while "reply to x" waits for its acknowledgement.
  peer.send(dataFrom("y"));
  // Four frames handed over: "two", "reply to x", "after the acknowledgement" and "reply to y".
  // The last two are still queued at this point.
  ASSERT_TRUE(waitUntil([&] { return handed.size() == 4; }));
  // Each acknowledgement lets one queued frame out, so the fourth data frame is "after the
  // acknowledgement" and the fifth "reply to y".
  for (std::size_t n = 4; n <= 5; ++n) {
    peer.ack();
    ASSERT_TRUE(waitUntil([&] { return dataFrames().size() == n; }));
  }
  ASSERT_EQ(handed[1].Msg.substr(0, 10), "reply to x");
  ASSERT_EQ(handed[2].Msg.substr(0, 9), "after the");
  ASSERT_EQ(handed[3].Msg.substr(0, 10), "reply to y");
  const std::vector<std::string> sent = dataFrames();
  // The first frame went out through openIdle and is not in handed, so it is taken as sent; the
  // others are built anew by the frame writer and must match byte for byte.
  std::vector<std::string> expected{sent[0]};  // "one"
  for (const TwspTXpacket& p : handed) expected.push_back(wspWriteFrame(p, 0, true));
  EXPECT_EQ(sent, expected);
}

TEST_F(TransportChannel, NoAcknowledgementInTimeGivesTheTimeOutAndReportsTheFramesBehind) {
  open(peer.port());
  send("one");
  send("two");
  ASSERT_TRUE(framesReach(1));
  now += kWaitMs;
  EXPECT_FALSE(chan.CheckTimeOut(now)) << "the wait runs out only when strictly exceeded";
  now += 1;
  EXPECT_TRUE(chan.CheckTimeOut(now));
  // The frame on the wire gets the time-out, while the one behind it was never sent and fails with
  // the channel.
  EXPECT_EQ(events, (std::vector<std::string>{"result 3", "result 2", "disconnect"}));
  EXPECT_EQ(elapsedOf[0], static_cast<std::int32_t>(kWaitMs + 1));
  // The channel closes its socket too, which the peer notices a little later.
  ASSERT_TRUE(waitUntil([&] { return !peer.connected(); }));
}

TEST_F(TransportChannel, PeerClosingWhileAnAcknowledgementIsAwaitedFailsEveryQueuedFrame) {
  open(peer.port());
  send("one");
  send("two");
  ASSERT_TRUE(framesReach(1));
  peer.close();
  ASSERT_TRUE(disconnected());
  EXPECT_EQ(events, (std::vector<std::string>{"result 2", "result 2", "disconnect"}));
  // True although the clock has not moved: the answer also tells that a channel is already over.
  EXPECT_TRUE(chan.CheckTimeOut(now));
}

TEST_F(TransportChannel, PeerClosingAnIdleChannelOnlyDisconnects) {
  openIdle();
  peer.close();
  ASSERT_TRUE(disconnected());
  EXPECT_EQ(events, (std::vector<std::string>{"result 1", "disconnect"}));
}

// A peer gone while the frames it wrote together are being handled: the
// acknowledgement of the next one cannot be written. The channel ends there,
// its frames behind not taken, and says so; a link whose writes fail is no
// link that waits for more.
TEST_F(TransportChannel, APeerGoneWhileItsFramesAreHandledEndsTheChannel) {
  openIdle();
  chan.events.OnSockSTR = [this](const TwspRXpacket& p) {
    events.push_back("data " + p.Msg);
    if (p.Msg == "a") peer.reset();
  };
  // Joined into one write so that the frames can be read together, with "b" to "d" already waiting
  // when the handler of "a" resets the link.
  std::string together;
  for (const char* msg : {"a", "b", "c", "d"}) {
    TwspTXpacket frame;
    frame.Msg = msg;
    together += wspWriteFrame(frame, 0, true);
  }
  peer.send(together);
  ASSERT_TRUE(disconnected());
  EXPECT_EQ(events, (std::vector<std::string>{"result 1", "data a", "data b", "disconnect"}));
  EXPECT_TRUE(chan.CheckTimeOut(now));
}

// The same for a frame put on the wire after the peer went: it and the frames
// behind it fail at the event loop's next pass, not after the
// acknowledgement's whole wait.
TEST_F(TransportChannel, AFrameWrittenToAPeerThatIsGoneFailsAtOnce) {
  openIdle();
  peer.reset();
  // Send still accepts the frame, as its return value says nothing about the link; the loss is
  // told later through the callbacks.
  send("two");
  send("three");
  EXPECT_EQ(events.size(), 1u) << "nothing is raised inside a sender";
  ASSERT_TRUE(disconnected());
  EXPECT_EQ(events, (std::vector<std::string>{"result 1", "result 2", "result 2", "disconnect"}));
  EXPECT_TRUE(chan.CheckTimeOut(now));
}

TEST_F(TransportChannel, RefusedConnectionGivesFailureErrorAndDisconnection) {
  const testsupport::ReservedPort closed;
  const auto port = static_cast<quint16>(closed.port());
  open(port);
  send("one");
  ASSERT_TRUE(disconnected());
  // The channel passes on Qt's own error number, so the expected text is built from the enum.
  const std::string refused = std::to_string(QAbstractSocket::ConnectionRefusedError);
  EXPECT_EQ(events, (std::vector<std::string>{"result 2",
                                              "error " + refused + " 127.0.0.1:" + std::to_string(port),
                                              "disconnect"}));
  // The value -2 stands for a closed channel, unlike the -3 for a full queue.
  EXPECT_EQ(chan.Send(TwspTXpacket{}), -2) << "a closed channel takes no more frames";
}

TEST_F(TransportChannel, NoConnectionInTimeGivesTheConnectTimeOut) {
  open(peer.port());
  send("one");
  // The clock runs out before the event loop has let the socket connect.
  now += kWaitMs + 1;
  EXPECT_TRUE(chan.CheckTimeOut(now));
  EXPECT_EQ(events, (std::vector<std::string>{"result 4", "disconnect"}));
}

TEST_F(TransportChannel, PingsThenSilenceFireTheWatchdog) {
  // With an interval of 2 seconds the watchdog allows 3000 ms after a ping.
  open(peer.port(), 2);
  send("one");
  ASSERT_TRUE(framesReach(1));
  peer.ack();
  ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
  now += 10000;
  EXPECT_FALSE(chan.CheckTimeOut(now)) << "before the first ping there is no watchdog";
  peer.ping();
  // The second frame is the answer to the ping, which proves that the ping was handled at the
  // present clock value, 11000. At 14000 the watchdog must still hold, at 14001 it fires.
  ASSERT_TRUE(framesReach(2));
  now += 3000;  // one and a half intervals, not more
  EXPECT_FALSE(chan.CheckTimeOut(now));
  now += 1;
  EXPECT_TRUE(chan.CheckTimeOut(now));
  EXPECT_EQ(events, (std::vector<std::string>{"result 1", "ping failed", "disconnect"}));
}

TEST_F(TransportChannel, LengthWordOutOfRangeClosesTheChannel) {
  open(peer.port());
  send("one");
  ASSERT_TRUE(framesReach(1));
  // As a signed number this length word is -2147483648, the lowest a 32-bit word can hold.
  peer.send(fixture::rawFrame(0, 0, "", 0, 0x80000000u));
  ASSERT_TRUE(disconnected());
  // "one" was still waiting for its acknowledgement, so it fails with the channel.
  EXPECT_EQ(events, (std::vector<std::string>{"result 2", "disconnect"}));
  const auto fatal = fatalLog.texts();
  // The banner puts its text ninth: four blank lines, a rule, the title, a rule and a fixed
  // sentence come first.
  ASSERT_GE(fatal.size(), 9u);
  EXPECT_EQ(fatal[8], "ERROR in TSocketStatus.OnRead(): length word -2147483648 out of range");
}

TEST_F(TransportChannel, FatalBannerFramesTheText) {
  open(peer.port());
  chan.status()->LogFatal("the text");
  const std::string rule(45, '#');
  EXPECT_EQ(fatalLog.texts(), (std::vector<std::string>{" ", " ", " ", " ", rule,
                                             "####### TSocketStatus Security shield #######", rule,
                                             "A fatal error is occured in class TSocketStatus!",
                                             "the text", " ", " ", " ", " "}));
}

// A peer whose check words are all wrong: its frames are handled, and the
// fatal log, which nothing rotates, gets one banner for the channel and one
// line with the count of the rest when it closes.
TEST_F(TransportChannel, WrongCheckWordsAreLoggedOncePerChannel) {
  open(peer.port());
  send("one");
  ASSERT_TRUE(framesReach(1));
  peer.ack();
  // Frames with the same wrong check word; all five are still handed up as data.
  for (int i = 0; i < 5; ++i) peer.send(fixture::rawFrame(0, 0, "frame " + std::to_string(i), 0x1234));
  ASSERT_TRUE(waitUntil([&] { return packets.size() == 5; }));
  peer.close();
  ASSERT_TRUE(disconnected());

  const auto fatal = fatalLog.texts();
  // One banner has 13 lines, four blank ones at each end and five between, and the closing count
  // adds one more. The first frame is in the banner, so the count says 4.
  ASSERT_EQ(fatal.size(), 14u);
  EXPECT_EQ(std::count_if(fatal.begin(), fatal.end(),
                          [](const std::string& line) { return line.find("wrong check word") != std::string::npos; }),
            2);
  EXPECT_NE(fatal[8].find("wrong check word 1234"), std::string::npos);
  EXPECT_EQ(fatal[13], "ERROR in TSocketStatus.OnRead(): 4 more frames with a wrong check word from 127.0.0.1:" +
                           std::to_string(peer.port()));
}

TEST_F(TransportChannel, QueueHoldsAHundredThousandFrames) {
  const testsupport::ReservedPort closed;
  open(static_cast<quint16>(closed.port()));
  TwspTXpacket p;
  p.TimeOut = kWaitMs;
  // The loop leaves no room for socket events, so the refused connection is not noticed and the
  // channel goes on taking frames until the queue is full.
  for (std::size_t i = 0; i < kSendQueueLimit; ++i) ASSERT_EQ(chan.Send(p), 0);
  EXPECT_EQ(chan.Send(p), -3);
  // The frame turned away with -3 was not added.
  EXPECT_EQ(chan.status()->ElementCount(), static_cast<int>(kSendQueueLimit));
}

TEST(TransportChannelTick, EveryFifthTickWithoutAFrameInFlightAsksForTheNextFrame) {
  fixture::FatalLogWatch fatalLog;
  QTcpSocket socket;  // never connected
  ChannelEvents events;
  int asked = 0;
  // Built without a channel around it; the last argument is the callback that asks for the next
  // queued frame, counted here.
  TSocketStatus ss(socket, events, {"127.0.0.1", 1}, nullptr, [&] { ++asked; });
  // Ticks are counted by calls, not by time, so the clock's value plays no part in these four.
  for (int tick = 1; tick <= 4; ++tick) ASSERT_FALSE(ss.CheckTimeOut(platform::tickNow()));
  EXPECT_EQ(asked, 0);
  ASSERT_FALSE(ss.CheckTimeOut(platform::tickNow()));
  EXPECT_EQ(asked, 1) << "the fifth tick of a connecting channel offers its queue again";

  TwspTXpacket p;
  p.TimeOut = kWaitMs;
  ASSERT_EQ(ss.Send(p), 0);
  ss.Connected();  // the head goes on the wire: an acknowledgement is awaited
  ASSERT_EQ(ss.state(), TClientStatus::WAIT_ACK);
  // Counted from here, because the steps above may have asked on their own account.
  const int before = asked;
  // Ten ticks are two rounds of five, enough for two requests if the frame in flight did not hold
  // them back.
  for (int tick = 1; tick <= 10; ++tick) ASSERT_FALSE(ss.CheckTimeOut(platform::tickNow()));
  EXPECT_EQ(asked, before) << "a frame in flight is not offered again";
}

}  // namespace
}  // namespace serverlink
