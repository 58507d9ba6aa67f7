#include "platform/partialfile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::string_view kMarker = ".quorvane-partial-";

std::string errnoText(const std::string& what, const std::string& path) {
  return what + " [" + path + "]: " + std::strerror(errno);
}

// ".<name>.quorvane-partial-<pid>-<n>", the name cut so that the whole fits
// the longest name a folder takes.
std::string partialName(std::string_view name, unsigned number) {
  const std::string tail = std::string(kMarker) + std::to_string(::getpid()) + "-" + std::to_string(number);
  return "." + std::string(name.substr(0, NAME_MAX - 1 - tail.size())) + tail;
}

bool allDigits(std::string_view s) {
  return !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer's process number when `name` is one of PartialFile's, else 0.
pid_t writerOf(std::string_view name) {
  const std::size_t marker = name.rfind(kMarker);
  if (name.empty() || name[0] != '.' || marker == std::string_view::npos || marker < 2) return 0;
  const std::string_view numbers = name.substr(marker + kMarker.size());
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos || !allDigits(numbers.substr(0, dash)) || !allDigits(numbers.substr(dash + 1)))
    return 0;
  const long pid = std::stol(std::string(numbers.substr(0, dash)));
  return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool processExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// A writer takes its lock the moment after it creates the file; a live
// process of that number is therefore taken for the writer, even unlocked.
void removeIfAbandoned(int folder, const char* name, pid_t writer) {
  if (processExists(writer)) return;
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
      opened.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino)
    ::unlinkat(folder, name, 0);
  ::close(fd);  // and with it the lock
}

void sweep(int folder, int depth) {
  DIR* listing = ::fdopendir(folder);  // takes the descriptor
  if (!listing) {
    ::close(folder);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (const pid_t writer = writerOf(name)) {
      removeIfAbandoned(::dirfd(listing), entry->d_name, writer);
    } else if (depth > 0 && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) {
      const int sub = ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) sweep(sub, depth - 1);
    }
  }
  ::closedir(listing);
}

}  // namespace

PartialFile::PartialFile(std::string target, mode_t newFileMode, FileContent content)
    : target_(std::move(target)), content_(content) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string_view name = std::string_view(target_).substr(slash == std::string::npos ? 0 : slash + 1);
  const mode_t createMode = content == FileContent::Secret ? 0600 : newFileMode;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    partial_ = folder + partialName(name, counter++);
    fd_ = ::open(partial_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) throw FileWriteError(errnoText("cannot create a file beside", target_));
  // Where locks are not kept the process number alone tells that it is alive.
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

PartialFile::~PartialFile() {
  if (fd_ < 0) return;
  ::unlink(partial_.c_str());
  ::close(fd_);
}

void PartialFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileWriteError(errnoText("cannot write", partial_));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PartialFile::commit(struct stat* written) {
  struct stat existing {};
  if (content_ == FileContent::Secret) {
    if (::fchmod(fd_, 0600) != 0) throw FileWriteError(errnoText("cannot make private", partial_));
  } else if (::stat(target_.c_str(), &existing) == 0 && ::fchmod(fd_, existing.st_mode & 07777) != 0) {
    throw FileWriteError(errnoText("cannot keep the mode of", target_));
  }
  if (::fsync(fd_) != 0) throw FileWriteError(errnoText("cannot flush", partial_));
  if (written && ::fstat(fd_, written) != 0) throw FileWriteError(errnoText("cannot look at", partial_));
  // Closed first, as a failing close is a failed write; a live writer's
  // partial is safe from the sweep by its process number alone.
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!closed || ::rename(partial_.c_str(), target_.c_str()) != 0) {
    const std::string message = errnoText(closed ? "cannot replace" : "cannot close", target_);
    ::unlink(partial_.c_str());
    throw FileWriteError(message);
  }
}

void removeInterruptedWrites(const std::string& folder, int depth) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) sweep(fd, depth);
}

}  // namespace platform
