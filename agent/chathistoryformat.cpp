/*
 * Turns a Document into the bytes of a history file and back. Writing has one path, forEachPiece,
 * which hands the file to a sink in order; serialize collects those pieces and writtenAs compares
 * them with given bytes, so both agree on the layout. Reading goes through readFrom, which takes
 * elements by name and depth and keeps the complete messages of a damaged file. The rest prepares
 * and interprets single values: text to store, counts and times, and the merging of two lists by
 * time.
 */
#include "agent/chathistoryformat.h"

#include "foundation/utility.h"
#include "platform/codepage.h"
#include "platform/ownfile.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace chathistory {

// The descriptor belongs to this object, so a span that reads through it needs it alive until the
// copy is over.
OpenFile::~OpenFile() { ::close(fd); }

bool xmlCanHold(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF;
}

namespace {

// What each byte of the code page becomes in the file: itself where the code
// page and ISO-8859-1 agree, a reference for the other characters, for markup
// and for CR (so a reader gets it back as it was), nothing for a character XML
// cannot hold. Attribute values also keep their quotes, tabs and line ends.
struct Forms {
  ByteForms content, attribute;
  Forms() {
    for (int b = 0; b < 256; ++b) {
      // One byte gives one character here. A byte the code page maps to U+0416, for example, is
      // above 0xFF and becomes the reference "&#1046;".
      const char32_t c = platform::fromCodePage(std::string(1, static_cast<char>(b))).front().unicode();
      std::string form;
      if (!xmlCanHold(c)) form.clear();
      else if (c == '&') form = "&amp;";
      else if (c == '<') form = "&lt;";
      else if (c == '>') form = "&gt;";
      else if (c == '\r') form = "&#13;";
      else if (c <= 0xFF) form = std::string(1, static_cast<char>(c));
      else form = "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
      // Stored before the three cases below, which concern attributes alone: a tab stays a tab in
      // content and becomes "&#9;" in an attribute.
      content[b] = form;
      if (c == '"') form = "&quot;";
      else if (c == '\t') form = "&#9;";
      else if (c == '\n') form = "&#10;";
      attribute[b] = form;
    }
  }
};

const Forms& forms() {
  static const Forms forms;
  return forms;
}

void appendEscaped(std::string& out, const std::string& text, bool attribute) {
  const ByteForms& byteForms = attribute ? attributeForms() : contentForms();
  // Without the cast, a byte from 0x80 up could be a negative index where char is signed.
  for (const char c : text) out += byteForms[static_cast<unsigned char>(c)];
}

void appendElement(std::string& out, const char* name, const std::string& text) {
  out += "\t\t<";
  out += name;
  if (text.empty()) {
    out += "/>\r\n";
    return;
  }
  out += '>';
  appendEscaped(out, text, false);
  out += "</";
  out += name;
  out += ">\r\n";
}

// Hands the bytes of `span` to `sink` a chunk at a time while it answers true.
bool copySpan(const FileSpan& span, const PieceSink& sink) {
  // Bytes of the span still to hand out. The last piece read may run past the span and is cut:
  // with 10 left and a piece of 4096, the sink gets 10 and reading stops.
  off_t left = span.size;
  bool taken = true;
  if (left > 0 && !platform::readPieces(span.file->fd, span.at, [&](std::string_view piece) {
        piece = piece.substr(0, static_cast<std::size_t>(std::min<off_t>(left, static_cast<off_t>(piece.size()))));
        left -= static_cast<off_t>(piece.size());
        taken = sink(piece);
        return taken && left > 0;
      }))
    throw std::runtime_error(std::string("cannot read the old history: ") + std::strerror(errno));
  // The file ended before the span did. Throwing keeps a shortened message from passing as whole;
  // a sink that stopped early is no error and gives false instead.
  if (taken && left > 0) throw std::runtime_error("cannot read the old history: it was cut short");
  return taken;
}

}  // namespace

const ByteForms& contentForms() { return forms().content; }
const ByteForms& attributeForms() { return forms().attribute; }

void appendEntry(std::string& out, const Entry& e) {
  out += "\t<chat>\r\n";
  appendElement(out, "sender_id", e.senderId);
  appendElement(out, "sender_name", e.senderName);
  appendElement(out, "time", e.time);
  // The entry is left open after the tag: forEachPiece then copies the message's bytes from the
  // old file as they stand, already escaped, and closes it. The message member is not written in
  // this case.
  if (e.messageInFile) {
    out += "\t\t<message>";
    return;
  }
  appendElement(out, "message", e.message);
  out += "\t</chat>\r\n";
}

