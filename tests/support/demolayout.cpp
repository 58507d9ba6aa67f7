#include "support/demolayout.h"

#include <gtest/gtest.h>

#include <chrono>

#include "foundation/settings.h"
#include "platform/paths.h"
#include "support/childprocess.h"
#include "support/tempfolder.h"

namespace testsupport {

using namespace std::chrono_literals;

namespace {

bool LayOut(const std::string& folder) {
  ChildProcess makedemo(QUORVANE_MAKEDEMO, {folder});
  // It prints the port it chose for the server once everything is written.
  const bool printed = makedemo.readLine(30s).has_value();
  const auto code = makedemo.waitForExit(30s);
  EXPECT_TRUE(printed && code == 0) << makedemo.errors(1s);
  return printed && code == 0;
}

}  // namespace

DemoLayout::DemoLayout(const std::string& folder) : folder_(folder), laidOut_(LayOut(folder)) {}

std::vector<conference::UserRecord> DemoLayout::users() const {
  std::string error;
  auto users = conference::LoadUsers(folder_ + "/users.ini", error);
  EXPECT_TRUE(users) << error;
  return users.value_or(std::vector<conference::UserRecord>{});
}

void DemoLayout::ChangeAgentSettings(const std::function<void(TIniMngKOVE&)>& change) const {
  const ScopedEnv demoData("QUORVANE_DATA_ROOT", dataRoot());
  TIniMngKOVE settings;
  settings.SetFile(platform::agentDataFolder() + "AgentKove.ini");
  const ScreenLayout screen = ScreenLayout::fromDesktop();
  std::string webLink, signUp1, signUp2;
  settings.Load(&screen, true, webLink, signUp1, signUp2);
  change(settings);
  settings.Save(true);
}

}  // namespace testsupport
