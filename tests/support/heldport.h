#pragma once

// Ports of the test's own on 127.0.0.1, held from the moment they are chosen
// until the object goes: a port chosen and let go may be taken by any program
// beside the test (a listener, or a connection's own end) before the test uses it.

#include "support/tempfolder.h"

#include <chrono>
#include <string>

namespace testsupport {

using namespace std::chrono_literals;

// A listener: accepts nothing by itself, and afterwards tells what the
// connections made to it sent.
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

// A port that nothing listens on, so a connection to it is refused, and that
// no other program is given while the object lives. A listener that reuses
// addresses (as the tunnel library's does) may still take it for the test.
class ReservedPort {
 public:
  ReservedPort();
  ~ReservedPort();
  ReservedPort(const ReservedPort&) = delete;
  ReservedPort& operator=(const ReservedPort&) = delete;

  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A reserved port that `variable` names for the object's lifetime: where a
// program that reads the variable listens (FERROLINK_PORT1 of the tunnel library).
class ReservedPortVariable {
 public:
  explicit ReservedPortVariable(const char* variable);
  int port() const { return reserved_.port(); }

 private:
  ReservedPort reserved_;
  ScopedEnv env_;
};

}  // namespace testsupport
