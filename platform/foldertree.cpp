#include "platform/foldertree.h"

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {
namespace {

// A folder another file system is mounted on, bind mounts of the same file
// system included; kernels that cannot tell are answered by the device alone.
bool isMountPoint(const struct statx& entry, const struct statx& parent) {
  if (entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return entry.stx_dev_major != parent.stx_dev_major || entry.stx_dev_minor != parent.stx_dev_minor;
}

bool sameFile(const struct statx& a, const struct stat& b) {
  return a.stx_ino == b.st_ino && makedev(a.stx_dev_major, a.stx_dev_minor) == b.st_dev;
}

}  // namespace

bool removeFolderContents(int folder) {
  struct statx self {};
  if (::statx(folder, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO, &self) != 0) return false;
  // The listing takes a descriptor of its own: the caller keeps `folder`.
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
  if (!listing) {
    if (listed >= 0) ::close(listed);
    return false;
  }
  bool empty = true;
  while (const dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct statx found {};
    if (::statx(listed, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &found) != 0) {
      empty = false;
      continue;
    }
    if (!S_ISDIR(found.stx_mode)) {
      empty = ::unlinkat(listed, name, 0) == 0 && empty;
      continue;
    }
    if (isMountPoint(found, self)) {
      empty = false;
      continue;
    }
    const int sub = ::openat(listed, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    // What is emptied is the folder that was looked at, not one swapped in since.
    const bool same = sub >= 0 && ::fstat(sub, &opened) == 0 && sameFile(found, opened);
    const bool emptied = same && removeFolderContents(sub);
    if (sub >= 0) ::close(sub);
    empty = emptied && ::unlinkat(listed, name, AT_REMOVEDIR) == 0 && empty;
  }
  ::closedir(listing);
  return empty;
}

bool removeFolderTree(const std::string& path) {
  const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;
  const bool emptied = removeFolderContents(folder);
  ::close(folder);
  return emptied && ::rmdir(path.c_str()) == 0;
}

}  // namespace platform
