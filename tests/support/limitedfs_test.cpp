/*
 * Checks a FUSE file system mounted over a test's folder: with options it refuses hard links or
 * locks, and otherwise it hands operations on to a backing folder beside the mount point. The
 * tests make a Disk, mount a LimitedFileSystem over its folder and skip when the mount could not
 * be made. They then compare what is seen through the mount with what lies in the folder of the
 * same name ending in ".backing".
 */
#include "support/childprocess.h"
#include "support/limitedfs.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

using testsupport::ChildProcess;
using testsupport::LimitedFileSystem;
using testsupport::TempFolder;
using namespace std::chrono_literals;

// A statfs that fails gives false as well, so false means "no working FUSE mount here", not "a
// plain folder is here".
bool IsFuse(const std::string& folder) {
  struct statfs look = {};
  return ::statfs(folder.c_str(), &look) == 0 && look.f_type == 0x65735546;
}

// Uses lstat, so a symbolic link would be described itself. On failure the test is marked failed
// but goes on with an all-zero struct.
struct stat Look(const std::string& path) {
  struct stat look = {};
  EXPECT_EQ(::lstat(path.c_str(), &look), 0) << path << ": " << std::strerror(errno);
  return look;
}

// A test's folder with an empty one to mount over.
struct Disk {
  Disk() { EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0); }
  // Must stay above folder: members are initialized in this order, and folder's initializer calls
  // temp.file().
  TempFolder temp;
  std::string folder = temp.file("disk");
};

