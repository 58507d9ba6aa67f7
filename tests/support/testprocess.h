#pragma once

// A test process keeps to itself: it never reaches the runtime, data, state or
// config folders of the user who runs it (where that user's own agent may be
// running), and nothing it starts outlives it.

#include <string>

namespace testsupport {

// Called by the test mains before anything else runs. The process forks: the
// parent stays behind as the keeper of the test process, the child returns and
// runs the tests. Before that, the variables that name the folders (HOME,
// XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME, QUORVANE_DATA_ROOT) are pointed at folders of the process's
// own, 0700. Every process that the tests start, or that those start, is the
// keeper's descendant whatever becomes of its parent; when the test process
// ends, in any way, the keeper kills what is left of them, removes the folders
// and ends as the test process did. Each test's own processes end with the test.
void isolateTestProcess();

// The folder that holds this test process's private folders; empty before
// isolateTestProcess.
const std::string& privateFolders();

}  // namespace testsupport
