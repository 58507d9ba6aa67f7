// A second process for the tests of the cross-process facilities.
//   platformpeer hold <lock name>     takes the lock, says how, holds it until stdin closes
//   platformpeer listen <class>       serves the window class: prints each message,
//                                     answers wParam + lParam, ends after message 1579
//   platformpeer send <class> <message> <wParam> <lParam> <timeout ms>
//                                     prints the result of one send
//   platformpeer end-as-application-goes <pid file>
//                                     starts a program that is ended once the
//                                     application has begun to go; prints
//                                     "reported" if its end still reached the
//                                     application, "dropped" if not, "not
//                                     ended" if the program could not be ended
//   platformpeer make-private-folders <path>
//                                     makes the folders, ends with 0 when
//                                     the path is a folder at the end
//   platformpeer claim-private-folders <folder> <depth>
//                                     prints why the folders cannot be
//                                     used, or an empty line
//   platformpeer runtime-folder      prints why the runtime folder cannot be
//                                     used, or an empty line
//   platformpeer write-partial <target>
//                                     starts a write of the target, prints the
//                                     temporary file's name once bytes are in
//                                     it, and holds it there until stdin closes
#include "platform/namedlock.h"
#include "platform/partialfile.h"
#include "platform/paths.h"
#include "platform/privatefolder.h"
#include "platform/process.h"
#include "platform/windowmessage.h"

#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

int hold(const std::string& name) {
  platform::NamedLock lock(name);
  switch (lock.status()) {
    case platform::NamedLock::Status::Held:
      std::cout << "held" << std::endl;
      break;
    case platform::NamedLock::Status::HeldElsewhere:
      std::cout << "elsewhere" << std::endl;
      break;
    case platform::NamedLock::Status::Unavailable:
      std::cout << "unavailable" << std::endl;
      break;
  }
  while (std::getchar() != EOF) {
  }
  return 0;
}

int listen(int argc, char** argv, const std::string& windowClass) {
  QCoreApplication app(argc, argv);
  platform::WindowMessageListener window(windowClass, [&](const platform::WindowMessage& m) {
    std::cout << m.message << ' ' << m.wParam << ' ' << m.lParam << std::endl;
    if (m.message == 1579) QCoreApplication::quit();
    return m.wParam + m.lParam;
  });
  std::cout << (window.isListening() ? "listening" : "refused") << std::endl;
  return window.isListening() ? app.exec() : 1;
}

int send(char** argv) {
  const platform::WindowMessage m{static_cast<std::uint32_t>(std::stoul(argv[3])), std::stoi(argv[4]),
                                  std::stoi(argv[5])};
  const auto result = platform::sendWindowMessage(argv[2], m, std::chrono::milliseconds(std::stoi(argv[6])));
  switch (result.status) {
    case platform::SendResult::Status::Answered:
      std::cout << "answered " << result.answer << std::endl;
      break;
    case platform::SendResult::Status::NoSuchWindow:
      std::cout << "no such window" << std::endl;
      break;
    case platform::SendResult::Status::TimedOut:
      std::cout << "timed out" << std::endl;
      break;
  }
  return 0;
}

// Post routines take no arguments.
std::string programPidFile;
bool programEnded = false;
bool endReported = false;

// Runs as the application begins to go, after the routines added later (the
// runner's among them): ends the program, gives its waiting thread time to hand the end over, then
// delivers whatever was handed over.
void endProgramAsApplicationGoes() {
  using namespace std::chrono_literals;
  pid_t pid = 0;
  for (int tries = 0; pid <= 0 && tries < 500; ++tries) {
    std::ifstream(programPidFile) >> pid;
    if (pid <= 0) std::this_thread::sleep_for(10ms);
  }
  if (pid <= 0 || ::kill(pid, SIGKILL) != 0) return;
  // Gone once its waiting thread has collected it; the hand-over follows at once.
  while (::kill(pid, 0) == 0 || errno != ESRCH) std::this_thread::sleep_for(1ms);
  programEnded = true;
  std::this_thread::sleep_for(200ms);
  QCoreApplication::sendPostedEvents();
}

int endAsApplicationGoes(int argc, char** argv, const std::string& pidFile) {
  programPidFile = pidFile;
  {
    QCoreApplication app(argc, argv);
    qAddPostRoutine(endProgramAsApplicationGoes);
    if (!platform::processRunner().start("/bin/sh", {"-c", "echo $$ > \"$0\"; exec sleep 30", pidFile},
                                         [](int) { endReported = true; }, nullptr))
      return 1;
  }
  std::cout << (!programEnded ? "not ended" : endReported ? "reported" : "dropped") << std::endl;
  return 0;
}

int writePartial(const std::string& target) {
  platform::PartialFile file(target, 0600);
  file.write("half of what was to come");
  std::cout << file.partialPath() << std::endl;
  while (std::getchar() != EOF) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hold" && argc == 3) return hold(argv[2]);
  if (mode == "listen" && argc == 3) return listen(argc, argv, argv[2]);
  if (mode == "send" && argc == 7) return send(argv);
  if (mode == "end-as-application-goes" && argc == 3) return endAsApplicationGoes(argc, argv, argv[2]);
  if (mode == "write-partial" && argc == 3) return writePartial(argv[2]);
  if (mode == "make-private-folders" && argc == 3) return platform::makePrivateFolders(argv[2]) ? 0 : 1;
  if (mode == "runtime-folder" && argc == 2) {
    std::cout << platform::checkRuntimeFolder().problem << std::endl;
    return 0;
  }
  if (mode == "claim-private-folders" && argc == 4) {
    std::cout << platform::claimPrivateFolders(argv[2], std::stoi(argv[3])) << std::endl;
    return 0;
  }
  std::cerr << "platformpeer: unknown request" << std::endl;
  return 2;
}
