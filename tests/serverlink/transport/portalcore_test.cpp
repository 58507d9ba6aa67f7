/*
 * Drives a TCPortalCore against a loopback FramePeer and checks what the session above it is told
 * and in which order. The fixture turns callbacks and selected log lines into entries of one list,
 * so the order across different kinds of report can be compared. Time is a number owned by the
 * fixture: a wait runs out when a test raises it and has the pool check its channels. Network
 * events come in their own time and have to be waited for before the list is compared.
 */
#include "serverlink/transport/portalcore.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/clock.h"
#include "support/framebytes.h"
#include "support/fatallogwatch.h"
#include "support/framepeer.h"
#include "support/heldport.h"

namespace serverlink {
namespace {

using fixture::FramePeer;
using fixture::waitUntil;

// Measured on the fixture's clock, which stands still until tickAfter moves it, so a slow machine
// cannot make this wait run out.
constexpr std::uint32_t kWaitMs = 60000;

// A core aimed at a loopback peer, recording what its session would see: the
// delivery results, the disconnections and the three lines that tell a loss.
struct CoreFixture {
  CoreFixture() {
    platform::setTickSource([this] { return now; });
    core.SetOnTalkResp([this](TwspCommHand r) { seen.push_back("resp " + std::to_string(r)); });
    core.SetOnAgentDisconnect([this] { seen.push_back("disconnect"); });
    core.SetOnMsgReceived([this](const std::string& payload) {
      // Throws before recording, so a message that could not be decoded leaves no entry in seen.
      if (failMessages) throw std::runtime_error("cannot decode");
      seen.push_back("message " + payload);
    });
    core.SetOnServerLog([this](TSysLog& record) {
      const std::string text = record.Text();
      log.push_back({record.Lvl(), text});
      contexts.push_back(record.Ctx());
      // Compares the start of the line, because what follows the prefix varies with the error.
      // Other lines go into log and contexts alone.
      for (const auto& [prefix, name] : kLines)
        if (text.rfind(prefix, 0) == 0) seen.push_back(name);
    });
    core.DefineDestPak("127.0.0.1", peer.port());
  }
  ~CoreFixture() {
    // The installed source reads now through this object, so it must not outlive it. The body of a
    // destructor runs before the members are destroyed, so core and peer already go without it.
    platform::setTickSource({});
  }

  void send(const std::string& msg = "frame") {
    TwspTXpacket p;
    p.TimeOut = kWaitMs;
    p.Msg = msg;
    ASSERT_EQ(core.CommSend(p), 0);
  }
  // Counts what the peer has received since it was made, acknowledgements sent by the core
  // included and across connections, so the number to ask for grows through a test.
  bool peerHas(std::size_t frames) {
    return waitUntil([&] { return peer.frames().size() >= frames; });
  }
  // Looks at the last entry alone, so a test must name the report that ends the sequence it
  // expects; one that comes earlier may already be covered by another when this looks.
  bool seenEnds(const std::string& last) {
    return waitUntil([&] { return !seen.empty() && seen.back() == last; });
  }
  // The pool is checked inside this call, so the reports of a wait that ran out are in seen when
  // it returns and need no waiting.
  void tickAfter(std::uint32_t ms) {
    now += ms;
    core.pool().CheckChannels();
  }

  static inline const std::vector<std::pair<std::string, std::string>> kLines = {
      {"!! ERROR: KOVE Agent connection error #", "error line"},
      {"!! ERROR: KOVE Agent Ping Timeout: ", "ping line"},
      {"!! ERROR: Server KOVE connection failure", "failure line"},
  };

