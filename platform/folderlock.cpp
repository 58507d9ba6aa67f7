#include "platform/folderlock.h"

#include "platform/lockfile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

FolderLock::FolderLock(const std::string& folder, const std::string& name)
    : path_(folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name) {
  std::string refusal;
  int fd = openLockFile(path_, O_RDWR | O_CREAT, &refusal);
  // A folder that takes no new file may still hold the lock file: a lock
  // needs no write access to it. Where there is none, the reason is why it
  // could not be made.
  if (fd < 0 && refusal.empty() && (errno == EROFS || errno == EACCES || errno == ENOSPC || errno == EDQUOT)) {
    const int notMade = errno;
    fd = openLockFile(path_, O_RDONLY, &refusal);
    if (fd < 0 && errno == ENOENT) errno = notMade;
  }
  if (fd < 0) {
    reason_ = path_ + ": " + (refusal.empty() ? std::string(std::strerror(errno)) : refusal);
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
