/*
 * Parses one XML part into a flat list of elements that refer to each other by index and carry the
 * byte ranges of their tags, so that a caller can change the part by replacing bytes instead of
 * writing it anew. The bytes are first decoded with a table of offsets, which turns the stream
 * reader's character positions back into byte positions. Malformed input ends in a
 * PresentationError from the constructor; the lookups afterwards only walk the list. The offsets
 * describe the bytes as parsed, so they no longer hold once those bytes are changed.
 */
#include "tagger/xmldocument.h"

#include <QXmlStreamReader>

namespace tagger {

namespace {

// Being noreturn, it lets decodeUtf8 leave cp and length unset on its error branch and the token
// switch do without a break.
[[noreturn]] void unreadable(const std::string& part, const std::string& why) {
  throw PresentationError(PresentationError::Kind::Unreadable, part + ": " + why);
}

// Strict UTF-8 into UTF-16, with the byte offset of every UTF-16 unit and of
// the end, so positions the reader reports become byte positions.
QString decodeUtf8(std::string_view bytes, std::size_t skip, std::vector<std::size_t>& byteAt,
                   const std::string& part) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  byteAt.clear();
  byteAt.reserve(bytes.size() + 1);
  // Offsets count from the start of the part, a skipped byte order mark included, though the mark
  // is not in the text.
  std::size_t i = skip;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    char32_t cp;
    std::size_t length;
    if (b0 < 0x80) {
      cp = b0;
      length = 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      cp = b0 & 0x1F;
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      cp = b0 & 0x0F;
      length = 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      cp = b0 & 0x07;
      length = 4;
    } else {
      // Stray continuation bytes (80 to BF) end here, as do C0 and C1, which could only begin
      // overlong forms.
      unreadable(part, "not UTF-8 at byte " + std::to_string(i));
    }
    // Must precede the loop below, which would otherwise read past the end on a sequence cut
    // short.
    if (i + length > bytes.size()) unreadable(part, "not UTF-8 at byte " + std::to_string(i));
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) unreadable(part, "not UTF-8 at byte " + std::to_string(i));
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses a character written longer than needed: E0 80 AF would decode to 0x2F, which fits in
    // one byte.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      unreadable(part, "not UTF-8 at byte " + std::to_string(i));
    if (cp >= 0x10000) {
      text.append(QChar::highSurrogate(cp));
      text.append(QChar::lowSurrogate(cp));
      // Two entries for the two UTF-16 units, or each later position would be off by one.
      byteAt.push_back(i);
      byteAt.push_back(i);
    } else {
      text.append(QChar(static_cast<char16_t>(cp)));
      byteAt.push_back(i);
    }
    i += length;
  }
  // A root end tag that closes the text puts the reader at text.size(), which needs an entry too.
  byteAt.push_back(bytes.size());
  return text;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

XmlDocument::XmlDocument(std::string_view bytes, const std::string& partName) : bytes_(bytes) {
  // Checked before decoding, which sets aside an offset for every byte.
  if (bytes.size() > kLargestXmlPart) unreadable(partName, "larger than 64 MiB");
  if (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE")) unreadable(partName, "not UTF-8");
  const std::size_t bom = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::vector<std::size_t> byteAt;
  const QString text = decodeUtf8(bytes, bom, byteAt, partName);

  QXmlStreamReader reader(text);
  // The elements still open, innermost last. Indexes stay good while elements_ grows.
  std::vector<int> open;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    const auto here = static_cast<std::size_t>(reader.characterOffset());
    switch (token) {
      // Without a DTD no part can declare entities of its own, so only the predefined ones and
      // character references resolve.
      case QXmlStreamReader::DTD: unreadable(partName, "a document type declaration is not allowed");
      case QXmlStreamReader::EntityReference: unreadable(partName, "an undeclared entity");
      case QXmlStreamReader::StartElement: {
        XmlElement e;
        e.namespaceUri = reader.namespaceUri().toString();
        e.name = reader.name().toString();
        e.prefix = reader.prefix().toString();
        // The tag holds no "<" of its own, and the reader stands just past its ">".
        const qsizetype lt = text.lastIndexOf(QLatin1Char('<'), static_cast<qsizetype>(here) - 1);
        e.begin = byteAt[static_cast<std::size_t>(lt)];
        e.openEnd = byteAt[here];
        e.attributes = reader.attributes();
        e.namespaces = reader.namespaceDeclarations();
        e.parent = open.empty() ? -1 : open.back();
        const int index = static_cast<int>(elements_.size());
        if (e.parent >= 0) elements_[static_cast<std::size_t>(e.parent)].children.push_back(index);
        elements_.push_back(std::move(e));
        open.push_back(index);
        break;
      }
      case QXmlStreamReader::EndElement: {
        // The reader reports an end tag only when it matches the open element, so the stack is not
        // empty here.
        XmlElement& e = elements_[static_cast<std::size_t>(open.back())];
        open.pop_back();
        // An empty-element tag ends where its start does.
        if (byteAt[here] == e.openEnd) {
          e.closeBegin = e.end = e.openEnd;
        } else {
          const qsizetype lt = text.lastIndexOf(QLatin1Char('<'), static_cast<qsizetype>(here) - 1);
          // For <a>hi</a> at the start of a part, begin is 0, openEnd 3, closeBegin 5 and end 9;
          // for <a/> the last three are all 4.
          e.closeBegin = byteAt[static_cast<std::size_t>(lt)];
          e.end = byteAt[here];
        }
        break;
      }
      case QXmlStreamReader::Characters:
        // Adds up the element's own text only: in <a>x<b>z</b>y</a>, a gets "xy" and b gets "z".
        if (!open.empty()) elements_[static_cast<std::size_t>(open.back())].text += reader.text();
        break;
      default: break;
    }
  }
  // atEnd() also turns true on an error, so the loop ends the same way for broken XML and only
  // this test tells them apart.
  if (reader.hasError()) {
    unreadable(partName, reader.errorString().toStdString() + " at line " + std::to_string(reader.lineNumber()));
  }
  if (elements_.empty()) unreadable(partName, "no root element");
}

