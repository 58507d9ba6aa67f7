#pragma once

// The chat history's stored format: an XML file of the lines a chat window
// showed, oldest first, in ISO-8859-1, a tab per level, CR LF. Values are the
// code page's 8-bit texts.

#include "foundation/datetime.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace chathistory {

// A history file held open while messages read from it still lie there.
struct OpenFile {
  explicit OpenFile(int fd) : fd(fd) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  const int fd;
};

// Where a stored message goes on in the file it was read from: `size` bytes
// at `at`, already in the file's form.
struct FileSpan {
  std::shared_ptr<const OpenFile> file;
  off_t at = 0;
  off_t size = 0;
  bool operator==(const FileSpan&) const = default;
};

// The file as stored. Values are 8-bit texts as read, unchecked. A message
// read from a file in this program's own layout keeps at most
// kReplayedLength bytes and, when it is longer, where it lies in the file, so
// a rewrite copies it whole from there.
struct Entry {
  std::string senderId, senderName, time, message;
  std::optional<FileSpan> messageInFile = std::nullopt;  // the whole message, `message` its start
  bool operator==(const Entry&) const = default;
};

// The most of a message a replayed line holds: a view shows less, and one
// character more tells it the message is cut.
constexpr std::size_t kReplayedLength = 4001;

struct Document {
  std::string unread = "0";
  std::vector<Entry> entries;
  bool operator==(const Document&) const = default;
};

// What can still be read of a file that may be damaged: the messages read
// whole, in order, up to where it stops being a history, and why it stops
// there (empty for a history).
struct Reading {
  Document document;
  std::string error;
};

// The file's bytes.
std::string serialize(const Document& document);
// A file whose bytes do not match the encoding it declares is also read as
// the format's own ISO-8859-1, which gives every message back when only the
// declaration is wrong.
Reading read(const std::string& bytes);
// Nothing, with the reason in `error`, for a file that is no history.
std::optional<Document> parse(const std::string& bytes, std::string* error = nullptr);
// A message as it is stored: characters XML cannot hold dropped, then blanks
// and tabs at its ends.
std::string storedText(const std::string& text);

// The fixed parts of the file as this program writes it. The count comes
// right after the head, so it is always at the same place.
constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<messages unread=\"";
constexpr std::string_view kAfterUnread = "\" ver=\"1.0\"";
constexpr std::string_view kEmptyEnd = "/>\r\n";
constexpr std::string_view kOpenEnd = ">\r\n";
constexpr std::string_view kClosingTag = "</messages>\r\n";
constexpr std::string_view kMessageEnd = "</message>\r\n\t</chat>\r\n";

// Below glibc's first mmap threshold (128 KiB): a freed buffer above it raises
// the threshold for good, and the views' growing documents then stay in the
// heap, where every growth leaves its old copy resident.
constexpr std::size_t kChunk = 64 << 10;

// XML 1.0 holds no control character but tab, LF and CR, and no U+FFFE, U+FFFF
// or lone surrogate.
bool xmlCanHold(char32_t c);

// What each byte of the code page becomes in the file, in content and in an
// attribute value; empty for a character XML cannot hold.
using ByteForms = std::array<std::string, 256>;
const ByteForms& contentForms();
const ByteForms& attributeForms();

// The count as it stands in the file.
std::string attributeForm(const std::string& text);
// An entry whose message goes on in its file ends before that message's text
// and its end: the caller copies them from the file.
void appendEntry(std::string& out, const Entry& e);

// Hands the bytes of the file to `sink` piece by piece, in order, while it
// answers true: what serialize() writes, and what a file is compared with
// without a second copy of it. Messages that go on in their file are copied
// from there; a file that cannot be read throws.
using PieceSink = std::function<bool(std::string_view piece)>;
void forEachPiece(const Document& document, const PieceSink& sink);
// The file holds exactly what serialize() makes of its document.
bool writtenAs(const Document& document, std::string_view bytes);

// A sender id as a number, blanks around it allowed.
std::optional<int> decimal(const std::string& text);
// "unread": a value that is not a number counts as nothing unread.
long long unreadCount(const std::string& text);
std::optional<TDateTime> storedTime(const std::string& text);
// The count of a file after `more` unread messages go into it.
using Recount = std::function<std::string(const std::string& stored)>;
Recount countedWith(long long more);

// The messages of `a` and `b` in time order; a message whose time cannot be
// read stays after the one it followed, and of two at one time `a`'s comes
// first. Equal messages are two messages: whether one was written already is
// for a record of the write to tell.
std::vector<Entry> mergedByTime(const std::vector<Entry>& a, const std::vector<Entry>& b);

}  // namespace chathistory
