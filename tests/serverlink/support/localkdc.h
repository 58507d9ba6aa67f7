#pragma once

#include "support/tempfolder.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace testsupport {

// A throw-away Kerberos realm on 127.0.0.1 for one test: its own database, a
// KDC on a free port, a service principal with its keytab and a user with a
// ticket. For the object's lifetime the process's Kerberos environment
// (KRB5_CONFIG, KRB5_KDC_PROFILE, KRB5CCNAME, KRB5_KTNAME, KRB5RCACHEDIR,
// KRB5_CLIENT_KTNAME) points into its temp folder, so tests run in parallel
// without meeting; at the end the KDC is stopped by its process id and the
// folder removed with everything in it.
class LocalKdc {
 public:
  static constexpr const char* kRealm = "QUORVANE.TEST";
  static constexpr const char* kUser = "alice";
  static constexpr const char* kServiceHost = "conference.test";

  LocalKdc();
  ~LocalKdc();
  LocalKdc(const LocalKdc&) = delete;
  LocalKdc& operator=(const LocalKdc&) = delete;

  // Creates the realm, starts the KDC, writes the service keytab (KRB5_KTNAME)
  // and gets the user's ticket (KRB5CCNAME).
  testing::AssertionResult Start();

  // The user's ticket is gone: the credentials cache is destroyed.
  testing::AssertionResult DropTicket();
  // The KDC stops answering; tickets already held stay.
  void StopKdc();
  // The KDC stops, and its port takes connections that are held `hold` each
  // and then closed unanswered, as a KDC that hangs and gives up does.
  testing::AssertionResult SilenceKdc(std::chrono::milliseconds hold);

  std::string serviceName() const;       // host-based: "kove@conference.test"
  std::string servicePrincipal() const;  // "kove/conference.test@QUORVANE.TEST"
  std::string userPrincipal() const;     // "alice@QUORVANE.TEST"
  std::string file(const std::string& name) const { return folder_.file(name); }

 private:
  testing::AssertionResult Run(const std::vector<std::string>& argv, const std::string& input = {});
  testing::AssertionResult StartKdc();
  void WriteProfiles(int port);
  std::string ToolLog() const;

  TempFolder folder_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  int port_ = 0;
  pid_t kdc_ = -1;
  int silent_ = -1;  // the listener that takes the KDC's connections
  std::thread silence_;
};

}  // namespace testsupport
