/*
 * Stores waiting chat lines in a text file of tab-separated records and finds such files again at
 * the next start. keep() serializes the batches and either replaces the file the object already
 * holds or creates one in the first usable folder. leftByEarlierRuns() reads files back through
 * parse(), checks whom they belong to, and returns each with a holder bound to its path, so a
 * later keep() updates or removes that same file. serialize() and parse() must change together,
 * because the parser accepts only the record order the writer produces.
 */
#include "agent/keptchatlines.h"

#include "agent/filenames.h"
#include "platform/atomicfile.h"
#include "platform/ownfile.h"
#include "platform/paths.h"
#include "platform/privatefolder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Identifies the format. parse() stops at once on a different first line, and the file is then
// reported as unreadable and left alone.
constexpr std::string_view kFirstLine = "quorvane waiting chat lines 1";
constexpr std::string_view kPrefix = "waiting.";
// isKeptName() relies on this length: 8 characters of prefix and 6 here make 14, so the longer
// name of a damaged copy is not taken for a waiting file.
constexpr std::size_t kUniquePart = 6;

// Fields are separated by tabs and records end with LF: neither, nor CR, may
// stand for itself in a value.
void appendEscaped(std::string& out, std::string_view value) {
  // The backslash is escaped too, so a typed backslash followed by "t" is not read back as a tab.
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

// Reverses appendEscaped(). A lone backslash at the end or an unknown letter after one means
// damage, so the result is nullopt rather than a guess.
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

// Only the values are escaped. The tabs between them and the closing line feed stay raw, which is
// what lets parse() split on them.
void appendRecord(std::string& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) out += '\t';
    appendEscaped(out, field);
    first = false;
  }
  out += '\n';
}

// Folder and kind come first because parse() accepts no history before both are known, and
// "written" comes before the lines of its batch for the same reason.
std::string serialize(const std::string& agentFolder, char kind, const std::vector<KeptChatLines::Batch>& batches) {
  std::string out(kFirstLine);
  out += '\n';
  appendRecord(out, {"folder", agentFolder});
  // The single character has no terminating NUL, so its length is given explicitly.
  appendRecord(out, {"kind", std::string_view(&kind, 1)});
  for (const KeptChatLines::Batch& batch : batches) {
    appendRecord(out, {"history", batch.history, std::to_string(batch.unread)});
    if (batch.written) appendRecord(out, {"written", std::to_string(batch.written->size), batch.written->digest});
    for (const KeptChatLines::Line& line : batch.lines)
      appendRecord(out, {"line", line.senderId, line.senderName, line.time, line.message});
  }
  // This last record shows that nothing was cut off; without it parse() leaves `whole` false.
  out += "end\n";
  return out;
}

// Takes a plain non-negative decimal that fills the field: "12" gives 12, while "", "12x", "-1"
// and a number too large for long long give nullopt.
std::optional<long long> count(const std::string& field) {
  long long number = 0;
  const char* last = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), last, number);
  if (field.empty() || error != std::errc() || stop != last || number < 0) return std::nullopt;
  return number;
}

// The file as serialize() writes it, or as much of it as was read whole: the
// records before the first that is not one.
struct Parsed {
  std::string agentFolder;
  char kind = 0;
  std::vector<KeptChatLines::Batch> batches;
  bool whole = false;
  // Without both values it cannot be told whose lines these are, so the caller leaves such a file
  // untouched.
  bool owned() const { return !agentFolder.empty() && kind != 0; }
};

// Each early return hands back the records accepted so far with `whole` still false. A file cut in
// the middle of its third line record thus yields the first two lines of that batch.
Parsed parse(std::string_view bytes) {
  Parsed parsed;
  bool firstLine = true;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    // A record without its line feed was cut short, even if its fields look complete.
    if (end == std::string_view::npos) return parsed;
    const std::string_view record = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    if (firstLine) {
      if (record != kFirstLine) return parsed;
      firstLine = false;
      continue;
    }
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
      const std::size_t tab = record.find('\t', at);
      std::optional<std::string> field = unescaped(record.substr(at, tab == std::string_view::npos ? tab : tab - at));
      if (!field) return parsed;
      fields.push_back(std::move(*field));
      if (tab == std::string_view::npos) break;
      at = tab + 1;
    }
    const std::string& tag = fields.front();
    const bool inBatch = !parsed.batches.empty();
    if (tag == "end" && fields.size() == 1) {
      // Bytes after the end record also count as damage, although everything before it is kept.
      parsed.whole = bytes.empty() && parsed.owned();
      return parsed;
    } else if (tag == "folder" && fields.size() == 2 && parsed.agentFolder.empty() && inBatch == false) {
      parsed.agentFolder = fields[1];
    } else if (tag == "kind" && fields.size() == 2 && fields[1].size() == 1 && parsed.kind == 0 && !inBatch) {
      // Folder and kind may each appear once and only before the first history, so one file cannot
      // mix the lines of two owners.
      parsed.kind = fields[1][0];
    } else if (tag == "history" && fields.size() == 3 && parsed.owned() && count(fields[2])) {
      parsed.batches.push_back({fields[1], {}, *count(fields[2])});
    } else if (tag == "written" && fields.size() == 3 && inBatch && parsed.batches.back().lines.empty() &&
               !parsed.batches.back().written && count(fields[1])) {
      // Accepted once per batch and only ahead of its lines, as serialize() places it.
      parsed.batches.back().written = KeptChatLines::Written{*count(fields[1]), fields[2]};
    } else if (tag == "line" && fields.size() == 5 && inBatch) {
      parsed.batches.back().lines.push_back({fields[1], fields[2], fields[3], fields[4]});
    } else {
      return parsed;
    }
  }
  return parsed;
}

