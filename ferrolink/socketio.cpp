/*
 * Opens, accepts and serves TCP connections without blocking in a socket call. Connecting,
 * accepting, sendAll and readHead try the call first and, if the kernel would block, wait in poll
 * on the socket and the Canceller's pipe together. connectTcp looks the name up on a separate
 * thread, since getaddrinfo cannot be interrupted, then walks the addresses under one deadline.
 * Once the heads are exchanged, relay can take over two descriptors and carry bytes until both
 * directions end. Functions that take a plain fd borrow it and leave it open; those that create a
 * connection hand it over in a Socket.
 */
#include "ferrolink/socketio.h"

#include "ferrolink/httphead.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstring>
#include <stdexcept>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace ferrolink {

namespace {

// About 12.4 days. poll takes an int, and a wait until time_point::max() has far more milliseconds
// left than fit in one, so waitFor sleeps in slices of this length.
constexpr long long kMaxPollMs = 1 << 30;

// Waits for `events` on fd until the deadline or the cancel signal.
IoStatus waitFor(int fd, short events, Clock::time_point deadline, const Canceller& cancel) {
  // The time left is worked out again on each round, so an interrupted poll or a used-up slice
  // neither lengthens nor ends the wait.
  for (;;) {
    if (cancel.cancelled()) return IoStatus::Cancelled;
    // Rounds down: with 0.9 ms left this gives 0, which counts as timed out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return IoStatus::TimedOut;
    pollfd fds[2] = {{fd, events, 0}, {cancel.fd(), POLLIN, 0}};
    int n = ::poll(fds, 2, left > kMaxPollMs ? kMaxPollMs : static_cast<int>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoStatus::Failed;
    }
    // Checked before the socket, so a stop wins when both are ready.
    if (fds[1].revents) return IoStatus::Cancelled;
    // An error or hang-up on the socket also counts as Ok: the caller's next call on it reports
    // what happened.
    if (fds[0].revents) return IoStatus::Ok;
  }
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Connects a non-blocking socket within the deadline; an empty text on success.
std::string connectSocket(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline,
                          const Canceller& cancel) {
  if (::connect(fd, address, length) != 0) {
    // EINPROGRESS means the kernel goes on connecting by itself; any other error is final.
    if (errno != EINPROGRESS) return errnoText(errno);
    IoStatus status = waitFor(fd, POLLOUT, deadline, cancel);
    if (status == IoStatus::TimedOut) return "no answer";
    if (status != IoStatus::Ok) return "stopped";
    // Becoming writable only says that the attempt is over. SO_ERROR tells how it ended, for
    // example with a refused connection.
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) return errnoText(error);
  }
  return {};
}

// One address: connects within the deadline; an empty text on success.
std::string connectAddress(const addrinfo& address, Clock::time_point deadline, const Canceller& cancel,
                           Socket& out) {
  // Each address gets its own socket, because the list may mix IPv4 and IPv6. On failure s closes
  // it on return and `out` stays as it was.
  Socket s(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    address.ai_protocol));
  if (!s.valid()) return errnoText(errno);
  std::string failure = connectSocket(s.fd(), address.ai_addr, address.ai_addrlen, deadline, cancel);
  if (failure.empty()) out = std::move(s);
  return failure;
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// One name lookup on a thread of its own, so that whoever waits for it can
// leave when its operation is cancelled; the thread then finishes alone and
// frees the answer nobody took.
class Lookup {
 public:
  Lookup(std::string host, std::string service) : host_(std::move(host)), service_(std::move(service)) {
    // Serves only to end the poll in await; the answer itself travels in the fields under the
    // mutex.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  }
  ~Lookup() {
    // Still set only when no await took the list.
    if (list_) ::freeaddrinfo(list_);
    ::close(wake_);
  }
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;

  void run() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // Runs without the lock, so that await can look at done_ and leave on a cancel while the
    // lookup hangs.
    const int rc = ::getaddrinfo(host_.c_str(), service_.c_str(), &hints, &list);
    std::lock_guard lock(mutex_);
    rc_ = rc;
    list_ = list;
    // Set before the wake-up is written, so a waiter roused by it finds the answer once it gets
    // the lock.
    done_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  }

  // The answer's code, and its list for the caller to free; false when the
  // operation was cancelled first.
  bool await(const Canceller& cancel, int& rc, addrinfo*& list) {
    pollfd fds[2] = {{wake_, POLLIN, 0}, {cancel.fd(), POLLIN, 0}};
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        // Looked at before the cancel signal: an answer that is already there is handed over even
        // after a cancel, and the caller then has to free it.
        if (done_) {
          rc = rc_;
          // Leaves null behind, so the destructor does not free the list a second time.
          list = std::exchange(list_, nullptr);
          return true;
        }
      }
      if (cancel.cancelled()) return false;
      // wake_ is never read back. It stays readable, but the next round finds done_ set and
      // returns, so the loop does not spin.
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    }
  }

 private:
  const std::string host_;
  const std::string service_;
  int wake_ = -1;
  std::mutex mutex_;
  bool done_ = false;
  int rc_ = 0;
  addrinfo* list_ = nullptr;
};

// getaddrinfo, left behind when `cancel` fires first; false then.
bool resolve(const std::string& host, int port, const Canceller& cancel, int& rc, addrinfo*& list) {
  // Shared with the thread, which keeps the object alive when the caller leaves first; whichever
  // lets go last destroys it.
  auto lookup = std::make_shared<Lookup>(host, std::to_string(port));
  try {
    std::thread([lookup] { lookup->run(); }).detach();
  } catch (const std::system_error&) {
    lookup->run();  // no thread to spare: the lookup holds up the caller
  }
  // After the fallback above done_ is already set, so this returns at once.
  return lookup->await(cancel, rc, list);
}

}  // namespace

Canceller::Canceller() {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe2");
}

Canceller::~Canceller() {
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

void Canceller::cancel() {
  // Only the first call gets past this line. The flag is set before the byte is written, so
  // whoever the pipe wakes also sees cancelled() as true. The waits here poll the pipe without
  // reading it, so one byte wakes all of them.
  if (cancelled_.exchange(true)) return;
  char byte = 1;
  // The pipe is empty until now, so the byte always fits.
  [[maybe_unused]] ssize_t n = ::write(pipe_[1], &byte, 1);
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this test, moving a socket onto itself would close the descriptor it keeps.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

// The caller becomes the owner and must close the descriptor; this object's destructor then does
// nothing.
int Socket::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

std::string errnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

ConnectResult connectTcp(const std::string& host, int port, std::chrono::milliseconds timeout,
                         const Canceller& cancel) {
  ConnectResult result;
  int rc = 0;
  addrinfo* list = nullptr;
  // No list was handed over in this case, so there is nothing to free. `resolved` is set so that a
  // stop is not reported as an unknown name.
  if (!resolve(host, port, cancel, rc, list)) {
    result.resolved = true;  // not known, and nobody asks any more
    result.failure = "stopped";
    return result;
  }
  if (rc != 0) {
    result.failure = ::gai_strerror(rc);
    return result;
  }
  result.resolved = true;
  // Starts after the lookup, whose duration is not counted. All addresses share it: with a 10 s
  // time-out, a first address that takes 4 s to fail leaves 6 s for the rest.
  Clock::time_point deadline = Clock::now() + timeout;
  for (addrinfo* a = list; a && !result.socket.valid() && !cancel.cancelled(); a = a->ai_next)
    result.failure = connectAddress(*a, deadline, cancel, result.socket);
  ::freeaddrinfo(list);
  // Reached with an empty text when the cancel came before the first address was tried. Otherwise
  // the text is that of the last address.
  if (!result.socket.valid() && result.failure.empty()) result.failure = "stopped";
  return result;
}

IoStatus sendAll(int fd, const std::string& bytes, Clock::time_point deadline, const Canceller& cancel) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, where SIGPIPE would by default end
    // the whole process.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno == EPIPE ? IoStatus::Closed : IoStatus::Failed;
    // The send buffer is full. Deadline and cancel are consulted here, so bytes the kernel takes
    // at once go out without either check.
    IoStatus status = waitFor(fd, POLLOUT, deadline, cancel);
    if (status != IoStatus::Ok) return status;
  }
  return IoStatus::Ok;
}

IoStatus readHead(int fd, std::string& buffer, std::string& head, Clock::time_point deadline,
                  const Canceller& cancel) {
  for (;;) {
    // Tested before any read: a head already in the buffer is returned without touching the
    // socket.
    if (std::size_t length = http::headLength(buffer)) {
      head = buffer.substr(0, length);
      buffer.erase(0, length);
      return IoStatus::Ok;
    }
    // Tested before each read, so a peer that never ends its head can push the buffer at most one
    // chunk past the limit.
    if (buffer.size() > http::kMaxHeadSize) return IoStatus::TooLong;
    char chunk[2048];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      buffer.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return IoStatus::Closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return IoStatus::Failed;
    IoStatus status = waitFor(fd, POLLIN, deadline, cancel);
    if (status != IoStatus::Ok) return status;
  }
}