std::string attributeForm(const std::string& text) {
  std::string out;
  appendEscaped(out, text, true);
  return out;
}

void forEachPiece(const Document& document, const PieceSink& sink) {
  std::string piece(kHead);
  appendEscaped(piece, document.unread, true);
  piece += kAfterUnread;
  // Without entries the head piece is the whole file, which is why the closing tag at the end is
  // sent only when there are some.
  piece += document.entries.empty() ? kEmptyEnd : kOpenEnd;
  if (!sink(std::string_view(piece))) return;
  for (const Entry& e : document.entries) {
    piece.clear();
    appendEntry(piece, e);
    if (!sink(std::string_view(piece))) return;
    if (e.messageInFile && !(copySpan(*e.messageInFile, sink) && sink(kMessageEnd))) return;
  }
  if (!document.entries.empty()) sink(kClosingTag);
}

bool writtenAs(const Document& document, std::string_view bytes) {
  std::size_t at = 0;
  bool same = true;
  forEachPiece(document, [&](std::string_view piece) {
    // A piece longer than the bytes left compares unequal and stops the walk, so the position
    // never passes the end of the bytes.
    same = bytes.substr(at, piece.size()) == piece;
    at += piece.size();
    return same;
  });
  // The length check refuses bytes that go on after a complete match.
  return same && at == bytes.size();
}

std::string serialize(const Document& document) {
  // An estimate, with 128 for the tags around each entry. Escaping can exceed it, and the string
  // then just grows.
  std::size_t size = 128;
  for (const Entry& e : document.entries)
    size += 128 + e.senderId.size() + e.senderName.size() + e.time.size() + e.message.size() +
            static_cast<std::size_t>(e.messageInFile ? e.messageInFile->size : 0);
  std::string out;
  out.reserve(size);
  forEachPiece(document, [&out](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

namespace {

// Values by element name, whatever their order and the whitespace between;
// the text of an element inside a value counts as the value's. A message
// counts once its element is closed.
Reading readFrom(QXmlStreamReader& reader) {
  Reading reading;
  Document& document = reading.document;
  if (!reader.readNextStartElement()) {
    reading.error = (reader.hasError() ? reader.errorString() : QStringLiteral("no root element")).toStdString();
    return reading;
  }
  if (reader.name() != QLatin1String("messages")) {
    reading.error = "the root is not \"messages\"";
    return reading;
  }
  document.unread.clear();
  platform::appendToCodePage(document.unread, reader.attributes().value(QLatin1String("unread")));
  // 1 is inside the root, 2 inside a message, 3 inside one of its values. Deeper elements leave
  // the value pointer alone, so their text still reaches it.
  int depth = 1;
  Entry* entry = nullptr;
  std::string* value = nullptr;
  // How many entries were closed. If the file breaks off inside the third message, this is 2 and
  // the third is dropped.
  std::size_t whole = 0;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement:
        ++depth;
        if (depth == 2 && reader.name() == QLatin1String("chat")) {
          // Adding may move the entries, but it happens only between messages, when no pointer to
          // an earlier entry or its value is still in use.
          entry = &document.entries.emplace_back();
        } else if (depth == 3 && entry) {
          const QStringView name = reader.name();
          value = name == QLatin1String("sender_id")     ? &entry->senderId
                  : name == QLatin1String("sender_name") ? &entry->senderName
                  : name == QLatin1String("time")        ? &entry->time
                  : name == QLatin1String("message")     ? &entry->message
                                                         : nullptr;
          if (value) value->clear();  // a repeated value: the last one holds
        }
        break;
      case QXmlStreamReader::EndElement:
        // Tested before the depth goes down, as the closing element still has its own depth here.
        if (depth == 3) value = nullptr;
        if (depth == 2) {
          entry = nullptr;
          whole = document.entries.size();
        }
        --depth;
        break;
      case QXmlStreamReader::Characters:
      case QXmlStreamReader::EntityReference:
        // Appended, because the reader may deliver one value's text in several parts.
        if (value) platform::appendToCodePage(*value, reader.text());
        break;
      default: break;
    }
  }
  if (reader.hasError()) {
    document.entries.resize(whole);
    reading.error = (reader.errorString() + " (line " + QString::number(reader.lineNumber()) + ")").toStdString();
  }
  return reading;
}

}  // namespace

Reading read(const std::string& bytes) {
  // A byte order mark says what the file is, whatever it declares.
  const bool littleEndian = bytes.starts_with("\xFF\xFE"), bigEndian = bytes.starts_with("\xFE\xFF");
  if (littleEndian || bigEndian) {
    QStringDecoder decode(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    QXmlStreamReader asMarked(QString(decode(QByteArrayView(bytes).sliced(2))));
    return readFrom(asMarked);
  }
  // The reader works on the caller's bytes without a copy, so they must stay unchanged until it is
  // done.
  QXmlStreamReader asDeclared(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  Reading reading = readFrom(asDeclared);
  if (reading.error.empty()) return reading;
  // Read from text, the reader ignores the declared encoding.
  QXmlStreamReader asLatin1(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())));
  Reading second = readFrom(asLatin1);
  // Replaces the messages only when the second reading found more, and keeps the first error
  // either way. With 2 messages read as declared and 5 as Latin-1, the result holds 5 and still
  // counts as damaged.
  if (second.document.entries.size() > reading.document.entries.size()) reading.document = std::move(second.document);
  return reading;
}

// All or nothing: on an error the messages read so far are dropped, and callers who want them use
// read().
std::optional<Document> parse(const std::string& bytes, std::string* error) {
  Reading reading = read(bytes);
  if (reading.error.empty()) return std::move(reading.document);
  if (error) *error = reading.error;
  return std::nullopt;
}

namespace {

// Whether a byte is one XML cannot hold, counted over all the bytes without
// an early exit, which the compiler turns into many bytes at a time: a
// message may be megabytes long, and most hold no such byte.
bool holdsControls(const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  unsigned char found = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = bytes[i];
    found |= (b < 0x20) & (b != '\t') & (b != '\n') & (b != '\r');
  }
  return found != 0;
}

}  // namespace