// A folder of this user's own, not a link, that new files can go in.
bool usableFolder(const std::string& folder, std::string& problem) {
  // lstat does not follow a link, so a link to a folder fails the S_ISDIR test below instead of
  // passing as the folder it points to.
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

// Turns the writer's exception into a false result with its text, the way keep() reports failures.
bool replaceFile(const std::string& path, const std::string& bytes, std::string& problem) {
  try {
    platform::replaceFileAtomically(path, bytes, 0600, nullptr, platform::FileContent::Secret);
    return true;
  } catch (const std::exception& e) {
    problem = e.what();
    return false;
  }
}

// `bytes` in a file that takes the first name of `nameFor` that no file has,
// whole under it or not at all.
bool writeNewFile(const std::function<std::string(int n)>& nameFor, const std::string& bytes, std::string& made,
                  std::string& problem) {
  // Only a taken name leads to another attempt; any other error ends the loop, since a new name
  // would not cure it. The limit of 100 keeps a `nameFor` that yields only taken names from
  // looping forever.
  for (int n = 1; n <= 100; ++n) {
    made = nameFor(n);
    try {
      if (filenames::writeUnlessTaken(made, bytes)) return true;
      // Thrown to the handler just below, so both kinds of failure leave through one path.
      if (errno != EEXIST) throw platform::FileWriteError("cannot name " + made + ": " + std::strerror(errno));
    } catch (const std::exception& e) {
      problem = e.what();
      return false;
    }
  }
  problem = "no free name for " + made;
  return false;
}

// The name need not be unique by itself, because writeNewFile() draws again when it is taken. The
// sizeof includes the terminating NUL, hence the minus one: 62 letters, indexes 0 to 61.
std::string uniquePart() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 random{std::random_device{}()};
  std::string part;
  for (std::size_t i = 0; i < kUniquePart; ++i) part += kLetters[random() % (sizeof kLetters - 1)];
  return part;
}

// The bytes of a regular file of the user's own, read without following a link.
std::optional<std::string> readOwnFile(int folder, const char* name, struct stat& st) {
  // The one-name check is turned off here because the caller tests st_nlink itself and reports
  // that case with its own message.
  const platform::OwnFile file = platform::openOwnFileAt(folder, name, O_RDONLY, {.oneName = false});
  std::string bytes;
  if (!file.isOpen() || !platform::readAll(file.descriptor(), bytes)) return std::nullopt;
  st = file.status();
  return bytes;
}

bool isKeptName(std::string_view name) {
  return name.size() == kPrefix.size() + kUniquePart && name.starts_with(kPrefix);
}

// A variable that is unset or not an absolute path is passed over; with neither usable the result
// is empty and only the runtime folder remains. The closing slash matters, as file names are
// appended directly and place() compares by prefix.
std::string lastingFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  if (state && state[0] == '/') return std::string(state) + "/quorvane/chatlines/";
  if (home && home[0] == '/') return std::string(home) + "/.local/state/quorvane/chatlines/";
  return {};
}

}  // namespace

// Nothing is written yet: the object has no file until keep() makes one or leftByEarlierRuns()
// gives it a path.
KeptChatLines::KeptChatLines(std::string agentFolder, char kind) : agentFolder_(std::move(agentFolder)), kind_(kind) {}

std::vector<std::string> KeptChatLines::folders() {
  std::vector<std::string> folders;
  if (const std::string lasting = lastingFolder(); !lasting.empty()) folders.push_back(lasting);
  if (const std::string runtime = platform::runtimeFolder(); !runtime.empty())
    folders.push_back(runtime + "chatlines/");
  return folders;
}

// Judged by the path alone, so whatever lies outside the lasting folder counts as lost at logout.
KeptChatLines::Place KeptChatLines::place() const {
  if (path_.empty()) return Place::None;
  const std::string lasting = lastingFolder();
  return !lasting.empty() && path_.starts_with(lasting) ? Place::Lasting : Place::UntilLogout;
}

