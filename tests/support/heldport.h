#pragma once

// A listener of the test's own on 127.0.0.1: it holds its port before anyone
// else can, accepts nothing by itself, and afterwards tells what the
// connections made to it sent.

#include <chrono>
#include <string>

namespace testsupport {

using namespace std::chrono_literals;

class HeldPort {
 public:
  // On a port the system picks.
  HeldPort();
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  int port() const { return port_; }

  struct Received {
    int connections = 0;
    std::string bytes;
  };
  // Accepts every connection waiting and reads each until it closes or
  // `quiet` passes without a byte.
  Received drain(std::chrono::milliseconds quiet = 300ms);

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
