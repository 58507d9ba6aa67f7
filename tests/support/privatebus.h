#pragma once

#include "support/childprocess.h"
#include "support/tempfolder.h"

#include <memory>
#include <string>

namespace testsupport {

// A dbus-daemon of the test's own that anyone may join and own any name on,
// standing in for the system or the session bus. Ended with the object.
class PrivateBus {
 public:
  PrivateBus();
  // The bus's address; empty when the daemon did not start.
  const std::string& address() const { return address_; }
  // The installed dbus-daemon; empty when there is none.
  static std::string program();

 private:
  TempFolder folder_;
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

}  // namespace testsupport
