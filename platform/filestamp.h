#pragma once

#include <optional>

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace platform {

// What a look at a file saw of it, to tell later whether the file may have
// changed since. A file's times come from a clock of whole seconds on some
// file systems (ext3, ext4 with small inodes, network file systems; vfat of
// two), and another program may put a modification time back (cp -p, a
// restore), so two different states of a file can share size and times. The
// change time cannot be set by a program, and a write after the look cannot
// be stamped more than one tick of the coarsest clock before it: a stamp
// proves a file unchanged only when the file's times were that much older than
// the look. Any other stamp says only that a look at the bytes is needed.
class FileStamp {
 public:
  // Two seconds: the tick of the coarsest file-system clock (vfat).
  static constexpr long long kCoarsestTickNs = 2'000'000'000LL;

  // The clock is read before the file, so a write after the look cannot be
  // taken for one before it. Nullopt when the file cannot be looked at.
  static std::optional<FileStamp> take(int fd);
  // A stat made at a moment not known, such as the one a write returns: it
  // proves nothing by itself.
  static FileStamp of(const struct stat& st);

  // True only when `now` (a later look at the file) is this very state of it
  // and this stamp was taken long enough after the file's last change.
  bool provesUnchanged(const struct stat& now) const;
  // The same file, size and modification time: the bytes may be the same and
  // decide (a rename alone changes the change time).
  bool mayBeUnchanged(const struct stat& now) const;
 private:
  // Whether this stamp can prove anything: the file's times were a whole tick
  // of the coarsest clock older than the look.
  bool settled() const;

  FileStamp(const struct stat& st, const timespec& lookedAt);

  dev_t device_;
  ino_t inode_;
  off_t size_;
  timespec modified_;
  timespec changed_;
  timespec lookedAt_;  // no later than the look
};

}  // namespace platform
