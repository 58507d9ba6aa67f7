/*
 * Keeps a file under a second name beside itself and moves or writes files without replacing one
 * that holds the name. keepBeside tries names in turn, first as a hard link, then as a copy read
 * through openItself and put down by writeUnlessTaken. A name counts as the same file by device
 * and inode or by equal bytes, so a repeated run finds what an earlier one left. A taken name is
 * reported as errno EEXIST, on which keepBeside decides whether to go on or give up.
 */
#include "agent/filenames.h"

#include "foundation/datetime.h"
#include "platform/partialfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace filenames {

const char kDamaged[] = ".damaged-";

std::string damagedName(const std::string& path, int n) {
  const DateTimeParts p = DecodeDateTime(Now());
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.4d%.2d%.2d-%.2d%.2d%.2d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return path + kDamaged + stamp + (n == 1 ? std::string() : "-" + std::to_string(n));
}

Itself openItself(const std::string& path, int flags) {
  // Without a slash, rfind gives npos and adding 1 wraps to 0: the folder is empty and the whole
  // path is the name. "a/b" gives 2, so "a/" and "b".
  const std::size_t slash = path.rfind('/') + 1;
  const std::string folder = path.substr(0, slash);
  Itself itself;
  int dir;
  // The folder is held by descriptor, so the one checked below is the one the file is opened in,
  // even if its path is renamed meanwhile.
  do dir = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  while (dir < 0 && errno == EINTR);
  struct stat st {};
  if (dir < 0 || ::fstat(dir, &st) != 0) {
    // errno is read before close, which may overwrite it.
    itself.missing = errno == ENOENT;
    itself.problem = std::strerror(errno);
    if (dir >= 0) ::close(dir);
    return itself;
  }
  if (const std::string why = platform::keptFolderRefusal(st); !why.empty()) {
    itself.problem = "is in the folder " + folder + ", which " + why;
    ::close(dir);
    return itself;
  }
  itself.file = platform::openOwnFileAt(dir, path.substr(slash), flags, {.oneName = false});
  ::close(dir);
  if (!itself.file.isOpen()) {
    itself.missing = itself.file.error() == ENOENT;
    itself.problem = itself.file.problem();
  }
  return itself;
}

// Other errors, such as ENOSPC, are real failures and end keepBeside without a copy.
bool linksRefused(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

bool moveUnlessTaken(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that cannot be asked not to replace: the agent alone makes
  // these names, so a look first does.
  struct stat st {};
  // lstat, so that a dangling link also counts as a taken name.
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool writeUnlessTaken(const std::string& name, std::string_view bytes) {
  platform::PartialFile file(name, 0600, platform::FileContent::Secret);
  file.write(bytes);
  // Flushed before the move, or a crash could leave the final name on a file with missing bytes.
  if (::fchmod(file.descriptor(), 0600) != 0 || ::fsync(file.descriptor()) != 0)
    throw platform::FileWriteError("cannot flush " + file.partialPath() + ": " + std::strerror(errno));
  // The temporary has its final name then, and the object has no file left to remove.
  return moveUnlessTaken(file.partialPath(), name);
}

namespace {

// The bytes of the file `st` at `path`, read without following a link.
std::optional<std::string> bytesOf(const std::string& path, const struct stat& st) {
  std::string bytes;
  const platform::OwnFile file = openItself(path, O_RDONLY).file;
  if (!file.isOpen()) {
    // EPERM stands in when the file carries no error code, so the caller doesn't read a stale
    // errno.
    errno = file.error() != 0 ? file.error() : EPERM;
    return std::nullopt;
  }
  if (file.status().st_dev != st.st_dev || file.status().st_ino != st.st_ino) {
    errno = ESTALE;  // another file took the name meanwhile
    return std::nullopt;
  }
  if (!platform::readAll(file.descriptor(), bytes)) return std::nullopt;
  return bytes;
}

// `other` is the file `st` at `path`, or a regular file with its very bytes.
bool isSameFile(const std::string& other, const std::string& path, const struct stat& st) {
  struct stat seen {};
  if (::lstat(other.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return false;
  if (seen.st_dev == st.st_dev && seen.st_ino == st.st_ino) return true;
  // Size and owner are compared first, as they cost no reading.
  if (seen.st_size != st.st_size || seen.st_uid != ::geteuid()) return false;
  const std::optional<std::string> copied = bytesOf(other, seen);
  const std::optional<std::string> bytes = copied ? bytesOf(path, st) : std::nullopt;
  return bytes && *bytes == *copied;
}

}  // namespace

std::optional<Beside> keepBeside(const std::string& path, const struct stat& st,
                                 const std::function<std::string(int n)>& nameFor) {
  std::optional<std::string> bytes;  // read once, where a copy is made
  for (int n = 1; n < 100000; ++n) {
    const std::string name = nameFor(n);
    if (::link(path.c_str(), name.c_str()) == 0) return Beside{name};
    if (errno == EEXIST) {
      if (isSameFile(name, path, st)) return Beside{name};
      continue;
    }
    if (!linksRefused(errno)) return std::nullopt;
    if (!bytes && !(bytes = bytesOf(path, st))) return std::nullopt;
    try {
      if (writeUnlessTaken(name, *bytes)) return Beside{name};
    } catch (const platform::FileWriteError&) {
      return std::nullopt;
    }
    if (errno != EEXIST) return std::nullopt;
    // Cancels the loop's increment: 3 drops to 2 and becomes 3 again, so no number is skipped.
    --n;  // taken meanwhile: looked at again
  }
  errno = EEXIST;
  return std::nullopt;
}

// Call only while `path` still names the file; afterwards this may be its last name.
void takeBack(const Beside& beside) { ::unlink(beside.name.c_str()); }

// `start` must not begin the name of `path` itself, or that entry matches too.
std::string nameOfSameFile(const std::string& path, const struct stat& st, const std::string& start) {
  const std::size_t slash = path.rfind('/') + 1;
  const std::string folder = path.substr(0, slash);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::string_view(entry->d_name).starts_with(start) && isSameFile(folder + entry->d_name, path, st)) {
      found = folder + entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace filenames
