#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace serverlink {

// The peers' string-to-integer conversion: leading blanks skipped, an optional
// sign, then decimal digits, or hexadecimal digits after "$", "x" or "0x" (either
// case). Anything else, or a value outside the signed 32-bit range, gives none.
std::optional<std::int32_t> ParseInteger(std::string_view text);

// The text a failed conversion reports: "'x' is not a valid integer value".
std::string InvalidIntegerText(std::string_view text);

}  // namespace serverlink
