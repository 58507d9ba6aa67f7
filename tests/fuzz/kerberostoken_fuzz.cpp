// The server's Kerberos token text decoded into a buffer sized from the length
// the server announced: the first two bytes of the input, the text after them.
#include "foundation/base64.h"
#include "foundation/error.h"
#include "serverlink/kerberos/kerberoscomp.h"
#include "support/fuzzcheck.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t announced = data[0] << 8 | data[1];
  const std::string text = fuzzsupport::text(data + 2, size - 2);
  // A heap block of exactly the announced size, so a write past it is caught.
  std::vector<std::uint8_t> buffer(announced, 0x5A);
  try {
    StringToPbyte(buffer, text);
  } catch (const foundation::Error&) {
    FUZZ_CHECK(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0x5A; }));
    return 0;
  }
  const std::string token = B64Decode(text);
  FUZZ_CHECK(token.size() <= announced);
  FUZZ_CHECK(std::string(buffer.begin(), buffer.begin() + token.size()) == token);
  FUZZ_CHECK(std::all_of(buffer.begin() + token.size(), buffer.end(), [](std::uint8_t b) { return b == 0x5A; }));
  return 0;
}
