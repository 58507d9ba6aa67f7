// The FUSE daemon behind testsupport::LimitedFileSystem: a passthrough of a
// backing folder that can refuse hard links (EPERM, as vfat) and locks (an
// errno of the caller's choice, ENOLCK as NFS without its lock service).
//
//   limitedfs MOUNTPOINT BACKING REFUSE_LINKS LOCK_ERRNO LIFELINE_FD READY_FD
//
// It writes one byte to READY_FD once the kernel has sent FUSE_INIT, and
// unmounts and ends when LIFELINE_FD reaches its end: when the test closes it
// or dies, whatever way.
#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int backing = -1;  // the backing folder, every path resolved from it
bool refuseLinks = false;
int lockError = 0;  // 0: locks are the kernel's own, as on any local file system
int lifeline = -1;
int ready = -1;

// "/a/b" -> "a/b"; the root is ".".
const char* relative(const char* path) { return path[1] == '\0' ? "." : path + 1; }

int failed() { return -errno; }

// Files and folders made through the mount belong to the caller, as on a
// kernel file system, not to the daemon. fsuid is per thread on Linux.
class AsCaller {
 public:
  AsCaller() {
    const fuse_context* context = fuse_get_context();
    oldGid_ = setfsgid(context->gid);
    oldUid_ = setfsuid(context->uid);
  }
  ~AsCaller() {
    setfsuid(oldUid_);
    setfsgid(oldGid_);
  }

 private:
  int oldUid_;
  int oldGid_;
};

int Getattr(const char* path, struct stat* st, fuse_file_info* fi) {
  const int r = fi ? fstat(static_cast<int>(fi->fh), st) : fstatat(backing, relative(path), st, AT_SYMLINK_NOFOLLOW);
  return r == 0 ? 0 : failed();
}

int Readlink(const char* path, char* buffer, size_t size) {
  const ssize_t n = readlinkat(backing, relative(path), buffer, size - 1);
  if (n < 0) return failed();
  buffer[n] = '\0';
  return 0;
}

int Mknod(const char* path, mode_t mode, dev_t device) {
  AsCaller caller;
  return mknodat(backing, relative(path), mode, device) == 0 ? 0 : failed();
}

int Mkdir(const char* path, mode_t mode) {
  AsCaller caller;
  return mkdirat(backing, relative(path), mode) == 0 ? 0 : failed();
}

int Unlink(const char* path) { return unlinkat(backing, relative(path), 0) == 0 ? 0 : failed(); }

int Rmdir(const char* path) { return unlinkat(backing, relative(path), AT_REMOVEDIR) == 0 ? 0 : failed(); }

int Symlink(const char* target, const char* path) {
  AsCaller caller;
  return symlinkat(target, backing, relative(path)) == 0 ? 0 : failed();
}

int Rename(const char* from, const char* to, unsigned int flags) {
  return renameat2(backing, relative(from), backing, relative(to), flags) == 0 ? 0 : failed();
}

int Link(const char* from, const char* to) {
  if (refuseLinks) return -EPERM;
  return linkat(backing, relative(from), backing, relative(to), 0) == 0 ? 0 : failed();
}

int Chmod(const char* path, mode_t mode, fuse_file_info* fi) {
  const int r = fi ? fchmod(static_cast<int>(fi->fh), mode) : fchmodat(backing, relative(path), mode, 0);
  return r == 0 ? 0 : failed();
}

int Chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  const int r = fi ? fchown(static_cast<int>(fi->fh), uid, gid)
                   : fchownat(backing, relative(path), uid, gid, AT_SYMLINK_NOFOLLOW);
  return r == 0 ? 0 : failed();
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  if (fi) return ftruncate(static_cast<int>(fi->fh), size) == 0 ? 0 : failed();
  const int fd = openat(backing, relative(path), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failed();
  const int r = ftruncate(fd, size) == 0 ? 0 : failed();
  close(fd);
  return r;
}

