#include "platform/process.h"

#include "platform/mainthreadmailbox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// The application as the threads that wait for programs reach it. Its
// destruction begins with its post routines, while it is still whole; from
// then on nothing more is posted to it, so a program that ends just as the
// application goes reaches nothing half gone.
MainThreadMailbox& applicationMailbox() {
  static MainThreadMailbox mailbox;
  return mailbox;
}

void closeApplication() { applicationMailbox().Close(); }

// On the main thread, before a program's end may be handed over.
void openApplicationForExits() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && applicationMailbox().Open(app)) qAddPostRoutine(closeApplication);
}

// Hands a program's end to the main thread, from any thread; the caller's own
// object is only looked at on the main thread.
void deliverExit(ExitHandler onExit, QPointer<const QObject> context, bool hasContext, int exitCode) {
  if (!onExit) return;
  applicationMailbox().Post([onExit = std::move(onExit), context, hasContext, exitCode] {
    if (hasContext && !context) return;
    onExit(exitCode);
  });
}

bool holdsNul(const std::string& s) { return s.find('\0') != std::string::npos; }

// The child gets its own session (it outlives the agent's terminal), an empty
// signal mask and default signal handling, whatever the agent's threads set.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments) {
  if (program.empty() || holdsNul(program) || std::any_of(arguments.begin(), arguments.end(), holdsNul))
    return -1;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return -1;
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

int waitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kNoExitCode;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kNoExitCode;
}

// Whether a process other than `leader` lives in the process group `leader`
// leads. Read from /proc: the system offers no call that counts a group.
bool othersLiveInGroup(pid_t leader) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == leader) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char stat[512];
    const ssize_t n = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    if (n <= 0) continue;
    stat[n] = '\0';
    // "pid (name) state ppid pgrp ...": the name may hold blanks and brackets.
    const char* after = std::strrchr(stat, ')');
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (after && std::sscanf(after + 1, " %c %ld %ld", &state, &ppid, &pgrp) == 3 && pgrp == leader &&
        state != 'Z' && state != 'X') {
      found = true;
      break;
    }
  }
  ::closedir(proc);
  return found;
}

// A program started with a time-out, as its waiting thread and its caller
// both see it. The leader is collected only once nothing else lives in its
// group: until then its process id, which is the group's, cannot go to another
// program, so signalling the group never hits a stranger, and what the leader
// left running still ends with the time-out or the caller.
class RunningGroup {
 public:
  explicit RunningGroup(pid_t leader) : leader_(leader) {}
  pid_t leader() const { return leader_; }

  void end() {
    const std::lock_guard<std::mutex> hold(mutex_);
    endLocked();
  }

  void endAndWait(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (reaped_) return;
    endLocked();
    changed_.wait_for(hold, bound, [this] { return reaped_; });
  }

  // Once the leader has ended: collects it when, or as soon as, nothing else
  // of its group lives.
  void reapWhenAlone() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (othersLiveInGroup(leader_)) {
      // One that keeps running by itself is looked for again now and then.
      changed_.wait_for(hold, ended_ ? std::chrono::milliseconds(5) : std::chrono::milliseconds(1000));
    }
    int status = 0;
    while (::waitpid(leader_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    changed_.notify_all();
  }

 private:
  void endLocked() {
    if (reaped_) return;
    ::kill(-leader_, SIGKILL);
    ended_ = true;
    changed_.notify_all();
  }

  const pid_t leader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;  // the group has been killed: its members go within milliseconds
  bool reaped_ = false;
};

// How long the end of a caller waits for its program's end.
constexpr std::chrono::seconds kEndWithCallerBound{2};

// Waits for the end of the group's leader for at most `timeout`; past it,
// ends its whole process group and waits for the leader. The leader is seen
// ending, not collected: its exit code, or kNoExitCode.
int waitForExitWithin(RunningGroup& group, std::chrono::milliseconds timeout) {
  const pid_t pid = group.leader();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool timedOut = false;
  siginfo_t info{};
  for (;;) {
    info = {};
    const int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 || info.si_pid == pid) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!timedOut && left.count() <= 0) {
      group.end();
      timedOut = true;
    }
    if (timedOut) left = std::chrono::milliseconds(1000);
    // Without a pidfd (older kernels) the end is looked for every 20 ms.
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  if (timedOut || info.si_pid != pid || info.si_code != CLD_EXITED) return kNoExitCode;
  return info.si_status;
}

