#include "support/heldport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {
namespace {

// A socket bound to a port of 127.0.0.1 that the system picks; its port.
int bindLoopback(int fd) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no port to hold");
  return ntohs(address.sin_port);
}

}  // namespace

HeldPort::HeldPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
  port_ = bindLoopback(fd_);
  if (::listen(fd_, 16) != 0) throw std::runtime_error("no port to hold");
}

HeldPort::~HeldPort() { ::close(fd_); }

// Bound and never listening: the kernel hands a port that a socket is bound
// to neither to another bind to port 0 nor to a connection's own end.
ReservedPort::ReservedPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  const int on = 1;
  if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  port_ = bindLoopback(fd_);
}

ReservedPort::~ReservedPort() { ::close(fd_); }

ReservedPortVariable::ReservedPortVariable(const char* variable)
    : env_(variable, std::to_string(reserved_.port())) {}

HeldPort::Received HeldPort::drain(std::chrono::milliseconds quiet) {
  Received received;
  for (int connection; (connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
    ++received.connections;
    pollfd readable{connection, POLLIN, 0};
    char buffer[4096];
    ssize_t n = 1;
    while (n > 0 && ::poll(&readable, 1, static_cast<int>(quiet.count())) > 0 &&
           (n = ::recv(connection, buffer, sizeof buffer, 0)) > 0)
      received.bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(connection);
  }
  return received;
}

}  // namespace testsupport
