// A second process for the tests of the cross-process facilities.
//   platformpeer hold <lock name>     takes the lock, says how, holds it until stdin closes
//   platformpeer listen <class>       serves the window class: prints each message,
//                                     answers wParam + lParam, ends after message 1579
//   platformpeer send <class> <message> <wParam> <lParam> <timeout ms>
//                                     prints the result of one send
#include "platform/namedlock.h"
#include "platform/windowmessage.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hold" && argc == 3) return hold(argv[2]);
  if (mode == "listen" && argc == 3) return listen(argc, argv, argv[2]);
  if (mode == "send" && argc == 7) return send(argv);
  std::cerr << "platformpeer: unknown request" << std::endl;
  return 2;
}
