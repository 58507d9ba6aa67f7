#include "agent/filenames.h"

#include "foundation/datetime.h"

#include <cerrno>
#include <cstdio>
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

bool linksRefused(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

bool moveUnlessTaken(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that cannot be asked not to replace: the agent alone makes
  // these names, so a look first does.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<Beside> keepBeside(const std::string& path, const struct stat& st,
                                 const std::function<std::string(int n)>& nameFor) {
  for (int n = 1; n < 100000; ++n) {
    const std::string name = nameFor(n);
    if (::link(path.c_str(), name.c_str()) == 0) return Beside{name, false};
    if (errno == EEXIST) {
      struct stat other {};
      if (::lstat(name.c_str(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino)
        return Beside{name, false};
      continue;
    }
    if (!linksRefused(errno)) return std::nullopt;
    if (moveUnlessTaken(path, name)) return Beside{name, true};
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

void takeBack(const std::string& path, const Beside& beside) {
  if (beside.moved) moveUnlessTaken(beside.name, path);
  else ::unlink(beside.name.c_str());
}

std::string nameOfSameFile(const std::string& path, const struct stat& st, const std::string& start) {
  const std::size_t slash = path.rfind('/') + 1;
  const std::string folder = path.substr(0, slash);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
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

}  // namespace filenames
