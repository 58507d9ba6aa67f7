/*
 * Holds an exclusive flock on one file in /tmp for the object's lifetime.
 */
#include "support/mediaports.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace configuratortest {

MediaPortsLock::MediaPortsLock() : fd_(::open("/tmp/quorvane-media-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
  if (fd_ >= 0) {
    ::fchmod(fd_, 0666);  // any user's run may take it next
    // A signal can interrupt the wait, which is then taken up again.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

MediaPortsLock::~MediaPortsLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace configuratortest
