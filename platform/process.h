#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

// What a program's end reports when it could not be started or did not exit
// by itself (a signal ended it).
inline constexpr int kNoExitCode = -1;

using ExitHandler = std::function<void(int exitCode)>;

// http and https links with a host, and mailto links: the only links the
// program hands to the desktop.
bool isOpenableUrl(const QUrl& url);

// Whether a process of this number lives: one the kernel will not let this
// user signal counts as alive, the safe side for telling a writer gone.
bool processExists(pid_t pid);

// Starts other programs. Every program gets an argument list handed over byte
// for byte; nothing ever goes through a shell, so no argument can change the
// command. Tests replace the runner with setProcessRunner.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;

  // Starts `program` (looked up in PATH when it holds no '/') and returns
  // false when it could not be started. When `onExit` is set it runs later on
  // the main thread with the exit code, unless `context` or the application
  // has gone (or begun to go) by then.
  virtual bool start(const std::string& program, const std::vector<std::string>& arguments,
                     ExitHandler onExit, const QObject* context) = 0;

  // Like start, for a program that may hang: one still running after
  // `timeout` is ended together with every program it started (each program
  // starts as the leader of a process group of its own), and its end then
  // reports kNoExitCode. One still running when `context` is destroyed is
  // ended the same way, and the destruction waits (briefly) for its end, so
  // the caller may remove the program's files right after.
  virtual bool startWithTimeout(const std::string& program, const std::vector<std::string>& arguments,
                                std::chrono::milliseconds timeout, ExitHandler onExit, const QObject* context) = 0;

  // Starts `program` and waits for its end: its exit code, or kNoExitCode.
  // Blocks the calling thread, so the main thread uses it only where it must wait.
  virtual int run(const std::string& program, const std::vector<std::string>& arguments) = 0;

  // Opens a link in the user's program for it. Anything but an openable link
  // (isOpenableUrl) is refused and gives false, whoever asks.
  bool openUrl(const QString& url);

  bool startDetached(const std::string& program, const std::vector<std::string>& arguments) {
    return start(program, arguments, {}, nullptr);
  }

  // Shows an existing local folder in the user's file manager; anything that
  // is not a folder is refused and gives false.
  bool openFolder(const std::string& folder);

 protected:
  // Only ever called with an openable link.
  virtual bool openCheckedUrl(const QUrl& url) = 0;
  // Only ever called with the absolute path of an existing folder.
  virtual bool openCheckedFolder(const QString& folder) = 0;
};

// The runner every module uses: the system's unless a test has set another.
ProcessRunner& processRunner();
// nullptr puts the system runner back. The runner set must outlive its use.
void setProcessRunner(ProcessRunner* runner);

// A runner for tests: records every request and starts nothing. A start
// succeeds unless `failStarts` is set; its exit comes when the test calls
// finish(), and is delivered on the event loop as the real runner does.
class RecordingProcessRunner : public ProcessRunner {
 public:
  struct Call {
    std::string program;
    std::vector<std::string> arguments;
    std::optional<std::chrono::milliseconds> timeout = std::nullopt;  // of startWithTimeout
  };

  bool start(const std::string& program, const std::vector<std::string>& arguments,
             ExitHandler onExit, const QObject* context) override;
  bool startWithTimeout(const std::string& program, const std::vector<std::string>& arguments,
                        std::chrono::milliseconds timeout, ExitHandler onExit, const QObject* context) override;
  int run(const std::string& program, const std::vector<std::string>& arguments) override;

  // Ends the program of the successful start number `index` (counted from 0)
  // with `exitCode`.
  void finish(std::size_t index, int exitCode);

  std::vector<Call> calls;  // starts and runs, in order
  std::vector<QUrl> openedUrls;
  std::vector<QString> openedFolders;  // absolute paths
  bool failStarts = false;
  int runExitCode = 0;
  bool openSucceeds = true;

 protected:
  bool openCheckedUrl(const QUrl& url) override;
  bool openCheckedFolder(const QString& folder) override;

 private:
  struct Pending {
    ExitHandler onExit;
    QPointer<const QObject> context;
    bool hasContext = false;
  };
  std::vector<Pending> pending_;  // one per successful start
};

}  // namespace platform
