#include "platform/codepage.h"

#include <array>
#include <optional>

namespace platform {
namespace {

// Bytes 0x80 to 0x9F; the rest of 1252 is Latin-1 and maps to itself.
constexpr char16_t kHighRow[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t toUnicode(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHighRow[byte - 0x80] : char16_t(byte);
}

std::optional<char> toByte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (unsigned i = 0; i < 32; ++i)
    if (kHighRow[i] == c) return static_cast<char>(0x80 + i);
  return std::nullopt;
}

// Walks `text` by code point, with the units that spell it; an unpaired
// surrogate comes as itself and so finds no byte.
template <typename Visit>
void forEachCodePoint(QStringView text, Visit visit) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
      visit(QChar::surrogateToUcs4(c, text[i + 1]), text.sliced(i, 2));
      ++i;
    } else {
      visit(char32_t(c.unicode()), text.sliced(i, 1));
    }
  }
}

}  // namespace

QString fromCodePage(const std::string& bytes) {
  static const std::array<char16_t, 256> units = [] {
    std::array<char16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) table[byte] = toUnicode(static_cast<unsigned char>(byte));
    return table;
  }();
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  auto* out = reinterpret_cast<char16_t*>(text.data());
  for (unsigned char byte : bytes) *out++ = units[byte];
  return text;
}

void appendToCodePage(std::string& out, QStringView text) {
  // Latin-1 maps to itself: a text made of it, the usual case, goes unit by
  // unit; the first other character sends the rest through the full mapping.
  const std::size_t start = out.size(), size = static_cast<std::size_t>(text.size());
  out.resize(start + size);
  const char16_t* units = text.utf16();
  std::size_t i = 0;
  for (; i < size; ++i) {
    const char16_t u = units[i];
    if ((u >= 0x80 && u < 0xA0) || u > 0xFF) break;
    out[start + i] = static_cast<char>(u);
  }
  if (i == size) return;
  out.resize(start + i);
  forEachCodePoint(text.sliced(static_cast<qsizetype>(i)),
                   [&](char32_t c, QStringView) { out += toByte(c).value_or('?'); });
}

std::string toCodePage(const QString& text) {
  std::string bytes;
  appendToCodePage(bytes, text);
  return bytes;
}

bool fitsCodePage(const QString& text) {
  bool fits = true;
  forEachCodePoint(text, [&](char32_t c, QStringView) { fits = fits && toByte(c).has_value(); });
  return fits;
}

QString outsideCodePage(const QString& text) {
  QString outside;
  forEachCodePoint(text, [&](char32_t c, QStringView units) {
    if (!toByte(c) && !outside.contains(units)) outside += units;
  });
  return outside;
}

}  // namespace platform
