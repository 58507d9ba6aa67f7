#include "tagger/scanner.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace tagger {

namespace {

using Kind = ScanTarget::Kind;

constexpr std::size_t kNoWidth = std::numeric_limits<std::size_t>::max();
// Widths past this read as much as the input holds anyway.
constexpr std::size_t kWidestWidth = std::size_t{1} << 40;
// An exponent this large already gives zero or infinity.
constexpr std::int64_t kWidestExponent = 100000;
// Significant digits a 64-bit mantissa holds exactly.
constexpr int kMantissaDigits = 19;
constexpr std::size_t kShortStringLength = 255;

bool isBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view untilZero(std::string_view text) { return text.substr(0, text.find('\0')); }

void skipBlanks(std::string_view& text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
}

bool consume(std::string_view& text, std::string_view what) {
  if (!text.starts_with(what)) return false;
  text.remove_prefix(what.size());
  return true;
}

enum class FormatStep { Conversion, End, Mismatch };

// Matches the format's literal text up to its next conversion, and leaves the
// format just after that conversion's "%".
FormatStep ScanToFormat(std::string_view& input, std::string_view& format) {
  while (!format.empty()) {
    const char c = format.front();
    if (isBlank(c)) {
      skipBlanks(format);
      skipBlanks(input);
      continue;
    }
    if (c == '%') {
      if (format.size() > 1 && format[1] == '%') {
        if (input.empty() || input.front() != '%') return FormatStep::Mismatch;
        format.remove_prefix(2);
        input.remove_prefix(1);
        continue;
      }
      format.remove_prefix(1);
      return FormatStep::Conversion;
    }
    if (input.empty() || input.front() != c) return FormatStep::Mismatch;
    format.remove_prefix(1);
    input.remove_prefix(1);
  }
  return FormatStep::End;
}

enum class Size { None, h, l, H, L };

struct Conversion {
  bool suppressed = false;
  std::size_t width = kNoWidth;
  Size size = Size::None;
  char letter = 0;  // lower case
  std::bitset<256> set;
};

// The suppression mark and the width; false for a width of 0.
bool scGetFType(std::string_view& format, Conversion& c) {
  c.suppressed = consume(format, "*");
  if (format.empty() || !isDigit(format.front())) return true;
  std::size_t width = 0;
  while (!format.empty() && isDigit(format.front())) {
    width = std::min(width * 10 + static_cast<std::size_t>(format.front() - '0'), kWidestWidth);
    format.remove_prefix(1);
  }
  c.width = width;
  return width != 0;
}

// The size prefix and the conversion letter.
bool GetSizeType(std::string_view& format, Conversion& c) {
  static constexpr struct {
    std::string_view spelling;
    Size size;
  } kPrefixes[] = {{"l8", Size::H}, {"l16", Size::h}, {"l32", Size::l}, {"l64", Size::L}, {"ll", Size::L},
                   {"l", Size::l},  {"h", Size::h},   {"H", Size::H},   {"L", Size::L}};
  for (const auto& prefix : kPrefixes) {
    if (consume(format, prefix.spelling)) {
      c.size = prefix.size;
      break;
    }
  }
  if (format.empty()) return false;
  c.letter = lower(format.front());
  format.remove_prefix(1);
  return true;
}

// The members of a "[...]" set; false when it has no closing "]".
bool ParseSet(std::string_view& format, std::bitset<256>& set) {
  const bool negated = consume(format, "^");
  bool first = true;
  for (;;) {
    if (format.empty()) return false;
    const auto member = static_cast<unsigned char>(format.front());
    if (member == ']' && !first) {
      format.remove_prefix(1);
      break;
    }
    format.remove_prefix(1);
    first = false;
    if (format.size() >= 2 && format[0] == '-' && format[1] != ']') {
      const auto other = static_cast<unsigned char>(format[1]);
      format.remove_prefix(2);
      for (unsigned m = std::min(member, other); m <= std::max(member, other); ++m) set.set(m);
    } else {
      set.set(member);
    }
  }
  if (negated) set.flip();
  set.reset(0);
  return true;
}

// What a conversion stores into; None for a conversion that does not exist or
// a prefix its letter does not take.
Kind targetKind(const Conversion& c) {
  switch (c.letter) {
    case 'p':
      if (c.size != Size::None) return Kind::None;
      return Kind::Int32;
    case 'd':
    case 'u':
    case 'o':
    case 'x':
    case 'i':
    case 'n':
      switch (c.size) {
        case Size::H: return Kind::Int8;
        case Size::h: return Kind::Int16;
        case Size::L: return Kind::Int64;
        default: return Kind::Int32;
      }
    case 'e':
    case 'f':
    case 'g':
      switch (c.size) {
        case Size::None:
        case Size::h: return Kind::Float;
        case Size::l:
        case Size::H: return Kind::Double;
        case Size::L: return Kind::LongDouble;
      }
      return Kind::None;
    case 'c': return c.size == Size::None ? Kind::Chars : Kind::None;
    case 's':
    case '[':
      switch (c.size) {
        case Size::None:
        case Size::h: return Kind::Chars;
        case Size::l: return Kind::String;
        default: return Kind::None;
      }
    default: return Kind::None;
  }
}

// How many characters a string conversion may store into its target.
std::size_t capacity(const Conversion& c, const ScanTarget& target) {
  if (c.suppressed || target.kind() != Kind::Chars) return kNoWidth;
  if (c.letter == 'c') return target.room();
  if (target.room() == 0) return 0;
  const std::size_t room = target.room() - 1;  // the terminator or the length byte
  return c.size == Size::h ? std::min(room, kShortStringLength) : room;
}

bool skipsBlanks(char letter) { return letter != 'c' && letter != '[' && letter != 'n'; }

// The input as a conversion of `width` characters at most sees it.
class Field {
 public:
  Field(std::string_view& input, std::size_t width) : input_(input), left_(width) {}

