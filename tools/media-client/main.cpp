// ClientZT, the stand-in media client: takes the agent's command line, holds
// the media client's lock and window while it runs, and ends when asked to close.
// For tests it writes what it was given to the file that
// QUORVANE_MEDIA_CLIENT_RECORD names, and ends by itself after
// QUORVANE_MEDIA_CLIENT_EXIT_AFTER_MS milliseconds. With
// QUORVANE_MEDIA_CLIENT_WINDOW set (the demo sets it) it shows a window.
#include "foundation/error.h"
#include "platform/messagewindow.h"
#include "platform/namedlock.h"
#include "platform/windowmessage.h"
#include "tools/media-client/commandline.h"
#include "tools/media-client/record.h"
#include "tools/media-client/standinwindow.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBadCommandLine = 2;
constexpr int kCannotRun = 3;

constexpr char kLockName[] = "Global\\XJQ_SPK";
constexpr char kWindowClass[] = "TFormSpk";
constexpr std::uint32_t kCloseRequest = platform::WM_USER + 555;

int fail(int code, const std::string& reason) {
  std::cerr << "ClientZT: " << reason << std::endl;
  return code;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
  mediaclient::Command command;
  try {
    command = mediaclient::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const foundation::Error& error) {
    return fail(kBadCommandLine, error.what());
  }

  // Qt must not take options out of the conference's arguments.
  int qtArgc = 1;
  const bool withWindow = !environment("QUORVANE_MEDIA_CLIENT_WINDOW").empty();
  const std::unique_ptr<QCoreApplication> app =
      withWindow ? std::make_unique<QApplication>(qtArgc, argv) : std::make_unique<QCoreApplication>(qtArgc, argv);

  const platform::NamedLock lock(kLockName);
  if (lock.status() == platform::NamedLock::Status::HeldElsewhere)
    return fail(kCannotRun, "another media client or the tagger is running");
  if (!lock.held()) return fail(kCannotRun, "cannot take the media client's lock: " + lock.problem());

  const platform::WindowMessageListener window(kWindowClass, [](const platform::WindowMessage& m) {
    // Quit once the answer is out.
    if (m.message == kCloseRequest) QTimer::singleShot(0, &QCoreApplication::quit);
    return 0;
  });
  if (!window.isListening()) return fail(kCannotRun, "cannot open the window " + std::string(kWindowClass));

  const std::string exitAfter = environment("QUORVANE_MEDIA_CLIENT_EXIT_AFTER_MS");
  if (!exitAfter.empty()) {
    bool ok = false;
    const int ms = QString::fromStdString(exitAfter).toInt(&ok);
    if (!ok || ms < 0) return fail(kCannotRun, "QUORVANE_MEDIA_CLIENT_EXIT_AFTER_MS is not a number");
    QTimer::singleShot(ms, &QCoreApplication::quit);
  }

  // Last, so that a test that sees the record finds the lock and the window.
  const std::string recordPath = environment("QUORVANE_MEDIA_CLIENT_RECORD");
  if (!recordPath.empty() &&
      !mediaclient::writeRecordFile(recordPath, mediaclient::recordOf(command, static_cast<long>(::getpid()))))
    return fail(kCannotRun, "cannot write the record " + recordPath);

  const std::unique_ptr<QWidget> shown = withWindow ? mediaclient::showStandInWindow(command) : nullptr;
  return app->exec();
}
