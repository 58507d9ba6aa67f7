/*
 * Runs scanf-style formats over short inputs and compares the returned count and the stored
 * values. Plain integers go through one table of cases, while target sizes, refused targets,
 * floating point, strings, character sets and embedded zeros have tests of their own. Targets are
 * handed over as an array of ScanTarget made from local variables, which are checked after the
 * scan. A result of -1 means that the input ended before a conversion was counted, and 0 that
 * there was input but nothing was counted.
 */
#include "tagger/scanner.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {

using tagger::ScanTarget;

// All three values are compared in each case, so a target that must stay untouched is written as
// -7: "7 x" read with "%d%d%d" gives 1 and {7, -7, -7}.
struct IntCase {
  const char* name;
  const char* input;
  const char* format;
  int result;
  std::array<std::int32_t, 3> values;  // targets start at -7
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const IntCase& c, std::ostream* out) { *out << c.name; }

class ScanIntegers : public testing::TestWithParam<IntCase> {};

TEST_P(ScanIntegers, StoresAndCounts) {
  const IntCase& c = GetParam();
  std::array<std::int32_t, 3> v{-7, -7, -7};
  const ScanTarget targets[] = {&v[0], &v[1], &v[2]};
  EXPECT_EQ(tagger::sscanf(c.input, c.format, targets), c.result);
  EXPECT_EQ(v, c.values);
}

// Some rows worked out: "%3d%d" on "-123" takes "-12", because the sign uses up one of the three
// characters, and leaves 3. 4294967297 is 2^32 + 1 and 18446744073709551617 is 2^64 + 1, so both
// are cut to 1. In CountSoFar three targets are written but the result is 2, as n is not counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanIntegers,
    testing::Values(
        // The quiz tag and what is left of a damaged one.
        IntCase{"QuizTag", "4 2 1 This is kadhgf", "%d%d%d", 3, {4, 2, 1}},
        IntCase{"LetterAfterTheFirst", "7 x", "%d%d%d", 1, {7, -7, -7}},
        IntCase{"Empty", "", "%d%d%d", -1, {-7, -7, -7}},
        IntCase{"BlanksOnly", "  \t\r\n", "%d%d%d", -1, {-7, -7, -7}},
        IntCase{"LettersOnly", "abc", "%d%d%d", 0, {-7, -7, -7}},
        IntCase{"OtherWhitespace", "5\r2\v3 ", "%d%d%d", 3, {5, 2, 3}},
        // Bases of i, and x that stops at the "x" of a prefix.
        IntCase{"BasesOfI", "0x1F $1F 017", "%i%i%i", 3, {31, 31, 15}},
        IntCase{"DecimalI", "17", "%i", 1, {17, -7, -7}},
        IntCase{"HexStopsAtThePrefix", "0x1F", "%x%d", 1, {0, -7, -7}},
        IntCase{"SignedHexAndOctal", "-ff +7", "%x%o", 2, {-255, 7, -7}},
        // Widths count the sign.
        IntCase{"Width", "12345", "%3d%d", 2, {123, 45, -7}},
        IntCase{"WidthCountsTheSign", "-123", "%3d%d", 2, {-12, 3, -7}},
        // Suppressed conversions take no target and do not count.
        IntCase{"Suppressed", "1 2", "%*d%d", 1, {2, -7, -7}},
        // Literal text, "%%" and blanks in the format.
        IntCase{"LiteralTextAndPercent", "a=1%,2", "a=%d%%,%d", 2, {1, 2, -7}},
        IntCase{"LiteralTextMismatch", "a=1,2", "a=%d;%d", 1, {1, -7, -7}},
        IntCase{"CountSoFar", "1 2", "%d%n%d", 2, {1, 1, 2}},
        // No digit, a zero width, letters that do not exist or are refused.
        IntCase{"SignWithoutDigit", "-x", "%d", 0, {-7, -7, -7}},
        IntCase{"ZeroWidth", "5", "%0d", 0, {-7, -7, -7}},
        IntCase{"UnknownLetter", "5 6", "%d%y%d", 1, {5, -7, -7}},
        IntCase{"AllocatingM", "5 6", "%d%mm%d", 1, {5, -7, -7}},
        IntCase{"SizedPointer", "5 6", "%d%lp", 1, {5, -7, -7}},
        IntCase{"SizeLetters", "5 6", "%l32d%D", 2, {5, 6, -7}},
        // Digits past 64 bits wrap, and the value is cut to the target's size.
        IntCase{"CutToTheTarget", "4294967297 18446744073709551617", "%d%d", 2, {1, 1, -7}},
        IntCase{"WrapsPast64Bits", "99999999999999999999999999999999999999", "%d", 1, {-1, -7, -7}}),
    [](const testing::TestParamInfo<IntCase>& info) { return std::string(info.param.name); });

