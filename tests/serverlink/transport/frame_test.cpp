#include "serverlink/transport/frame.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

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

// Printable text as scrambled messages travel, from a fixed linear congruence.
std::string scrambledText(std::size_t size, std::uint32_t seed) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out(size, ' ');
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = alphabet[seed >> 26];
  }
  return out;
}

// Longer than the compression window, so the window slides within one frame.
std::string repeatedText(std::size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i) out += "Contact " + std::to_string(i % 97) + " is online; ";
  out.resize(size);
  return out;
}

struct GoldenFrame {
  const char* name;
  std::string payload;
  std::size_t size;     // of the whole frame
  std::uint32_t crc32;  // of the whole frame, as a fresh level-9 stream writes it
};

TEST(TransportFrame, FramesInARowKeepTheirGoldenBytes) {
  // The compressor is kept from frame to frame: nothing of one frame may
  // reach the next, in either order.
  const GoldenFrame rows[] = {
      {"scrambled 256", scrambledText(256, 7), 245, 0x89D189B5u},
      {"repeated 40000", repeatedText(40000), 517, 0xE61C4B40u},
      {"empty", "", 24, 0xCEBC9B86u},
      {"scrambled 4096", scrambledText(4096, 11), 3136, 0x8609DC2Cu},
      {"abc", "abc", 27, 0xAAF48AD8u},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 5; ++i) {
      const GoldenFrame& row = rows[pass == 0 ? i : 4 - i];
      TwspTXpacket packet;
      packet.MsgID = 12;
      packet.Msg = row.payload;
      const std::string frame = wspWriteFrame(packet, 3, true);
      EXPECT_EQ(frame.size(), row.size) << row.name << ", pass " << pass;
      EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(frame.data()), static_cast<uInt>(frame.size())), row.crc32)
          << row.name << ", pass " << pass;
      std::string back, error;
      ASSERT_EQ(wspInflate(frame.substr(kFrameHeaderSize), kMaxPayloadBytes, back, error), InflateResult::Ok)
          << row.name << ": " << error;
      EXPECT_EQ(back, row.payload) << row.name;
    }
  }
}

// zlib's own level-9 stream at its default memory level.
std::string referenceStream(const std::string& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                      static_cast<uLong>(plain.size()), 9),
            Z_OK);
  out.resize(size);
  return out;
}

// Short payloads are compressed with less memory; their frames must hold the
// default stream's bytes all the same, up to the size where the compressor
// changes and past it, whatever the text.
TEST(TransportFrame, ShortPayloadsCarryTheDefaultStreamByteForByte) {
  std::uint32_t seed = 3;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  struct Kind {
    const char* name;
    std::function<char()> byte;
  };
  const Kind kinds[] = {
      {"scrambled", [&] { return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[next() >> 26]; }},
      {"any byte", [&] { return static_cast<char>(next() >> 24); }},
      {"two letters", [&] { return "ab"[next() >> 31]; }},
      {"one letter", [] { return 'x'; }},
  };
  for (const Kind& kind : kinds) {
    for (std::size_t size = 0; size <= 640; ++size) {
      TwspTXpacket packet;
      packet.Msg.resize(size);
      for (char& c : packet.Msg) c = kind.byte();
      const std::string frame = wspWriteFrame(packet, 0, true);
      ASSERT_EQ(frame.substr(kFrameHeaderSize), referenceStream(packet.Msg)) << kind.name << ", " << size << " bytes";
    }
  }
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
