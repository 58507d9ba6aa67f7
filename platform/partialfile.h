#pragma once

#include "platform/ownfile.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// A file that could not be written; the file named keeps what it held.
class FileWriteError : public std::runtime_error {
 public:
  explicit FileWriteError(const std::string& text) : std::runtime_error(text) {}
};

// What a replaced file's mode becomes.
enum class FileContent {
  Plain,   // a file that exists keeps its mode; a new one gets the mode asked for, less the umask
  Secret,  // 0600 after every write, whatever the file had: it holds a password
  // Read by other programs, written by its owner alone: a new one is 0644
  // whatever the umask, an existing one keeps its mode less others' writing.
  Public,
};

// A file written under a temporary name beside the file it replaces, then
// renamed over it, so a reader sees the old or the new file, never a part. The
// temporary is created for its owner alone (0600, less what the umask takes)
// and given its final mode just before the rename, so no one else can read or
// write it while it is written. Its name is one that only this class makes,
// ".<name>.quorvane-partial-<pid>-<random>", created afresh and locked while
// it is written, so removeInterruptedWrites can tell, for certain, the
// leftover of a writer that was killed, and no one can take the name in
// advance.
//
// The target is found under the rule of the user's own files (findOwnName):
// a link of the user's own at its name is written through, the file it names
// replaced the same way, and the link stays; any other link, one that names
// nothing, or a target that is no regular file (another user's, where it is
// Kept) is refused with the reason. Raises FileWriteError. Dropped without a
// commit, the temporary file goes and the target stays as it was.
class PartialFile {
 public:
  PartialFile(const std::string& target, mode_t newFileMode, FileContent content = FileContent::Plain,
              FilePlace place = FilePlace::Kept);
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  // Open for reading and writing; for writers that seek.
  int descriptor() const { return fd_; }
  const std::string& partialPath() const { return partial_; }
  void write(std::string_view bytes);
  // Flushes the bytes, gives the file its mode and puts it in the target's
  // place. `written`, when given, receives its status as it was flushed.
  void commit(struct stat* written = nullptr);

 private:
  mode_t finalMode() const;

  OwnName replaced_;
  std::string partialName_;
  std::string partial_;
  mode_t newFileMode_;
  FileContent content_;
  int fd_ = -1;
};

// Removes from `folder`, and from its subfolders down to `depth` levels, what
// PartialFile writers left when they were killed: only names of PartialFile's
// pattern that are regular files of this user with one name, whose writer is
// gone (no live process of its number here, and no one holds its lock).
// Anything else, whatever its name, stays. The folder of a file that a link of
// the user's own there names is swept too, as writes through the link leave
// their temporaries beside that file. Errors are ignored.
void removeInterruptedWrites(const std::string& folder, int depth = 0);

}  // namespace platform