  fixture::FatalLogWatch fatalLog;  // keeps the real fatal log out of the tests
  platform::Tick now = 1000;
  bool failMessages = false;
  std::vector<std::string> seen;
  std::vector<std::pair<std::int32_t, std::string>> log;
  std::vector<int> contexts;
  FramePeer peer;
  // Declared last and so destroyed first, while the peer and the lists its callbacks write to
  // still exist.
  TCPortalCore core;
};

// One way for a channel to end and the reports it must give. The drive member is a plain function
// pointer, so its lambda cannot capture and reaches everything through the fixture.
struct EndingCase {
  const char* name;
  void (*drive)(CoreFixture&);
  std::vector<std::string> seen;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class WhatTheSessionSees : public ::testing::TestWithParam<EndingCase> {};

TEST_P(WhatTheSessionSees, WhenTheChannelEnds) {
  CoreFixture f;
  // An ASSERT that fails inside the lambda returns from the lambda alone; the comparison below
  // still runs and shows how far the sequence got.
  GetParam().drive(f);
  EXPECT_EQ(f.seen, GetParam().seen);
}

// The number after "resp" is the delivery result: 1 for an acknowledged frame, 2 for one lost with
// its channel, 3 for no acknowledgement in time and 4 for no connection in time. With nothing in
// flight there is no result to give. A ping timeout tells the disconnection before the failure
// line, the other losses after it, and a forced end does not tell it at all.
INSTANTIATE_TEST_SUITE_P(
    Endings, WhatTheSessionSees,
    ::testing::Values(
        EndingCase{"NoConnectionWithinTheWait",
                   [](CoreFixture& f) {
                     f.send();
                     f.tickAfter(kWaitMs + 1);  // before the loop lets the socket connect
                   },
                   {"resp 4", "failure line", "disconnect"}},
        EndingCase{"NoAcknowledgementWithinTheWait",
                   [](CoreFixture& f) {
                     f.send();
                     // A frame at the peer proves that the connection stands, which turns the same
                     // expired wait from result 4 into result 3.
                     ASSERT_TRUE(f.peerHas(1));
                     f.tickAfter(kWaitMs + 1);
                   },
                   {"resp 3", "failure line", "disconnect"}},
        EndingCase{"ServerClosesWhileAFrameWaits",
                   [](CoreFixture& f) {
                     f.send();
                     ASSERT_TRUE(f.peerHas(1));
                     f.peer.close();
                     ASSERT_TRUE(f.seenEnds("disconnect"));
                   },
                   {"resp 2", "failure line", "disconnect"}},
        EndingCase{"ServerClosesWhileNothingIsInFlight",
                   [](CoreFixture& f) {
                     f.send();
                     ASSERT_TRUE(f.peerHas(1));
                     f.peer.ack();
                     ASSERT_TRUE(f.seenEnds("resp 1"));
                     // Drops the delivered frame's result, so that the list holds nothing but the
                     // ending.
                     f.seen.clear();
                     f.peer.close();
                     ASSERT_TRUE(f.seenEnds("disconnect"));
                   },
                   {"failure line", "disconnect"}},
        EndingCase{"SocketErrorWhileConnecting",
                   [](CoreFixture& f) {
                     const testsupport::ReservedPort closed;
                     // Replaces the fixture's destination and has to come before the send, which
                     // is what opens the channel.
                     f.core.DefineDestPak("127.0.0.1", closed.port());
                     f.send();
                     ASSERT_TRUE(f.seenEnds("disconnect"));
                   },
                   {"resp 2", "error line", "failure line", "disconnect"}},
        EndingCase{"ServerPingsStop",
                   [](CoreFixture& f) {
                     // In seconds. The watchdog allows one and a half intervals, here 3000 ms, and
                     // fires when that is exceeded, hence the 3001 below.
                     f.core.pool().FPing_Interval = 2;
                     f.send();
                     ASSERT_TRUE(f.peerHas(1));
                     f.peer.ack();
                     f.peer.ping();
                     // The second frame is the core's answer to the ping, so the watchdog is
                     // running by now. The acknowledgement was sent ahead of the ping, so its
                     // "resp 1" is in the list as well and the clear below removes it.
                     ASSERT_TRUE(f.peerHas(2));
                     f.seen.clear();
                     f.tickAfter(3001);
                   },
                   {"ping line", "disconnect", "failure line"}},
        EndingCase{"ForcedWhileAFrameIsInFlight",
                   [](CoreFixture& f) {
                     f.send();
                     ASSERT_TRUE(f.peerHas(1));
                     // Reports from inside the call, so the lists can be compared without waiting.
                     f.core.ForceDisconnect();
                   },
                   {"resp 2", "failure line"}}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

TEST(PortalCore, ForcedDisconnectionSwallowsOnlyItsOwnLoss) {
  CoreFixture f;
  f.core.ForceDisconnect();  // no channel yet: nothing to swallow later
  f.send("one");
  ASSERT_TRUE(f.peerHas(1));
  f.peer.ack();
  ASSERT_TRUE(f.seenEnds("resp 1"));
  f.core.ForceDisconnect();
  // The forced end gives its failure line but no "disconnect", and no further result, since the
  // frame was already acknowledged.
  EXPECT_EQ(f.seen, (std::vector<std::string>{"resp 1", "failure line"}));

  f.core.pool().CheckChannels();
  f.send("two");
  // Frames are counted across connections: "one" came over the first, "two" over the channel
  // opened after the forced end.
  ASSERT_TRUE(f.peerHas(2));
  f.peer.close();
  ASSERT_TRUE(f.seenEnds("disconnect")) << "a later loss is told again";
}

TEST(PortalCore, MessageGoesToTheSessionAndAFailingHandlerClosesTheChannel) {
  CoreFixture f;
  f.send();
  ASSERT_TRUE(f.peerHas(1));
  f.peer.ack();
  TwspTXpacket reply;
  reply.Msg = "payload";
  f.peer.send(wspWriteFrame(reply, 0, true));
  ASSERT_TRUE(f.seenEnds("message payload"));

  f.failMessages = true;
  f.peer.send(wspWriteFrame(reply, 0, true));
  ASSERT_TRUE(f.seenEnds("disconnect"));
  // Searches the whole log, because an entry of level 5 comes with a rule above and below it and
  // other entries may surround it.
  bool logged = false;
  for (const auto& [level, text] : f.log)
    logged |= level == 5 &&
              text == "!! ERROR in TCPortalCore.OnKOVETalkMessage(): impossible to handle the KOVE base message";
  EXPECT_TRUE(logged);
}

TEST(PortalCore, DeliveryResultIsPassedOnAndLogged) {
  CoreFixture f;
  // Calls the pool's callback directly, so no connection is needed; the 7 has no name among the
  // results and must be passed on all the same.
  f.core.pool().FOnCommHND(0, wspCommHandACK);
  f.core.pool().FOnCommHND(0, static_cast<TwspCommHand>(7));
  EXPECT_EQ(f.seen, (std::vector<std::string>{"resp 1", "resp 7"}));
  // The first result logs one entry of level 0. The unknown one logs at level 4 and so takes
  // three, rule, text and rule: 1 + 3 = 4, with its text at index 2.
  ASSERT_EQ(f.log.size(), 4u);
  EXPECT_EQ(f.log[0], (std::pair<std::int32_t, std::string>{
                          0, "In TCPortalCore.OnKOVETalkCommHND: TwspCommHand= \"Delivery OK\""}));
  EXPECT_EQ(f.log[2], (std::pair<std::int32_t, std::string>{
                          4, "WW In TCPortalCore.OnKOVETalkCommHND: TwspCommHand= \"UNKNOWN\""}));
}

// Levels 0 and 3 give the bare text, 4 to 6 a banner with a sign of their own, and levels outside
// 0 to 6 nothing.
TEST(PortalCore, LogEntriesAboveThreeComeInABanner) {
  struct Row {
    std::int32_t level;
    std::vector<std::string> entries;
  };
  const std::vector<Row> rows = {
      {0, {"text"}},
      {3, {"text"}},
      {4, {std::string(73, 'W'), "WW text", std::string(73, 'W')}},
      {5, {std::string(73, '!'), "!! text", std::string(73, '!')}},
      {6, {std::string(73, 'X'), "XX text", std::string(73, 'X')}},
      {7, {}},
      {-1, {}},
  };
  for (const Row& row : rows) {
    // A new fixture for each row, so that its log starts empty.
    CoreFixture f;
    f.core.LogMsg("text", row.level);
    std::vector<std::string> texts;
    for (const auto& [level, text] : f.log) {
      EXPECT_EQ(level, row.level);
      texts.push_back(text);
    }
    EXPECT_EQ(texts, row.entries) << "level " << row.level;
    for (int ctx : f.contexts) EXPECT_EQ(ctx, 61);
  }
}

TEST(PortalCore, InitPicksTheServerOfTheCore) {
  TIniMngKOVE settings;
  settings.talk_ping_timeout = 45;
  settings.talk_server_address = "first.example";
  settings.talk_port = 8014;
  settings.talk_server_address2 = "second.example";
  settings.talk_port2 = 9000;
  // Nothing is sent, so the core needs neither peer nor clock. The second Init on the same core
  // shows that an earlier destination is replaced.
  TCPortalCore core;
  core.Init(settings, 1);
  EXPECT_EQ(core.destination().adrs, "first.example");
  EXPECT_EQ(core.destination().port, 8014);
  EXPECT_EQ(core.pool().FPing_Interval, 45);
  core.Init(settings, 2);
  EXPECT_EQ(core.destination().adrs, "second.example");
  EXPECT_EQ(core.destination().port, 9000);
}

TEST(PortalCore, StartAndStopFlipTheFlag) {
  CoreFixture f;
  std::vector<bool> raised;
  f.core.SetOnServerStart([&](bool s) { raised.push_back(s); });
  f.core.SetOnServerStop([&](bool s) { raised.push_back(s); });
  f.core.Start();
  EXPECT_TRUE(f.core.IsStarted());
  f.log.clear();
  f.core.Start();
  // Two rules and the warning between them, as for any entry of level 4. The second Start raises
  // no callback either: the list below holds a single true.
  ASSERT_EQ(f.log.size(), 3u);
  EXPECT_EQ(f.log[1].second, "WW WARNING CPortalCore is already started");
  f.core.Stop();
  EXPECT_FALSE(f.core.IsStarted());
  EXPECT_EQ(raised, (std::vector<bool>{true, false}));
  f.send("stopped");  // the core itself sends whether started or not
  EXPECT_TRUE(f.peerHas(1));
}

}  // namespace
}  // namespace serverlink