std::string storedText(const std::string& text) {
  if (!holdsControls(text)) return UT_trim(text);
  std::string kept = text;
  // Dropped before the trim, so that blanks next to a dropped byte at either end are trimmed too.
  kept.erase(std::remove_if(kept.begin(), kept.end(), [](char c) { return !xmlCanHold(static_cast<unsigned char>(c)); }),
             kept.end());
  return UT_trim(kept);
}

std::optional<int> decimal(const std::string& text) {
  const std::string value = UT_trim(text);
  int number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  // The whole trimmed text must be a number that fits an int: "-5" gives -5, while "12a", "+5" and
  // "99999999999" give nothing.
  if (value.empty() || error != std::errc() || stop != end) return std::nullopt;
  return number;
}

long long unreadCount(const std::string& text) {
  long long number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // Anything but a plain number from 0 up counts as 0, and nothing is trimmed, so " 3" is 0 as
  // well.
  if (text.empty() || error != std::errc() || stop != end || number < 0) return 0;
  return number;
}

std::optional<TDateTime> storedTime(const std::string& text) {
  try {
    // A time that cannot be read becomes an empty result, which mergedByTime can place without
    // failing.
    return UT_KoveXMLChatStrTime(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Recount countedWith(long long more) {
  // With 2 more, "5" becomes "7" and "abc" becomes "2". With none more, the stored text is
  // returned untouched, even if it is no number.
  return [more](const std::string& stored) { return more > 0 ? std::to_string(unreadCount(stored) + more) : stored; };
}

// Takes the front entry of one list at a time, so each list keeps its own order even where its
// times do not rise. Times 1, 5 in a and 3, 5 in b give 1, 3, 5 from a, 5 from b.
std::vector<Entry> mergedByTime(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  std::vector<Entry> merged;
  merged.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    bool fromA = j == b.size();
    if (!fromA && i < a.size()) {
      const std::optional<TDateTime> ta = storedTime(a[i].time);
      const std::optional<TDateTime> tb = storedTime(b[j].time);
      // Equal times take a first. An entry without a readable time goes out as soon as it is at
      // the front, so it stays right behind its predecessor or the entries merged after that one.
      fromA = !ta || (tb && *ta <= *tb);
    }
    merged.push_back(fromA ? a[i++] : b[j++]);
  }
  return merged;
}

}  // namespace chathistory
