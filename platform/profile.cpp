#include "platform/profile.h"

#include "platform/atomicfile.h"
#include "platform/filestamp.h"
#include "platform/ownfile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

unsigned char foldCase(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // Latin-1 capitals
  switch (c) {
    case 0x8A: return 0x9A;  // S caron
    case 0x8C: return 0x9C;  // OE
    case 0x8E: return 0x9E;  // Z caron
    case 0x9F: return 0xFF;  // Y diaeresis
    default: return c;
  }
}

std::string errnoText(const std::string& what, const std::string& path, int error = errno) {
  return what + " [" + path + "]: " + std::strerror(error);
}

// What the rule of the user's own files refused, or the system's error.
std::string openProblem(const OwnFile& file, const std::string& what, const std::string& path) {
  return file.refusal().empty() ? errnoText(what, path, file.error()) : path + " " + file.refusal();
}

// ---- the file as lines ----------------------------------------------------

enum class LineKind { Section, Key, Other };

struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
};

ParsedLine parseLine(std::string_view line) {
  ParsedLine parsed;
  const std::string_view text = trimmed(line);
  if (text.empty() || text.front() == ';') return parsed;
  if (text.front() == '[') {
    parsed.kind = LineKind::Section;
    const std::string_view inside = text.substr(1);
    parsed.name = trimmed(inside.substr(0, inside.find(']')));
    return parsed;
  }
  const auto eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) return parsed;
  parsed.kind = LineKind::Key;
  parsed.name = trimmed(text.substr(0, eq));
  parsed.value = trimmed(text.substr(eq + 1));
  return parsed;
}

// A line of the file with what it holds, parsed once when the line is made.
struct Line {
  explicit Line(std::string line) : text(std::move(line)) {
    const ParsedLine p = parseLine(text);
    const auto offset = [this](std::string_view part) {
      return part.empty() ? 0 : static_cast<std::size_t>(part.data() - text.data());
    };
    kind = p.kind;
    nameAt = offset(p.name);
    nameSize = p.name.size();
    valueAt = offset(p.value);
    valueSize = p.value.size();
  }
  std::string_view name() const { return std::string_view(text).substr(nameAt, nameSize); }
  // The value without one pair of enclosing quotes.
  std::string_view value() const {
    std::string_view value = std::string_view(text).substr(valueAt, valueSize);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }

  std::string text;  // without its line break
  LineKind kind;
  std::size_t nameAt, nameSize, valueAt, valueSize;
};

}  // namespace

struct ProfileDocument {
  std::vector<Line> lines;
  std::string eol = "\r\n";  // new files get Windows line breaks

  // Lines [begin, end) of the first section of that name; begin is the line
  // after its header. Empty when there is no such section.
  std::optional<std::pair<std::size_t, std::size_t>> section(std::string_view name) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind != LineKind::Section || !Profile::sameName(lines[i].name(), name)) continue;
      std::size_t end = i + 1;
      while (end < lines.size() && lines[end].kind != LineKind::Section) ++end;
      return std::make_pair(i + 1, end);
    }
    return std::nullopt;
  }

  std::optional<std::size_t> keyLine(std::string_view sectionName, std::string_view key) const {
    const auto range = section(sectionName);
    if (!range) return std::nullopt;
    for (std::size_t i = range->first; i < range->second; ++i)
      if (lines[i].kind == LineKind::Key && Profile::sameName(lines[i].name(), key)) return i;
    return std::nullopt;
  }

  std::string text() const {
    std::size_t size = 0;
    for (const auto& line : lines) size += line.text.size() + eol.size();
    std::string out;
    out.reserve(size);
    for (const auto& line : lines) {
      out += line.text;
      out += eol;
    }
    return out;
  }
};

