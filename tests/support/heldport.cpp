#include "support/heldport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

HeldPort::HeldPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 16) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no port to hold");
  port_ = ntohs(address.sin_port);
}

HeldPort::~HeldPort() { ::close(fd_); }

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