TEST(LimitedFileSystem, RefusesHardLinksAsVfatWhileRenamesAndLooksPassThrough) {
  Disk disk;
  LimitedFileSystem fs(disk.folder, {.links = true});
  if (!fs.mounted()) GTEST_SKIP() << fs.reason();
  // Makes sure that what follows goes through the mount; on the plain folder below, the link would
  // succeed.
  ASSERT_TRUE(IsFuse(disk.folder));
  disk.temp.write("disk/a", "bytes");
  EXPECT_EQ(disk.temp.read("disk.backing/a"), "bytes");

  // Cleared first, so that the value checked below can only come from this link call.
  errno = 0;
  EXPECT_EQ(::link(disk.temp.file("disk/a").c_str(), disk.temp.file("disk/b").c_str()), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(::rename(disk.temp.file("disk/a").c_str(), disk.temp.file("disk/b").c_str()), 0);
  EXPECT_EQ(disk.temp.read("disk/b"), "bytes");

  // A link made behind its back shows as the backing file's own.
  ASSERT_EQ(::link(disk.temp.file("disk.backing/b").c_str(), disk.temp.file("disk.backing/c").c_str()), 0);
  // Both names of the file were looked up afresh after the backing link was made: b and c make two
  // links, and inode and time must be the backing file's, not numbers made up by the mount.
  const struct stat mounted = Look(disk.temp.file("disk/b"));
  const struct stat backed = Look(disk.temp.file("disk.backing/b"));
  EXPECT_EQ(mounted.st_nlink, 2u);
  EXPECT_EQ(mounted.st_ino, backed.st_ino);
  EXPECT_EQ(mounted.st_mtim.tv_nsec, backed.st_mtim.tv_nsec);
}

TEST(LimitedFileSystem, RefusesEveryKindOfLockWithTheKernelsRefusal) {
  // Each error gets a Disk and a mount of its own, since the refusal is fixed when the file system
  // is constructed.
  for (const int error : {ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(std::strerror(error));
    Disk disk;
    LimitedFileSystem fs(disk.folder, {.locks = true, .lockError = error});
    if (!fs.mounted()) GTEST_SKIP() << fs.reason();
    const int fd = ::open(disk.temp.file("disk/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_EQ(::flock(fd, LOCK_EX), -1);
    EXPECT_EQ(errno, error);
    // The zeroed l_start and l_len, counted from SEEK_SET, cover the file from its first byte to
    // its end, however long it grows.
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // F_SETLKW would wait for a conflicting lock; there is none here, so it too must come back at
    // once with the refusal.
    for (const int command : {F_SETLK, F_SETLKW}) {
      errno = 0;
      EXPECT_EQ(::fcntl(fd, command, &whole), -1);
      EXPECT_EQ(errno, error);
    }
    // Only taking a lock is refused: letting go succeeds though nothing was held, and the
    // descriptor stays usable for writing.
    EXPECT_EQ(::flock(fd, LOCK_UN), 0);
    EXPECT_EQ(::write(fd, "x", 1), 1);
    EXPECT_EQ(::close(fd), 0);
  }
}

TEST(LimitedFileSystem, WithoutRefusalsLocksHoldBetweenOpenings) {
  Disk disk;
  LimitedFileSystem fs(disk.folder, {});
  if (!fs.mounted()) GTEST_SKIP() << fs.reason();
  const std::string path = disk.temp.file("disk/lock");
  const int first = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // flock locks belong to an opening, not to a process, so two openings in one process are enough
  // to make a conflict.
  const int second = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(::flock(first, LOCK_EX | LOCK_NB), 0);
  errno = 0;
  // Without LOCK_NB this call would wait for ever, as the same thread holds the other lock.
  EXPECT_EQ(::flock(second, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(first);
  // Closing first dropped the only descriptor of its opening, and its lock with it, so the second
  // opening can now lock.
  EXPECT_EQ(::flock(second, LOCK_EX | LOCK_NB), 0);
  ::close(second);
  EXPECT_EQ(::link(path.c_str(), (path + "2").c_str()), 0);
  EXPECT_EQ(Look(path).st_nlink, 2u);
}

TEST(LimitedFileSystem, WhatAnotherUserMakesIsTheirsWithTheModeTheyAskedFor) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root";
  Disk disk;
  ASSERT_EQ(::chmod(disk.temp.path().c_str(), 0711), 0);  // the other user may pass through
  LimitedFileSystem fs(disk.folder, {});
  if (!fs.mounted()) GTEST_SKIP() << fs.reason();
  // Done through the mount and by root, so that the other user may create files in the folder.
  ASSERT_EQ(::chown(disk.folder.c_str(), 1000, 1000), 0);
  // With umask 002 the shell's 0666 for a new file becomes 0664, and mkdir's 0777 becomes 0775.
  ChildProcess other("/usr/bin/setpriv", {"--reuid=1000", "--regid=1000", "--clear-groups", "/bin/sh", "-c",
                                          "umask 002 && cd " + disk.folder + " && echo x > f && mkdir d"});
  ASSERT_EQ(other.waitForExit(10s), 0) << other.errors();
  const struct {
    const char* name;
    mode_t mode;
  } made[] = {{"f", S_IFREG | 0664}, {"d", S_IFDIR | 0775}};
  for (const auto& m : made) {
    // Looks through the mount and at the backing folder, so an owner or mode that is only
    // pretended by the mount would show.
    for (const std::string& folder : {disk.folder, fs.backing()}) {
      const struct stat look = Look(folder + "/" + m.name);
      EXPECT_EQ(look.st_uid, 1000u) << folder << "/" << m.name;
      EXPECT_EQ(look.st_gid, 1000u) << folder << "/" << m.name;
      // st_mode holds the file type too, which is why the expected modes carry S_IFREG and
      // S_IFDIR.
      EXPECT_EQ(look.st_mode, m.mode) << folder << "/" << m.name;
    }
  }
  // A root-owned folder of mode 0700 inside keeps the other user out.
  ASSERT_EQ(::mkdir(disk.temp.file("disk/root").c_str(), 0700), 0);
  ChildProcess intruder("/usr/bin/setpriv", {"--reuid=1000", "--regid=1000", "--clear-groups", "/bin/sh", "-c",
                                             "echo x > " + disk.folder + "/root/f"});
  EXPECT_NE(intruder.waitForExit(10s), 0);
  // Asked of the backing folder directly, so the answer does not depend on the mount under test.
  EXPECT_FALSE(std::filesystem::exists(fs.backing() + "/root/f"));
}

TEST(LimitedFileSystem, EndsWithItsObjectAndWithACrashedTest) {
  Disk disk;
  {
    LimitedFileSystem fs(disk.folder, {.links = true});
    if (!fs.mounted()) GTEST_SKIP() << fs.reason();
    disk.temp.write("disk/a", "x");
  }
  // After the block the mount is gone, the file written through it does not appear in the folder
  // below, and the backing folder has been removed.
  EXPECT_FALSE(IsFuse(disk.folder));
  EXPECT_FALSE(std::filesystem::exists(disk.folder + "/a"));
  EXPECT_FALSE(std::filesystem::exists(disk.folder + ".backing"));

  // The crashed process holds its file open; the mount goes all the same.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The block runs in a forked child. It aborts only if the mount and the open both worked;
  // otherwise it exits with 0, which a death test counts as a failure. Neither way out runs the
  // destructor of fs.
  EXPECT_DEATH(
      {
        LimitedFileSystem fs(disk.folder, {});
        const int fd = ::open((disk.folder + "/open").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fs.mounted() && fd >= 0) std::abort();
        std::exit(0);
      },
      "");
  // The mount ends some time after the process does, so this polls for it. The file left in the
  // backing folder then proves that there had been a mount to end.
  EXPECT_TRUE(testsupport::spinUntil([&] { return !IsFuse(disk.folder); }, 10s));
  EXPECT_TRUE(std::filesystem::exists(disk.folder + ".backing/open")) << "the crashed process had mounted";
  EXPECT_FALSE(std::filesystem::exists(disk.folder + "/open"));
}

}  // namespace
