/*
 * Turns text into a signed 32-bit integer by hand and words the message for text that does not
 * convert. The parser moves one index over blanks, sign and base prefix, then gathers the digits
 * as a 64-bit magnitude and applies the sign last.
 */
#include "serverlink/integertext.h"

#include "foundation/gcc12restrict.h"

namespace serverlink {

namespace {

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  // The base test also refuses letters in decimal text: 'a' gives 10, which is not below 10.
  return value < base ? value : -1;
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix without digits, such as "-" or "0x", stops here, as does empty text.
  if (i == text.size()) return std::nullopt;
  // One past the largest magnitude, so that the lowest negative value still fits.
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    // Testing after each digit keeps the product small: at most 2^31 * 16 + 15, far inside 64
    // bits.
    if (magnitude > kLimit) return std::nullopt;
  }
  // 2147483648 is accepted only behind a minus sign.
  if (!negative && magnitude == kLimit) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string InvalidIntegerText(std::string_view text) {
  GCC12_STRING_REPLACE_BEGIN
  return "'" + std::string(text) + "' is not a valid integer value";
  GCC12_STRING_REPLACE_END
}

}  // namespace serverlink