  bool empty() const { return left_ == 0 || input_.empty(); }
  char front() const { return input_.front(); }
  bool startsWith(std::string_view text) const { return left_ >= text.size() && input_.starts_with(text); }
  void take(std::size_t n = 1) {
    input_.remove_prefix(n);
    left_ -= n;
  }

  struct Mark {
    std::string_view input;
    std::size_t left;
  };
  Mark mark() const { return {input_, left_}; }
  void backTo(const Mark& m) {
    input_ = m.input;
    left_ = m.left;
  }

 private:
  std::string_view& input_;
  std::size_t left_;
};

int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  const char l = lower(c);
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return 99;
}

// Digits in `base`, added up in unsigned 64 bits (wrapping, as the stored
// value is cut to its target's size anyway); nothing without a digit.
std::optional<std::uint64_t> scanDigits(Field& field, unsigned base) {
  std::uint64_t value = 0;
  bool any = false;
  while (!field.empty()) {
    const int digit = digitValue(field.front());
    if (digit >= static_cast<int>(base)) break;
    value = value * base + static_cast<unsigned>(digit);
    any = true;
    field.take();
  }
  if (!any) return std::nullopt;
  return value;
}

bool takeSign(Field& field) {
  if (field.empty() || (field.front() != '+' && field.front() != '-')) return false;
  const bool negative = field.front() == '-';
  field.take();
  return negative;
}

// Sign, base and digits of d, u, o, x, p and i.
std::optional<std::uint64_t> NumScan(Field& field, char letter) {
  const bool negative = takeSign(field);
  unsigned base = 10;
  if (letter == 'o') {
    base = 8;
  } else if (letter == 'x' || letter == 'p') {
    base = 16;
  } else if (letter == 'i') {
    if (field.startsWith("$")) {
      field.take();
      base = 16;
    } else if (field.startsWith("0x") || field.startsWith("0X")) {
      field.take(2);
      base = 16;
    } else if (field.startsWith("0")) {
      base = 8;
    }
  }
  const std::optional<std::uint64_t> value = scanDigits(field, base);
  if (!value) return std::nullopt;
  return negative ? std::uint64_t{0} - *value : *value;
}

