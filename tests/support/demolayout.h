#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/conference-server/userdirectory.h"

class TIniMngKOVE;

namespace testsupport {

// The demo's installation as makedemo lays it out, in a folder of the test:
// the agent's settings (alice signed in at start), the media client's, the
// registry, the server's users and a presentation. A test that starts the agent as the demo
// does sets QUORVANE_DATA_ROOT and QUORVANE_REGISTRY to dataRoot() and
// registryPath(), as the demo's script does.
class DemoLayout {
 public:
  explicit DemoLayout(const std::string& folder);

  bool laidOut() const { return laidOut_; }
  std::string dataRoot() const { return folder_ + "/data"; }
  std::string registryPath() const { return folder_ + "/registry.ini"; }
  // The installation's Client folder, with a trailing '/'.
  std::string clientFolder() const { return folder_ + "/install/Client/"; }
  // The presentation laid out for the tagger.
  std::string lesson() const { return folder_ + "/presentations/Demo lesson.pptx"; }
  // The users the demo's server knows, as the server reads them.
  std::vector<conference::UserRecord> users() const;

  // The agent's settings as makedemo wrote them, read, changed and saved
  // through the agent's own store (a test points them at its own server).
  void ChangeAgentSettings(const std::function<void(TIniMngKOVE&)>& change) const;

 private:
  std::string folder_;
  bool laidOut_ = false;
};

}  // namespace testsupport
