/*
 * Starts a program with pipes on its standard streams and waits for it by polling, while Qt events
 * of the calling thread keep running. The constructor spawns the child and makes the reading ends
 * non-blocking; drain then moves whatever has arrived into two buffers. Waiting goes through
 * spinUntil, and hasEnded collects the exit status once and keeps it.
 */
#include "support/childprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Stops at end of file or when nothing is waiting. The descriptor must be non-blocking, or the
// loop would hang on a quiet child.
void readAvailable(int fd, std::string& into) {
  if (fd < 0) return;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) into.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

// The condition is tested before the deadline, so one that already holds succeeds even with a
// timeout of zero.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ::usleep(2000);
  }
  return true;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the pipe ends out of the child, except the copies made on 0 to 2.
  // Otherwise it would hold its own input open and never see it end.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  input_ = in[1];
  output_ = out[0];
  errorOutput_ = err[0];
  ::fcntl(output_, F_SETFL, O_NONBLOCK);
  ::fcntl(errorOutput_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  if (started() && !hasEnded()) kill();
  closeFd(input_);
  closeFd(output_);
  closeFd(errorOutput_);
}

void ChildProcess::drain() {
  readAvailable(output_, outputBuffer_);
  readAvailable(errorOutput_, errorBuffer_);
}

bool ChildProcess::hasEnded() {
  if (status_) return true;
  if (!started()) return true;
  int status = 0;
  // A child can be collected only once, so the status is stored for later calls.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  return status_.has_value();
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
  const auto hasLine = [&] {
    drain();
    return outputBuffer_.find('\n') != std::string::npos;
  };
  // After its end, what it wrote before is still read.
  spinUntil([&] { return hasLine() || hasEnded(); }, timeout);
  // Drains once more, since the child may write and end between the two checks above.
  if (!hasLine()) return std::nullopt;
  const std::size_t end = outputBuffer_.find('\n');
  std::string line = outputBuffer_.substr(0, end);
  // Later lines stay buffered: from "a\nb\n" this call returns "a" and leaves "b\n".
  outputBuffer_.erase(0, end + 1);
  return line;
}

std::string ChildProcess::errors(std::chrono::milliseconds timeout) {
  waitForExit(timeout);
  drain();
  return errorBuffer_;
}

void ChildProcess::closeInput() { closeFd(input_); }

// Gives no value on a timeout, for a child that never started, or for one ended by a signal.
std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (!spinUntil([&] {
        drain();  // a child blocked on a full pipe would never end
        return hasEnded();
      }, timeout) ||
      !status_ || !WIFEXITED(*status_))
    return std::nullopt;
  return WEXITSTATUS(*status_);
}

void ChildProcess::kill() {
  if (!started() || hasEnded()) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  status_ = status;
}

}  // namespace testsupport
