#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace serverlink::fixture {

inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// The data frame of "abc" and its acknowledgement, byte for byte.
inline const std::string kAbcFrame = bytes({0x0B, 0x3B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00,
                                            0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x78, 0xDA,
                                            0x4B, 0x4C, 0x4A, 0x06, 0x00, 0x02, 0x4D, 0x01, 0x27});
inline const std::string kAbcAck = bytes({0xC5, 0xAB, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0x07, 0x00, 0x00, 0x00}) +
                                   "WSP_ACK";
// The acknowledgement of a ping with kind word 0.
inline const std::string kPingAck = bytes({0x45, 0x2B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0x07, 0x00, 0x00, 0x00}) +
                                    "WSP_ACK";

inline void putWord(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A frame as a peer would write it, with the check word it claims and the
// length word it announces (the payload's size unless given).
inline std::string rawFrame(std::uint32_t kind, std::int32_t id, const std::string& payload,
                            std::uint32_t check = 0, std::int64_t length = -1) {
  std::string out;
  putWord(out, check);
  putWord(out, kind);
  putWord(out, static_cast<std::uint32_t>(id));
  putWord(out, static_cast<std::uint32_t>(length < 0 ? payload.size() : length));
  return out + payload;
}

// rawFrame with its check word computed independently of the code under test.
inline std::string sealedFrame(std::uint32_t kind, std::int32_t id, const std::string& payload) {
  std::string frame = rawFrame(kind, id, payload);
  std::uint8_t sum = 0, x = 0;
  for (std::size_t i = 4; i < frame.size(); ++i) {
    sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(frame[i]));
    x ^= static_cast<std::uint8_t>(frame[i]);
  }
  frame[0] = static_cast<char>(x);
  frame[1] = static_cast<char>(sum);
  return frame;
}

}  // namespace serverlink::fixture
