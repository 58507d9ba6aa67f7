/*
 * Starts a FUSE daemon as a child process and mounts it over a folder, with the files kept in a
 * backing folder beside it. Three pipes link the two: the lifeline, whose closing tells the daemon
 * to end, one that carries a single byte once the mount answers, and one for its output. The
 * constructor prepares the backing folder and calls start(); a failure on the way leaves its text
 * in reason_. stop() serves both a failed start and the destructor, so it copes with being called
 * twice.
 */
#include "support/limitedfs.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

// The descriptor numbers the daemon finds its pipe ends under; they are also passed to it as
// arguments.
constexpr int kLifelineFd = 3;
constexpr int kReadyFd = 4;

std::string Failure(const std::string& what) { return what + ": " + std::strerror(errno); }

// The daemon's end, or nothing once `timeout` has passed.
bool WaitForEnd(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, which counts as ended.
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Only a FUSE mount is undone here: the folder may sit on a mount of the test's own.
bool StillFuse(const std::string& folder) {
  constexpr long kFuseMagic = 0x65735546;
  struct statfs look = {};
  // A FUSE mount whose daemon has died answers ENOTCONN, so that error still means there is a
  // mount to undo.
  if (::statfs(folder.c_str(), &look) != 0) return errno == ENOTCONN;
  return look.f_type == kFuseMagic;
}

// Blocks until every write end of the pipe is closed, so the daemon must have ended first.
// Trailing line ends and spaces are cut off.
std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == ' ')) bytes.pop_back();
  return bytes;
}

}  // namespace

LimitedFileSystem::LimitedFileSystem(const std::string& folder, Refusals refusals)
    : folder_(folder), backing_(folder + ".backing") {
  struct stat look = {};
  if (::stat(folder_.c_str(), &look) != 0) {
    reason_ = Failure("cannot look at " + folder_);
    return;
  }
  // The mount's root is the backing folder: it looks as the folder did.
  if (::mkdir(backing_.c_str(), 0700) != 0) {
    reason_ = Failure("cannot make " + backing_);
    return;
  }
  // Set only after mkdir succeeded, so a backing folder that was there before is not removed by
  // the destructor.
  madeBacking_ = true;
  // The owner goes first because chown can clear the set-user-ID and set-group-ID bits that chmod
  // then sets; chmod also overrides the umask.
  if (::chown(backing_.c_str(), look.st_uid, look.st_gid) != 0 || ::chmod(backing_.c_str(), look.st_mode & 07777) != 0) {
    reason_ = Failure("cannot give " + backing_ + " the folder's owner and mode");
    return;
  }
  start(refusals);
}

void LimitedFileSystem::start(const Refusals& refusals) {
  int lifeline[2], ready[2], errors[2];
  // O_CLOEXEC keeps the write end out of the daemon; if it held a copy, closing ours would never
  // bring the lifeline to its end.
  if (::pipe2(lifeline, O_CLOEXEC) != 0) {
    reason_ = Failure("cannot make a pipe");
    return;
  }
  if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
    reason_ = Failure("cannot make a pipe");
    for (int fd : {lifeline[0], lifeline[1]}) ::close(fd);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  posix_spawn_file_actions_adddup2(&actions, lifeline[0], kLifelineFd);
  posix_spawn_file_actions_adddup2(&actions, ready[1], kReadyFd);
  // The order is the one the daemon's main() reads. A lock error of 0 tells it not to refuse
  // locks.
  std::vector<std::string> arguments = {LIMITEDFS_DAEMON_PATH,
                                        folder_,
                                        backing_,
                                        refusals.links ? "1" : "0",
                                        std::to_string(refusals.locks ? refusals.lockError : 0),
                                        std::to_string(kLifelineFd),
                                        std::to_string(kReadyFd)};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&daemon_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With our copies of the daemon's ends closed, its death shows as end of file on the ready and
  // error pipes.
  for (int fd : {lifeline[0], ready[1], errors[1]}) ::close(fd);
  lifeline_ = lifeline[1];
  daemonErrors_ = errors[0];
  if (spawned != 0) {
    daemon_ = -1;
    // posix_spawn returns its error instead of setting errno, which Failure() reads.
    errno = spawned;
    reason_ = Failure(std::string("cannot start ") + LIMITEDFS_DAEMON_PATH);
    ::close(ready[0]);
    return;
  }

  pollfd readiness = {ready[0], POLLIN, 0};
  char byte = 0;
  // Waits up to 10 seconds. A daemon that dies early wakes poll too, but read then gives 0 bytes,
  // so it does not count as an answer.
  const bool answered = ::poll(&readiness, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (answered) {
    mounted_ = true;
    return;
  }
  // Comes before ReadAll(), which would otherwise wait on a daemon still holding the pipe open.
  stop();
  reason_ = "cannot mount a FUSE file system on " + folder_ + ": " + ReadAll(daemonErrors_);
}

void LimitedFileSystem::stop() {
  // Closing the lifeline asks the daemon to unmount and end by itself; SIGKILL follows only if it
  // has not done so in 10 seconds.
  if (lifeline_ >= 0) ::close(lifeline_);
  lifeline_ = -1;
  if (daemon_ > 0 && !WaitForEnd(daemon_, std::chrono::seconds(10))) {
    ::kill(daemon_, SIGKILL);
    WaitForEnd(daemon_, std::chrono::seconds(10));
  }
  daemon_ = -1;
  // A killed daemon leaves its mount behind, unconnected.
  if (StillFuse(folder_)) ::umount2(folder_.c_str(), MNT_DETACH);
  mounted_ = false;
}

LimitedFileSystem::~LimitedFileSystem() {
  // The mount goes before the backing folder is removed, and the error pipe stays open until the
  // daemon has been waited for.
  stop();
  if (daemonErrors_ >= 0) ::close(daemonErrors_);
  std::error_code ignored;
  if (madeBacking_) std::filesystem::remove_all(backing_, ignored);
}

}  // namespace testsupport