int Open(const char* path, fuse_file_info* fi) {
  const int fd = openat(backing, relative(path), fi->flags | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failed();
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  AsCaller caller;
  const int fd = openat(backing, relative(path), fi->flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return failed();
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  const ssize_t n = pread(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? failed() : static_cast<int>(n);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  const ssize_t n = pwrite(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? failed() : static_cast<int>(n);
}

int Statfs(const char*, struct statvfs* st) { return fstatvfs(backing, st) == 0 ? 0 : failed(); }

int Flush(const char*, fuse_file_info*) { return 0; }

int Release(const char*, fuse_file_info* fi) {
  close(static_cast<int>(fi->fh));
  return 0;
}

int Fsync(const char*, int dataOnly, fuse_file_info* fi) {
  const int fd = static_cast<int>(fi->fh);
  return (dataOnly ? fdatasync(fd) : fsync(fd)) == 0 ? 0 : failed();
}

int Fallocate(const char*, int mode, off_t offset, off_t length, fuse_file_info* fi) {
  return fallocate(static_cast<int>(fi->fh), mode, offset, length) == 0 ? 0 : failed();
}

int Opendir(const char* path, fuse_file_info* fi) {
  const int fd = openat(backing, relative(path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failed();
  DIR* dir = fdopendir(fd);
  if (!dir) {
    const int error = failed();
    close(fd);
    return error;
  }
  fi->fh = reinterpret_cast<uint64_t>(dir);
  return 0;
}

// Every entry in one call: libfuse keeps them for the kernel's later reads.
int Readdir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags) {
  DIR* dir = reinterpret_cast<DIR*>(fi->fh);
  rewinddir(dir);
  while (const dirent* entry = readdir(dir)) {
    struct stat st = {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return 0;
}

int Releasedir(const char*, fuse_file_info* fi) {
  closedir(reinterpret_cast<DIR*>(fi->fh));
  return 0;
}

int Fsyncdir(const char*, int, fuse_file_info* fi) {
  return fsync(dirfd(reinterpret_cast<DIR*>(fi->fh))) == 0 ? 0 : failed();
}

int Utimens(const char* path, const timespec times[2], fuse_file_info* fi) {
  const int r = fi ? futimens(static_cast<int>(fi->fh), times)
                   : utimensat(backing, relative(path), times, AT_SYMLINK_NOFOLLOW);
  return r == 0 ? 0 : failed();
}

// Installed only when locks are refused: without them the kernel keeps the
// locks itself, as on any local file system. Letting go of nothing succeeds.
int Lock(const char*, fuse_file_info*, int command, struct flock* lock) {
  return command != F_GETLK && lock->l_type == F_UNLCK ? 0 : -lockError;
}

int Flock(const char*, fuse_file_info*, int operation) { return (operation & LOCK_UN) ? 0 : -lockError; }

void* WatchLifeline(void*) {
  pollfd watched = {lifeline, POLLIN, 0};
  char byte;
  while (poll(&watched, 1, -1) < 0 || read(lifeline, &byte, 1) > 0) {
  }
  // fuse_main's own handler ends the loop and unmounts.
  kill(getpid(), SIGTERM);
  return nullptr;
}

void* Init(fuse_conn_info*, fuse_config* config) {
  // Every look is the backing file's as it is now: its inode, links, times.
  config->use_ino = 1;
  config->readdir_ino = 1;
  config->hard_remove = 1;  // no .fuse_hidden files beside an open, removed one
  config->nullpath_ok = 1;
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  pthread_t watcher;
  if (pthread_create(&watcher, nullptr, WatchLifeline, nullptr) == 0) pthread_detach(watcher);
  const char byte = 1;
  if (write(ready, &byte, 1) != 1) kill(getpid(), SIGTERM);
  close(ready);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s MOUNTPOINT BACKING REFUSE_LINKS LOCK_ERRNO LIFELINE_FD READY_FD\n", argv[0]);
    return 2;
  }
  backing = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (backing < 0) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  refuseLinks = std::atoi(argv[3]) != 0;
  lockError = std::atoi(argv[4]);
  lifeline = std::atoi(argv[5]);
  ready = std::atoi(argv[6]);
  umask(0);  // modes arrive with the caller's umask applied

  fuse_operations operations = {};
  operations.getattr = Getattr;
  operations.readlink = Readlink;
  operations.mknod = Mknod;
  operations.mkdir = Mkdir;
  operations.unlink = Unlink;
  operations.rmdir = Rmdir;
  operations.symlink = Symlink;
  operations.rename = Rename;
  operations.link = Link;
  operations.chmod = Chmod;
  operations.chown = Chown;
  operations.truncate = Truncate;
  operations.open = Open;
  operations.read = Read;
  operations.write = Write;
  operations.statfs = Statfs;
  operations.flush = Flush;
  operations.release = Release;
  operations.fsync = Fsync;
  operations.opendir = Opendir;
  operations.readdir = Readdir;
  operations.releasedir = Releasedir;
  operations.fsyncdir = Fsyncdir;
  operations.init = Init;
  operations.create = Create;
  operations.utimens = Utimens;
  operations.fallocate = Fallocate;
  if (lockError != 0) {
    operations.lock = Lock;
    operations.flock = Flock;
  }

  std::vector<std::string> arguments = {argv[0], "-f", "-o",
                                        "allow_other,default_permissions,fsname=limitedfs,subtype=limitedfs", argv[1]};
  std::vector<char*> fuseArguments;
  for (std::string& argument : arguments) fuseArguments.push_back(argument.data());
  return fuse_main(static_cast<int>(fuseArguments.size()), fuseArguments.data(), &operations, nullptr);
}
