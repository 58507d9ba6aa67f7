/*
 * Runs makedemo as a child process to lay a demo out in a folder, then reads or changes what it
 * wrote there. The constructor does the first run. A failed run or load is reported through
 * EXPECT_TRUE, so the test carries on, with an empty list where users could not be read.
 */
#include "support/demolayout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "foundation/settings.h"
#include "platform/paths.h"
#include "support/childprocess.h"
#include "support/tempfolder.h"

namespace testsupport {

using namespace std::chrono_literals;

// folder_ is declared before first_, so it is already set when layOutAgain() reads it here.
DemoLayout::DemoLayout(const std::string& folder) : folder_(folder), first_(layOutAgain()) {}

DemoLayout::Run DemoLayout::layOutAgain() const {
  ChildProcess makedemo(QUORVANE_MAKEDEMO, {folder_});
  // It prints the ports it chose for the server once everything is written.
  const std::optional<std::string> ports = makedemo.readLine(30s);
  const auto code = makedemo.waitForExit(30s);
  Run run;
  run.terminal = makedemo.errors(1s);
  // An empty exit code compares unequal to 0, so a time-out or a crash fails the run too.
  run.ok = ports && code == 0 && std::sscanf(ports->c_str(), "%d %d", &run.port, &run.tunnelPort) == 2;
  EXPECT_TRUE(run.ok) << run.terminal;
  return run;
}

std::vector<conference::UserRecord> DemoLayout::users() const {
  std::string error;
  auto users = conference::LoadUsers(folder_ + "/users.ini", error);
  EXPECT_TRUE(users) << error;
  return users.value_or(std::vector<conference::UserRecord>{});
}

void DemoLayout::ChangeAgentSettings(const std::function<void(TIniMngKOVE&)>& change) const {
  // Stands before the path is asked for and lasts until the save is done.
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
