#pragma once

#include "support/tempfolder.h"

#include <string>

namespace testsupport {

// A registry file of the test's own, named by QUORVANE_REGISTRY for the object's
// lifetime; missing until the first install().
class TempRegistry {
 public:
  TempRegistry();
  void install(const std::string& iniText) const;

 private:
  TempFolder folder_;
  ScopedEnv env_;
};

}  // namespace testsupport