// The reason in `problem` has meaning only when the result is false; a folder that was refused may
// leave its text there even though a later one took the file.
bool KeptChatLines::keep(const std::vector<Batch>& batches, std::string& problem) {
  if (batches.empty()) {
    // A file that is already gone counts as removed. On any other error path_ is kept, so a later
    // call can try again.
    if (!path_.empty() && ::unlink(path_.c_str()) != 0 && errno != ENOENT) {
      problem = "cannot remove " + path_ + ": " + std::strerror(errno);
      return false;
    }
    path_.clear();
    return true;
  }
  const std::string bytes = serialize(agentFolder_, kind_, batches);
  // Lines stay where they are until they are in their history: a file that
  // cannot be replaced keeps what it held, rather than move to a place the
  // session's end may empty.
  if (!path_.empty()) return replaceFile(path_, bytes, problem);
  for (const std::string& folder : folders()) {
    if (!usableFolder(folder, problem)) continue;
    std::string made;
    // The attempt number is ignored because each call draws a fresh random name.
    if (!writeNewFile([&folder](int) { return folder + std::string(kPrefix) + uniquePart(); }, bytes, made, problem))
      continue;
    // Set only after the file exists, so a failed attempt leaves the object without one.
    path_ = std::move(made);
    return true;
  }
  if (problem.empty()) problem = "no folder to keep them in";
  return false;
}

std::vector<KeptChatLines::Left> KeptChatLines::leftByEarlierRuns(const std::string& agentFolder, const Owns& ours,
                                                                  std::vector<std::string>& problems) {
  std::vector<std::pair<timespec, Left>> found;
  for (const std::string& folder : folders()) {
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened, such as one never created, is passed over without a report.
    if (!dir) continue;
    struct stat folderStatus {};
    // The status comes from the opened folder rather than its path, so the folder judged is the
    // one whose entries are read.
    const std::string refusal = ::fstat(::dirfd(dir), &folderStatus) != 0 ? std::string(std::strerror(errno))
                                                                           : platform::keptFolderRefusal(folderStatus);
    if (!refusal.empty()) {
      problems.push_back("the waiting chat lines in " + folder + " are not taken: the folder " + refusal);
      ::closedir(dir);
      continue;
    }
    while (const dirent* entry = ::readdir(dir)) {
      if (!isKeptName(entry->d_name)) continue;
      const std::string path = folder + entry->d_name;
      struct stat st {};
      const std::optional<std::string> bytes = readOwnFile(::dirfd(dir), entry->d_name, st);
      if (!bytes) {
        problems.push_back("cannot read the waiting chat lines in " + path);
        continue;
      }
      // Only this module names such a file, and it never gives it a second name.
      if (st.st_nlink != 1) {
        problems.push_back("the waiting chat lines in " + path + " have a second name");
        continue;
      }
      // What a run killed as it made the file left before this module wrote whole files.
      if (bytes->empty()) {
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
        continue;
      }
      Parsed parsed = parse(*bytes);
      // A damaged file can still pass here, as long as its folder and kind records were read.
      if (!parsed.owned()) {
        problems.push_back("cannot read the waiting chat lines in " + path);
        continue;
      }
      if (parsed.agentFolder != agentFolder) continue;  // another data folder's
      // One foreign history rejects the whole file, since its lines would otherwise be written
      // into a file this agent does not own. A file with no batches passes.
      const bool own = std::all_of(parsed.batches.begin(), parsed.batches.end(),
                                   [&](const Batch& batch) { return ours(parsed.kind, batch.history); });
      if (!own) {
        problems.push_back("the waiting chat lines in " + path + " name a file that is no history of " + agentFolder);
        continue;
      }
      KeptChatLines holder(agentFolder, parsed.kind);
      // Binds the holder to the existing file, so keep() replaces it in place instead of creating
      // a second one with the same lines.
      holder.path_ = path;
      std::string copy, problem;
      if (!parsed.whole) {
        // The damaged file is kept whole beside itself, then gives way to the
        // lines read whole; a run killed between the two made the copy already.
        copy = filenames::nameOfSameFile(path, st, entry->d_name + std::string(filenames::kDamaged));
        // The copy must exist before keep() overwrites the original, or the unreadable remainder
        // would be lost. If no batch was read, keep() removes the original and only the copy
        // remains.
        if ((copy.empty() &&
             !writeNewFile([&path](int n) { return filenames::damagedName(path, n); }, *bytes, copy, problem)) ||
            !holder.keep(parsed.batches, problem)) {
          problems.push_back("the waiting chat lines in " + path + " are damaged and cannot be set aside: " + problem);
          continue;
        }
      }
      // This is the modification time from when the file was read, so rewriting a damaged file
      // just now does not make it the newest.
      found.push_back({st.st_mtim, Left{std::move(holder), parsed.kind, std::move(parsed.batches), copy}});
    }
    ::closedir(dir);
  }
  // readdir gives no useful order, so the files are sorted by time, with nanoseconds deciding only
  // within the same second. Equal times keep the order found, the lasting folder first.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec < b.first.tv_sec : a.first.tv_nsec < b.first.tv_nsec;
  });
  std::vector<Left> left;
  for (auto& [modified, one] : found) left.push_back(std::move(one));
  return left;
}
