#include "support/agentfixture.h"
#include "support/childprocess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "agent/application.h"
#include "platform/profile.h"

namespace {

using namespace std::chrono_literals;

using agenttest::AgentFixture;
using testing::HasSubstr;

TEST(AgentProgram, ASecondCopyRestoresTheFirstAndEnds) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_FALSE(AM->isVisible());
  testsupport::ChildProcess second(QUORVANE_AGENT_PROGRAM, {});
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.waitForExit(20s), std::optional<int>(0)) << second.errors();
  EXPECT_TRUE(testsupport::RunUntil([] { return AM->isVisible(); }));
}

TEST(AgentProgram, WithoutARuntimeFolderTheFatalLogNamesIt) {
  AgentFixture agent;
  agent.WriteSettings();
  testsupport::TempFolder elsewhere;
  elsewhere.write("not-a-folder", "");
  const testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", elsewhere.file("not-a-folder"));
  agent.Start();
  EXPECT_TRUE(agentapp::Terminated());
  EXPECT_THAT(agent.FatalLog(), HasSubstr(elsewhere.file("not-a-folder") + "/quorvane"));
}

TEST(AgentProgram, TerminationStopsTheSessionsWritesTheGeometryAndExitsCleanly) {
  AgentFixture agent;
  agent.WriteSettings([](TIniMngKOVE& s) {
    s.auto_login = 1;
    s.user_name = "alice";
    s.user_pass = "secret";
  });
  testsupport::ChildProcess program(QUORVANE_AGENT_PROGRAM, {});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(testsupport::RunUntil([&] { return agent.server()->Connections("alice") == 1; }, 20s))
      << program.errors(1s);
  // Start-up has written the file; the shutdown writes the geometry again.
  platform::Profile settings(agent.settingsPath());
  settings.deleteKey("DIMENSION", "WidthClient");
  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.waitForExit(20s), std::optional<int>(0));
  EXPECT_TRUE(settings.hasKey("DIMENSION", "WidthClient"));
  EXPECT_TRUE(testsupport::RunUntil([&] { return agent.server()->Connections("alice") == 0; }));
}

}  // namespace
