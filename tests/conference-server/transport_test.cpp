// The server's side of the transport and each of its fault switches, seen
// from a bare client that reads every byte the server writes.

#include "foundation/error.h"
#include "serverlink/transport/frame.h"
#include "support/rawclient.h"
#include "support/serverfixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace servertest;
using namespace serverlink;
using conference::BadFrame;
using conference::LinkFaults;
using conference::Wire;
using conference::WireMessage;

// A message the server pushes; its contents do not matter here.
WireMessage Dummy(std::int32_t dbid) {
  TMessageKOVE_DUMMY dummy;
  dummy.SetDbId(dbid);
  return Wire(dummy);
}

WireMessage ChangeStatus(std::int32_t status) {
  TMessageKOVE_CHANGE_ST_REQ change;
  change.SetStatus(status);
  return Wire(change);
}

// Undoes the layers in the reverse of the sending order: inflate, then the codec, then the message
// class. It inflates without looking at the compressed bit, so it suits compressed frames only.
std::int32_t DummyId(RawClient& client, const RawFrame& frame) {
  std::string payload;
  std::string error;
  EXPECT_EQ(wspInflate(frame.payload, kMaxPayloadBytes, payload, error), InflateResult::Ok)
      << error;
  return conference::Decoded<TMessageKOVE_DUMMY>(client.codec().Read(payload).body)->DbId();
}

// Starts a fresh server and one connected client, not signed in, for each test. Derived fixtures
// change the server by overriding Options.
class ServerTransport : public testing::Test {
 protected:
  void SetUp() override {
    server = StartServer(Options());
    ASSERT_TRUE(server);
    client = std::make_unique<RawClient>(server->port());
    ASSERT_TRUE(client->connected());
    // A TCP connect can succeed before the server has counted the connection, and the tests' calls
    // expect to reach exactly one.
    ASSERT_TRUE(WaitUntil([&] { return server->Connections("") == 1; }));
  }
  // Called from SetUp and not from a constructor, so a derived fixture's override takes effect
  // before the server starts.
  virtual conference::ServerOptions Options() { return QuietOptions(); }

  // The data frame the server writes next, after any acknowledgement.
  std::optional<RawFrame> NextData(std::chrono::milliseconds timeout = 5s) {
    // Each frame gets the full time-out anew. Frames with another id are dropped without being
    // acknowledged, and the data frame itself is left for the caller to acknowledge.
    for (auto frame = client->NextFrame(timeout); frame; frame = client->NextFrame(timeout))
      if (frame->id == 0) return frame;
    return std::nullopt;
  }

  std::unique_ptr<conference::ConferenceServer> server;
  std::unique_ptr<RawClient> client;
};

TEST_F(ServerTransport, AcknowledgesEachFrameAtOnceWithItsHeader) {
  TwspTXpacket packet;
  packet.Msg = client->codec().Payload(ChangeStatus(2));
  // The bytes are kept because the expected acknowledgement is built from them below.
  const std::string sent = wspWriteFrame(packet, 0, true);
  client->Write(sent);

  const auto ack = client->NextFrame();
  ASSERT_TRUE(ack);
  std::string expected;
  wspShakeReply(sent, kAckReply, expected);
  EXPECT_EQ(ack->bytes, expected);
  // The kind word is that of the frame being answered: the bit comes back set although the
  // acknowledgement's own payload is plain text.
  EXPECT_EQ(ack->kind, kCompressedBit);
  // The request is not from a signed-in user: the server answers it, after
  // the acknowledgement, with a rejection.
  EXPECT_TRUE(client->Next<TMessageKOVE_REJECT>());
}

TEST_F(ServerTransport, NeverAcknowledgesAnAcknowledgement) {
  ASSERT_EQ(server->Push("", Dummy(1)), 1);
  const auto data = NextData();
  ASSERT_TRUE(data);
  client->Ack(*data);
  // Pings are off in these options, so a frame within the 300 ms could only be an answer to the
  // acknowledgement.
  EXPECT_FALSE(client->NextFrame(300ms));
}

