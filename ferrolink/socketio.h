#pragma once

// Non-blocking TCP on POSIX sockets where every wait has a deadline and gives
// way to a Canceller, so that stopping an instance never waits on the network.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include <sys/types.h>

namespace ferrolink {

// One stop signal shared by the waits of an operation: a pipe whose read end
// becomes readable once cancel() was called.
class Canceller {
 public:
  Canceller();
  ~Canceller();
  Canceller(const Canceller&) = delete;
  Canceller& operator=(const Canceller&) = delete;

  void cancel();
  bool cancelled() const { return cancelled_.load(); }
  int fd() const { return pipe_[0]; }

 private:
  int pipe_[2];
  std::atomic<bool> cancelled_{false};
};

// Owns a file descriptor.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket();
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

using Clock = std::chrono::steady_clock;

enum class IoStatus { Ok, Closed, TimedOut, Cancelled, TooLong, Failed };

struct ConnectResult {
  Socket socket;
  bool resolved = false;  // false: the name did not resolve
  std::string failure;    // why no address answered, when the socket is not valid
};

// Resolves host and tries each address in turn until one accepts, each within
// the time-out. A cancel leaves a lookup that is still running behind.
ConnectResult connectTcp(const std::string& host, int port, std::chrono::milliseconds timeout,
                         const Canceller& cancel);

IoStatus sendAll(int fd, const std::string& bytes, Clock::time_point deadline, const Canceller& cancel);

// Reads until `buffer` holds a whole HTTP head; `buffer` may start with bytes
// already read. On Ok, `head` is the head and `buffer` keeps what followed it.
IoStatus readHead(int fd, std::string& buffer, std::string& head, Clock::time_point deadline,
                  const Canceller& cancel);

// Carries bytes both ways until both sides have closed, one fails, or cancel
// fires. `toA` is delivered to `a` first. A side that closes its sending half
// has that passed on to the other.
void relay(int a, int b, std::string toA, const Canceller& cancel);

// A listening socket on 127.0.0.1:port, or an invalid one (errno set).
Socket listenLoopback(int port);

// A socket bound to 127.0.0.1 on a port the system picks, not yet connected:
// its port is known before any listener can see the connection. `port` is set
// to it; an invalid socket when none could be made.
Socket boundLoopbackClient(int& port);

// Connects such a socket to 127.0.0.1:port within the deadline: an empty text,
// or why not.
std::string connectLoopback(const Socket& s, int port, Clock::time_point deadline, const Canceller& cancel);

// The ports of an accepted connection whose two ends are both 127.0.0.1: the
// one it came from and the one it reached.
struct LoopbackEnds {
  int from = 0;
  int to = 0;
};
std::optional<LoopbackEnds> loopbackEnds(int fd);

// A connection from the listener, or an invalid socket when cancel fired or
// accepting failed.
Socket acceptConnection(int listener, const Canceller& cancel);

// The user of the process at the other end of a local connection.
std::optional<uid_t> peerUser(int fd);

std::string errnoText(int error);

}  // namespace ferrolink
