// The scrambler's decoders fed any text, and every encoder read back by its decoder.
#include "foundation/base64.h"
#include "foundation/error.h"
#include "foundation/scrambler.h"
#include "support/developmentkeys.h"
#include "support/fuzzcheck.h"

#include <cstdint>
#include <string>

namespace {

// The hexadecimal decoders take two characters a byte and ignore an odd last one.
void decodeAnyText(const std::string& text) {
  FUZZ_CHECK(OPAQUE_decodeHex(text).size() == text.size() / 2);
  FUZZ_CHECK(OPAQUE_ZencDecode(text).size() == text.size() / 2);
  FUZZ_CHECK(OPAQUE_decodeKOVE_TF(text).size() == text.size() / 2);
  FUZZ_CHECK(OPAQUE_decode("key", text).size() == text.size());
  try {
    const std::string password = OPAQUE_decodeB64_TF(text);
    FUZZ_CHECK(text.size() % 4 == 0);
    FUZZ_CHECK(password.size() == B64Decode(text).size());
  } catch (const foundation::Error&) {
    FUZZ_CHECK(text.size() % 4 != 0);
  }
}

// Each form keeps the length and gives the text back; the key is the input's
// first line, so the key schedule sees any bytes too.
void encodeAndReadBack(const std::string& input) {
  const std::size_t newline = input.find('\n');
  const std::string key = newline == std::string::npos ? std::string() : input.substr(0, newline);
  const std::string plain = newline == std::string::npos ? input : input.substr(newline + 1);

  const std::string keyed = OPAQUE_encode(key, plain);
  FUZZ_CHECK(keyed.size() == plain.size());
  FUZZ_CHECK(OPAQUE_decode(key, keyed) == plain);

  const std::string hex = OPAQUE_encodeHex(plain);
  FUZZ_CHECK(hex.size() == 2 * plain.size());
  FUZZ_CHECK(hex.find_first_not_of("0123456789abcdef") == std::string::npos);
  FUZZ_CHECK(OPAQUE_decodeHex(hex) == plain);

  const std::string frame = OPAQUE_encodeKOVE_TF(plain);
  FUZZ_CHECK(frame.size() == 2 * plain.size());
  FUZZ_CHECK(OPAQUE_decodeKOVE_TF(frame) == plain);

  const std::string keyless = OPAQUE_ZencEncode(plain);
  FUZZ_CHECK(keyless.size() == 2 * plain.size());
  FUZZ_CHECK(OPAQUE_ZencDecode(keyless) == plain);

  const std::string stored = OPAQUE_encodeB64_TF(plain);
  FUZZ_CHECK(stored.size() == (plain.size() + 2) / 3 * 4);
  FUZZ_CHECK(OPAQUE_decodeB64_TF(stored) == plain);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::useDevelopmentKeys();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzzsupport::text(data, size);
  decodeAnyText(input);
  encodeAndReadBack(input);
  return 0;
}
