#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// Window messages between programs, addressed to a window class ("TKOVEINFO",
// "TFormSpk"). The receiving program listens on a local socket named after the
// class in the runtime folder, which only its user can enter. On the socket a
// message is four little-endian 32-bit numbers: the kind (send or post), the
// message, wParam and lParam; a send is answered with one more, the answer.
namespace platform {

struct WindowMessage {
  std::uint32_t message = 0;
  std::int32_t wParam = 0;
  std::int32_t lParam = 0;
};

struct SendResult {
  enum class Status {
    Answered,
    NoSuchWindow,  // no listener, or it went away without answering
    TimedOut,      // the listener did not answer in time, or is hung
  };
  Status status = Status::NoSuchWindow;
  std::int32_t answer = 0;  // only when Answered
};

// Sends and waits for the answer, at most `timeout`. Blocks the calling thread
// without running its event loop, so a listener of this thread cannot answer.
SendResult sendWindowMessage(const std::string& windowClass, const WindowMessage& message,
                             std::chrono::milliseconds timeout);

// Hands the message over without waiting for it to be handled; false when no
// window of the class listens.
bool postWindowMessage(const std::string& windowClass, const WindowMessage& message);

// A window of the class, as the receiving program creates it. The handler runs
// on the listener's thread; its answer goes back to a send and is dropped for a
// post. Only one live window per class: a second listener for a class that
// someone already serves does not listen, while the socket file of one that
// crashed is taken over. The handler may end the program's event loop: a send's
// answer is on its way before the handler's caller returns.
class WindowMessageListener : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<std::int32_t(const WindowMessage&)>;

  WindowMessageListener(const std::string& windowClass, Handler handler, QObject* parent = nullptr);
  ~WindowMessageListener() override;

  bool isListening() const { return server_.isListening(); }

 private:
  void acceptConnections();
  void readMessage(QLocalSocket* socket);

  QLocalServer server_;
  Handler handler_;
};

}  // namespace platform