TEST_F(ServerTransport, SendsCompressedFramesOneAtATime) {
  ASSERT_EQ(server->Push("", Dummy(1)), 1);
  // Both messages are pushed before anything is read, so the second has to wait inside the server.
  ASSERT_EQ(server->Push("", Dummy(2)), 1);
  const auto first = NextData();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->compressed());
  EXPECT_TRUE(first->checkWordMatches());
  EXPECT_EQ(DummyId(*client, *first), 1);
  EXPECT_FALSE(client->NextFrame(300ms))
      << "the second frame went before the first was acknowledged";

  client->Ack(*first);
  const auto second = NextData();
  ASSERT_TRUE(second);
  EXPECT_EQ(DummyId(*client, *second), 2);
}

// The check word is not what a frame is judged by: the server answers and
// reads a frame whose check word is wrong, as the agent does.
TEST_F(ServerTransport, HandlesAFrameWithAWrongCheckWordAsACorrectOne) {
  TwspTXpacket packet;
  packet.Msg = client->codec().Payload(ChangeStatus(2));
  std::string frame = wspWriteFrame(packet, 0, true);
  // Byte 1 lies in the check word, bytes 0 to 3. Flipping one bit there is sure to make it wrong
  // and leaves kind, id and length as they were.
  frame[1] = static_cast<char>(frame[1] ^ 0x01);
  client->Write(frame);
  const auto ack = client->NextFrame();
  ASSERT_TRUE(ack);
  // Id and payload are written out here, so the test pins the values on the wire and not just the
  // constants.
  EXPECT_EQ(ack->id, -1);
  EXPECT_EQ(ack->payload, "WSP_ACK");
  EXPECT_TRUE(server->Next("", KOVE_CHANGE_ST_REQ));
}

class ServerTransportCloses : public ServerTransport,
                              public testing::WithParamInterface<std::uint32_t> {};

// A length word that cannot be framed leaves nothing to read after it.
TEST_P(ServerTransportCloses, OnALengthWordOutOfRange) {
  std::string header(kFrameHeaderSize, '\0');
  // Writes the length word at offset 12, lowest byte first: 0xFFFFFFF0 becomes F0 FF FF FF, which
  // reads back as -16.
  for (int i = 0; i < 4; ++i) header[12 + i] = static_cast<char>(GetParam() >> (8 * i) & 0xFF);
  client->Write(header);
  EXPECT_TRUE(client->WaitClosed());
}

// The first value is negative as a signed word; the second is one byte more than the largest
// payload allowed.
INSTANTIATE_TEST_SUITE_P(NegativeAndHuge, ServerTransportCloses,
                         testing::Values(0xFFFFFFF0u,
                                         static_cast<std::uint32_t>(kMaxPayloadBytes + 1)));

// Short times keep these tests quick: a ping after 50 ms, and 400 ms for its acknowledgement to
// come.
class ServerTransportWithTimes : public ServerTransport {
 protected:
  conference::ServerOptions Options() override {
    auto options = QuietOptions();
    options.pingInterval = 50ms;
    options.ackTimeout = 400ms;
    return options;
  }
};

TEST_F(ServerTransportWithTimes, PingsAnIdleLineUntilPingingStops) {
  const auto ping = client->NextFrame();
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->id, kPingId);
  // A ping is a header alone: no compressed bit and no payload.
  EXPECT_EQ(ping->kind, 0u);
  EXPECT_TRUE(ping->payload.empty());
  client->Ack(*ping);
  const auto again = client->NextFrame();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, kPingId);

  LinkFaults quiet;
  quiet.pinging = false;
  // Pinging is switched off while the second ping is still unacknowledged, so that no third one
  // can follow the acknowledgement.
  ASSERT_EQ(server->SetLinkFaults("", quiet), 1);
  client->Ack(*again);
  // At one ping per 50 ms, 300 ms of silence spans about six that would have come.
  EXPECT_FALSE(client->NextFrame(300ms));
}

TEST_F(ServerTransportWithTimes, ClosesWhenAnAcknowledgementDoesNotCome) {
  const auto ping = client->NextFrame();
  ASSERT_TRUE(ping);
  // The ping is left unacknowledged. Two seconds leave ample room over the 400 ms limit.
  EXPECT_TRUE(client->WaitClosed(2s));
}

