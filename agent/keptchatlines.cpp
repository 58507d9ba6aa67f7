#include "agent/keptchatlines.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/privatefolder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kFirstLine = "quorvane waiting chat lines 1";
constexpr std::string_view kPrefix = "waiting.";
constexpr std::size_t kUniquePart = 6;  // mkstemp's letters

// Fields are separated by tabs and records end with LF: neither, nor CR, may
// stand for itself in a value.
void appendEscaped(std::string& out, std::string_view value) {
  for (const char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

std::optional<std::string> unescaped(std::string_view field) {
  std::string value;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      value += field[i];
      continue;
    }
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case '\\': value += '\\'; break;
      case 't': value += '\t'; break;
      case 'n': value += '\n'; break;
      case 'r': value += '\r'; break;
      default: return std::nullopt;
    }
  }
  return value;
}

void appendRecord(std::string& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) out += '\t';
    appendEscaped(out, field);
    first = false;
  }
  out += '\n';
}

std::string serialize(const std::string& agentFolder, char kind, const std::vector<KeptChatLines::Batch>& batches) {
  std::string out(kFirstLine);
  out += '\n';
  appendRecord(out, {"folder", agentFolder});
  appendRecord(out, {"kind", std::string_view(&kind, 1)});
  for (const KeptChatLines::Batch& batch : batches) {
    appendRecord(out, {"history", batch.history, std::to_string(batch.unread)});
    for (const KeptChatLines::Line& line : batch.lines)
      appendRecord(out, {"line", line.senderId, line.senderName, line.time, line.message});
  }
  out += "end\n";
  return out;
}

struct Parsed {
  std::string agentFolder;
  char kind = 0;
  std::vector<KeptChatLines::Batch> batches;
};

// Nothing for a file that is not whole as serialize() writes it.
std::optional<Parsed> parse(std::string_view bytes) {
  Parsed parsed;
  bool ended = false;
  bool firstLine = true;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos || ended) return std::nullopt;
    const std::string_view record = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    if (firstLine) {
      if (record != kFirstLine) return std::nullopt;
      firstLine = false;
      continue;
    }
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
      const std::size_t tab = record.find('\t', at);
      std::optional<std::string> field = unescaped(record.substr(at, tab == std::string_view::npos ? tab : tab - at));
      if (!field) return std::nullopt;
      fields.push_back(std::move(*field));
      if (tab == std::string_view::npos) break;
      at = tab + 1;
    }
    const std::string& tag = fields.front();
    if (tag == "end" && fields.size() == 1) {
      ended = true;
    } else if (tag == "folder" && fields.size() == 2) {
      parsed.agentFolder = fields[1];
    } else if (tag == "kind" && fields.size() == 2 && fields[1].size() == 1) {
      parsed.kind = fields[1][0];
    } else if (tag == "history" && fields.size() == 3) {
      long long unread = 0;
      const char* last = fields[2].data() + fields[2].size();
      const auto [stop, error] = std::from_chars(fields[2].data(), last, unread);
      if (error != std::errc() || stop != last || unread < 0) return std::nullopt;
      parsed.batches.push_back({fields[1], {}, unread});
    } else if (tag == "line" && fields.size() == 5 && !parsed.batches.empty()) {
      parsed.batches.back().lines.push_back({fields[1], fields[2], fields[3], fields[4]});
    } else {
      return std::nullopt;
    }
  }
  if (!ended || parsed.agentFolder.empty() || parsed.kind == 0) return std::nullopt;
  return parsed;
}

// A folder of this user's own, not a link, that new files can go in.
bool usableFolder(const std::string& folder, std::string& problem) {
  struct stat st {};
  if (!platform::makePrivateFolders(folder) || ::lstat(folder.c_str(), &st) != 0) {
    problem = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    problem = folder + " is not a folder of the user's own";
    return false;
  }
  return true;
}

bool writeFile(const std::string& path, const std::string& bytes, std::string& problem) {
  try {
    platform::replaceFileAtomically(path, bytes, 0600, nullptr, platform::FileContent::Secret);
    return true;
  } catch (const std::exception& e) {
    problem = e.what();
    return false;
  }
}

