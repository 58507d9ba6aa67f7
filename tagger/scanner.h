#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A reader of formatted 8-bit text in the manner of the C library's scanf
// family: "%d%d%d" reads the three numbers of a quiz tag. Every conversion that
// stores gets one typed target, so a value never lands in memory of another
// size, and a string never writes past its target's room.
namespace tagger {

class ScanTarget {
 public:
  enum class Kind { None, Int8, Int16, Int32, Int64, Float, Double, LongDouble, Chars, String };

  ScanTarget() = default;
  ScanTarget(std::int8_t* p) : kind_(Kind::Int8), target_(p) {}
  ScanTarget(std::uint8_t* p) : kind_(Kind::Int8), target_(p) {}
  ScanTarget(std::int16_t* p) : kind_(Kind::Int16), target_(p) {}
  ScanTarget(std::uint16_t* p) : kind_(Kind::Int16), target_(p) {}
  ScanTarget(std::int32_t* p) : kind_(Kind::Int32), target_(p) {}
  ScanTarget(std::uint32_t* p) : kind_(Kind::Int32), target_(p) {}
  ScanTarget(std::int64_t* p) : kind_(Kind::Int64), target_(p) {}
  ScanTarget(std::uint64_t* p) : kind_(Kind::Int64), target_(p) {}
  ScanTarget(float* p) : kind_(Kind::Float), target_(p) {}
  ScanTarget(double* p) : kind_(Kind::Double), target_(p) {}
  ScanTarget(long double* p) : kind_(Kind::LongDouble), target_(p) {}
  // Characters of c, s and [: a zero-terminated string (s, [), a
  // length-prefixed one (h prefix) or raw characters (c).
  ScanTarget(std::span<char> room) : kind_(Kind::Chars), target_(room.data()), room_(room.size()) {}
  // A string variable (l prefix of s and [).
  ScanTarget(std::string* p) : kind_(Kind::String), target_(p) {}

  // A null pointer counts as no target.
  Kind kind() const { return target_ ? kind_ : Kind::None; }
  void* target() const { return target_; }
  std::size_t room() const { return room_; }

 private:
  Kind kind_ = Kind::None;
  void* target_ = nullptr;
  std::size_t room_ = 0;
};

// Reads `input` as `format` says, one target per storing conversion in order;
// the count of values stored, or -1 when nothing was stored and the input is
// used up. Text past a zero character counts as absent. Stops quietly at the
// first mismatch, failed conversion, missing or wrong-kind target.
int sscanf(std::string_view input, std::string_view format, std::span<const ScanTarget> targets);

// The engine behind sscanf: leaves `input` and `format` where reading stopped
// and answers the count of values stored.
int Scanf_core(std::string_view& input, std::string_view& format, std::span<const ScanTarget> targets);

}  // namespace tagger