// --- Acknowledgement faults --------------------------------------------------------

struct AckCase {
  const char* name;
  LinkFaults faults;
  int acks;     // acknowledgements the client sees
  bool closes;  // the server closes instead
  // A lower bound only. The delayed case sets 400 ms and expects 350, which leaves room for timer
  // tolerance.
  int minimumDelayMs;
};

// Lets a case in the parameter list set a single fault in place. A lambda without captures
// converts to this function pointer.
LinkFaults Faults(void (*set)(LinkFaults&)) {
  LinkFaults faults;
  set(faults);
  return faults;
}

class AckFault : public ServerTransport, public testing::WithParamInterface<AckCase> {};

TEST_P(AckFault, ChangesWhatAnswersADataFrame) {
  const AckCase& c = GetParam();
  // Set before the message goes out, since the acknowledgement otherwise follows at once.
  ASSERT_EQ(server->SetLinkFaults("", c.faults), 1);
  const auto start = std::chrono::steady_clock::now();
  // A type the server does not take: nothing answers it but the transport.
  client->SendMessage(Dummy(9));
  int acks = 0;
  // The first wait of 1 s has to outlast the 400 ms delay; after that 300 ms is enough to catch a
  // duplicate. With acknowledgements withheld the loop ends after the first wait.
  while (const auto frame = client->NextFrame(acks == 0 ? 1s : 300ms)) {
    ASSERT_EQ(frame->id, kAckId);
    if (++acks == 1) {
      const auto waited = std::chrono::steady_clock::now() - start;
      EXPECT_GE(waited, std::chrono::milliseconds(c.minimumDelayMs));
    }
  }
  EXPECT_EQ(acks, c.acks);
  EXPECT_EQ(client->WaitClosed(200ms), c.closes);
  // Whatever happened to the acknowledgement, the server took the frame,
  // except when it closed instead.
  EXPECT_EQ(server->Next("", KOVE_DUMMY, 300ms).has_value(), !c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    ServerTransport, AckFault,
    testing::Values(
        AckCase{"normal", {}, 1, false, 0},
        AckCase{"withheld", Faults([](LinkFaults& f) { f.withholdAcks = true; }), 0, false, 0},
        AckCase{"delayed", Faults([](LinkFaults& f) { f.ackDelay = 400ms; }), 1, false, 350},
        AckCase{"duplicated", Faults([](LinkFaults& f) { f.duplicateAcks = true; }), 2, false, 0},
        AckCase{"closed instead", Faults([](LinkFaults& f) { f.closeInsteadOfAck = true; }), 0,
                true, 0}),
    [](const testing::TestParamInfo<AckCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in such names, so "closed instead"
      // becomes "closed_instead".
      std::string name = info.param.name;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

// --- How the server writes ------------------------------------------------------------

TEST_F(ServerTransport, WritesByteByByteWhenAsked) {
  LinkFaults trickle;
  trickle.singleByteChunks = true;
  ASSERT_EQ(server->SetLinkFaults("", trickle), 1);
  ASSERT_EQ(server->Push("", Dummy(7)), 1);
  // Reads from before the push are left out of the count.
  const int before = client->reads();
  const auto frame = client->NextFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(DummyId(*client, *frame), 7);
  // TCP may join single-byte writes, so one read per byte cannot be expected. A quarter is the
  // bound: a frame of 80 bytes must take at least 20 reads.
  EXPECT_GE(client->reads() - before, static_cast<int>(frame->bytes.size()) / 4)
      << "a frame of " << frame->bytes.size() << " bytes came in few pieces";
}

TEST_F(ServerTransport, WritesSeveralFramesInOneChunkAndWaitsForEachAcknowledgement) {
  // The result is 1 although two messages are given, so it does not count messages.
  ASSERT_EQ(server->PushTogether("", {Dummy(1), Dummy(2)}), 1);
  ASSERT_EQ(server->Push("", Dummy(3)), 1);
  const auto first = NextData();
  ASSERT_TRUE(first);
  // Taken once the first frame is complete. If both came in one chunk, the second is already in
  // the client's buffer and the count stays the same.
  const int reads = client->reads();
  const auto second = NextData();
  ASSERT_TRUE(second);
  EXPECT_EQ(client->reads(), reads) << "the second frame needed a read of its own";
  EXPECT_EQ(DummyId(*client, *first), 1);
  EXPECT_EQ(DummyId(*client, *second), 2);

  // One of the two frames is still unacknowledged after this, so the third message has to stay
  // back.
  client->Ack(*first);
  EXPECT_FALSE(client->NextFrame(300ms)) << "the next frame went with one of two acknowledgements";
  client->Ack(*second);
  const auto third = NextData();
  ASSERT_TRUE(third);
  EXPECT_EQ(DummyId(*client, *third), 3);
}

TEST_F(ServerTransport, SendsAFrameWithAWrongCheckWord) {
  ASSERT_EQ(server->SendBad("", BadFrame::CheckWord), 1);
  const auto frame = NextData();
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->checkWordMatches());
  // -1 is the id inside the message that the server sends here; reading it shows that only the
  // check word is wrong.
  EXPECT_EQ(DummyId(*client, *frame), -1) << "the frame still carries a message";
}

// A faulty header and the length, as a signed word, that it should carry.
struct BadHeaderCase {
  BadFrame kind;
  std::int32_t length;
};

class BadHeader : public ServerTransport, public testing::WithParamInterface<BadHeaderCase> {};

TEST_P(BadHeader, IsWrittenAsAHeaderAlone) {
  ASSERT_EQ(server->SendBad("", GetParam().kind), 1);
  // Read as plain bytes because NextFrame cannot return such a header: it gives up on -16 and
  // would wait for 2147483647 payload bytes with the other.
  const auto header = client->NextBytes(kFrameHeaderSize);
  ASSERT_TRUE(header);
  EXPECT_EQ(static_cast<std::int32_t>(wspWordAt(*header, 12)), GetParam().length);
  // The check word is right for the 12 header bytes after it, so the length is the only fault.
  EXPECT_EQ(wspCRCInt(header->data() + 4, 12), wspWordAt(*header, 0));
  EXPECT_FALSE(client->NextBytes(1, 200ms));
}

INSTANTIATE_TEST_SUITE_P(ServerTransport, BadHeader,
                         testing::Values(BadHeaderCase{BadFrame::NegativeLength, -16},
                                         BadHeaderCase{BadFrame::HugeLength, 0x7FFFFFFF}));

TEST_F(ServerTransport, SendsACompressedFrameThatDoesNotInflate) {
  ASSERT_EQ(server->SendBad("", BadFrame::CorruptCompressed), 1);
  const auto frame = client->NextFrame();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->compressed());
  // The check word is computed over the payload as sent, so it matches and the fault shows only on
  // inflating.
  EXPECT_TRUE(frame->checkWordMatches());
  std::string out;
  std::string error;
  EXPECT_EQ(wspInflate(frame->payload, kMaxPayloadBytes, out, error), InflateResult::Corrupt);
  // No acknowledgement is awaited for it: the next message follows at once.
  ASSERT_EQ(server->Push("", Dummy(5)), 1);
  const auto next = NextData();
  ASSERT_TRUE(next);
  EXPECT_EQ(DummyId(*client, *next), 5);
}

TEST_F(ServerTransport, SendsAPayloadThatIsNoMessage) {
  ASSERT_EQ(server->SendUndecodable(""), 1);
  const auto frame = NextData();
  ASSERT_TRUE(frame);
  std::string payload;
  std::string error;
  // Inflating has to work, so that the failure below comes from the codec and not from the
  // compression.
  ASSERT_EQ(wspInflate(frame->payload, kMaxPayloadBytes, payload, error), InflateResult::Ok);
  EXPECT_THROW(client->codec().Read(payload), foundation::Error);
}

TEST_F(ServerTransport, PushesATypeTheAgentDoesNotTake) {
  TMessageKOVE_QUIT quit;
  ASSERT_EQ(server->Push("", quit), 1);
  // NextMessage gives type and body without decoding the body into a class, so it can return a
  // type the agent has no use for.
  const auto message = client->NextMessage();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->type, KOVE_QUIT);
}

}  // namespace