// The bytes of a regular file of the user's own, read without following a link.
std::optional<std::string> readOwnFile(int folder, const char* name, struct stat& st) {
  const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    if (n == 0) {
      ::close(fd);
      return bytes;
    }
  }
  ::close(fd);
  return std::nullopt;
}

bool isKeptName(std::string_view name) {
  return name.size() == kPrefix.size() + kUniquePart && name.starts_with(kPrefix);
}

}  // namespace

KeptChatLines::KeptChatLines(std::string agentFolder, char kind) : agentFolder_(std::move(agentFolder)), kind_(kind) {}

std::vector<std::string> KeptChatLines::folders() {
  std::vector<std::string> folders;
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  if (state && state[0] == '/') folders.push_back(std::string(state) + "/quorvane/chatlines/");
  else if (home && home[0] == '/') folders.push_back(std::string(home) + "/.local/state/quorvane/chatlines/");
  if (const std::string runtime = platform::runtimeFolder(); !runtime.empty())
    folders.push_back(runtime + "chatlines/");
  return folders;
}

bool KeptChatLines::keep(const std::vector<Batch>& batches, std::string& problem) {
  if (batches.empty()) {
    if (!path_.empty() && ::unlink(path_.c_str()) != 0 && errno != ENOENT) {
      problem = "cannot remove " + path_ + ": " + std::strerror(errno);
      return false;
    }
    path_.clear();
    return true;
  }
  const std::string bytes = serialize(agentFolder_, kind_, batches);
  if (!path_.empty() && writeFile(path_, bytes, problem)) return true;
  for (const std::string& folder : folders()) {
    if (!usableFolder(folder, problem)) continue;
    std::string made = folder + std::string(kPrefix) + std::string(kUniquePart, 'X');
    const int fd = ::mkostemp(made.data(), O_CLOEXEC);
    if (fd < 0) {
      problem = "cannot make a file in " + folder + ": " + std::strerror(errno);
      continue;
    }
    ::close(fd);
    if (!writeFile(made, bytes, problem)) {
      ::unlink(made.c_str());
      continue;
    }
    // Every line of the old file is in the new one.
    if (!path_.empty()) ::unlink(path_.c_str());
    path_ = std::move(made);
    return true;
  }
  if (problem.empty()) problem = "no folder to keep them in";
  return false;
}

std::vector<KeptChatLines::Left> KeptChatLines::leftByEarlierRuns(const std::string& agentFolder,
                                                                  std::vector<std::string>& problems) {
  std::vector<std::pair<timespec, Left>> found;
  for (const std::string& folder : folders()) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;
    while (const dirent* entry = ::readdir(dir)) {
      if (!isKeptName(entry->d_name)) continue;
      const std::string path = folder + entry->d_name;
      struct stat st {};
      const std::optional<std::string> bytes = readOwnFile(::dirfd(dir), entry->d_name, st);
      const std::optional<Parsed> parsed = bytes ? parse(*bytes) : std::nullopt;
      if (!parsed) {
        problems.push_back("cannot read the waiting chat lines in " + path);
        continue;
      }
      if (parsed->agentFolder != agentFolder) continue;  // another data folder's
      const bool inFolder = std::all_of(parsed->batches.begin(), parsed->batches.end(), [&](const Batch& batch) {
        return batch.history.starts_with(agentFolder) && batch.history.find("/../") == std::string::npos;
      });
      if (!inFolder) {
        problems.push_back("the waiting chat lines in " + path + " name a history outside " + agentFolder);
        continue;
      }
      KeptChatLines holder(agentFolder, parsed->kind);
      holder.path_ = path;
      found.push_back({st.st_mtim, Left{std::move(holder), parsed->kind, parsed->batches}});
    }
    ::closedir(dir);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec < b.first.tv_sec : a.first.tv_nsec < b.first.tv_nsec;
  });
  std::vector<Left> left;
  for (auto& [modified, one] : found) left.push_back(std::move(one));
  return left;
}
