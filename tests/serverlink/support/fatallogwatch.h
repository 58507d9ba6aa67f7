#pragma once

#include <string>
#include <vector>

#include "support/tempfolder.h"

namespace serverlink::fixture {

// Points the fatal log at a private data root for the life of the object and
// reads back the texts of its entries, without their time stamps.
class FatalLogWatch {
 public:
  FatalLogWatch();
  std::vector<std::string> texts() const;

 private:
  testsupport::TempFolder root_;
  testsupport::ScopedEnv env_;
};

}  // namespace serverlink::fixture
