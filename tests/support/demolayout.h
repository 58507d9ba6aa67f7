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

  // One run of makedemo over the folder, as a `make demo` runs it.
  struct Run {
    bool ok = false;
    int port = 0;        // the server's, for the agents
    int tunnelPort = 0;  // the server's, for the tunnels
    std::string terminal;  // what it said on stderr
  };
  // Lays the folder out once more, as the next `make demo` does.
  Run layOutAgain() const;
  const Run& firstRun() const { return first_; }

  bool laidOut() const { return first_.ok; }
  std::string folder() const { return folder_; }
  std::string dataRoot() const { return folder_ + "/data"; }
  std::string registryPath() const { return folder_ + "/registry.ini"; }
  // The installation's Client folder, with a trailing '/'.
  std::string clientFolder() const { return folder_ + "/install/Client/"; }
  // The agent's and the media client's data folders, with a trailing '/'.
  std::string agentData() const { return dataRoot() + "/quorvane/ConferenceHovrel/"; }
  std::string clientData() const { return dataRoot() + "/quorvane/Client/"; }
  // The presentation laid out for the tagger.
  std::string lesson() const { return folder_ + "/presentations/Demo lesson.pptx"; }
  // The users the demo's server knows, as the server reads them.
  std::vector<conference::UserRecord> users() const;

  // The agent's settings as makedemo wrote them, read, changed and saved
  // through the agent's own store (a test points them at its own server).
  void ChangeAgentSettings(const std::function<void(TIniMngKOVE&)>& change) const;

 private:
  std::string folder_;
  Run first_;
};

}  // namespace testsupport