namespace {

ProfileDocument parseDocument(const std::string& content) {
  ProfileDocument doc;
  if (content.find("\r\n") == std::string::npos && content.find('\n') != std::string::npos)
    doc.eol = "\n";
  std::size_t start = 0;
  while (start < content.size()) {
    auto end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    // Every CR that ends a line belongs to its break: no write refuses a value
    // with one, and a rewrite that kept a CR before its new break would turn
    // a line-feed file into a CR LF one and shift the values of other lines.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    doc.lines.emplace_back(std::move(line));
    start = end + 1;
  }
  return doc;
}

// The file's bytes and its stamp as they were when the reading began; nullopt
// when it does not exist. Other errors raise, so a write never replaces a file
// it could not read.
struct FileReading {
  std::string content;
  FileStamp stamp;
};

std::optional<FileReading> readFile(const std::string& path) {
  const OwnFile file = openOwnFile(path, O_RDONLY);
  if (!file.isOpen()) {
    if (file.refusal().empty() && file.error() == ENOENT) return std::nullopt;
    throw ProfileError(openProblem(file, "cannot open", path));
  }
  const std::optional<FileStamp> stamp = FileStamp::take(file.descriptor());
  if (!stamp) throw ProfileError(errnoText("cannot look at", path));
  FileReading reading{{}, *stamp};
  if (!readAll(file.descriptor(), reading.content)) throw ProfileError(errnoText("cannot read", path));
  return reading;
}

// Holds an exclusive lock while one write re-reads and replaces a file: an
// open-file-description lock on "<file>.lock" beside it, which works where a
// folder cannot be locked (network home folders) and belongs to this open
// only, so two stores of one process exclude each other as two programs do.
// A file system without locks refuses them at once; the write then goes
// without one rather than never (refused() says why).
class WriteLock {
 public:
  explicit WriteLock(const std::string& path) {
    const std::string lockPath = path + ".lock";
    OwnFile file = openOwnFile(lockPath, O_RDWR | O_CREAT);
    if (!file.isOpen()) throw ProfileError(openProblem(file, "cannot open the lock", lockPath));
    fd_ = file.release();
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    while (::fcntl(fd_, F_OFD_SETLKW, &whole) != 0) {
      if (errno == EINTR) continue;
      if (errno == ENOLCK || errno == EOPNOTSUPP) {
        refused_ = std::strerror(errno);
        return;
      }
      const std::string message = errnoText("cannot lock", lockPath);
      ::close(fd_);
      throw ProfileError(message);
    }
  }
  ~WriteLock() { ::close(fd_); }  // closing releases the lock
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  const std::string& refused() const { return refused_; }

 private:
  int fd_ = -1;
  std::string refused_;
};

void replaceFile(const std::string& path, const std::string& bytes, ProfileAccess access, struct stat& written) {
  try {
    const bool secret = access == ProfileAccess::OwnerOnly;
    replaceFileAtomically(path, bytes, secret ? 0600 : 0666, &written, secret ? FileContent::Secret : FileContent::Plain);
  } catch (const FileWriteError& e) {
    throw ProfileError(e.what());
  }
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

void checkSection(std::string_view section) {
  if (trimmed(section).empty()) throw ProfileError("blank section name");
  if (hasLineBreak(section) || section.find(']') != std::string_view::npos)
    throw ProfileError("section name refused: [" + std::string(section) + "]");
}

void checkKey(std::string_view key) {
  const std::string_view name = trimmed(key);
  if (name.empty()) throw ProfileError("blank key name");
  if (hasLineBreak(key) || name.find('=') != std::string_view::npos || name.front() == '[' ||
      name.front() == ';')
    throw ProfileError("key name refused: " + std::string(key));
}

void checkValue(std::string_view key, std::string_view value) {
  if (hasLineBreak(value)) throw ProfileError("value with a line break refused for " + std::string(key));
}

// Delphi's Val: optional sign, then decimal digits or hexadecimal digits after
// "$" or "0x"; hexadecimal takes the 32 bits as they stand.
bool parseInteger(std::string_view text, int& value) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
  std::uint64_t n = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    n = n * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (n > limit) return false;
  }
  const auto bits = static_cast<std::uint32_t>(n);
  value = static_cast<int>(negative ? 0u - bits : bits);
  return true;
}

}  // namespace

// The file as last read or written: its bytes, their parse, and the stamp of
// the look that found them.
struct Profile::Cache {
  std::mutex lock;
  std::string content;
  std::shared_ptr<const ProfileDocument> document;  // none while nothing is known
  std::optional<FileStamp> stamp;