// 10^38 is a multiple of 2^38, so 10^38 - 1 ends in 38 one bits. That is why the same digits read
// into 32 bits give -1 in the table above.
TEST(Scanner, HugeNumbersWrapInSixtyFourBits) {
  std::uint64_t wide = 0;
  const ScanTarget target[] = {&wide};
  EXPECT_EQ(tagger::sscanf("99999999999999999999999999999999999999", "%Ld", target), 1);
  EXPECT_EQ(wide, 0x098A223FFFFFFFFFULL) << "10^38 - 1 modulo 2^64";
}

TEST(Scanner, SizePrefixesPickTheTargetWidth) {
  std::int8_t h8 = 0;
  std::int16_t h16 = 0;
  std::int32_t l32 = 0;
  std::int64_t l64 = 0;
  // 300 - 256 is 44 and 70000 - 65536 is 4464, while -9000000000 needs the 64 bits.
  const ScanTarget spelled[] = {&h8, &h16, &l32, &l64};
  EXPECT_EQ(tagger::sscanf("300 70000 -5 -9000000000", "%l8d%l16d%l32d%l64d", spelled), 4);
  EXPECT_EQ(h8, 44);
  EXPECT_EQ(h16, 4464);
  EXPECT_EQ(l32, -5);
  EXPECT_EQ(l64, -9000000000LL);

  // Here H means 8 bits, h 16, l 32 and ll 64. All four variables are overwritten, so the sum is 1
  // + 2 + 3 + 4.
  const ScanTarget letters[] = {&h8, &h16, &l32, &l64};
  EXPECT_EQ(tagger::sscanf("1 2 3 4", "%Hu%hu%lu%llu", letters), 4);
  EXPECT_EQ(h8 + h16 + l32 + l64, 10);
}

TEST(Scanner, WrongOrMissingTargetEndsTheScanLikeAMissingOne) {
  std::int32_t a = -7;
  std::int16_t small = -7;
  double d = -7;
  const struct {
    const char* format;
    std::vector<ScanTarget> targets;
    int result;
  } cases[] = {
      {"%d%d", {&a}, 1},                    // fewer targets than conversions
      {"%d%d", {&a, ScanTarget()}, 1},      // a null target
      {"%d%d", {&a, &small}, 1},            // a 16-bit target for a 32-bit conversion
      {"%d%f", {&a, &d}, 1},                // a double for a float
      {"%d%lf", {&a, &small}, 1},           // an integer for a double
      {"%d%s", {&a, &a}, 1},                // a number for a string
      {"%d%s", {&a, std::span<char>()}, 1}, // a string target without room
  };
  // The input has a good second number in each case, so it is the target that stops the scan. The
  // variables are shared by the cases and therefore set back first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    a = -7;
    small = -7;
    EXPECT_EQ(tagger::sscanf("1 2", c.format, c.targets), c.result);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(small, -7);
  }
}

TEST(Scanner, FloatsByPrefix) {
  float f = 0;
  double d = 0;
  long double e = 0;
  const ScanTarget targets[] = {&f, &d, &e};
  EXPECT_EQ(tagger::sscanf("1.5 -2.25e2 .5E-1", "%f%lf%Lg", targets), 3);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(d, -225.0);
  EXPECT_EQ(e, 0.05L) << "one rounding, as the literal has";

  const ScanTarget width[] = {&d};
  EXPECT_EQ(tagger::sscanf("NAN", "%5lf", width), 1);
  EXPECT_TRUE(std::isnan(d));
  EXPECT_EQ(tagger::sscanf("-INF", "%lf", width), 1);
  EXPECT_EQ(d, -std::numeric_limits<double>::infinity());
  // "NAN" needs a width of three characters.
  d = 1;
  EXPECT_EQ(tagger::sscanf("NAN", "%2lf", width), 0);
  EXPECT_EQ(d, 1);
  // An "e" without digits is left for what follows.
  char rest[4] = {};
  const ScanTarget numberThenWord[] = {&d, std::span<char>(rest)};
  EXPECT_EQ(tagger::sscanf("3e", "%lf%s", numberThenWord), 2);
  EXPECT_EQ(d, 3);
  EXPECT_STREQ(rest, "e");
}

