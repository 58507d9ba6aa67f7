/*
 * Records a file's identity, size and times, and later compares them with a fresh stat.
 */
#include "platform/filestamp.h"

#include <algorithm>

namespace platform {
namespace {

long long nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; }

bool same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

timespec clockNow() {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

}  // namespace

FileStamp::FileStamp(const struct stat& st, const timespec& lookedAt)
    : device_(st.st_dev),
      inode_(st.st_ino),
      size_(st.st_size),
      modified_(st.st_mtim),
      changed_(st.st_ctim),
      lookedAt_(lookedAt) {}

std::optional<FileStamp> FileStamp::take(int fd) {
  // Read before fstat, so the recorded moment is never later than the real look and settled() errs
  // towards false.
  const timespec before = clockNow();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileStamp(st, before);
}

// The change time is the earliest moment the look can have been.
FileStamp FileStamp::of(const struct stat& st) { return FileStamp(st, st.st_ctim); }

// A second write within one clock tick can leave the times unchanged, so the look must come long
// enough after both.
bool FileStamp::settled() const {
  const long long latest = std::max(nanoseconds(modified_), nanoseconds(changed_));
  return nanoseconds(lookedAt_) - latest >= kCoarsestTickNs;
}

bool FileStamp::mayBeUnchanged(const struct stat& now) const {
  return now.st_dev == device_ && now.st_ino == inode_ && now.st_size == size_ && same(now.st_mtim, modified_);
}

// Also compares the change time, which moves even when a program sets the modification time back.
bool FileStamp::provesUnchanged(const struct stat& now) const {
  return settled() && mayBeUnchanged(now) && same(now.st_ctim, changed_);
}

}  // namespace platform
