#pragma once

#include <string>

// A property every input must keep. A broken one aborts, which libFuzzer reports
// as a crash and keeps the input.
#define FUZZ_CHECK(condition) \
  ((condition) ? void() : fuzzsupport::failed(#condition, __FILE__, __LINE__))

namespace fuzzsupport {

[[noreturn]] void failed(const char* condition, const char* file, int line);

// The bytes libFuzzer hands over, as the 8-bit text the decoders take.
inline std::string text(const unsigned char* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzzsupport
