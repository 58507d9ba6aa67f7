/*
 * Carries window messages between programs over Unix stream sockets. The sending side opens a
 * fresh socket per message, connects by class name, writes one 16-byte frame and, for a send,
 * polls for a 4-byte answer until the deadline. The receiving side is a QLocalServer driven by the
 * event loop: acceptConnections() hooks up the sockets, and readMessage() decodes the frame, calls
 * the handler and replies to a send. Both sides share runtimeObjectPath() for the socket path and
 * putNumber() and getNumber() for the byte layout, so a change there must reach all programs that
 * take part.
 */
#include "platform/windowmessage.h"

#include "platform/runtimeobject.h"

#include <QLocalSocket>
#include <QPointer>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char kExtension[] = ".window";

// These values travel in the first field of the frame, so sender and listener must agree on them.
enum Kind : std::uint32_t { kSend = 1, kPost = 2 };

constexpr std::size_t kNumberSize = 4;
constexpr std::size_t kFrameSize = 4 * kNumberSize;

using Clock = std::chrono::steady_clock;

void putNumber(char* out, std::uint32_t value) {
  // Lowest byte first whatever the host's order: 0x01020304 goes out as 04 03 02 01.
  for (std::size_t i = 0; i < kNumberSize; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t getNumber(const char* in) {
  std::uint32_t value = 0;
  // Through unsigned char first: a byte such as 0x80 held in a signed char would otherwise spread
  // ones over the higher bits.
  for (std::size_t i = 0; i < kNumberSize; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return value;
}

std::array<char, kFrameSize> frame(Kind kind, const WindowMessage& m) {
  std::array<char, kFrameSize> bytes{};
  putNumber(bytes.data(), kind);
  putNumber(bytes.data() + 4, m.message);
  putNumber(bytes.data() + 8, static_cast<std::uint32_t>(m.wParam));
  putNumber(bytes.data() + 12, static_cast<std::uint32_t>(m.lParam));
  return bytes;
}

// Owns one descriptor and closes it on scope exit; copying is barred because two owners would
// close it twice. A negative value stands for a failed socket() and is left alone.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

enum class Reach { Connected, NoWindow, Hung };

// A window's socket whose backlog is full belongs to a program that has stopped
// accepting: hung, as Windows would say.
Reach connectTo(const std::string& windowClass, Descriptor& socketFd) {
  const std::string path = runtimeObjectPath(windowClass, kExtension);
  sockaddr_un address{};
  // A path as long as sun_path is refused too, as the terminating NUL copied below needs a place.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return Reach::NoWindow;
  if (socketFd.get() < 0) return Reach::NoWindow;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int rc;
  do {
    rc = ::connect(socketFd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return Reach::Connected;
  return errno == EAGAIN ? Reach::Hung : Reach::NoWindow;
}

Descriptor newSocket() { return Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)); }

// Waits for `events` on the socket until the deadline; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Rounded up, so that 0.4 ms left still polls for 1 ms instead of ending early; computed anew
    // after EINTR, so signals do not lengthen the wait.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
    // Also true for a hang-up or error on the socket; the recv that follows finds out which.
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

// Writes the whole frame into the fresh socket, whose buffer has room for it.
bool writeFrame(int fd, const std::array<char, kFrameSize>& bytes) {
  ssize_t n;
  do {
    // Without MSG_NOSIGNAL a listener that has gone would raise SIGPIPE, which by default ends the
    // program.
    n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(bytes.size());
}

}  // namespace

SendResult sendWindowMessage(const std::string& windowClass, const WindowMessage& message,
                             std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  Descriptor fd = newSocket();
  switch (connectTo(windowClass, fd)) {
    case Reach::Connected:
      break;
    case Reach::NoWindow:
      return {SendResult::Status::NoSuchWindow};
    case Reach::Hung:
      return {SendResult::Status::TimedOut};
  }
  if (!writeFrame(fd.get(), frame(kSend, message))) return {SendResult::Status::NoSuchWindow};

  std::array<char, kNumberSize> answer{};
  std::size_t got = 0;
  // A stream may deliver the answer in pieces, so bytes are gathered until all four are there; the
  // waits share one deadline.
  while (got < answer.size()) {
    if (!waitFor(fd.get(), POLLIN, deadline)) return {SendResult::Status::TimedOut};
    ssize_t n = ::recv(fd.get(), answer.data() + got, answer.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      return {SendResult::Status::NoSuchWindow};
    }
  }
  return {SendResult::Status::Answered, static_cast<std::int32_t>(getNumber(answer.data()))};
}

bool postWindowMessage(const std::string& windowClass, const WindowMessage& message) {
  Descriptor fd = newSocket();
  // The bytes stay in the socket after it is closed, until the listener reads them.
  return connectTo(windowClass, fd) == Reach::Connected && writeFrame(fd.get(), frame(kPost, message));
}

WindowMessageListener::WindowMessageListener(const std::string& windowClass, Handler handler,
                                             QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  const std::string path = runtimeObjectPath(windowClass, kExtension);
  if (path.empty()) return;
  Descriptor probe = newSocket();
  // A hung listener counts as serving too: its socket file must not be removed below.
  if (connectTo(windowClass, probe) != Reach::NoWindow) return;  // someone serves it
  const QString name = QString::fromStdString(path);
  QLocalServer::removeServer(name);  // what a crashed listener left behind
  if (!server_.listen(name)) return;
  // The folder already keeps others out; the socket says so too.
  ::chmod(path.c_str(), 0600);
  connect(&server_, &QLocalServer::newConnection, this, &WindowMessageListener::acceptConnections);
}

WindowMessageListener::~WindowMessageListener() = default;

void WindowMessageListener::acceptConnections() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
  }
}

void WindowMessageListener::readMessage(QLocalSocket* socket) {
  // A partial frame stays in the socket's buffer, and the next readyRead looks again.
  if (socket->bytesAvailable() < static_cast<qint64>(kFrameSize)) return;
  // One message per connection; anything after it is ignored.
  disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
  const QByteArray bytes = socket->read(kFrameSize);
  const std::uint32_t kind = getNumber(bytes.constData());
  if (kind != kSend && kind != kPost) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  const WindowMessage message{getNumber(bytes.constData() + 4),
                              static_cast<std::int32_t>(getNumber(bytes.constData() + 8)),
                              static_cast<std::int32_t>(getNumber(bytes.constData() + 12))};
  // The handler may run an event loop of its own in which the peer hangs up and deleteLater takes
  // the socket; the pointer is null then.
  const QPointer<QLocalSocket> alive(socket);
  const std::int32_t answer = handler_ ? handler_(message) : 0;
  if (!alive) return;
  if (kind == kSend) {
    char reply[kNumberSize];
    putNumber(reply, static_cast<std::uint32_t>(answer));
    socket->write(reply, sizeof(reply));
    // Out now: the handler may have ended the program's event loop.
    socket->flush();
  }
  // Closes once pending bytes are written; the disconnected signal then deletes the socket.
  socket->disconnectFromServer();
}

}  // namespace platform