// One run of decimal digits into a mantissa of kMantissaDigits significant
// digits; `scale` gets the powers of ten the kept digits stand for.
bool mantissaDigits(Field& field, std::uint64_t& mantissa, int& significant, std::int64_t& scale,
                    bool fraction) {
  bool any = false;
  while (!field.empty() && isDigit(field.front())) {
    const auto digit = static_cast<unsigned>(field.front() - '0');
    field.take();
    any = true;
    if (mantissa == 0 && digit == 0) {
      if (fraction) --scale;
    } else if (significant < kMantissaDigits) {
      mantissa = mantissa * 10 + digit;
      ++significant;
      if (fraction) --scale;
    } else if (!fraction) {
      ++scale;
    }
  }
  return any;
}

// Dividing by an exact power of ten rounds once, where multiplying by an
// inexact negative power would round twice.
long double timesPowerOfTen(long double value, std::int64_t power) {
  const long double p = std::pow(10.0L, static_cast<long double>(power < 0 ? -power : power));
  return power < 0 ? value / p : value * p;
}

// Floating point of e, f and g, built in extended precision.
std::optional<long double> Ext_scanner(Field& field) {
  const bool negative = takeSign(field);
  const long double sign = negative ? -1.0L : 1.0L;
  if (field.startsWith("INF")) {
    field.take(3);
    return sign * std::numeric_limits<long double>::infinity();
  }
  if (field.startsWith("NAN")) {
    field.take(3);
    return std::numeric_limits<long double>::quiet_NaN();
  }
  std::uint64_t mantissa = 0;
  int significant = 0;
  std::int64_t scale = 0;
  bool any = mantissaDigits(field, mantissa, significant, scale, false);
  if (field.startsWith(".")) {
    field.take();
    any = mantissaDigits(field, mantissa, significant, scale, true) || any;
  }
  if (!any) return std::nullopt;
  if (!field.empty() && lower(field.front()) == 'e') {
    const Field::Mark beforeExponent = field.mark();
    field.take();
    const bool exponentNegative = takeSign(field);
    std::int64_t exponent = 0;
    bool exponentDigits = false;
    while (!field.empty() && isDigit(field.front())) {
      exponent = std::min(exponent * 10 + (field.front() - '0'), kWidestExponent + 1);
      exponentDigits = true;
      field.take();
    }
    // An "e" without digits after it is not part of the number.
    if (exponentDigits)
      scale += exponentNegative ? -exponent : exponent;
    else
      field.backTo(beforeExponent);
  }
  if (mantissa == 0) return sign * 0.0L;
  // Two steps, so that a power past the range of long double on its own still
  // gives the number when the mantissa brings it back in.
  const std::int64_t half = scale / 2;
  const long double value = timesPowerOfTen(timesPowerOfTen(static_cast<long double>(mantissa), half), scale - half);
  return sign * value;
}

void storeInteger(const ScanTarget& target, std::uint64_t value) {
  switch (target.kind()) {
    case Kind::Int8: {
      const auto v = static_cast<std::uint8_t>(value);
      std::memcpy(target.target(), &v, sizeof v);
      break;
    }
    case Kind::Int16: {
      const auto v = static_cast<std::uint16_t>(value);
      std::memcpy(target.target(), &v, sizeof v);
      break;
    }
    case Kind::Int32: {
      const auto v = static_cast<std::uint32_t>(value);
      std::memcpy(target.target(), &v, sizeof v);
      break;
    }
    case Kind::Int64: std::memcpy(target.target(), &value, sizeof value); break;
    default: break;
  }
}

