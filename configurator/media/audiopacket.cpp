/*
 * Writes sound packets into datagrams and reads them back at fixed byte offsets; the limits on
 * size, frames and channels are checked in decode, not in encode.
 */
#include "configurator/media/audiopacket.h"

#include <QtEndian>

namespace configurator {

namespace {
constexpr char kMagic[4] = {'X', 'J', 'Q', 'A'};
}

QByteArray AudioPacket::encode() const {
  // Samples count all channels together: 640 samples in 2 channels are 320 frames. channels must
  // not be 0 here.
  const auto frames = static_cast<std::uint16_t>(samples.size() / channels);
  // The zero fill also supplies byte 11, which decode requires to be 0.
  QByteArray out(static_cast<qsizetype>(kHeaderSize + samples.size() * 2), '\0');
  char* p = out.data();
  std::copy(std::begin(kMagic), std::end(kMagic), p);
  qToLittleEndian<std::uint32_t>(sequence, p + 4);
  qToLittleEndian<std::uint16_t>(frames, p + 8);
  p[10] = static_cast<char>(channels);
  for (std::size_t i = 0; i < samples.size(); ++i) qToLittleEndian<std::int16_t>(samples[i], p + kHeaderSize + 2 * i);
  return out;
}

std::optional<AudioPacket> AudioPacket::decode(const QByteArray& datagram) {
  const auto size = static_cast<std::size_t>(datagram.size());
  // The size is tested first, so the header reads stay inside the datagram.
  if (size < kHeaderSize || size > kMaxSize || !std::equal(std::begin(kMagic), std::end(kMagic), datagram.constData()))
    return std::nullopt;
  const char* p = datagram.constData();
  AudioPacket packet;
  packet.sequence = qFromLittleEndian<std::uint32_t>(p + 4);
  const unsigned frames = qFromLittleEndian<std::uint16_t>(p + 8);
  packet.channels = static_cast<unsigned char>(p[10]);
  // The length must match exactly: 320 frames in 2 channels need 12 + 320 * 2 * 2 = 1292 bytes.
  if (packet.channels < 1 || packet.channels > 2 || p[11] != 0 || frames < 1 || frames > kMaxFrames ||
      size != kHeaderSize + frames * packet.channels * 2)
    return std::nullopt;
  packet.samples.resize(frames * packet.channels);
  for (std::size_t i = 0; i < packet.samples.size(); ++i)
    packet.samples[i] = qFromLittleEndian<std::int16_t>(p + kHeaderSize + 2 * i);
  return packet;
}

}  // namespace configurator
