/*
 * Turns byte strings into Base64 text and back, one block of three bytes or four characters at a
 * time. Each block is packed into a 24-bit value with the first byte in the high bits, and the
 * output is cut from it by shifts. Only the last block can be short, and padding then marks how
 * short.
 */
#include "foundation/base64.h"

#include "foundation/error.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

unsigned sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  return 63;
}

}  // namespace

std::string B64Encode(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (n > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[v & 63] : '=';
  }
  return out;
}

std::string B64Decode(const std::string& text) {
  if (text.size() % 4 != 0) throw foundation::Error("Base64: Incorrect string format");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    unsigned v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = (v << 6) | sextet(static_cast<unsigned char>(text[i + k]));
    // A "=" has already gone into v as 63, so n decides how many of the three bytes are real.
    // "TQ==" has T = 19 and Q = 16: the one byte kept is 19 * 4 + 1 = 77, "M".
    std::size_t n = 3;
    if (i + 4 == text.size()) {
      if (text[i + 2] == '=')
        n = 1;
      else if (text[i + 3] == '=')
        n = 2;
    }
    out += static_cast<char>((v >> 16) & 0xFF);
    if (n > 1) out += static_cast<char>((v >> 8) & 0xFF);
    if (n > 2) out += static_cast<char>(v & 0xFF);
  }
  return out;
}
