#pragma once

#include "support/childprocess.h"

#include <string>

namespace testsupport {

// A write of `target` by a process of its own through a PartialFile, stopped
// once bytes are in it: kill it, as a crash would, to leave what a killed
// writer leaves.
struct PeerWriter {
  explicit PeerWriter(const std::string& target);
  ChildProcess peer;
  std::string partial;  // the path of its temporary file; empty if it did not start
};

}  // namespace testsupport
