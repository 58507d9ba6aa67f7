/*
 * Checks the conversion between QString and the single-byte Windows code page 1252 in both
 * directions. Widening is compared byte by byte with iconv, and narrowing runs through a table of
 * texts that do and do not fit. The same table holds toCodePage, appendToCodePage, fitsCodePage
 * and outsideCodePage to one another, so that they agree on which characters are outside.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>

namespace {

using platform::fitsCodePage;
using platform::fromCodePage;
using platform::outsideCodePage;
using platform::toCodePage;

QString wide(const char16_t* text) { return QString::fromUtf16(text); }

// The counter is an int because a char could not reach 256. The result starts with a zero byte, so
// it has to travel as a std::string with its length.
std::string allBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

bool undefinedIn1252(int byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// The C library's own converter, as an independent reading of the table; it
// refuses the five undefined bytes.
char32_t systemWiden(unsigned char byte) {
  // Naming the byte order keeps iconv from writing a byte order mark, so one character fills
  // exactly the four bytes of out.
  iconv_t cd = iconv_open("UTF-32LE", "CP1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) ADD_FAILURE() << "no CP1252 converter";
  char in = static_cast<char>(byte);
  unsigned char out[4] = {};
  char* inPtr = &in;
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1, outLeft = sizeof out;
  std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // Saved at once, since iconv_close may change errno.
  int error = errno;
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) {
    ADD_FAILURE() << "byte " << int(byte) << " refused, errno " << error;
    return 0;
  }
  // The lowest byte comes first: 0x80 arrives as AC 20 00 00 and becomes 0x20AC, the euro sign.
  // The top byte is cast before the shift so that it cannot run into the sign bit of an int.
  return out[0] | out[1] << 8 | out[2] << 16 | char32_t(out[3]) << 24;
}

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
  const std::string bytes = allBytes();
  const QString text = fromCodePage(bytes);
  // One UTF-16 unit per byte is what lets the tests index the text by byte value.
  ASSERT_EQ(text.size(), 256);
  EXPECT_TRUE(fitsCodePage(text));
  EXPECT_EQ(toCodePage(text), bytes);
}

TEST(CodePage, WidensLikeTheSystemConverter) {
  const QString text = fromCodePage(allBytes());
  for (int b = 0; b < 256; ++b) {
    const char32_t ours = text[b].unicode();
    // These five are kept out of systemWiden, which would report a failure for them.
    if (undefinedIn1252(b))
      EXPECT_EQ(ours, char32_t(b)) << "byte " << b;  // the control character of that value
    else
      EXPECT_EQ(ours, systemWiden(static_cast<unsigned char>(b))) << "byte " << b;
  }
}

TEST(CodePage, SignsOfTheWireTexts) {
  EXPECT_EQ(fromCodePage("quorvane\x99 Client"), wide(u"quorvane\u2122 Client"));
  EXPECT_EQ(fromCodePage("\xA7\xA3\x80"), wide(u"\u00A7\u00A3\u20AC"));
  EXPECT_EQ(toCodePage(wide(u"_$_\u00A3_UN_\u00A3_$_")), "_$_\xA3_UN_\xA3_$_");
}

TEST(CodePage, NarrowsWhatItCannotHoldToOneQuestionMark) {
  struct Case {
    QString text;
    std::string bytes;
    QString outside;  // the characters named when the text is refused
  };
  // Each character that does not fit gives its own question mark, but is listed once in outside. A
  // surrogate pair counts as one character and gives one mark, and so does a lone half. U+0081 and
  // U+009D fit, because the undefined bytes stand for the control characters of the same value.
  const Case cases[] = {
      {QString(), "", QString()},
      {wide(u"\u2122\u0178\u0081\u009D"), "\x99\x9F\x81\x9D", QString()},
      {wide(u"a\u4E2Db"), "a?b", wide(u"\u4E2D")},                  // CJK
      {wide(u"\u0080"), "?", wide(u"\u0080")},                       // C1 control that 1252 uses for the euro
      {wide(u"\u0100\u0645"), "??", wide(u"\u0100\u0645")},         // Latin Extended, Arabic
      {wide(u"\u2713 ok \u2713\u00E9"), "? ok ?\xE9", wide(u"\u2713")},  // named once
      {wide(u"x\U0001F600y"), "x?y", wide(u"\U0001F600")},           // one character, two UTF-16 units
      {QString(QChar(0xD83D)) + "z", "?z", QString(QChar(0xD83D))},  // unpaired high surrogate
      {QString("z") + QChar(0xDE00), "z?", QString(QChar(0xDE00))},  // unpaired low surrogate
      {wide(u"\uFFFD"), "?", wide(u"\uFFFD")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toCodePage(c.text), c.bytes) << c.text.toStdString();
    // The starting byte shows that appending keeps what the string already holds.
    std::string gathered = "\xE9";  // a reader's value so far
    platform::appendToCodePage(gathered, c.text);
    EXPECT_EQ(gathered, "\xE9" + c.bytes) << c.text.toStdString();
    // An empty list of outside characters and a fitting text must mean the same thing.
    EXPECT_EQ(fitsCodePage(c.text), c.outside.isEmpty()) << c.text.toStdString();
    EXPECT_EQ(outsideCodePage(c.text), c.outside) << c.text.toStdString();
  }
}

}  // namespace
