#include "platform/lockfile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

namespace platform {

int openLockFile(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// LOCK_NB never waits; EINTR can still end a call on some kernels.
bool tryLock(int fd, int operation) {
  int rc;
  do {
    rc = ::flock(fd, operation | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace platform
