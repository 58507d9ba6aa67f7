/*
 * Feeds byte streams to wspReadFrames and checks what it takes off the receive buffer and what it
 * asks of its FrameSink. A table of streams goes through one shared check, each stream twice:
 * without and with a HeadFrameInflation. Separate tests cover the bound on inflated size, the ids
 * carried by a packet and the moment the buffer's memory is released. Buffer and inflation state
 * carry over from one call to the next, so a test passes the same objects for each chunk of a
 * stream and stops feeding at the first nonzero result.
 */
#include "serverlink/transport/framereader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "support/framebytes.h"

namespace serverlink {
namespace {

using fixture::kAbcAck;
using fixture::kAbcFrame;
using fixture::kPingAck;
using fixture::rawFrame;
using fixture::sealedFrame;

// Records what the reader asks of its channel.
struct RecordingSink : FrameSink {
  std::vector<std::string> acksWritten;
  std::vector<std::string> acksReceived;
  std::vector<TwspRXpacket> packets;
  std::vector<std::string> faults;
  int pings = 0;
  int failDataCalls = 0;      // the first n data handlers throw
  bool failAcks = false;      // the socket takes no acknowledgement
  int closeAfterFrames = -1;  // the channel closes after n handled frames

  // Records the attempt before it answers, so a case with failAcks still expects the
  // acknowledgement in acksWritten.
  int sendAck(const std::string& ack) override {
    acksWritten.push_back(ack);
    return failAcks ? -1 : 0;
  }
  void onAck(const std::string& payload) override {
    acksReceived.push_back(payload);
    handled();
  }
  void onPing() override {
    ++pings;
    handled();
  }
  void onData(TwspRXpacket packet) override {
    // Counted before the possible throw, so a frame whose handler fails uses up closeAfterFrames
    // like any other.
    handled();
    if (failDataCalls > 0) {
      --failDataCalls;
      throw std::runtime_error("handler broke");
    }
    packets.push_back(std::move(packet));
  }
  void logFatal(const std::string& text) override { faults.push_back(text); }
  // Zero alone means closed. The default -1 is left alone by handled() and keeps the channel open
  // for good, while a positive count runs down to zero: with 1, the first handled frame closes the
  // channel.
  bool reading() const override { return closeAfterFrames != 0; }
  void handled() {
    if (closeAfterFrames > 0) --closeAfterFrames;
  }
};

// The acknowledgement of such a frame does not vary with its text: the cases below expect kAbcAck
// for "second" as well as for "abc".
std::string compressedFrame(const std::string& plain) {
  TwspTXpacket packet;
  packet.Msg = plain;
  return wspWriteFrame(packet, 0, true);
}

// Id -1 marks an acknowledgement. The high bit announces a compressed payload although this one is
// plain text, and the cases still expect it to be counted without a fault.
const std::string kPeerAck = sealedFrame(0x80000000u, -1, "WSP_ACK");

// One stream and what the reader must make of it. A case names only the fields that matter to it,
// so the defaults describe an uneventful stream: result 0, an empty buffer and no faults.
// Designated initializers have to follow the order of declaration, so moving a field here breaks
// the cases that name it out of turn.
struct ReaderCase {
  const char* name;
  std::vector<std::string> chunks = {};
  int failDataCalls = 0;
  bool failAcks = false;
  int closeAfterFrames = -1;
  // expected
  std::vector<std::string> acksWritten = {};
  std::vector<std::string> delivered = {};
  int acksReceived = 0;
  int pings = 0;
  int lastResult = 0;
  std::size_t leftInBuffer = 0;
  // One piece of text per expected fault, in the order of logging; the number of faults has to
  // match too.
  std::vector<std::string> faultsContaining = {};
};

// GoogleTest finds this by overload and prints the case's name in place of the object's raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class FrameReader : public ::testing::TestWithParam<ReaderCase> {
 protected:
  void Check(bool inflatingAhead);
};

// Each case gives the same with a partial frame's payload inflated ahead.
TEST_P(FrameReader, HandlesTheStream) {
  for (const bool inflatingAhead : {false, true}) {
    SCOPED_TRACE(inflatingAhead ? "inflating ahead" : "inflating whole frames");
    Check(inflatingAhead);
  }
}

// Plays each chunk as one read into the same buffer and stops at the first nonzero result, as the
// owner of a broken stream would have nothing more to feed. What is left in the buffer is then
// part of the outcome, along with what the sink recorded.
void FrameReader::Check(bool inflatingAhead) {
  const ReaderCase& c = GetParam();
  RecordingSink sink;
  sink.failDataCalls = c.failDataCalls;
  sink.failAcks = c.failAcks;
  sink.closeAfterFrames = c.closeAfterFrames;
  std::string buf;
  HeadFrameInflation ahead;
  int result = 0;
  for (const std::string& chunk : c.chunks) {
    result = wspReadFrames(buf, chunk, sink, inflatingAhead ? &ahead : nullptr);
    if (result != 0) break;
  }
  EXPECT_EQ(result, c.lastResult);
  EXPECT_EQ(sink.acksWritten, c.acksWritten);
  std::vector<std::string> delivered;
  for (const auto& p : sink.packets) delivered.push_back(p.Msg);
  EXPECT_EQ(delivered, c.delivered);
  EXPECT_EQ(static_cast<int>(sink.acksReceived.size()), c.acksReceived);
  EXPECT_EQ(sink.pings, c.pings);
  EXPECT_EQ(buf.size(), c.leftInBuffer);
  // An ASSERT, because the loop below uses one index for both lists and must not run when their
  // sizes differ.
  ASSERT_EQ(sink.faults.size(), c.faultsContaining.size()) << (sink.faults.empty() ? "" : sink.faults[0]);
  for (std::size_t i = 0; i < sink.faults.size(); ++i)
    EXPECT_NE(sink.faults[i].find(c.faultsContaining[i]), std::string::npos) << sink.faults[i];
}

// Cuts the frame at each possible place, inside the header as well as inside the payload, so the
// reader has to wait at every one of them without handling anything twice.
std::vector<std::string> byteByByte(const std::string& frame) {
  std::vector<std::string> out;
  for (char b : frame) out.emplace_back(1, b);
  return out;
}

// Ten of a header's sixteen bytes: too few to know the payload's length, so they have to stay in
// the buffer.
const std::string kNextHeaderPart = kAbcFrame.substr(0, 10);
const std::string kPing = sealedFrame(0, -2, "ignored payload");
// Without the high bit in the first word the payload is delivered as it stands.
const std::string kPlain = sealedFrame(7, 0, "as is");
const std::string kEmpty = sealedFrame(0, 0, "");
// The high bit promises a compressed payload, which these bytes are not, so inflating them fails.
const std::string kBadZlib = sealedFrame(0x80000000u, 0, "not a zlib stream");

// Takes the expected reply from wspShakeReply itself, so cases built on it check that the right
// frame is answered and not how the reply is laid out.
std::string ackOf(const std::string& frame) {
  std::string ack;
  wspShakeReply(frame, kAckReply, ack);
  return ack;
}

// A bad length word breaks the stream and leaves its bytes in place: 0xFFFFFFF0 reads as -16 when
// signed, and the 16 header bytes stay in the buffer with the whole frame behind them. A fault
// inside one payload costs just that frame, so the result stays 0 and the next frame is delivered.
// A frame whose handler throws is acknowledged all the same, and a wrong check word changes
// neither the reply nor the delivery. The names become test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameReader,
    ::testing::Values(
        ReaderCase{.name = "FrameFedByteByByteIsDeliveredOnce",
                   .chunks = byteByByte(kAbcFrame),
                   .acksWritten = {kAbcAck},
                   .delivered = {"abc"}},
        ReaderCase{.name = "TwoDataFramesAnAckAndHalfAHeader",
                   .chunks = {kAbcFrame + compressedFrame("second") + kPeerAck + kNextHeaderPart},
                   .acksWritten = {kAbcAck, kAbcAck},
                   .delivered = {"abc", "second"},
                   .acksReceived = 1,
                   .leftInBuffer = 10},
        ReaderCase{.name = "CompressedFrameInPiecesThenAPlainOne",
                   .chunks = {compressedFrame("second").substr(0, 20),
                              compressedFrame("second").substr(20) + kPlain},
                   .acksWritten = {kAbcAck, ackOf(kPlain)},
                   .delivered = {"second", "as is"}},
        ReaderCase{.name = "PingIsAcknowledgedAndNotDelivered",
                   .chunks = {kPing},
                   .acksWritten = {kPingAck},
                   .pings = 1},
        ReaderCase{.name = "PlainFrameKeepsItsPayload",
                   .chunks = {kPlain, kEmpty},
                   .acksWritten = {ackOf(kPlain), ackOf(kEmpty)},
                   .delivered = {"as is", ""}},
        ReaderCase{.name = "WrongCheckWordIsLoggedAndHandled",
                   .chunks = {rawFrame(7, 0, "as is", 0x1234)},
                   .acksWritten = {ackOf(kPlain)},
                   .delivered = {"as is"},
                   .faultsContaining = {"wrong check word 1234"}},
        ReaderCase{.name = "NegativeLengthBreaksTheStream",
                   .chunks = {rawFrame(0, 0, "", 0, 0xFFFFFFF0u) + kAbcFrame},
                   .lastResult = -1,
                   .leftInBuffer = 16 + kAbcFrame.size(),
                   .faultsContaining = {"length word -16 out of range"}},
        ReaderCase{.name = "LengthAboveTheBoundBreaksTheStream",
                   .chunks = {rawFrame(0, 0, "", 0, kMaxPayloadBytes + 1)},
                   .lastResult = -1,
                   .leftInBuffer = 16,
                   .faultsContaining = {"out of range"}},
        ReaderCase{.name = "CorruptPayloadIsNotAcknowledgedAndTheNextFrameIsHandled",
                   .chunks = {kBadZlib + kAbcFrame},
                   .acksWritten = {kAbcAck},
                   .delivered = {"abc"},
                   .faultsContaining = {"ERROR in TSocketStatus.OnRead(): Copy_3(): "}},
        ReaderCase{.name = "CorruptPayloadInPiecesIsNotAcknowledged",
                   .chunks = {kBadZlib.substr(0, 20), kBadZlib.substr(20) + kAbcFrame},
                   .acksWritten = {kAbcAck},
                   .delivered = {"abc"},
                   .faultsContaining = {"ERROR in TSocketStatus.OnRead(): Copy_3(): "}},
        ReaderCase{.name = "FailingHandlerDoesNotHoldBackTheFramesBehind",
                   .chunks = {kAbcFrame + compressedFrame("second")},
                   .failDataCalls = 1,
                   .acksWritten = {kAbcAck, kAbcAck},
                   .delivered = {"second"},
                   .faultsContaining = {"ERROR in TSocketStatus.OnRead(): FOnSockSTR(): handler broke"}},
        ReaderCase{.name = "AcknowledgementTheSocketDoesNotTakeIsDroppedQuietly",
                   .chunks = {kAbcFrame},
                   .failAcks = true,
                   .acksWritten = {kAbcAck},
                   .delivered = {"abc"}},
        ReaderCase{.name = "ClosedChannelHandlesNoMoreFrames",
                   .chunks = {kPeerAck + kAbcFrame},
                   .closeAfterFrames = 1,
                   .acksReceived = 1,
                   .leftInBuffer = kAbcFrame.size()}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

// A run of one letter deflates to a small frame, so its length word passes and the inflated size,
// one byte over the bound, is what breaks the stream.
TEST(FrameReaderBound, PayloadInflatingBeyondTheBoundBreaksTheStream) {
  const std::string bomb = compressedFrame(std::string(kMaxPayloadBytes + 1, 'a'));
  // Whole, or in pieces inflated as they come.
  for (const std::size_t piece : {bomb.size(), std::size_t{1000}}) {
    SCOPED_TRACE(piece);
    RecordingSink sink;
    std::string buf;
    HeadFrameInflation ahead;
    const std::string stream = bomb + kAbcFrame;
    int result = 0;
    // The view's substr shortens the last piece to what is left. With the whole bomb as one piece
    // the first call already gives -1, so the frame behind it is not even fed.
    for (std::size_t at = 0; result == 0 && at < stream.size(); at += piece)
      result = wspReadFrames(buf, std::string_view(stream).substr(at, piece), sink, &ahead);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(sink.acksWritten.empty());
    EXPECT_TRUE(sink.packets.empty());
    ASSERT_EQ(sink.faults.size(), 1u);
    EXPECT_NE(sink.faults[0].find("Copy_3(): payload inflates beyond"), std::string::npos);
  }
}

TEST(FrameReaderPacket, CarriesIdAndSenderChannel) {
  RecordingSink sink;
  std::string buf;
  // The first word carries two things: the high bit for a compressed payload and, below it, the
  // sender's channel, here 9.
  ASSERT_EQ(wspReadFrames(buf, sealedFrame(0x80000000u | 9u, 5, wspDeflate("x")), sink), 0);
  ASSERT_EQ(sink.packets.size(), 1u);
  EXPECT_EQ(sink.packets[0].Msg, "x");
  EXPECT_EQ(sink.packets[0].MsgID, 5u);  // ids other than -1 and -2 are data
  EXPECT_EQ(sink.packets[0].TalkChanID, 9u);
}

// A large frame's packet may take long to handle: the receive buffer is let go
// before it when the frame ends the buffer, and kept when more bytes follow.
TEST(FrameReaderBuffer, IsLetGoBeforeThePacketOfTheFrameThatEndsIt) {
  // Looks at the buffer from inside the handler, since its state after wspReadFrames returns would
  // not tell whether it was released before or after the packet.
  struct BufferWatch : RecordingSink {
    const std::string* buf = nullptr;
    std::vector<std::size_t> heldAtData;  // the buffer's capacity as each packet arrives
    void onData(TwspRXpacket packet) override {
      heldAtData.push_back(buf->capacity());
      RecordingSink::onData(std::move(packet));
    }
  };
  // Deflate shrinks by about 1032 to 1 at best, so this frame keeps a thousand bytes or more, well
  // above the 64 that stand for a released buffer below.
  const std::string big = compressedFrame(std::string(1 << 20, 'q'));
  for (const bool followed : {false, true}) {
    SCOPED_TRACE(followed);
    BufferWatch sink;
    std::string buf;
    sink.buf = &buf;
    HeadFrameInflation ahead;
    const std::string stream = followed ? big + kAbcFrame.substr(0, 10) : big;
    ASSERT_EQ(wspReadFrames(buf, stream, sink, &ahead), 0);
    ASSERT_EQ(sink.packets.size(), 1u);
    EXPECT_EQ(sink.packets[0].Msg, std::string(1 << 20, 'q'));
    ASSERT_EQ(sink.heldAtData.size(), 1u);
    if (followed) {
      EXPECT_GE(sink.heldAtData[0], stream.size());
      // The handled frame is gone from the front, and the start of the next one is kept for a
      // later read.
      EXPECT_EQ(buf, kAbcFrame.substr(0, 10));
    } else {
      EXPECT_LT(sink.heldAtData[0], 64u);  // no more than a short string's own room
      EXPECT_TRUE(buf.empty());
    }
  }
}

}  // namespace
}  // namespace serverlink