class SystemProcessRunner : public ProcessRunner {
 public:
  bool start(const std::string& program, const std::vector<std::string>& arguments, ExitHandler onExit,
             const QObject* context) override {
    const pid_t pid = spawn(program, arguments);
    if (pid < 0) return false;
    openApplicationForExits();
    // Every child is waited for, so none is left as a zombie.
    std::thread([pid, onExit = std::move(onExit), guard = QPointer<const QObject>(context),
                 hasContext = context != nullptr]() mutable {
      deliverExit(std::move(onExit), guard, hasContext, waitForExit(pid));
    }).detach();
    return true;
  }

  bool startWithTimeout(const std::string& program, const std::vector<std::string>& arguments,
                        std::chrono::milliseconds timeout, ExitHandler onExit, const QObject* context) override {
    const pid_t pid = spawn(program, arguments);
    if (pid < 0) return false;
    openApplicationForExits();
    auto group = std::make_shared<RunningGroup>(pid);
    if (context) QObject::connect(context, &QObject::destroyed, [group] { group->endAndWait(kEndWithCallerBound); });
    std::thread([group, timeout, onExit = std::move(onExit), guard = QPointer<const QObject>(context),
                 hasContext = context != nullptr]() mutable {
      deliverExit(std::move(onExit), guard, hasContext, waitForExitWithin(*group, timeout));
      group->reapWhenAlone();
    }).detach();
    return true;
  }

  int run(const std::string& program, const std::vector<std::string>& arguments) override {
    const pid_t pid = spawn(program, arguments);
    return pid < 0 ? kNoExitCode : waitForExit(pid);
  }

 protected:
  bool openCheckedUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
  bool openCheckedFolder(const QString& folder) override {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  }
};

SystemProcessRunner& systemRunner() {
  static SystemProcessRunner runner;
  return runner;
}

ProcessRunner* current = nullptr;

}  // namespace

bool processExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

bool isOpenableUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
  return scheme == QLatin1String("mailto");
}

bool ProcessRunner::openUrl(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  return isOpenableUrl(parsed) && openCheckedUrl(parsed);
}

bool ProcessRunner::openFolder(const std::string& folder) {
  const QFileInfo info(QString::fromStdString(folder));
  return info.isDir() && openCheckedFolder(QDir::cleanPath(info.absoluteFilePath()));
}

ProcessRunner& processRunner() { return current ? *current : systemRunner(); }

void setProcessRunner(ProcessRunner* runner) { current = runner; }

bool RecordingProcessRunner::start(const std::string& program, const std::vector<std::string>& arguments,
                                   ExitHandler onExit, const QObject* context) {
  calls.push_back({program, arguments});
  if (failStarts) return false;
  pending_.push_back({std::move(onExit), QPointer<const QObject>(context), context != nullptr});
  return true;
}

bool RecordingProcessRunner::startWithTimeout(const std::string& program, const std::vector<std::string>& arguments,
                                              std::chrono::milliseconds timeout, ExitHandler onExit,
                                              const QObject* context) {
  const bool started = start(program, arguments, std::move(onExit), context);
  calls.back().timeout = timeout;
  return started;
}

int RecordingProcessRunner::run(const std::string& program, const std::vector<std::string>& arguments) {
  calls.push_back({program, arguments});
  return failStarts ? kNoExitCode : runExitCode;
}

void RecordingProcessRunner::finish(std::size_t index, int exitCode) {
  if (index >= pending_.size()) return;
  Pending& p = pending_[index];
  openApplicationForExits();
  deliverExit(std::move(p.onExit), p.context, p.hasContext, exitCode);
  p.onExit = nullptr;
}

bool RecordingProcessRunner::openCheckedUrl(const QUrl& url) {
  openedUrls.push_back(url);
  return openSucceeds;
}

bool RecordingProcessRunner::openCheckedFolder(const QString& folder) {
  openedFolders.push_back(folder);
  return openSucceeds;
}

}  // namespace platform
