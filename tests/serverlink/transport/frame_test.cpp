#include "serverlink/transport/frame.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "support/framebytes.h"

namespace serverlink {
namespace {

using fixture::bytes;
using fixture::kAbcAck;
using fixture::kAbcFrame;
using fixture::kPingAck;

TEST(TransportFrame, DataFrameIsCompressedAtLevelNine) {
  TwspTXpacket packet;
  packet.Msg = "abc";
  EXPECT_EQ(wspWriteFrame(packet, 0, true), kAbcFrame);
}

TEST(TransportFrame, AcknowledgementKeepsTheKindWordOfTheFrame) {
  std::string ack;
  wspShakeReply(kAbcFrame, kAckReply, ack);
  EXPECT_EQ(ack, kAbcAck);
}

TEST(TransportFrame, PingIsAnsweredByAPlainAcknowledgement) {
  const std::string ping = bytes({0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
  std::string ack;
  wspShakeReply(ping, kAckReply, ack);
  EXPECT_EQ(ack, kPingAck);
}

TEST(TransportFrame, PingAndAcknowledgementIdsAreNeverCompressed) {
  // Bytes 4..15 of a ping: FE FF FF FF sum to 0xFB, their exclusive-or is 0x01.
  TwspTXpacket ping;
  ping.MsgID = 0xFFFFFFFEu;
  EXPECT_EQ(wspWriteFrame(ping, 0, true),
            bytes({0x01, 0xFB, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  TwspTXpacket ack;
  ack.MsgID = 0xFFFFFFFFu;
  ack.Msg = "WSP_ACK";
  EXPECT_EQ(wspWriteFrame(ack, 0, true), kPingAck);
}

TEST(TransportFrame, PlainDataFrameWhenCompressionIsOff) {
  TwspTXpacket packet;
  packet.Msg = "abc";
  // 05 + 03 + 61 + 62 + 63 = 0x12E; 05 ^ 03 ^ 61 ^ 62 ^ 63 = 0x66.
  EXPECT_EQ(wspWriteFrame(packet, 5, false),
            bytes({0x66, 0x2E, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}) + "abc");
}

TEST(TransportFrame, CheckWordIsSumAndExclusiveOrOfTheBytes) {
  EXPECT_EQ(wspCRCInt("", 0), 0u);
  EXPECT_EQ(wspCRCInt("\xFF\xFF", 2), 0xFE00u);  // sum wraps at 256, the bytes cancel
  EXPECT_EQ(wspCRCInt("\x01\x02\x04", 3), 0x0707u);
}

TEST(TransportFrame, HandshakeRecordNeedsEightBytes) {
  platform::setTickSource([] { return 4242u; });
  TwspHNDpacket hnd;
  hnd.MsgHND = "kept";
  wspShakeXtract("WSP_ACK", hnd);
  EXPECT_EQ(hnd.MsgHND, "kept");
  EXPECT_EQ(hnd.TimeBack, 0u);

  wspShakeXtract(bytes({1, 0, 0, 0, 0x02, 0x01, 0, 0}) + "rest", hnd);
  EXPECT_EQ(hnd.MsgID, 1u);
  EXPECT_EQ(hnd.ChanID, 0x0102u);
  EXPECT_EQ(hnd.TimeBack, 4242u);
  EXPECT_EQ(hnd.MsgHND, "rest");
  platform::setTickSource({});
}

TEST(TransportFrame, InflateRefusesCorruptAndOversizedStreams) {
  std::string out, error;
  EXPECT_EQ(wspInflate(wspDeflate("hello"), 100, out, error), InflateResult::Ok);
  EXPECT_EQ(out, "hello");

  std::string packed = wspDeflate("hello world");
  EXPECT_EQ(wspInflate(packed.substr(0, packed.size() - 3), 100, out, error), InflateResult::Corrupt);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(wspInflate("not zlib", 100, out, error), InflateResult::Corrupt);

  EXPECT_EQ(wspInflate(wspDeflate(std::string(101, 'z')), 100, out, error), InflateResult::TooLarge);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(wspInflate(wspDeflate(std::string(100, 'z')), 100, out, error), InflateResult::Ok);
}

}  // namespace
}  // namespace serverlink
