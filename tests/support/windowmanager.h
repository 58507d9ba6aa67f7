#pragma once

#include <memory>
#include <string>

namespace testsupport {

class ChildProcess;

// Openbox on the test's X server, as a desktop user has a window manager:
// it frames, places and sizes the windows. Ended with the object.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // Runs and manages the screen; otherwise why not, for the test's message.
  bool runs() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

 private:
  std::unique_ptr<ChildProcess> openbox_;
  std::string problem_;
};

}  // namespace testsupport
