/*
 * Checks the byte layout that AudioPacket writes and that decode accepts nothing but a well-formed
 * packet. Most refusals start from a valid encoding and spoil one property, so that each rule is
 * tried by itself.
 */
#include "configurator/media/audiopacket.h"

#include <gtest/gtest.h>

namespace {

using configurator::AudioPacket;

TEST(AudioPacket, HasItsHeaderAndLittleEndianSamples) {
  const AudioPacket packet{0x01020304, 1, {1, -2}};
  const QByteArray bytes = packet.encode();
  // After the four magic letters come the sequence, the sample count, the channel count at byte
  // 10, a reserved zero at byte 11 and then the samples. The explicit length is needed because the
  // bytes contain zeros; -2 is stored as FE FF.
  EXPECT_EQ(bytes, QByteArray("XJQA\x04\x03\x02\x01\x02\x00\x01\x00\x01\x00\xFE\xFF", 16));
  const auto back = AudioPacket::decode(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->sequence, 0x01020304u);
  EXPECT_EQ(back->channels, 1u);
  EXPECT_EQ(back->samples, (std::vector<std::int16_t>{1, -2}));
}

TEST(AudioPacket, AnythingElseIsRefused) {
  // The largest size accepted: 640 samples over 2 channels are 320 for each, while 321 in one
  // channel are refused below.
  const QByteArray good = AudioPacket{7, 2, std::vector<std::int16_t>(640, 5)}.encode();
  ASSERT_TRUE(AudioPacket::decode(good));
  QByteArray magic = good;
  magic[0] = 'Y';
  QByteArray threeChannels = AudioPacket{7, 1, std::vector<std::int16_t>(6, 5)}.encode();
  threeChannels[10] = 3;
  QByteArray reserved = AudioPacket{7, 1, {5}}.encode();
  reserved[11] = 1;
  const QByteArray tooMany = AudioPacket{7, 1, std::vector<std::int16_t>(321, 5)}.encode();
  const std::vector<std::pair<const char*, QByteArray>> refused = {
      {"empty", QByteArray()},
      {"header only", good.left(12)},
      {"cut", good.left(good.size() - 1)},
      {"longer", good + QByteArray(1, '\0')},
      {"other magic", magic},
      {"three channels", threeChannels},
      {"reserved byte set", reserved},
      {"more than 20 ms", tooMany},
      {"oversized", QByteArray(4000, 'X')},
  };
  for (const auto& [what, bytes] : refused) EXPECT_FALSE(AudioPacket::decode(bytes)) << what;
}

}  // namespace
