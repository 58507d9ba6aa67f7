#pragma once

#include <string>

namespace testsupport {

// An ext4 file system with 128-byte inodes, loop-mounted over the existing
// empty folder `folder` for the lifetime of the object: it stamps its files in
// whole seconds, as ext3 and several network file systems do. Where the test
// cannot make or mount it, `mounted()` is false and `reason()` says why, for
// the test's GTEST_SKIP.
class WholeSecondFileSystem {
 public:
  explicit WholeSecondFileSystem(const std::string& folder);
  ~WholeSecondFileSystem();
  WholeSecondFileSystem(const WholeSecondFileSystem&) = delete;
  WholeSecondFileSystem& operator=(const WholeSecondFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string folder_;
  std::string image_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace testsupport
