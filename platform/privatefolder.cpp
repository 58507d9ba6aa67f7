#include "platform/privatefolder.h"

#include "platform/ownfile.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The mode of the folder open at `fd` (O_PATH), set through the descriptor's
// own name, so that it needs no right on the folder itself and reaches that
// folder whatever now stands at its path.
bool setMode(int fd, mode_t mode) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::chmod(self.c_str(), mode) == 0;
}

// The folder `name` in `at`, made private when it is not there; -1 on failure.
int enter(int at, const std::string& name) {
  if (::mkdirat(at, name.c_str(), 0700) != 0) {
    if (errno != EEXIST) return -1;
    // A folder that was there is taken as it is, links on the way included.
    return ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  const int made = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (made >= 0 && ::fstat(made, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      ((st.st_mode & 07777) == 0700 || setMode(made, 0700)))
    return made;
  if (made >= 0) ::close(made);
  return -1;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string claim(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return errno == ENOENT ? std::string() : std::strerror(errno);
  if (S_ISLNK(st.st_mode)) {
    if (const std::string why = linkRefusal(st); !why.empty()) return why;
  }
  const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOTDIR ? "is not a folder" : std::strerror(errno);
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return std::strerror(error);
  }
  // A folder that cannot be made private (a read-only disk) is refused only
  // when others could still write it.
  int notMade = 0;
  if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700 &&
      (!setMode(fd, 0700) || ::fstat(fd, &st) != 0))
    notMade = errno;
  std::string why = keptFolderRefusal(st);
  if (!why.empty() && notMade) why += ", and cannot be made private: " + std::string(std::strerror(notMade));
  ::close(fd);
  return why;
}

std::string claimAll(const std::string& folder, int depth) {
  if (const std::string why = claim(folder); !why.empty()) return folder + " " + why;
  if (depth <= 0) return {};
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return {};
  std::string why;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !(entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) continue;
    struct stat st {};
    // Only folders: a link among them is not one of the folders the programs make.
    if (::fstatat(::dirfd(listing), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
    why = claimAll(folder + "/" + name, depth - 1);
    if (!why.empty()) break;
  }
  ::closedir(listing);
  return why;
}

}  // namespace

bool makePrivateFolders(const std::string& path) {
  if (path.empty()) return false;
  int at = ::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t start = 0; at >= 0 && start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    const int next = enter(at, name);
    ::close(at);
    at = next;
  }
  if (at < 0) return false;
  ::close(at);
  return true;
}

std::string claimPrivateFolders(const std::string& folder, int depth) {
  return claimAll(withoutTrailingSlashes(folder), depth);
}

}  // namespace platform