  void forget() {
    content.clear();
    document.reset();
    stamp.reset();
  }
};

Profile::Profile(std::string path, ProfileAccess access)
    : path_(std::move(path)), access_(access), cache_(std::make_unique<Cache>()) {}

Profile::Profile(const StoredFile& file) : Profile(file.path(), file) {}

Profile::Profile(std::string path, const StoredFile& keptAs)
    : Profile(std::move(path), keptAs.secret ? ProfileAccess::OwnerOnly : ProfileAccess::Shared) {}

Profile::~Profile() = default;

std::shared_ptr<const ProfileDocument> Profile::document(Reading reading) const {
  static const auto kEmpty = std::make_shared<const ProfileDocument>();
  std::lock_guard<std::mutex> hold(cache_->lock);
  struct stat st {};
  if (reading == Reading::Cached && cache_->document && cache_->stamp && ::stat(path_.c_str(), &st) == 0 &&
      cache_->stamp->provesUnchanged(st))
    return cache_->document;
  std::optional<FileReading> file;
  try {
    file = readFile(path_);
  } catch (const ProfileError&) {
    cache_->forget();
    if (reading == Reading::ForWrite) throw;
    return kEmpty;  // an unreadable file reads as empty, as on Windows
  }
  if (!file) {
    cache_->forget();
    return kEmpty;
  }
  // The same bytes need no new parse.
  if (!cache_->document || file->content != cache_->content) {
    cache_->document = std::make_shared<const ProfileDocument>(parseDocument(file->content));
    cache_->content = std::move(file->content);
  }
  cache_->stamp = file->stamp;
  return cache_->document;
}

bool Profile::fileExists() const {
  struct stat st {};
  return ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Profile::readProblem() const {
  try {
    readFile(path_);
    return {};
  } catch (const ProfileError& e) {
    return e.what();
  }
}

bool Profile::sameName(std::string_view a, std::string_view b) {
  a = trimmed(a);
  b = trimmed(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldCase(static_cast<unsigned char>(a[i])) != foldCase(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string Profile::readString(std::string_view section, std::string_view key,
                                const std::string& fallback, std::size_t maxLength) const {
  const auto doc = document(Reading::Cached);
  const auto line = doc->keyLine(section, key);
  if (!line) return fallback;
  return std::string(doc->lines[*line].value().substr(0, maxLength));
}

int Profile::readInteger(std::string_view section, std::string_view key, int fallback) const {
  int value = fallback;
  return parseInteger(readString(section, key, ""), value) ? value : fallback;
}

bool Profile::hasKey(std::string_view section, std::string_view key) const {
  return document(Reading::Cached)->keyLine(section, key).has_value();
}

bool Profile::hasSection(std::string_view section) const { return !keys(section).empty(); }

std::vector<std::string> Profile::keys(std::string_view section) const {
  const auto doc = document(Reading::Cached);
  std::vector<std::string> names;
  if (const auto range = doc->section(section)) {
    for (std::size_t i = range->first; i < range->second; ++i)
      if (doc->lines[i].kind == LineKind::Key) names.emplace_back(doc->lines[i].name());
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> Profile::entries(std::string_view section) const {
  const auto doc = document(Reading::Cached);
  std::vector<std::pair<std::string, std::string>> found;
  if (const auto range = doc->section(section)) {
    for (std::size_t i = range->first; i < range->second; ++i) {
      const Line& line = doc->lines[i];
      if (line.kind == LineKind::Key) found.emplace_back(line.name(), line.value());
    }
  }
  return found;
}

void Profile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  ProfileEdit(*this).writeString(section, key, value).commit();
}

void Profile::writeInteger(std::string_view section, std::string_view key, int value) {
  writeString(section, key, std::to_string(value));
}

void Profile::deleteKey(std::string_view section, std::string_view key) {
  ProfileEdit(*this).deleteKey(section, key).commit();
}

void Profile::eraseSection(std::string_view section) { ProfileEdit(*this).eraseSection(section).commit(); }

// --- edits ----------------------------------------------------------------------

namespace {

// Each answers whether the document changed.
bool writeKeyInto(ProfileDocument& doc, std::string_view section, std::string_view key, std::string_view value) {
  const auto entry = [value](std::string_view name) {
    std::string line;
    line.reserve(name.size() + 1 + value.size());
    return line.append(name).append(1, '=').append(value);
  };
  if (const auto at = doc.keyLine(section, key)) {
    // The stored spelling of the name stays.
    std::string line = entry(doc.lines[*at].name());
    if (line == doc.lines[*at].text) return false;
    doc.lines[*at] = Line(std::move(line));
  } else if (const auto range = doc.section(section)) {
    // After the section's last non-blank line, so blank separators stay between sections.
    std::size_t at = range->second;
    while (at > range->first && trimmed(doc.lines[at - 1].text).empty()) --at;
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), Line(entry(trimmed(key))));
  } else {
    doc.lines.emplace_back(std::string("[").append(trimmed(section)).append("]"));
    doc.lines.emplace_back(entry(trimmed(key)));
  }
  return true;
}

bool deleteKeyFrom(ProfileDocument& doc, std::string_view section, std::string_view key) {
  const auto at = doc.keyLine(section, key);
  if (!at) return false;
  doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*at));
  return true;
}

bool eraseSectionFrom(ProfileDocument& doc, std::string_view section) {
  const auto range = doc.section(section);
  if (!range) return false;
  doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(range->first - 1),
                  doc.lines.begin() + static_cast<std::ptrdiff_t>(range->second));
  return true;
}

}  // namespace

