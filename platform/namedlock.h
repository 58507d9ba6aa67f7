#pragma once

#include <string>

// Named mutexes ("Global\XJQ_KOVE", "Global\XJQ_SPK", "Global\XJQ_CONFIG") as
// flock locks on "<runtime folder>/<name>.lock". The kernel drops a lock with the
// last descriptor of its holder, so a holder that crashes releases it and no
// stale lock can block a later start. The lock files are never removed: removing
// one while another process opens it would let two holders coexist.
namespace platform {

class NamedLock {
 public:
  enum class Status {
    Held,           // this object holds the lock
    HeldElsewhere,  // another object, in this process or another, holds it
    Unavailable,    // no usable runtime folder or lock file
  };

  // Creates the lock and takes it if no one holds it.
  explicit NamedLock(const std::string& name);
  ~NamedLock();
  NamedLock(NamedLock&& other) noexcept;
  NamedLock& operator=(NamedLock&& other) noexcept;
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  Status status() const { return status_; }
  bool held() const { return status_ == Status::Held; }
  // Why the lock is Unavailable, naming the folder or file and the system's
  // answer; empty otherwise.
  const std::string& problem() const { return problem_; }

 private:
  int fd_ = -1;
  Status status_ = Status::Unavailable;
  std::string problem_;
};

// Probe only: does anyone hold the lock (this process included)? Creates no lock
// file and never keeps the lock. False when the runtime folder cannot be used.
bool isNamedLockHeld(const std::string& name);

}  // namespace platform
