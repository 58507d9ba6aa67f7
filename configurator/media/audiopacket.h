#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace configurator {

// One datagram of the local audio loopback: "XJQA", a 32-bit sequence number,
// the number of frames (16 bits) and of channels (one byte), a zero byte, then
// the 16-bit samples; all little-endian. At most 20 ms of 16 kHz sound.
struct AudioPacket {
  static constexpr std::size_t kHeaderSize = 12;
  static constexpr unsigned kRate = 16000;
  static constexpr unsigned kMaxFrames = 320;
  static constexpr std::size_t kMaxSize = kHeaderSize + kMaxFrames * 2 * 2;

  std::uint32_t sequence = 0;
  unsigned channels = 1;
  std::vector<std::int16_t> samples;

  QByteArray encode() const;
  // nullopt for anything that is not exactly such a datagram.
  static std::optional<AudioPacket> decode(const QByteArray& datagram);
};

}  // namespace configurator