void storeFloat(const ScanTarget& target, long double value) {
  switch (target.kind()) {
    case Kind::Float: *static_cast<float*>(target.target()) = static_cast<float>(value); break;
    case Kind::Double: *static_cast<double*>(target.target()) = static_cast<double>(value); break;
    case Kind::LongDouble: *static_cast<long double*>(target.target()) = value; break;
    default: break;
  }
}

// Stores the characters a string conversion read, in its target's form.
void scCopyStr(const Conversion& c, const ScanTarget& target, std::string_view text) {
  if (target.kind() == Kind::String) {
    static_cast<std::string*>(target.target())->assign(text);
    return;
  }
  char* out = static_cast<char*>(target.target());
  if (c.letter == 'c') {
    std::memcpy(out, text.data(), text.size());
  } else if (c.size == Size::h) {
    out[0] = static_cast<char>(text.size());
    std::memcpy(out + 1, text.data(), text.size());
  } else {
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
  }
}

// Reads the characters of c, s or [; false when none matched.
bool scanString(std::string_view& input, const Conversion& c, const ScanTarget& target) {
  const std::size_t limit = std::min(c.letter == 'c' && c.width == kNoWidth ? 1 : c.width, capacity(c, target));
  const std::string_view start = input;
  Field field(input, limit);
  while (!field.empty()) {
    const auto ch = static_cast<unsigned char>(field.front());
    if (c.letter == 's' && ch <= 32) break;
    if (c.letter == '[' && !c.set.test(ch)) break;
    field.take();
  }
  const std::string_view text = start.substr(0, start.size() - input.size());
  if (text.empty()) return false;
  if (!c.suppressed) scCopyStr(c, target, text);
  return true;
}

// Performs one conversion on input that is not at its end.
bool convert(std::string_view& input, const Conversion& c, const ScanTarget& target, std::size_t consumed) {
  switch (c.letter) {
    case 'n':
      if (!c.suppressed) storeInteger(target, consumed);
      return true;
    case 'c':
    case 's':
    case '[': return scanString(input, c, target);
    case 'e':
    case 'f':
    case 'g': {
      Field field(input, c.width);
      const std::optional<long double> value = Ext_scanner(field);
      if (!value) return false;
      if (!c.suppressed) storeFloat(target, *value);
      return true;
    }
    default: {
      Field field(input, c.width);
      const std::optional<std::uint64_t> value = NumScan(field, c.letter);
      if (!value) return false;
      if (!c.suppressed) storeInteger(target, *value);
      return true;
    }
  }
}

}  // namespace

int Scanf_core(std::string_view& input, std::string_view& format, std::span<const ScanTarget> targets) {
  input = untilZero(input);
  format = untilZero(format);
  const std::size_t inputSize = input.size();
  std::size_t nextTarget = 0;
  int count = 0;
  for (;;) {
    if (ScanToFormat(input, format) != FormatStep::Conversion) return count;
    Conversion c;
    if (!scGetFType(format, c) || !GetSizeType(format, c)) return count;
    if (c.letter == 'm') {
      if (!format.empty() && lower(format.front()) == 'm') format.remove_prefix(1);
      return count;
    }
    if (c.letter == '[' && !ParseSet(format, c.set)) return count;
    const Kind kind = targetKind(c);
    if (kind == Kind::None) return count;
    ScanTarget target;
    if (!c.suppressed) {
      if (nextTarget >= targets.size()) return count;
      target = targets[nextTarget++];
      if (target.kind() != kind || capacity(c, target) == 0) return count;
    }
    if (skipsBlanks(c.letter)) skipBlanks(input);
    if (input.empty()) return count;
    if (!convert(input, c, target, inputSize - input.size())) return count;
    if (!c.suppressed && c.letter != 'n') ++count;
  }
}

int sscanf(std::string_view input, std::string_view format, std::span<const ScanTarget> targets) {
  const int count = Scanf_core(input, format, targets);
  return count == 0 && input.empty() ? -1 : count;
}

}  // namespace tagger
