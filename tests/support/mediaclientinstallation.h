#pragma once

#include "support/tempfolder.h"
#include "support/tempregistry.h"
#include "tools/media-client/record.h"

#include <chrono>
#include <optional>
#include <string>

namespace testsupport {

using namespace std::chrono_literals;

// A throw-away installation for the object's lifetime: the stand-in media client
// as <Dir>/Client/ClientZT, a registry whose [SOFTWARE\Quorvane] names Dir (and
// TPQVer when given), a runtime folder of its own, so that tests running side by
// side share no lock or window, and QUORVANE_MEDIA_CLIENT_RECORD naming the file
// where a started client writes what it received.
class MediaClientInstallation {
 public:
  explicit MediaClientInstallation(const std::string& tpqVersion = {});

  std::string dir() const;      // the installation folder, as Dir holds it
  std::string program() const;  // dir() + "/Client/ClientZT"
  std::string recordPath() const;

  // The record of the client started last, once it is complete.
  std::optional<mediaclient::Record> waitForRecord(std::chrono::milliseconds timeout = 30s) const;
  // Before a further start, so that its record is not mistaken for the last one's.
  void removeRecord() const;

 private:
  TempFolder folder_;
  TempRegistry registry_;
  ScopedEnv runtime_;
  ScopedEnv record_;
};

}  // namespace testsupport