namespace {

// One direction of a relay: bytes read from `from` waiting to be written to `to`.
struct Flow {
  int from;
  int to;
  std::string pending;
  bool ended = false;     // `from` closed its sending half
  bool passedOn = false;  // ... and `to` was told so
  // Bytes still pending hold this back, so the end is not passed on ahead of them.
  bool done() const { return ended && pending.empty(); }
};

constexpr std::size_t kChunk = 64 * 1024;

// False when the relay must end (a side failed).
bool readInto(Flow& flow) {
  char chunk[kChunk];
  ssize_t n = ::recv(flow.from, chunk, sizeof chunk, 0);
  if (n > 0) {
    flow.pending.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  if (n == 0) {
    flow.ended = true;
    return true;
  }
  // These errors only mean "try again later", so the relay goes on.
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

bool writeFrom(Flow& flow) {
  ssize_t n = ::send(flow.to, flow.pending.data(), flow.pending.size(), MSG_NOSIGNAL);
  if (n > 0) {
    // send may take only part of the bytes; the rest waits for the next round.
    flow.pending.erase(0, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

}  // namespace

void relay(int a, int b, std::string toA, const Canceller& cancel) {
  // The loop below handles both directions on one thread, so a blocking recv or send on one side
  // would stall the other side and the cancel signal.
  setNonBlocking(a);
  setNonBlocking(b);
  Flow ab{a, b, {}};
  // Starting with toA pending delivers it first: b is not read until it has been written out.
  Flow ba{b, a, std::move(toA)};
  Flow* flows[2] = {&ab, &ba};
  while (!(ab.done() && ba.done())) {
    // Read only into an empty buffer: a slow side holds back the fast one.
    pollfd fds[3] = {{a, 0, 0}, {b, 0, 0}, {cancel.fd(), POLLIN, 0}};
    for (Flow* f : flows) {
      // Each descriptor has one poll entry serving both flows, as the source of one and the sink
      // of the other, so the wanted events are added up.
      pollfd& source = f->from == a ? fds[0] : fds[1];
      pollfd& sink = f->to == a ? fds[0] : fds[1];
      if (!f->ended && f->pending.empty()) source.events |= POLLIN;
      if (!f->pending.empty()) sink.events |= POLLOUT;
    }
    // A side with nothing to do is left out, or its hang-up would wake us forever.
    for (int i = 0; i < 2; ++i)
      if (fds[i].events == 0) fds[i].fd = -1;
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[2].revents) return;
    for (Flow* f : flows) {
      const pollfd& source = f->from == a ? fds[0] : fds[1];
      const pollfd& sink = f->to == a ? fds[0] : fds[1];
      // Hang-ups and errors also lead to the call, which then reports the end or the failure.
      // Freshly read bytes are not sent in the same round, since POLLOUT was not asked for when
      // the buffer was empty.
      if ((source.events & POLLIN) && (source.revents & (POLLIN | POLLHUP | POLLERR)) && !readInto(*f)) return;
      if ((sink.events & POLLOUT) && (sink.revents & (POLLOUT | POLLHUP | POLLERR)) && !writeFrom(*f)) return;
      // When a stops sending, b is told once through shutdown, while b's bytes still flow to a
      // until b ends too.
      if (f->done() && !f->passedOn) {
        ::shutdown(f->to, SHUT_WR);
        f->passedOn = true;
      }
    }
  }
}

Socket listenLoopback(int port) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!s.valid()) return s;
  // Has to be set before bind. It lets a restarted listener take the port again while old
  // connections from it linger in TIME_WAIT.
  int on = 1;
  ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address = loopback(port);
  if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.fd(), 16) != 0)
    return Socket();
  return s;
}

Socket boundLoopbackClient(int& port) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!s.valid()) return s;
  // Port 0 asks the system to pick one; getsockname then reads back which.
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return Socket();
  port = ntohs(address.sin_port);
  return s;
}

std::string connectLoopback(const Socket& s, int port, Clock::time_point deadline, const Canceller& cancel) {
  const sockaddr_in address = loopback(port);
  return connectSocket(s.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address, deadline, cancel);
}

std::optional<LoopbackEnds> loopbackEnds(int fd) {
  sockaddr_in local{}, peer{};
  socklen_t length = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET)
    return std::nullopt;
  length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET)
    return std::nullopt;
  const in_addr_t host = htonl(INADDR_LOOPBACK);
  if (local.sin_addr.s_addr != host || peer.sin_addr.s_addr != host) return std::nullopt;
  // A client on port 51000 that reached port 8023 gives from 51000 and to 8023.
  return LoopbackEnds{ntohs(peer.sin_port), ntohs(local.sin_port)};
}

namespace {

// An IPv4 endpoint as the kernel's socket table writes it: "0100007F:1F4E".
std::string tableEndpoint(const sockaddr_in& address) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X:%04X", address.sin_addr.s_addr, ntohs(address.sin_port));
  return text;
}

}  // namespace

std::optional<uid_t> peerUser(int fd) {
  // SO_PEERCRED names no one on TCP: the owner of the other end's socket is
  // read from the kernel's table of TCP sockets, where that socket is listed
  // with the two ends the other way round.
  sockaddr_in local{}, peer{};
  socklen_t length = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET)
    return std::nullopt;
  length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return std::nullopt;
  const std::string theirs = tableEndpoint(peer);
  const std::string ours = tableEndpoint(local);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, from, to, state, queues, timer, retransmits;
    long long uid = -1;
    // The user is the eighth column, so the seven before it are read past; a line that does not
    // fit is skipped.
    if (!(fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (from == theirs && to == ours && uid >= 0) return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

Socket acceptConnection(int listener, const Canceller& cancel) {
  for (;;) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) return Socket(fd);
    // ECONNABORTED means the client left before it was accepted, which says nothing against the
    // listener. Other errors end the accepting.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) return Socket();
    // time_point::max() means no deadline: only a connection, a cancel or a failure ends this
    // wait.
    if (waitFor(listener, POLLIN, Clock::time_point::max(), cancel) != IoStatus::Ok) return Socket();
  }
}

}  // namespace ferrolink
