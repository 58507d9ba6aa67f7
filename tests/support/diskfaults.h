#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// Faults of the disk made for real, for the lifetime of the object. Root may
// write to a file of mode 0444, so unwritable means a read-only mount. Where
// the test cannot mount (no privilege), `mounted()` is false and `reason()`
// says why, for the test's GTEST_SKIP.

// A file system of `bytes` bytes over the existing folder `folder`.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& folder, std::size_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }

  // Takes every free byte with a file of its own; makeRoom() gives them back.
  void fill();
  void makeRoom();

 private:
  std::string folder_;
  std::string filler_;
  bool mounted_ = false;
  std::string reason_;
};

// `path` (a file or a folder) mounted read-only over itself.
class ReadOnlyBind {
 public:
  explicit ReadOnlyBind(const std::string& path);
  ~ReadOnlyBind();
  ReadOnlyBind(const ReadOnlyBind&) = delete;
  ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  // Writable again before the object ends, e.g. to see the disk come back.
  void release();

 private:
  std::string path_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace testsupport
