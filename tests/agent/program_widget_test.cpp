#include "support/agentfixture.h"
#include "support/childprocess.h"
#include "support/peerwriter.h"
#include "support/screenshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>

#include "agent/application.h"
#include "platform/profile.h"

namespace {

using namespace std::chrono_literals;

using agenttest::AgentFixture;
using testing::HasSubstr;

void SignInAsAliceAtStart(TIniMngKOVE& s) {
  s.auto_login = 1;
  s.user_name = "alice";
  s.user_pass = "secret";
}

void ExpectSignedIn(AgentFixture& agent, testsupport::ChildProcess& program) {
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(testsupport::RunUntil([&] { return agent.server()->Connections("alice") == 1; }, 20s))
      << program.errors(1s);
}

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

// One home folder shared by two sessions: the runtime folders differ, the
// data folder is one. The second agent ends before it signs in, and says why.
TEST(AgentProgram, ASecondAgentOnTheSameDataFolderFromAnotherSessionEnds) {
  AgentFixture agent;
  agent.WriteSettings(SignInAsAliceAtStart);
  testsupport::ChildProcess first(QUORVANE_AGENT_PROGRAM, {});
  ASSERT_NO_FATAL_FAILURE(ExpectSignedIn(agent, first));

  testsupport::TempFolder otherSession;
  const testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", otherSession.path());
  testsupport::ChildProcess second(QUORVANE_AGENT_PROGRAM, {});
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.waitForExit(20s), std::optional<int>(0)) << second.errors();
  EXPECT_EQ(agent.server()->Connections("alice"), 1);
  EXPECT_THAT(agent.FatalLog(), HasSubstr("another agent, in another session or on another machine, works on the "
                                          "data folder " + agent.agentFolder()));
  ::kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.waitForExit(20s), std::optional<int>(0));
}

// A link in place of the data folder's lock is not followed: the agent
// starts without that lock, the log says why, and what the link names stays.
TEST(AgentProgram, ALinkInPlaceOfTheDataFolderLockIsNotFollowed) {
  AgentFixture agent;
  agent.WriteSettings();
  testsupport::TempFolder elsewhere;
  std::filesystem::create_symlink(elsewhere.file("target"), agent.agentFolder() + "AgentKove.lock");
  agent.Start();
  EXPECT_FALSE(agentapp::Terminated());
  EXPECT_FALSE(std::filesystem::exists(elsewhere.file("target")));
  const auto logged = agent.Logged();
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const agenttest::LoggedLine& line) {
    return line.text.starts_with("WARNING: no lock in the data folder, another agent could work on it: " +
                                 agent.agentFolder() + "AgentKove.lock: ");
  }));
}

// A start takes away what the agent's own writes left when they were killed,
// in each folder whose files it replaces, and nothing of the user's.
TEST(AgentProgram, StartRemovesWhatKilledWritesLeftAndNothingElse) {
  namespace fs = std::filesystem;
  AgentFixture agent;
  agent.WriteSettings();
  const std::string history = agent.agentFolder() + "XMLChat/alice/";
  const std::string autostart = agent.dataRoot() + "/config/autostart/";
  fs::create_directories(history);
  fs::create_directories(agent.clientFolder());
  fs::create_directories(autostart);
  std::vector<std::unique_ptr<testsupport::PeerWriter>> killed, running;
  for (const std::string& target : {agent.settingsPath(), history + "bob.xml", agent.clientFolder() + "ConfigZT.ini",
                                    autostart + "AgentKOVE.desktop"}) {
    killed.push_back(std::make_unique<testsupport::PeerWriter>(target));
    killed.back()->peer.kill();
    running.push_back(std::make_unique<testsupport::PeerWriter>(target));
  }
  // The user's own, and an older writer's name that nothing proves ours.
  const std::vector<std::string> users = {agent.settingsPath() + ".backup", agent.settingsPath() + ".tmp4242.0",
                                          history + "bob.xml.before", agent.clientFolder() + "ConfigZT.ini.review"};
  for (const std::string& path : users) std::ofstream(path) << "the user's";

  agent.Start();
  ASSERT_FALSE(agentapp::Terminated());
  for (const auto& writer : killed) EXPECT_FALSE(fs::exists(writer->partial)) << writer->partial;
  for (const auto& writer : running) EXPECT_TRUE(fs::exists(writer->partial)) << writer->partial;
  for (const std::string& path : users) EXPECT_TRUE(fs::exists(path)) << path;
}

TEST(AgentProgram, TerminationStopsTheSessionsWritesTheGeometryAndExitsCleanly) {
  AgentFixture agent;
  agent.WriteSettings(SignInAsAliceAtStart);
  testsupport::ChildProcess program(QUORVANE_AGENT_PROGRAM, {});
  ASSERT_NO_FATAL_FAILURE(ExpectSignedIn(agent, program));
  // Start-up has written the file; the shutdown writes the geometry again.
  platform::Profile settings(agent.settingsPath());
  settings.deleteKey("DIMENSION", "WidthClient");
  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.waitForExit(20s), std::optional<int>(0));
  EXPECT_TRUE(settings.hasKey("DIMENSION", "WidthClient"));
  EXPECT_TRUE(testsupport::RunUntil([&] { return agent.server()->Connections("alice") == 0; }));
}

// The caption is the window's own text: nothing appended by the desktop.
TEST(AgentProgram, TheMainWindowIsTitledWithItsOwnTextAlone) {
  if (!testsupport::runsUnderXvfb({96})) return;
  AgentFixture agent;
  agent.WriteSettings(SignInAsAliceAtStart);
  testsupport::ChildProcess program(QUORVANE_AGENT_PROGRAM, {});
  ASSERT_NO_FATAL_FAILURE(ExpectSignedIn(agent, program));
  // A second copy brings the first one's window up.
  testsupport::ChildProcess second(QUORVANE_AGENT_PROGRAM, {});
  EXPECT_EQ(second.waitForExit(20s), std::optional<int>(0)) << second.errors();
  const QString expected = QStringLiteral("quorvaneHovrel - alice@127.0.0.1");
  QStringList titles;
  EXPECT_TRUE(testsupport::RunUntil(
      [&] { return std::any_of((titles = testsupport::shownWindowTitles()).begin(), titles.end(),
                               [](const QString& t) { return t.startsWith(QLatin1String("quorvaneHovrel")); }); },
      20s))
      << program.errors(1s);
  EXPECT_EQ(titles.join(" | ").toStdString(), expected.toStdString());
  ::kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.waitForExit(20s), std::optional<int>(0));
}

}  // namespace
