#include "platform/folderlock.h"

#include "platform/lockfile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FolderLock::FolderLock(const std::string& folder, const std::string& name)
    : path_(folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name) {
  int fd = openLockFile(path_, O_RDWR | O_CREAT);
  // A folder that takes no new file may still hold the lock file: a lock
  // needs no write access to it. Where there is none, the reason is why it
  // could not be made.
  if (fd < 0 && (errno == EROFS || errno == EACCES || errno == ENOSPC || errno == EDQUOT)) {
    const int notMade = errno;
    fd = openLockFile(path_, O_RDONLY);
    if (fd < 0 && errno == ENOENT) errno = notMade;
  }
  if (fd < 0) {
    reason_ = path_ + ": " + std::strerror(errno);
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    reason_ = path_ + ": not a regular file of this user";
    ::close(fd);
    return;
  }
  if (tryLock(fd, LOCK_EX)) {
    fd_ = fd;
    status_ = Status::Held;
    return;
  }
  if (errno == EWOULDBLOCK) {
    status_ = Status::HeldElsewhere;
  } else {
    reason_ = path_ + ": " + std::strerror(errno);
  }
  ::close(fd);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace platform
