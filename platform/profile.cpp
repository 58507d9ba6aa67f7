#include "platform/profile.h"

#include "platform/atomicfile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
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

std::string errnoText(const std::string& what, const std::string& path) {
  return what + " [" + path + "]: " + std::strerror(errno);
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

// A key's value without one pair of enclosing quotes.
std::string_view storedValue(const ParsedLine& line) {
  std::string_view value = line.value;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

struct Document {
  std::vector<std::string> lines;  // without their line breaks
  std::string eol = "\r\n";        // new files get Windows line breaks

  // Lines [begin, end) of the first section of that name; begin is the line
  // after its header. Empty when there is no such section.
  std::optional<std::pair<std::size_t, std::size_t>> section(std::string_view name) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const ParsedLine p = parseLine(lines[i]);
      if (p.kind != LineKind::Section || !Profile::sameName(p.name, name)) continue;
      std::size_t end = i + 1;
      while (end < lines.size() && parseLine(lines[end]).kind != LineKind::Section) ++end;
      return std::make_pair(i + 1, end);
    }
    return std::nullopt;
  }

  std::optional<std::size_t> keyLine(std::string_view sectionName, std::string_view key) const {
    const auto range = section(sectionName);
    if (!range) return std::nullopt;
    for (std::size_t i = range->first; i < range->second; ++i) {
      const ParsedLine p = parseLine(lines[i]);
      if (p.kind == LineKind::Key && Profile::sameName(p.name, key)) return i;
    }
    return std::nullopt;
  }

  std::string text() const {
    std::string out;
    for (const auto& line : lines) out += line + eol;
    return out;
  }
};

Document parseDocument(const std::string& content) {
  Document doc;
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
    doc.lines.push_back(std::move(line));
    start = end + 1;
  }
  return doc;
}

// The file's bytes; nullopt when it does not exist. Other errors raise, so a
// write never replaces a file it could not read.
std::optional<std::string> readFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw ProfileError(errnoText("cannot open", path));
  }
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string message = errnoText("cannot read", path);
      ::close(fd);
      throw ProfileError(message);
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

Document readDocument(const std::string& path) {
  try {
    const auto content = readFile(path);
    return content ? parseDocument(*content) : Document{};
  } catch (const ProfileError&) {
    return {};  // an unreadable file reads as empty, as on Windows
  }
}

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Holds an exclusive lock on a folder while one write re-reads and replaces a
// file in it.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) throw ProfileError(errnoText("cannot open folder", folder));
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const std::string message = errnoText("cannot lock folder", folder);
      ::close(fd_);
      throw ProfileError(message);
    }
  }
  ~FolderLock() { ::close(fd_); }  // closing releases the lock
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

void replaceFile(const std::string& path, const std::string& bytes, ProfileAccess access) {
  try {
    replaceFileAtomically(path, bytes, access == ProfileAccess::OwnerOnly ? 0600 : 0666);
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

Profile::Profile(std::string path, ProfileAccess access) : path_(std::move(path)), access_(access) {}

bool Profile::fileExists() const {
  struct stat st {};
  return ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
  const Document doc = readDocument(path_);
  const auto line = doc.keyLine(section, key);
  if (!line) return fallback;
  return std::string(storedValue(parseLine(doc.lines[*line])).substr(0, maxLength));
}

int Profile::readInteger(std::string_view section, std::string_view key, int fallback) const {
  int value = fallback;
  return parseInteger(readString(section, key, ""), value) ? value : fallback;
}

bool Profile::hasKey(std::string_view section, std::string_view key) const {
  return readDocument(path_).keyLine(section, key).has_value();
}

bool Profile::hasSection(std::string_view section) const { return !keys(section).empty(); }

std::vector<std::string> Profile::keys(std::string_view section) const {
  const Document doc = readDocument(path_);
  std::vector<std::string> names;
  if (const auto range = doc.section(section)) {
    for (std::size_t i = range->first; i < range->second; ++i) {
      const ParsedLine p = parseLine(doc.lines[i]);
      if (p.kind == LineKind::Key) names.emplace_back(p.name);
    }
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> Profile::entries(std::string_view section) const {
  const Document doc = readDocument(path_);
  std::vector<std::pair<std::string, std::string>> found;
  if (const auto range = doc.section(section)) {
    for (std::size_t i = range->first; i < range->second; ++i) {
      const ParsedLine p = parseLine(doc.lines[i]);
      if (p.kind == LineKind::Key) found.emplace_back(p.name, storedValue(p));
    }
  }
  return found;
}

void Profile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  checkSection(section);
  checkKey(key);
  checkValue(key, value);
  const std::string entry = "=" + std::string(value);

  FolderLock lock(folderOf(path_));
  const auto content = readFile(path_);
  Document doc = content ? parseDocument(*content) : Document{};
  if (const auto at = doc.keyLine(section, key)) {
    // The stored spelling of the name stays.
    doc.lines[*at] = std::string(parseLine(doc.lines[*at]).name) + entry;
  } else if (const auto range = doc.section(section)) {
    // After the section's last non-blank line, so blank separators stay between sections.
    std::size_t at = range->second;
    while (at > range->first && trimmed(doc.lines[at - 1]).empty()) --at;
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), std::string(trimmed(key)) + entry);
  } else {
    doc.lines.push_back("[" + std::string(trimmed(section)) + "]");
    doc.lines.push_back(std::string(trimmed(key)) + entry);
  }
  replaceFile(path_, doc.text(), access_);
}

void Profile::writeInteger(std::string_view section, std::string_view key, int value) {
  writeString(section, key, std::to_string(value));
}

void Profile::deleteKey(std::string_view section, std::string_view key) {
  FolderLock lock(folderOf(path_));
  const auto content = readFile(path_);
  if (!content) return;
  Document doc = parseDocument(*content);
  const auto at = doc.keyLine(section, key);
  if (!at) return;
  doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*at));
  replaceFile(path_, doc.text(), access_);
}

void Profile::eraseSection(std::string_view section) {
  FolderLock lock(folderOf(path_));
  const auto content = readFile(path_);
  if (!content) return;
  Document doc = parseDocument(*content);
  const auto range = doc.section(section);
  if (!range) return;
  doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(range->first - 1),
                  doc.lines.begin() + static_cast<std::ptrdiff_t>(range->second));
  replaceFile(path_, doc.text(), access_);
}

}  // namespace platform
