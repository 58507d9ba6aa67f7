// Base64 decoder fed any text; the encoder's output read back.
#include "foundation/base64.h"
#include "foundation/error.h"
#include "support/fuzzcheck.h"

#include <cstdint>
#include <string>

namespace {

// Treats each input both as Base64 text, which must be refused exactly when its length is not a
// multiple of four, and as raw bytes, which must survive encoding and decoding.
bool inAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The decoder checks only the length and the padding of the last group.
void decodeAnyText(const std::string& text) {
  std::string bytes;
  try {
    bytes = B64Decode(text);
  } catch (const foundation::Error&) {
    FUZZ_CHECK(text.size() % 4 != 0);
    return;
  }
  FUZZ_CHECK(text.size() % 4 == 0);
  std::size_t expected = text.size() / 4 * 3;
  // Past the length check, non-empty text has at least four characters, so size() - 2 cannot wrap.
  // "QQ==" expects 3 - 2 = 1 byte; "AA=A" also loses two, whatever its last character.
  if (!text.empty()) {
    if (text[text.size() - 2] == '=')
      expected -= 2;
    else if (text.back() == '=')
      expected -= 1;
  }
  FUZZ_CHECK(bytes.size() == expected);
}

void encodeAndReadBack(const std::string& bytes) {
  const std::string text = B64Encode(bytes);
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  FUZZ_CHECK(text.size() == (bytes.size() + 2) / 3 * 4);
  // Padding may stand only in the last two places.
  for (std::size_t i = 0; i < text.size(); ++i)
    FUZZ_CHECK(inAlphabet(text[i]) || (text[i] == '=' && i + 2 >= text.size()));
  FUZZ_CHECK(B64Decode(text) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzzsupport::text(data, size);
  decodeAnyText(input);
  encodeAndReadBack(input);
  return 0;
}