// Looks at direct children only and gives the first in document order, or -1, which is no valid
// index for at().
int XmlDocument::child(int parent, const QString& uri, QStringView local) const {
  for (int c : at(parent).children)
    if (at(c).is(uri, local)) return c;
  return -1;
}

std::vector<int> XmlDocument::childrenNamed(int parent, const QString& uri, QStringView local) const {
  std::vector<int> found;
  for (int c : at(parent).children)
    if (at(c).is(uri, local)) found.push_back(c);
  return found;
}

std::vector<int> XmlDocument::descendants(int parent) const {
  // Elements are stored in document order, and a subtree is one run of them.
  std::vector<int> found;
  const std::size_t end = at(parent).end;
  // The comparison is strict because a following sibling may begin exactly where the parent ends:
  // in <a/><b/> both are at 4.
  for (std::size_t i = static_cast<std::size_t>(parent) + 1; i < elements_.size() && elements_[i].begin < end; ++i)
    found.push_back(static_cast<int>(i));
  return found;
}

// An empty prefix means the default namespace and differs from nullopt, which means no usable
// declaration. The default namespace does not apply to attributes, so an empty prefix cannot
// qualify one.
std::optional<QString> XmlDocument::prefixFor(int element, const QString& uri) const {
  // The nearest declaration wins, unless the prefix it binds was bound again
  // to something else nearer still.
  std::vector<QString> shadowed;
  for (int e = element; e >= 0; e = at(e).parent) {
    for (const QXmlStreamNamespaceDeclaration& d : at(e).namespaces) {
      const QString prefix = d.prefix().toString();
      if (std::find(shadowed.begin(), shadowed.end(), prefix) != shadowed.end()) continue;
      if (d.namespaceUri() == uri) return prefix;
      shadowed.push_back(prefix);
    }
  }
  return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> XmlDocument::attributeValueRange(
    int element, std::string_view qualifiedName) const {
  const XmlElement& e = at(element);
  const std::string_view tag = bytes_.substr(e.begin, e.openEnd - e.begin);
  // The reader has checked the tag: a name, then name="value" pairs.
  std::size_t i = 1;
  while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
  for (;;) {
    while (i < tag.size() && isSpace(tag[i])) ++i;
    if (i >= tag.size() || tag[i] == '/' || tag[i] == '>') return std::nullopt;
    const std::size_t nameStart = i;
    while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '=') ++i;
    const std::string_view name = tag.substr(nameStart, i - nameStart);
    while (i < tag.size() && (isSpace(tag[i]) || tag[i] == '=')) ++i;
    if (i >= tag.size()) return std::nullopt;
    const char quote = tag[i];
    const std::size_t valueStart = i + 1;
    const std::size_t valueEnd = tag.find(quote, valueStart);
    if (valueEnd == std::string_view::npos) return std::nullopt;
    // The range lies between the quotes: 7 to 8 for id in <p id="7"> at byte 0. An empty value
    // gives two equal ends. Names are compared as written, prefix included.
    if (name == qualifiedName) return std::make_pair(e.begin + valueStart, e.begin + valueEnd);
    // Jumping past the closing quote keeps a "/" or ">" inside a value from being taken for the
    // tag's end.
    i = valueEnd + 1;
  }
}

std::string escapeXml(const QString& text) {
  std::string out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text.at(i).unicode();
    // A pair is converted together, since neither half alone has a UTF-8 form.
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += text.mid(i, 2).toStdString();
      ++i;
      continue;
    }
    // XML 1.0 holds no other control characters, nor unpaired surrogates.
    if (QChar::isSurrogate(u) || u == 0xFFFE || u == 0xFFFF) continue;
    if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') continue;
    switch (u) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Keeps a double-quoted attribute value from ending early; apostrophes pass unescaped, so
      // the result does not suit single quotes.
      case '"': out += "&quot;"; break;
      case '\r': out += "&#13;"; break;  // a literal one would be read back as a line feed
      default: out += QString(QChar(u)).toStdString();
    }
  }
  return out;
}

// Takes an empty prefix, as prefixFor gives for a default namespace, without leaving a stray
// colon.
QString qualified(const QString& prefix, const char* local) {
  return prefix.isEmpty() ? QString::fromLatin1(local) : prefix + QLatin1Char(':') + QLatin1String(local);
}

}  // namespace tagger
