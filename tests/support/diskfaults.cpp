/*
 * Makes real disk faults with Linux mounts: a tmpfs of a given size that can be filled up, and a
 * bind mount turned read-only. Each constructor records whether it mounted or why not, and the
 * destructors undo just what was mounted.
 */
#include "support/diskfaults.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Reads errno, so it has to run before another call can change it.
std::string Failure(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

SmallFileSystem::SmallFileSystem(const std::string& folder, std::size_t bytes)
    : folder_(folder), filler_(folder + "/.filler") {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  if (!mounted_) reason_ = Failure("cannot mount a small file system on", folder_);
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

void SmallFileSystem::fill() {
  const int fd = ::open(filler_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  static const char block[4096] = {};
  // Halves the block whenever a write fails or falls short, down to single bytes, so no gap
  // smaller than 4096 bytes is left over.
  for (std::size_t size = sizeof block; size > 0; size /= 2)
    while (::write(fd, block, size) == static_cast<ssize_t>(size)) {
    }
  ::close(fd);
}

void SmallFileSystem::makeRoom() { ::unlink(filler_.c_str()); }

ReadOnlyBind::ReadOnlyBind(const std::string& path) : path_(path) {
  if (::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    reason_ = Failure("cannot bind", path_);
    return;
  }
  // The kernel ignores MS_RDONLY on the first bind, so read-only takes a second, remounting call.
  if (::mount(nullptr, path_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    reason_ = Failure("cannot make read-only", path_);
    ::umount2(path_.c_str(), MNT_DETACH);
    return;
  }
  mounted_ = true;
}

ReadOnlyBind::~ReadOnlyBind() { release(); }

void ReadOnlyBind::release() {
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  // Lets the destructor call this again without unmounting something beneath.
  mounted_ = false;
}

}  // namespace testsupport
