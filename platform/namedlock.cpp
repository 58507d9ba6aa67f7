#include "platform/namedlock.h"

#include "platform/lockfile.h"
#include "platform/paths.h"
#include "platform/runtimeobject.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char kExtension[] = ".lock";

// A probe holds the lock shared for an instant. A holder that meets a shared
// lock tries again for a while rather than take a probe for another holder.
constexpr int kAttempts = 200;

}  // namespace

NamedLock::NamedLock(const std::string& name) {
  const std::string path = runtimeObjectPath(name, kExtension);
  if (path.empty()) {
    const std::string folderProblem = checkRuntimeFolder().problem;
    problem_ = folderProblem.empty() ? "a lock needs a name" : "the runtime folder " + folderProblem;
    return;
  }
  // Close-on-exec: a program started by the holder must not keep the lock
  // after the holder has ended.
  const int fd = openLockFile(path, O_RDWR | O_CREAT);
  if (fd < 0) {
    problem_ = "cannot open " + path + ": " + std::strerror(errno);
    return;
  }
  // When probes never stop, count the lock as held: the safe side for a
  // single-instance check.
  Status outcome = Status::HeldElsewhere;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (tryLock(fd, LOCK_EX)) {
      fd_ = fd;
      status_ = Status::Held;
      return;
    }
    if (errno != EWOULDBLOCK) {
      outcome = Status::Unavailable;
      break;
    }
    // A shared lock is only ever a probe's; an exclusive one is a holder's.
    if (!tryLock(fd, LOCK_SH)) {
      outcome = errno == EWOULDBLOCK ? Status::HeldElsewhere : Status::Unavailable;
      break;
    }
    ::flock(fd, LOCK_UN);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (outcome == Status::Unavailable) problem_ = "cannot lock " + path + ": " + std::strerror(errno);
  status_ = outcome;
  ::close(fd);
}

NamedLock::~NamedLock() {
  if (fd_ >= 0) ::close(fd_);
}

NamedLock::NamedLock(NamedLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      status_(std::exchange(other.status_, Status::Unavailable)),
      problem_(std::move(other.problem_)) {}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    status_ = std::exchange(other.status_, Status::Unavailable);
    problem_ = std::move(other.problem_);
  }
  return *this;
}

bool isNamedLockHeld(const std::string& name) {
  const std::string path = runtimeObjectPath(name, kExtension);
  if (path.empty()) return false;
  const int fd = openLockFile(path, O_RDONLY);
  if (fd < 0) return false;  // no file: no one has ever held it here
  const bool free = tryLock(fd, LOCK_SH);
  const bool held = !free && errno == EWOULDBLOCK;
  ::close(fd);  // drops the probe's shared lock
  return held;
}

}  // namespace platform
