#include "platform/lockfile.h"

#include "platform/ownfile.h"

#include <cerrno>

#include <sys/file.h>

namespace platform {

int openLockFile(const std::string& path, int flags, std::string* refusal) {
  OwnFile file = openOwnFile(path, flags);
  if (file.isOpen()) return file.release();
  if (refusal) *refusal = file.refusal();
  errno = file.refusal().empty() ? file.error() : EPERM;
  return -1;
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
