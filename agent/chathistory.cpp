#include "agent/chathistory.h"

#include "foundation/scrambler.h"
#include "foundation/settings.h"
#include "foundation/utility.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/privatefolder.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct ChatHistory::OpenFile {
  explicit OpenFile(int fd) : fd(fd) {}
  ~OpenFile() { ::close(fd); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  const int fd;
};

namespace {

constexpr mode_t kFileMode = 0600;
const char kHistoryFolder[] = "XMLChat/";

// The fixed parts of the file as this program writes it. The count comes
// right after the head, so it is always at the same place.
constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<messages unread=\"";
constexpr std::string_view kAfterUnread = "\" ver=\"1.0\"";
constexpr std::string_view kEmptyEnd = "/>\r\n";
constexpr std::string_view kOpenEnd = ">\r\n";
constexpr std::string_view kClosingTag = "</messages>\r\n";

// XML 1.0 holds no control character but tab, LF and CR, and no U+FFFE, U+FFFF
// or lone surrogate.
bool xmlCanHold(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF;
}

// What each byte of the code page becomes in the file: itself where the code
// page and ISO-8859-1 agree, a reference for the other characters, for markup
// and for CR (so a reader gets it back as it was), nothing for a character XML
// cannot hold. Attribute values also keep their quotes, tabs and line ends.
struct ByteForms {
  std::array<std::string, 256> content, attribute;
  ByteForms() {
    for (int b = 0; b < 256; ++b) {
      const char32_t c = platform::fromCodePage(std::string(1, static_cast<char>(b))).front().unicode();
      std::string form;
      if (!xmlCanHold(c)) form.clear();
      else if (c == '&') form = "&amp;";
      else if (c == '<') form = "&lt;";
      else if (c == '>') form = "&gt;";
      else if (c == '\r') form = "&#13;";
      else if (c <= 0xFF) form = std::string(1, static_cast<char>(c));
      else form = "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
      content[b] = form;
      if (c == '"') form = "&quot;";
      else if (c == '\t') form = "&#9;";
      else if (c == '\n') form = "&#10;";
      attribute[b] = form;
    }
  }
};

const ByteForms& byteForms() {
  static const ByteForms forms;
  return forms;
}

void appendEscaped(std::string& out, const std::string& text, bool attribute) {
  const std::array<std::string, 256>& forms = attribute ? byteForms().attribute : byteForms().content;
  for (const char c : text) out += forms[static_cast<unsigned char>(c)];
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

// An entry whose message goes on in its file ends before that message's text
// and its end: the caller copies them from the file.
void appendEntry(std::string& out, const ChatHistory::Entry& e) {
  out += "\t<chat>\r\n";
  appendElement(out, "sender_id", e.senderId);
  appendElement(out, "sender_name", e.senderName);
  appendElement(out, "time", e.time);
  if (e.messageInFile) {
    out += "\t\t<message>";
    return;
  }
  appendElement(out, "message", e.message);
  out += "\t</chat>\r\n";
}

constexpr std::string_view kMessageEnd = "</message>\r\n\t</chat>\r\n";
// Below glibc's first mmap threshold (128 KiB): a freed buffer above it raises
// the threshold for good, and the views' growing documents then stay in the
// heap, where every growth leaves its old copy resident.
constexpr std::size_t kChunk = 64 << 10;

// Hands the bytes of `span` to `sink` a chunk at a time while it answers true.
template <typename Sink>
bool copySpan(const ChatHistory::FileSpan& span, Sink&& sink) {
  std::string chunk;
  for (off_t at = span.at, end = span.at + span.size; at < end;) {
    chunk.resize(static_cast<std::size_t>(std::min<off_t>(end - at, kChunk)));
    const ssize_t n = ::pread(span.file->fd, chunk.data(), chunk.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::string("cannot read the old history: ") +
                                         (n == 0 ? "it was cut short" : std::strerror(errno)));
    at += n;
    if (!sink(std::string_view(chunk.data(), static_cast<std::size_t>(n)))) return false;
  }
  return true;
}

std::string attributeForm(const std::string& text) {
  std::string out;
  appendEscaped(out, text, true);
  return out;
}

// Hands the bytes of the file to `sink` piece by piece, in order, while it
// answers true: what serialize() writes, and what a file is compared with
// without a second copy of it. Messages that go on in their file are copied
// from there; a file that cannot be read throws.
template <typename Sink>
void forEachPiece(const ChatHistory::Document& document, Sink&& sink) {
  std::string piece(kHead);
  appendEscaped(piece, document.unread, true);
  piece += kAfterUnread;
  piece += document.entries.empty() ? kEmptyEnd : kOpenEnd;
  if (!sink(std::string_view(piece))) return;
  for (const ChatHistory::Entry& e : document.entries) {
    piece.clear();
    appendEntry(piece, e);
    if (!sink(std::string_view(piece))) return;
    if (e.messageInFile && !(copySpan(*e.messageInFile, sink) && sink(kMessageEnd))) return;
  }
  if (!document.entries.empty()) sink(kClosingTag);
}

// The file holds exactly what serialize() makes of its document.
bool writtenAs(const ChatHistory::Document& document, std::string_view bytes) {
  std::size_t at = 0;
  bool same = true;
  forEachPiece(document, [&](std::string_view piece) {
    same = bytes.substr(at, piece.size()) == piece;
    at += piece.size();
    return same;
  });
  return same && at == bytes.size();
}

std::optional<int> decimal(const std::string& text) {
  const std::string value = UT_trim(text);
  int number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  if (value.empty() || error != std::errc() || stop != end) return std::nullopt;
  return number;
}

// "unread": a value that is not a number counts as nothing unread.
long long unreadCount(const std::string& text) {
  long long number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (text.empty() || error != std::errc() || stop != end || number < 0) return 0;
  return number;
}

std::optional<TDateTime> storedTime(const std::string& text) {
  try {
    return UT_KoveXMLChatStrTime(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The count of a file after `more` unread messages go into it.
std::function<std::string(const std::string&)> countedWith(long long more) {
  return [more](const std::string& stored) { return more > 0 ? std::to_string(unreadCount(stored) + more) : stored; };
}

// One line in both, with the same sender, time and text, is a line that a
// merge cut short has already written.
bool sameLine(const ChatHistory::Entry& a, const ChatHistory::Entry& b) {
  return !a.messageInFile && !b.messageInFile && a.time == b.time && a.senderId == b.senderId &&
         a.senderName == b.senderName && a.message == b.message;
}

// The messages of `a` and `b` in time order; a message whose time cannot be
// read stays after the one it followed, and of two at one time `a`'s comes first.
// `repeated` counts the messages of `b` that `a` holds already.
std::vector<ChatHistory::Entry> mergedByTime(const std::vector<ChatHistory::Entry>& a,
                                             const std::vector<ChatHistory::Entry>& b,
                                             std::size_t* repeated = nullptr) {
  std::vector<ChatHistory::Entry> merged;
  merged.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && sameLine(a[i], b[j])) {
      ++j;
      if (repeated) ++*repeated;
    }
    bool fromA = j == b.size();
    if (!fromA && i < a.size()) {
      const std::optional<TDateTime> ta = storedTime(a[i].time);
      const std::optional<TDateTime> tb = storedTime(b[j].time);
      fromA = !ta || (tb && *ta <= *tb);
    }
    merged.push_back(fromA ? a[i++] : b[j++]);
  }
  return merged;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// `name` + `end` in `folder`, or, where the file system cannot hold a name that
// long, the start of `name` and the digest of all of it, which tells peers apart
// as well.
std::string fittingName(const std::string& folder, const std::string& name, const std::string& end) {
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const long limit = longest > 0 ? longest : NAME_MAX;
  if (static_cast<long>(name.size() + end.size()) <= limit) return name + end;
  return name.substr(0, 32) + "-" + OPAQUE_encodeHex(OPAQUE_HashString(name)) + end;
}

// The whole file from its start; `st` as it was opened.
bool readWhole(int fd, const struct stat& st, std::string& bytes, std::string& error) {
  bytes.clear();
  if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

// All of `data` at `offset`; false with errno set.
bool writeAt(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

// Whether the file holds `data` at `offset`.
bool holdsAt(int fd, std::string_view data, off_t offset) {
  std::string found(data.size(), '\0');
  ssize_t n;
  do n = ::pread(fd, found.data(), found.size(), offset);
  while (n < 0 && errno == EINTR);
  return offset >= 0 && n == static_cast<ssize_t>(found.size()) && found == data;
}

// A name for `path` that no file has yet: `path` + `suffix`, then with "-2",
// "-3" ... Links, so the file keeps its place until it is replaced; false with
// errno set when no link can be made.
bool linkBeside(const std::string& path, const std::string& base, const std::string& suffix,
                std::string& made) {
  for (int n = 1; n < 100000; ++n) {
    made = base + (n == 1 ? std::string() : "-" + std::to_string(n)) + suffix;
    if (::link(path.c_str(), made.c_str()) == 0) return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

const char kDamaged[] = ".damaged-";

// The name under which the file at `path` (`st`) is already kept aside as
// damaged, or nothing.
std::string nameSetAside(const std::string& path, const struct stat& st) {
  if (st.st_nlink < 2) return {};
  const std::size_t slash = path.rfind('/') + 1;
  const std::string folder = path.substr(0, slash), start = path.substr(slash) + kDamaged;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {};
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat other {};
    if (std::string_view(entry->d_name).starts_with(start) &&
        ::fstatat(::dirfd(dir), entry->d_name, &other, AT_SYMLINK_NOFOLLOW) == 0 && other.st_dev == st.st_dev &&
        other.st_ino == st.st_ino) {
      found = folder + entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

std::string stamp() {
  const DateTimeParts p = DecodeDateTime(Now());
  char text[32];
  std::snprintf(text, sizeof text, "%.4d%.2d%.2d-%.2d%.2d%.2d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return text;
}

// Account folder names come from settings: no "/" may make them a path and no
// control character may reach a file name.
std::string folderName(const std::string& account) {
  std::string name = account;
  for (char& c : name)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  return name;
}

}  // namespace

ChatHistory::Options ChatHistory::optionsOf(const TIniMngKOVE& settings) {
  return {UT_int2bool(settings.enable_save_chat), settings.chat_msg_toshow};
}

ChatHistory::Account ChatHistory::accountOf(const TIniMngKOVE& settings, int coreId, int ownDbId) {
  return {coreId == 1 ? settings.user_name : settings.user_name2, UT_int2bool(settings.kerberos), ownDbId};
}


namespace {

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

char keptKind(ChatHistory::Kind kind) { return kind == ChatHistory::Kind::MultiRecipient ? 'M' : 'O'; }

}  // namespace

ChatHistory::ChatHistory(Kind kind, std::string agentFolder, OptionsSource options, Log log)
    : kind_(kind),
      agentFolder_(withSlash(std::move(agentFolder))),
      options_(std::move(options)),
      log_(std::move(log)),
      kept_(agentFolder_, keptKind(kind)) {}

ChatHistory::~ChatHistory() {
  // The window is going, and with the program's end its log too: what still
  // cannot be written is kept for the next start without a word here.
  notify_ = nullptr;
  log_ = nullptr;
  flush();
}

ChatHistory ChatHistory::multiRecipient(std::string agentFolder, OptionsSource options, Log log) {
  return ChatHistory(Kind::MultiRecipient, std::move(agentFolder), std::move(options), std::move(log));
}

ChatHistory ChatHistory::oneToOne(std::string agentFolder, Account account, OptionsSource options, Log log) {
  ChatHistory history(Kind::OneToOne, std::move(agentFolder), std::move(options), std::move(log));
  history.account_ = std::move(account);
  return history;
}

void ChatHistory::setPeer(int dbId, const std::string& loginName) {
  peerId_ = dbId;
  peerLogin_ = loginName;
}

// --- the file format ---------------------------------------------------------------

std::string ChatHistory::serialize(const Document& document) {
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
ChatHistory::Reading readFrom(QXmlStreamReader& reader) {
  ChatHistory::Reading reading;
  ChatHistory::Document& document = reading.document;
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
  int depth = 1;
  ChatHistory::Entry* entry = nullptr;
  std::string* value = nullptr;
  std::size_t whole = 0;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement:
        ++depth;
        if (depth == 2 && reader.name() == QLatin1String("chat")) {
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
        if (depth == 3) value = nullptr;
        if (depth == 2) {
          entry = nullptr;
          whole = document.entries.size();
        }
        --depth;
        break;
      case QXmlStreamReader::Characters:
      case QXmlStreamReader::EntityReference:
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

ChatHistory::Reading ChatHistory::read(const std::string& bytes) {
  // A byte order mark says what the file is, whatever it declares.
  const bool littleEndian = bytes.starts_with("\xFF\xFE"), bigEndian = bytes.starts_with("\xFE\xFF");
  if (littleEndian || bigEndian) {
    QStringDecoder decode(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    QXmlStreamReader asMarked(QString(decode(QByteArrayView(bytes).sliced(2))));
    return readFrom(asMarked);
  }
  QXmlStreamReader asDeclared(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  Reading reading = readFrom(asDeclared);
  if (reading.error.empty()) return reading;
  // Read from text, the reader ignores the declared encoding.
  QXmlStreamReader asLatin1(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())));
  Reading second = readFrom(asLatin1);
  if (second.document.entries.size() > reading.document.entries.size()) reading.document = std::move(second.document);
  return reading;
}

std::optional<ChatHistory::Document> ChatHistory::parse(const std::string& bytes, std::string* error) {
  Reading reading = read(bytes);
  if (reading.error.empty()) return std::move(reading.document);
  if (error) *error = reading.error;
  return std::nullopt;
}

std::string ChatHistory::storedText(const std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text)
    if (xmlCanHold(static_cast<unsigned char>(c))) kept += c;
  return UT_trim(kept);
}

// --- files ----------------------------------------------------------------------------

void ChatHistory::report(const std::string& detail, const std::string& exception) const {
  if (!log_) return;
  log_(std::string("ERROR in ") + (kind_ == Kind::MultiRecipient ? "TChat_Kove." : "TChatSingle_Kove.") + detail,
       exception);
}

ChatHistory::Options ChatHistory::options() const { return options_ ? options_() : Options{}; }

std::string ChatHistory::folder() const {
  std::string folder = agentFolder_ + kHistoryFolder;
  const bool ofAccount = kind_ == Kind::OneToOne || account_.ownDbId >= 0;
  if (ofAccount) {
    std::string account = account_.userName;
    if (account.empty()) account = account_.kerberos ? "Kerberos" : "NoName";
    folder += fittingName(folder, folderName(account), "_" + std::to_string(account_.ownDbId)) + "/";
  }
  // Apart from the account's one-to-one files, whose names its archives could take.
  if (ofAccount && kind_ == Kind::MultiRecipient) folder += "MultipleChat/";
  return folder;
}

void ChatHistory::tell(const Notice& notice) const {
  if (notify_) notify_(notice);
}

bool ChatHistory::OnDisk::describes(int fd, const struct stat& st) const {
  // A file with another name as well would change under that name too.
  // The stamps kept here are of this history's own writes, too recent to
  // prove anything: another write of the same size may share them, so the
  // bytes an append relies on decide.
  const std::string_view end = emptyRoot ? kEmptyEnd : kClosingTag;
  return st.st_nlink == 1 && stamp.mayBeUnchanged(st) && holdsAt(fd, attributeForm(unread), static_cast<off_t>(kHead.size())) &&
         holdsAt(fd, end, st.st_size - static_cast<off_t>(end.size()));
}

void ChatHistory::remember(const std::string& path, const struct stat& st, const Document& document) {
  onDisk_ = OnDisk{path, platform::FileStamp::of(st), document.unread, document.entries.empty()};
}

bool ChatHistory::write(const std::string& path, const Document& document, const char* context) {
  try {
    struct stat st {};
    platform::replaceFileAtomically(
        path,
        [&document](const platform::ByteSink& sink) {
          forEachPiece(document, [&sink](std::string_view piece) {
            sink(piece);
            return true;
          });
        },
        kFileMode, &st);
    remember(path, st, document);
    return true;
  } catch (const std::exception& e) {
    report(context, e.what());
    return false;
  }
}

// A file that is no history is kept aside whole under a name of its own, and
// a new history with the messages that could still be read takes its place,
// so the window goes on storing.
bool ChatHistory::setAside(const std::string& path, const struct stat& st, const std::string& reason,
                           const Document& readable) {
  const std::string damaged = "CreateLoadXMLFile(): the history " + path + " cannot be read (" + reason + ")";
  // A run that ended between the two steps below has set this file aside already.
  std::string aside = nameSetAside(path, st);
  const bool made = aside.empty();
  if (made && !linkBeside(path, path + kDamaged + stamp(), "", aside)) {
    report(damaged + " and cannot be set aside", std::strerror(errno));
    return false;
  }
  if (!write(path, readable, "CreateLoadXMLFile(): SaveToStream()")) {
    if (made) ::unlink(aside.c_str());
    report(damaged + " and cannot be replaced");
    return false;
  }
  report(damaged + ", kept as " + aside + "; the " + std::to_string(readable.entries.size()) +
         " messages read whole go on in a new history");
  tell({Notice::Damaged, aside});
  return true;
}

namespace {

// What the XML reader gives back, in the code page, for each form this program
// writes: a byte that stands for itself, or a reference. A form the reader would
// read as another byte (a code page character that maps back elsewhere) has
// no entry, so a file holding it is not taken as written by this program.
struct FormReadings {
  std::array<int, 256> plain{};  // the code page byte, -1 for none
  std::vector<std::pair<std::string, char>> references;
  explicit FormReadings(const std::array<std::string, 256>& forms) {
    plain.fill(-1);
    for (int b = 0; b < 256; ++b) {
      const std::string& form = forms[b];
      if (form.empty()) continue;
      std::string back;
      platform::appendToCodePage(back, platform::fromCodePage(std::string(1, static_cast<char>(b))));
      if (back != std::string(1, static_cast<char>(b))) continue;
      if (form.size() == 1) plain[static_cast<unsigned char>(form[0])] = b;
      else references.emplace_back(form, static_cast<char>(b));
    }
  }
};

const FormReadings& contentReadings() {
  static const FormReadings readings(byteForms().content);
  return readings;
}
const FormReadings& attributeReadings() {
  static const FormReadings readings(byteForms().attribute);
  return readings;
}

// A file read ahead a buffer at a time.
class FileBytes {
 public:
  explicit FileBytes(int fd) : fd_(fd) {}
  // At least `n` bytes ahead, fewer only at the end of the file; false when it cannot be read.
  bool fill(std::size_t n) {
    if (buffer_.size() - at_ >= n) return true;
    buffer_.erase(0, at_);
    at_ = 0;
    while (buffer_.size() < n) {
      const std::size_t had = buffer_.size();
      buffer_.resize(had + kChunk);
      const ssize_t got = ::read(fd_, buffer_.data() + had, kChunk);
      buffer_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) break;
    }
    return true;
  }
  std::string_view ahead() const { return std::string_view(buffer_).substr(at_); }
  void skip(std::size_t n) {
    at_ += n;
    offset_ += static_cast<off_t>(n);
  }
  off_t offset() const { return offset_; }
  // Skips `text` when it comes next.
  bool take(std::string_view text) {
    if (!fill(text.size())) return false;
    if (!ahead().starts_with(text)) {
      if (text.starts_with(ahead())) cutShort_ = true;
      return false;
    }
    skip(text.size());
    return true;
  }
  bool atEnd() { return fill(1) && ahead().empty(); }
  // The file ended where what was read could still have gone on as expected.
  bool cutShort() const { return cutShort_; }
  void endedInside() { cutShort_ = true; }

 private:
  int fd_;
  bool cutShort_ = false;
  std::string buffer_;
  std::size_t at_ = 0;
  off_t offset_ = 0;
};

constexpr std::size_t kLongestReference = 16;
// Values but the message are short in any history this program writes.
constexpr std::size_t kLongestValue = 4096;

// A value's text up to the next '<' (and `end`), its forms read back into
// `value` up to `keep` bytes; `read` counts the bytes read back. False for a
// form this program does not write, or more than `limit` bytes.
bool scanValue(FileBytes& in, const FormReadings& readings, char end, std::string& value, std::size_t keep,
               std::size_t limit, std::size_t& read) {
  read = 0;
  for (;;) {
    if (!in.fill(kLongestReference)) return false;
    const std::string_view ahead = in.ahead();
    if (ahead.empty()) {
      in.endedInside();
      return false;
    }
    // Markup has no plain form: the first byte without one ends the run.
    const std::array<int, 256>& plain = readings.plain;
    std::size_t n = 0;
    for (; n < ahead.size() && read + n < keep; ++n) {
      const int b = plain[static_cast<unsigned char>(ahead[n])];
      if (b < 0) break;
      value += static_cast<char>(b);
    }
    while (n < ahead.size() && plain[static_cast<unsigned char>(ahead[n])] >= 0) ++n;
    read += n;
    in.skip(n);
    if (read > limit) return false;
    if (n == ahead.size()) continue;
    if (ahead[n] == '<' || ahead[n] == end) return true;
    if (ahead[n] != '&') return false;
    if (!in.fill(kLongestReference)) return false;
    const std::string_view rest = in.ahead();
    const auto form = std::find_if(readings.references.begin(), readings.references.end(),
                                   [&](const auto& r) { return rest.starts_with(r.first); });
    if (form == readings.references.end()) return false;
    if (read < keep) value += form->second;
    ++read;
    in.skip(form->first.size());
  }
}

// "\t\t<name>value</name>\r\n" or, empty, "\t\t<name/>\r\n". With `span`, a
// value of more than `keep` bytes keeps that many and where it lies.
bool scanElement(FileBytes& in, std::string_view name, std::string& value, std::size_t keep,
                 std::optional<ChatHistory::FileSpan>* span = nullptr,
                 const std::shared_ptr<const ChatHistory::OpenFile>& file = {}) {
  if (!in.take("\t\t<") || !in.take(name)) return false;
  if (in.take("/>\r\n")) return true;
  if (!in.take(">")) return false;
  const off_t at = in.offset();
  std::size_t read = 0;
  if (!scanValue(in, contentReadings(), '<', value, keep, span ? SIZE_MAX : keep, read) || read == 0) return false;
  if (read > keep) *span = ChatHistory::FileSpan{file, at, in.offset() - at};
  return in.take("</") && in.take(name) && in.take(">\r\n");
}

// Only what XML allows after the root may follow it: blanks, comments and
// processing instructions.
bool onlyMiscFollows(FileBytes& in) {
  const auto skipPast = [&in](std::string_view end) {
    for (;;) {
      if (!in.fill(end.size())) return false;
      const std::string_view ahead = in.ahead();
      if (ahead.size() < end.size()) return false;
      const std::size_t found = ahead.find(end);
      if (found != std::string_view::npos) {
        in.skip(found + end.size());
        return true;
      }
      in.skip(ahead.size() - end.size() + 1);
    }
  };
  for (;;) {
    if (!in.fill(6)) return false;
    const std::string_view ahead = in.ahead();
    if (ahead.empty()) return true;
    if (ahead[0] == ' ' || ahead[0] == '\t' || ahead[0] == '\r' || ahead[0] == '\n') {
      in.skip(1);
    } else if (ahead.starts_with("<!--")) {
      in.skip(4);
      // A comment holds no "--" but at its end.
      if (!skipPast("--") || !in.take(">")) return false;
    } else if (ahead.starts_with("<?") && ahead.size() > 2 && (std::isalpha(static_cast<unsigned char>(ahead[2])) ||
                                                                ahead[2] == '_' || ahead[2] == ':')) {
      // "<?xml" begins a declaration, which only the file's start may hold.
      std::string target(ahead.substr(2, 3));
      for (char& c : target) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const bool declaration = target == "xml" && (ahead.size() == 5 || std::isspace(static_cast<unsigned char>(ahead[5])) ||
                                                   ahead[5] == '?');
      if (declaration || !skipPast("?>")) return false;
    } else {
      return false;
    }
  }
}

// The file read as this program writes it (what serialize() makes of a
// document), a buffer at a time whatever its size.
struct Scanned {
  enum How {
    Whole,         // the file, as this program writes it
    Damaged,       // cut short or followed by what is no XML: the messages read whole
    OtherLayout,   // for the XML reader
  } how = OtherLayout;
  ChatHistory::Document document;
  std::string error;  // Damaged: why
  bool written = false;  // Whole: byte for byte what serialize() makes of it
};

Scanned scanWritten(const std::shared_ptr<const ChatHistory::OpenFile>& file) {
  FileBytes in(file->fd);
  Scanned scanned;
  ChatHistory::Document& document = scanned.document;
  document.unread.clear();
  // The messages whole before a cut are what any reader gets back.
  const auto stopped = [&]() {
    if (!in.cutShort()) return Scanned{};
    scanned.how = Scanned::Damaged;
    scanned.error = "the file ends before its closing tag";
    return std::move(scanned);
  };
  const auto ended = [&]() {
    if (in.atEnd()) {
      scanned.how = Scanned::Whole;
      scanned.written = true;
      return std::move(scanned);
    }
    scanned.how = onlyMiscFollows(in) ? Scanned::Whole : Scanned::Damaged;
    if (scanned.how == Scanned::Damaged) scanned.error = "more follows the closing tag";
    return std::move(scanned);
  };
  std::size_t read = 0;
  if (!in.take(kHead) ||
      !scanValue(in, attributeReadings(), '"', document.unread, kLongestValue, kLongestValue, read) ||
      !in.take(kAfterUnread))
    return stopped();
  if (in.take(kEmptyEnd)) return ended();
  if (!in.take(kOpenEnd)) return stopped();
  while (!in.take(kClosingTag)) {
    ChatHistory::Entry e;
    if (!in.take("\t<chat>\r\n") || !scanElement(in, "sender_id", e.senderId, kLongestValue) ||
        !scanElement(in, "sender_name", e.senderName, kLongestValue) ||
        !scanElement(in, "time", e.time, kLongestValue) ||
        !scanElement(in, "message", e.message, ChatHistory::kReplayedLength, &e.messageInFile, file) ||
        !in.take("\t</chat>"))
      return stopped();
    document.entries.push_back(std::move(e));
    if (!in.take("\r\n")) return stopped();
  }
  if (document.entries.empty()) return Scanned{};
  return ended();
}

}  // namespace

// A file in this program's own layout, whole or damaged, is read a buffer at a
// time and keeps only the start of a long message; any other is read whole by
// the XML reader.
ChatHistory::Load ChatHistory::load(const std::string& path, Document& document) {
  // Not through a link, and not held up by a pipe put in its place.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) return Load::Missing;
  std::string bytes, error;
  struct stat st {};
  const std::shared_ptr<const OpenFile> file = fd < 0 ? nullptr : std::make_shared<const OpenFile>(fd);
  if (!file || ::fstat(fd, &st) != 0) {
    report("CreateLoadXMLFile(): cannot read " + path, std::strerror(errno));
    return Load::Failed;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    report("CreateLoadXMLFile(): cannot read " + path, "not a file of the user's own");
    return Load::Failed;
  }
  Scanned scanned = scanWritten(file);
  switch (scanned.how) {
    case Scanned::Whole:
      document = std::move(scanned.document);
      // A file as this history writes it takes the next messages in place.
      if (scanned.written) remember(path, st, document);
      return Load::Read;
    case Scanned::Damaged:
      document = std::move(scanned.document);
      // The new history takes a long message as the view shows it, so the
      // salvage costs what reading the file does; the copy set aside keeps it whole.
      for (Entry& e : document.entries) e.messageInFile.reset();
      return setAside(path, st, scanned.error, document) ? Load::Read : Load::Failed;
    case Scanned::OtherLayout: break;
  }
  if (!readWhole(fd, st, bytes, error)) {
    report("CreateLoadXMLFile(): cannot read " + path, error);
    return Load::Failed;
  }
  Reading reading = read(bytes);
  document = std::move(reading.document);
  if (!reading.error.empty()) {
    bytes = {};
    return setAside(path, st, reading.error, document) ? Load::Read : Load::Failed;
  }
  // A file as this history writes it takes the next messages in place.
  if (writtenAs(document, bytes)) remember(path, st, document);
  return Load::Read;
}

// In place, the new messages overwrite the closing tag and end with it again,
// and a count of the same length is written over the old one, so the cost
// does not grow with the file. A failed write puts back the bytes it changed:
// the file holds the new messages whole or not at all (a crash in between
// leaves it cut short, and the next reading keeps all it can).
ChatHistory::InPlace ChatHistory::updateInPlace(const std::string& path, const std::vector<Entry>& entries,
                                                const Recount& recount, const char* context) {
  if (!onDisk_ || onDisk_->path != path) return InPlace::Unknown;
  OnDisk& known = *onDisk_;
  const std::string unread = recount(known.unread);
  const std::string oldCount = attributeForm(known.unread), newCount = attributeForm(unread);
  if (newCount.size() != oldCount.size()) return InPlace::Unknown;  // it would move everything after it
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return InPlace::Unknown;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !known.describes(fd, st)) {
    ::close(fd);
    return InPlace::Unknown;
  }
  if (entries.empty() && unread == known.unread) {
    ::close(fd);
    return InPlace::Done;
  }
  const std::string_view end = known.emptyRoot ? kEmptyEnd : kClosingTag;
  const off_t at = st.st_size - static_cast<off_t>(end.size());
  const off_t countAt = static_cast<off_t>(kHead.size());
  std::string tail;
  if (!entries.empty()) {
    if (known.emptyRoot) tail += kOpenEnd;
    for (const Entry& e : entries) appendEntry(tail, e);
    tail += kClosingTag;
  }
  const bool written = (tail.empty() || writeAt(fd, tail, at)) &&
                       (unread == known.unread || writeAt(fd, newCount, countAt)) && ::fdatasync(fd) == 0;
  const std::string problem = written ? std::string() : std::strerror(errno);
  const bool asBefore = written || (::ftruncate(fd, st.st_size) == 0 && writeAt(fd, end, at) &&
                                    writeAt(fd, oldCount, countAt));
  struct stat now {};
  if (asBefore && ::fstat(fd, &now) == 0) {
    known.stamp = platform::FileStamp::of(now);
    if (written) {
      known.unread = unread;
      known.emptyRoot = known.emptyRoot && entries.empty();
    }
  } else {
    onDisk_.reset();
  }
  ::close(fd);
  if (written) return InPlace::Done;
  report(context, "cannot write " + path + ": " + problem);
  return InPlace::Failed;
}

bool ChatHistory::update(const std::string& path, const std::vector<Entry>& entries, const Recount& recount,
                         const char* context) {
  switch (updateInPlace(path, entries, recount, context)) {
    case InPlace::Done: return true;
    case InPlace::Failed: return false;
    case InPlace::Unknown: break;
  }
  Document document;
  switch (load(path, document)) {
    case Load::Failed: return false;
    case Load::Missing:
      if (entries.empty()) return true;
      // Removed since it was opened: a new history begins with these messages.
      if (!platform::makePrivateFolders(path.substr(0, path.rfind('/') + 1))) {
        report(context, "cannot make the folder of " + path + ": " + std::strerror(errno));
        return false;
      }
      break;
    case Load::Read: break;
  }
  std::string unread = recount(document.unread);
  if (entries.empty() && unread == document.unread) return true;
  document.unread = std::move(unread);
  document.entries.insert(document.entries.end(), entries.begin(), entries.end());
  return write(path, document, context);
}

// The older file of a peer, named by the id alone, joins the newer one, message
// by message in time order; a message whose time cannot be read stays after the
// one it followed.
void ChatHistory::mergeOlderInto(const std::string& older, const std::string& newer) {
  Document a, b;
  if (load(older, a) != Load::Read || load(newer, b) == Load::Failed) return;
  Document merged;
  merged.unread = std::to_string(unreadCount(a.unread) + unreadCount(b.unread));
  merged.entries = mergedByTime(a.entries, b.entries);
  if (write(newer, merged, "CreateLoadXMLFile(): SaveToStream()")) ::unlink(older.c_str());
}

bool ChatHistory::mergeInto(const Batch& batch) {
  const char* context = "CreateLoadXMLFile(): SaveMessageTOXML()";
  Document document;
  switch (load(batch.path, document)) {
    case Load::Failed: return false;
    case Load::Missing:
      if (!platform::makePrivateFolders(batch.path.substr(0, batch.path.rfind('/') + 1))) {
        report(context, "cannot make the folder of " + batch.path + ": " + std::strerror(errno));
        return false;
      }
      break;
    case Load::Read: break;
  }
  std::size_t repeated = 0;
  document.entries = mergedByTime(document.entries, batch.entries, &repeated);
  if (repeated == batch.entries.size()) return true;  // written before a kill took the rest
  document.unread = countedWith(batch.unread)(document.unread);
  return write(batch.path, document, context);
}

void ChatHistory::writeKeptLines(const std::string& agentFolder, const Log& log) {
  std::vector<std::string> problems;
  std::vector<KeptChatLines::Left> left = KeptChatLines::leftByEarlierRuns(withSlash(agentFolder), problems);
  for (const std::string& problem : problems)
    if (log) log("ERROR in TAgentKove.FormCreate(): the chat lines of an earlier run wait", problem);
  for (KeptChatLines::Left& one : left) {
    ChatHistory restorer(one.kind == 'M' ? Kind::MultiRecipient : Kind::OneToOne, agentFolder, {}, log);
    restorer.kept_ = std::move(one.holder);
    for (const KeptChatLines::Batch& kept : one.batches) {
      Batch batch{kept.history, {}, kept.unread};
      for (const KeptChatLines::Line& line : kept.lines)
        batch.entries.push_back({line.senderId, line.senderName, line.time, line.message});
      if (!restorer.mergeInto(batch)) restorer.unwritten_.push_back(std::move(batch));
    }
    // The file goes once every line is in its history; what is left stays in
    // it for the next start.
    restorer.keepWaiting();
    restorer.unwritten_.clear();
  }
}

std::string ChatHistory::oneToOnePath(bool& ready) {
  ready = false;
  if (peerId_ == -1) return {};
  const std::string folder = this->folder();
  // A folder that cannot be made now keeps the history's name: its lines wait.
  platform::makePrivateFolders(folder);
  const std::string id = "_" + std::to_string(peerId_) + ".xml";
  const std::string older = folder + std::to_string(peerId_) + ".xml";
  ready = true;
  if (peerLogin_.empty()) return older;
  const std::string newer = folder + fittingName(folder, OPAQUE_encodeKOVE_TF(peerLogin_), id);
  if (exists(older)) {
    if (::link(older.c_str(), newer.c_str()) == 0) ::unlink(older.c_str());
    // A move cut short between its two steps leaves both names on one file.
    else if (errno == EEXIST && sameFile(older, newer)) ::unlink(older.c_str());
    else if (errno == EEXIST) mergeOlderInto(older, newer);
    // Otherwise the older file waits for the next opening.
  }
  return newer;
}

std::vector<ChatHistory::Line> ChatHistory::open(bool replay) {
  flush();
  std::string path;
  if (kind_ == Kind::OneToOne) {
    bool ready = false;
    path = oneToOnePath(ready);
    if (!ready) return {};
  } else {
    platform::makePrivateFolders(folder());
    path = folder() + OPAQUE_encodeKOVE_TF("MultipleChat") + ".xml";
  }
  path_ = path;
  Document document;
  switch (load(path_, document)) {
    case Load::Failed: return {};
    case Load::Missing:
      write(path_, Document{}, "CreateLoadXMLFile(): SaveToStream()");
      return {};
    case Load::Read: break;
  }
  return replay ? this->replay(document) : std::vector<Line>{};
}

std::vector<ChatHistory::Line> ChatHistory::replay(Document& document) {
  const Options options = this->options();
  const std::size_t count = document.entries.size();
  const long long unread =
      kind_ == Kind::OneToOne ? std::min<long long>(unreadCount(document.unread), kUnreadReplayCap) : 0;
  const long long wanted = std::max(options.linesToShow, 0) + unread;
  const std::size_t first = static_cast<long long>(count) > wanted ? count - static_cast<std::size_t>(wanted) : 0;

  std::vector<Line> lines;
  std::optional<std::string> lastDate;
  auto dateLine = [&](const std::string& date) {
    Line line;
    line.isDateLine = true;
    line.date = date;
    lines.push_back(std::move(line));
    lastDate = date;
  };
  for (std::size_t i = first; i < count; ++i) {
    const Entry& e = document.entries[i];
    const std::optional<int> id = decimal(e.senderId);
    const std::optional<TDateTime> time = storedTime(e.time);
    if (!id || !time) continue;  // one bad entry does not hide the others
    const std::string date = e.time.substr(0, 10);
    if (date != lastDate) dateLine(date);
    Line line;
    line.senderId = *id;
    line.senderName = e.senderName;
    line.text = e.message;
    line.time = *time;
    lines.push_back(std::move(line));
  }
  const std::string today = UT_KoveXMLChatTime(Now()).substr(0, 10);
  if (today != lastDate) dateLine(today);
  if (count > static_cast<std::size_t>(kRotateAbove)) rotate(document, first);
  return lines;
}

// The archive is a second name of the whole file, made without replacing any
// other; then the shortened file replaces the history in one step, so there is
// always a history and every message is kept in one of the two.
void ChatHistory::rotate(Document& document, std::size_t first) {
  const std::string base = path_.substr(0, path_.size() - 4);  // without ".xml"
  std::string archive;
  int n = 1;
  for (;; ++n) {
    archive = base + "_" + std::to_string(n) + ".xml";
    if (::link(path_.c_str(), archive.c_str()) == 0) break;
    if (errno != EEXIST || n == INT_MAX) {
      report("CreateLoadXMLFile(): tmpxmldoc.SaveToStream()", "cannot make " + archive + ": " + std::strerror(errno));
      return;
    }
  }
  std::vector<Entry>& entries = document.entries;
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(first));
  // A one-to-one history keeps its count: the lines just replayed may never
  // come to the front, and the next opening shows them again. The group
  // history counts nothing.
  if (kind_ == Kind::MultiRecipient) document.unread = "0";
  if (!write(path_, document, "CreateLoadXMLFile(): tmpxmldoc.SaveToStream()")) ::unlink(archive.c_str());
}

void ChatHistory::append(const std::string& from, int fromDbId, TDateTime time, const std::string& text,
                         bool windowInFront) {
  if (path_.empty()) return;
  const std::string message = storedText(text);
  if (message.empty()) return;
  if (unwritten_.empty() || unwritten_.back().path != path_) unwritten_.push_back({path_, {}, 0});
  Batch& batch = unwritten_.back();
  batch.entries.push_back({std::to_string(fromDbId), from, UT_KoveXMLChatTime(time), message});
  if (kind_ == Kind::OneToOne && fromDbId != account_.ownDbId && !windowInFront) ++batch.unread;
  if (!writeLater_) {
    flush();
  } else if (!writeAsked_) {
    writeAsked_ = true;
    writeLater_();
  }
}

void ChatHistory::flush() {
  writeAsked_ = false;
  if (unwritten_.empty()) return;
  for (Batch& batch : std::exchange(unwritten_, {})) {
    if (!update(batch.path, batch.entries, countedWith(batch.unread), "CreateLoadXMLFile(): SaveMessageTOXML()"))
      unwritten_.push_back(std::move(batch));
  }
  keepWaiting();
  if (unwritten_.empty()) {
    cannotWrite_ = false;
  } else if (!cannotWrite_) {
    cannotWrite_ = true;
    tell({Notice::Unwritable, {}});
  }
}

// After every write that leaves messages waiting, so that no end of the
// program, a kill included, takes them.
void ChatHistory::keepWaiting() {
  if (unwritten_.empty() && kept_.file().empty()) return;
  std::vector<KeptChatLines::Batch> batches;
  for (const Batch& batch : unwritten_) {
    KeptChatLines::Batch& kept = batches.emplace_back(KeptChatLines::Batch{batch.path, {}, batch.unread});
    for (const Entry& e : batch.entries) kept.lines.push_back({e.senderId, e.senderName, e.time, e.message});
  }
  std::string problem;
  const bool kept = kept_.keep(batches, problem);
  if (!kept && keptAll_)
    report("CreateLoadXMLFile(): SaveMessageTOXML()", "the lines that wait cannot be kept: " + problem);
  keptAll_ = kept;
}

std::size_t ChatHistory::waitingLines() const {
  std::size_t lines = 0;
  for (const Batch& batch : unwritten_) lines += batch.entries.size();
  return lines;
}

void ChatHistory::store(const std::string& from, int fromDbId, TDateTime time, const std::string& text,
                        bool windowInFront) {
  if (forcedSaving_ || options().saveChats)
    append(from, fromDbId, time, text, windowInFront);
  else
    pending_.push_back({from, fromDbId, text, time});
}

void ChatHistory::saveAll() {
  open(false);
  // Without a file (no peer yet) the kept lines wait for the next "Save all".
  if (isOpen()) {
    for (const TSingleMessage& line : pending_) append(line.fromname, line.fromdbid, line.dt, line.msg, true);
    pending_.clear();
  }
  forcedSaving_ = true;
}

void ChatHistory::resetUnread() {
  flush();
  if (path_.empty() || !options().saveChats) return;
  update(path_, {}, [](const std::string&) { return std::string("0"); }, "FormActivate(): SaveToStream()");
}

void ChatHistory::reset() {
  flush();
  forcedSaving_ = false;
  pending_.clear();
  path_.clear();
}
