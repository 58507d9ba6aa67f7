#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds or the time-out passes; the last answer.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);

// A program the test starts and talks to through its standard streams. Its
// arguments reach it byte for byte. The event loop keeps running while the test
// waits, so the test's own sockets and timers stay served. Killed, if still
// running, when the object goes.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The next line of its output without the line end; nothing on time-out or end.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = 5s);
  // Everything it wrote to stderr; waits for its end first.
  std::string errors(std::chrono::milliseconds timeout = 5s);
  void closeInput();
  // Its exit code once it has ended by itself; nothing on time-out or a crash.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout = 5s);
  bool hasEnded();
  void kill();  // SIGKILL: ends it as a crash would, and waits for that

 private:
  void drain();

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errorOutput_ = -1;
  std::string outputBuffer_;
  std::string errorBuffer_;
  std::optional<int> status_;  // the raw wait status once it has ended
};

}  // namespace testsupport
