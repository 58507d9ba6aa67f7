#pragma once

#include <string>

// A lock held in a folder itself: an flock on "<folder>/<name>", so two
// programs of one user that work on the same folder from two sessions or two
// machines (a home folder they share) exclude each other, which the named
// locks of each session's runtime folder cannot do. The lock file is opened
// under the rule of the user's own files (openOwnFile); it is never removed.
namespace platform {

class FolderLock {
 public:
  enum class Status {
    Held,           // this object holds the lock
    HeldElsewhere,  // another object, here or in another program, holds it
    Unusable,       // no lock file could be made or trusted: reason() says why
  };

  FolderLock(const std::string& folder, const std::string& name);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  Status status() const { return status_; }
  const std::string& path() const { return path_; }
  // The system's reason for Unusable.
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  int fd_ = -1;
  Status status_ = Status::Unusable;
  std::string reason_;
};

}  // namespace platform
