// The formatted-input reader on any format and input. The first line names the
// targets, one letter each (b h i l 8-, 16-, 32-, 64-bit integers, f d e
// float, double, long double, c a 4-character buffer, s a string variable);
// the second line is the format and the rest the input. No target may be
// written past its room, the count stays within what was offered, and reading
// only moves forward.
#include "support/fuzzcheck.h"
#include "tagger/scanner.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Targets {
  std::vector<std::unique_ptr<std::int64_t>> integers;
  std::vector<std::unique_ptr<long double>> floats;
  std::vector<std::unique_ptr<std::vector<char>>> buffers;
  std::vector<std::unique_ptr<std::string>> strings;
  std::vector<tagger::ScanTarget> list;

  void add(char letter) {
    switch (letter) {
      case 'b': list.emplace_back(reinterpret_cast<std::int8_t*>(integer())); break;
      case 'h': list.emplace_back(reinterpret_cast<std::int16_t*>(integer())); break;
      case 'i': list.emplace_back(reinterpret_cast<std::int32_t*>(integer())); break;
      case 'l': list.emplace_back(integer()); break;
      case 'f': list.emplace_back(reinterpret_cast<float*>(floating())); break;
      case 'd': list.emplace_back(reinterpret_cast<double*>(floating())); break;
      case 'e': list.emplace_back(floating()); break;
      case 'c':
        // Exactly four bytes of its own, so that one more is an overflow the sanitizer sees.
        buffers.push_back(std::make_unique<std::vector<char>>(4));
        list.emplace_back(std::span<char>(*buffers.back()));
        break;
      case 's':
        strings.push_back(std::make_unique<std::string>());
        list.emplace_back(strings.back().get());
        break;
      default: list.emplace_back(); break;
    }
  }

 private:
  std::int64_t* integer() { return integers.emplace_back(std::make_unique<std::int64_t>(0)).get(); }
  long double* floating() { return floats.emplace_back(std::make_unique<long double>(0)).get(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzzsupport::text(data, size);
  const std::size_t first = input.find('\n');
  if (first == std::string::npos) return 0;
  const std::size_t second = input.find('\n', first + 1);
  if (second == std::string::npos) return 0;
  Targets targets;
  for (char letter : input.substr(0, std::min<std::size_t>(first, 32))) targets.add(letter);
  const std::string format = input.substr(first + 1, second - first - 1);
  const std::string text = input.substr(second + 1);

  std::string_view in = text;
  std::string_view fmt = format;
  const int stored = tagger::Scanf_core(in, fmt, targets.list);
  FUZZ_CHECK(stored >= 0 && stored <= static_cast<int>(targets.list.size()));
  // Reading only ever moves forward through both texts.
  FUZZ_CHECK(in.data() >= text.data() && in.data() + in.size() <= text.data() + text.size());
  FUZZ_CHECK(fmt.data() >= format.data() && fmt.data() + fmt.size() <= format.data() + format.size());
  const int count = tagger::sscanf(text, format, targets.list);
  FUZZ_CHECK(count == (stored == 0 && in.empty() ? -1 : stored));
  return 0;
}
