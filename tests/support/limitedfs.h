#pragma once

#include <sys/types.h>

#include <cerrno>
#include <string>

namespace testsupport {

// A FUSE passthrough mounted over the existing empty folder `folder` for the
// lifetime of the object, its files kept in `folder + ".backing"` (made here,
// with the folder's mode and owner, and removed at the end). What is refused
// is refused as the file systems that do it: hard links with EPERM (vfat, USB
// drives, many network mounts), flock and fcntl locks with `lockError`
// (ENOLCK: NFS without its lock service; a lock given up always succeeds). Anything else passes through:
// files made through it belong to the caller, and a look shows the backing
// file's inode, links, mode and times.
//
// The daemon is a process of its own that unmounts when this object ends or
// the test process dies, whatever way, so a crashed test leaves no mount.
// Where it cannot mount (no /dev/fuse, no privilege), `mounted()` is false
// and `reason()` says why, for the test's GTEST_SKIP.
class LimitedFileSystem {
 public:
  struct Refusals {
    bool links = false;
    bool locks = false;
    int lockError = ENOLCK;  // EOPNOTSUPP is the other refusal a kernel gives
  };

  LimitedFileSystem(const std::string& folder, Refusals refusals);
  ~LimitedFileSystem();
  LimitedFileSystem(const LimitedFileSystem&) = delete;
  LimitedFileSystem& operator=(const LimitedFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  // Where the files are, to make or look at one behind the mount's back.
  const std::string& backing() const { return backing_; }

 private:
  void start(const Refusals& refusals);
  void stop();

  std::string folder_;
  std::string backing_;
  bool madeBacking_ = false;
  pid_t daemon_ = -1;
  int lifeline_ = -1;     // the daemon ends when this closes
  int daemonErrors_ = -1;  // its stderr, kept open so that it never writes into a closed pipe
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace testsupport