ProfileEdit& ProfileEdit::writeString(std::string_view section, std::string_view key, std::string_view value) {
  checkSection(section);
  checkKey(key);
  checkValue(key, value);
  changes_.push_back({Kind::Write, std::string(section), std::string(key), std::string(value)});
  return *this;
}

ProfileEdit& ProfileEdit::writeInteger(std::string_view section, std::string_view key, int value) {
  return writeString(section, key, std::to_string(value));
}

ProfileEdit& ProfileEdit::addString(std::string_view section, std::string_view key, std::string_view value) {
  writeString(section, key, value);
  changes_.back().kind = Kind::Add;
  return *this;
}

ProfileEdit& ProfileEdit::deleteKey(std::string_view section, std::string_view key) {
  changes_.push_back({Kind::DeleteKey, std::string(section), std::string(key), {}});
  return *this;
}

ProfileEdit& ProfileEdit::eraseSection(std::string_view section) {
  changes_.push_back({Kind::EraseSection, std::string(section), {}, {}});
  return *this;
}

ProfileCommit ProfileEdit::commit() {
  std::vector<Change> changes;
  changes.swap(changes_);
  if (changes.empty()) return {};
  const std::string& path = profile_->path_;
  WriteLock lock(path);
  ProfileCommit result{false, lock.refused()};
  ProfileDocument doc = *profile_->document(Profile::Reading::ForWrite);
  bool changed = false;
  for (const Change& c : changes) {
    switch (c.kind) {
      case Kind::Write: changed |= writeKeyInto(doc, c.section, c.key, c.value); break;
      case Kind::Add:
        if (!doc.keyLine(c.section, c.key)) changed |= writeKeyInto(doc, c.section, c.key, c.value);
        break;
      case Kind::DeleteKey: changed |= deleteKeyFrom(doc, c.section, c.key); break;
      case Kind::EraseSection: changed |= eraseSectionFrom(doc, c.section); break;
    }
  }
  // Nothing changed: a missing file stays missing, an existing one as it is.
  if (!changed) return result;
  std::string bytes = doc.text();
  struct stat written {};
  replaceFile(path, bytes, profile_->access_, written);
  // The file is now what this edit made: the next read need not parse it
  // again, only see that the bytes are still these.
  Profile::Cache& cache = *profile_->cache_;
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.content = std::move(bytes);
  cache.document = std::make_shared<const ProfileDocument>(std::move(doc));
  cache.stamp = FileStamp::of(written);
  result.replaced = true;
  return result;
}

}  // namespace platform