TEST(Scanner, ExtremeFloatsSaturate) {
  long double e = 0;
  const ScanTarget target[] = {&e};
  // The exponents of twenty nines do not fit in 64 bits. The rows with 5000 zeros have a value of
  // 1 only when digits and exponent are taken together: 10^-5001 times 10^5001.
  const struct {
    std::string input;
    long double expected;
  } cases[] = {
      {"1e99999999999999999999", std::numeric_limits<long double>::infinity()},
      {"1e-99999999999999999999", 0.0L},
      {"0e99999999999999999999", 0.0L},
      {"-1e4000", -1e4000L},
      {"0." + std::string(5000, '0') + "1e5001", 1.0L},
      {"1" + std::string(5000, '0') + "e-5000", 1.0L},
      {"1." + std::string(5000, '1'), 1.1111111111111111111L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 30));
    ASSERT_EQ(tagger::sscanf(c.input, "%Lf", target), 1);
    // Infinity and zero are compared directly because their quotient would be NaN. The others are
    // divided as long double before the cast, since a value such as -1e4000 is beyond the range of
    // double.
    if (std::isinf(c.expected) || c.expected == 0)
      EXPECT_EQ(e, c.expected);
    else
      EXPECT_NEAR(static_cast<double>(e / c.expected), 1.0, 1e-15);
  }
  float f = 0;
  const ScanTarget narrow[] = {&f};
  EXPECT_EQ(tagger::sscanf("1e300", "%f", narrow), 1);
  EXPECT_EQ(f, std::numeric_limits<float>::infinity());
}

TEST(Scanner, StringsStopAtTheirTargetsRoom) {
  char four[4];
  std::fill(std::begin(four), std::end(four), 'X');
  const ScanTarget word[] = {std::span<char>(four)};
  // Scanf_core moves this view past what it has read, so it has to be a variable.
  std::string_view input = "abcdefg rest";
  std::string_view format = "%s";
  EXPECT_EQ(tagger::Scanf_core(input, format, word), 1);
  EXPECT_STREQ(four, "abc");
  EXPECT_EQ(input, "defg rest") << "what did not fit stays in the input";

  char raw[4] = {'-', '-', '-', '-'};
  const ScanTarget chars[] = {std::span<char>(raw)};
  EXPECT_EQ(tagger::sscanf(" a bcdef", "%6c", chars), 1);
  EXPECT_EQ(std::string(raw, 4), " a b") << "c keeps blanks and writes no terminator";

  char shortString[4] = {};
  const ScanTarget counted[] = {std::span<char>(shortString)};
  EXPECT_EQ(tagger::sscanf("hello", "%hs", counted), 1);
  EXPECT_EQ(shortString[0], 3);
  EXPECT_EQ(std::string(shortString + 1, 3), "hel");

  std::string variable;
  const ScanTarget any[] = {&variable};
  // The literal is split because b is a hexadecimal digit and would otherwise join the escape
  // before it.
  EXPECT_EQ(tagger::sscanf("  a\xA7" "b\xFF c", "%ls", any), 1);
  EXPECT_EQ(variable, "a\xA7" "b\xFF");
}

TEST(Scanner, CharacterSets) {
  const struct {
    const char* input;
    const char* format;
    int result;
    const char* stored;
  } cases[] = {
      {"ab,c", "%[^,]", 1, "ab"},
      {"]a-]x", "%[]a-]", 1, "]a-]"},
      {"a-z", "%[a-]", 1, "a-"},
      {"m9", "%[a-z0-9]", 1, "m9"},
      {" ab", "%[a-z]", 0, ""},        // a set skips no blanks, and matches nothing here
      {"abc", "%[abc", 0, ""},         // no closing "]"
      {"abc", "%2[a-z]", 1, "ab"},
      {"abc", "%*[a-z]%ls", -1, ""},   // suppressed, then the input is used up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    std::string stored;
    const ScanTarget target[] = {&stored};
    // An l goes in before the bracket, so "%2[a-z]" becomes "%2l[a-z]" and can store into the
    // std::string. The suppressed row already ends in "%ls" and stays as it is.
    std::string format = c.format;
    // The string variable form; the plain form reads the same characters.
    if (format.find("%ls") == std::string::npos) format.insert(format.find('[') , "l");
    EXPECT_EQ(tagger::sscanf(c.input, format, target), c.result);
    EXPECT_EQ(stored, c.stored);
  }
}

TEST(Scanner, TextPastAZeroIsNotRead) {
  std::int32_t a = -7, b = -7;
  const ScanTarget targets[] = {&a, &b};
  // The length is given because a view made from a plain literal would end at the zero by itself.
  // The literal is split so that "\02" is not read as one octal escape.
  EXPECT_EQ(tagger::sscanf(std::string_view("1\0" "2", 3), "%d%d", targets), 1);
  EXPECT_EQ(b, -7);
  EXPECT_EQ(tagger::sscanf("1 2", std::string_view("%d\0%d", 5), targets), 1);
}

}  // namespace
