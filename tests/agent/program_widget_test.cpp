#include "support/agentfixture.h"
#include "support/childprocess.h"
#include "support/diskfaults.h"
#include "support/peerwriter.h"
#include "support/screenshot.h"
#include "support/windowmanager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QImage>

#include "agent/application.h"
#include "agent/tam.h"
#include "foundation/texts.h"
#include "platform/folderlock.h"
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

// A box's text without its spaces and line breaks: the box breaks long words.
std::string WithoutSpaces(QString text) {
  text.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
  return text.toStdString();
}

// The agent program's box, once its white face is painted, kept among the
// screenshots as `name`.
void ExpectBoxPainted(testsupport::ChildProcess& program, const QString& name) {
  QImage box;
  EXPECT_TRUE(testsupport::RunUntil(
      [&] {
        box = testsupport::shownWindowWithFrame(QLatin1String(TAM::kCaption));
        return !box.isNull() && box.pixel(box.width() / 2, box.height() - 8) != qRgb(0, 0, 0);
      },
      20s))
      << program.errors(1s);
  QDir().mkpath(testsupport::screenshotFolder());
  box.save(QDir(testsupport::screenshotFolder()).filePath(name));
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

// A runtime folder the agent cannot use for its single-instance lock: the
// fatal log and a box say which and why, in the language of the settings.
struct UnusableRuntimeFolder {
  const char* situation;
  int language;
  // Makes the situation in `f`; the value for XDG_RUNTIME_DIR.
  std::string (*plant)(const testsupport::TempFolder& f);
  const char* why;  // after "<runtime directory>/quorvane"
};

const UnusableRuntimeFolder kUnusableRuntimeFolders[] = {
    {"MadeByAnotherUser", language::English,
     [](const testsupport::TempFolder& f) {
       EXPECT_EQ(::mkdir(f.file("quorvane").c_str(), 0700), 0);
       EXPECT_EQ(::chown(f.file("quorvane").c_str(), 1000, 1000), 0);
       return f.path();
     },
     " belongs to user 1000, not to user 0"},
    {"AFileInPlaceOfTheRuntimeDirectory", language::German,
     [](const testsupport::TempFolder& f) {
       f.write("not-a-folder", "");
       return f.file("not-a-folder");
     },
     " cannot be made: Not a directory"},
};

void PrintTo(const UnusableRuntimeFolder& c, std::ostream* out) { *out << c.situation; }

class RuntimeFolderRefused : public testing::TestWithParam<UnusableRuntimeFolder> {};

TEST_P(RuntimeFolderRefused, TheFatalLogAndTheBoxSayWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  const UnusableRuntimeFolder& c = GetParam();
  AgentFixture agent;
  agent.WriteSettings([&](TIniMngKOVE& s) { s.language = c.language; });
  testsupport::TempFolder elsewhere;
  const std::string runtimeDirectory = c.plant(elsewhere);
  const testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDirectory);
  agenttest::BoxAnswerer boxes;
  agent.Start();
  EXPECT_TRUE(agentapp::Terminated());
  const std::string problem = "the runtime folder " + runtimeDirectory + "/quorvane" + c.why;
  EXPECT_THAT(agent.FatalLog(), HasSubstr("ERROR in TAgentKove.FormCreate(): no usable folder for the "
                                          "single-instance lock: " + problem + "\r\n"));
  QString told = MSG_LKoveMsgStr(400, c.language);
  told.replace(QStringLiteral("%s"), QString::fromStdString(problem));
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(WithoutSpaces(boxes.texts()[0]), WithoutSpaces(told));
}

// The program ends at the refusal, which ends every event loop: one start a process.
INSTANTIATE_TEST_SUITE_P(Situations, RuntimeFolderRefused, testing::ValuesIn(kUnusableRuntimeFolders),
                         [](const testing::TestParamInfo<UnusableRuntimeFolder>& info) {
                           return std::string(info.param.situation);
                         });

// The program itself, as another user left its runtime folder: the box shows
// until the agent is told to end.
TEST(AgentProgram, ARuntimeFolderOfAnotherUserIsToldInABox) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  if (!testsupport::runsUnderXvfb({96})) return;
  testsupport::WindowManager openbox;
  ASSERT_TRUE(openbox.runs()) << openbox.problem();
  for (const int language : {language::English, language::German}) {
    SCOPED_TRACE(testing::Message() << "language " << language);
    AgentFixture agent;
    agent.WriteSettings([&](TIniMngKOVE& s) {
      SignInAsAliceAtStart(s);
      s.language = language;
    });
    testsupport::TempFolder planted;
    ASSERT_EQ(::mkdir(planted.file("quorvane").c_str(), 0700), 0);
    ASSERT_EQ(::chown(planted.file("quorvane").c_str(), 1000, 1000), 0);
    const testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", planted.path());
    testsupport::ChildProcess program(QUORVANE_AGENT_PROGRAM, {});
    ASSERT_TRUE(program.started());
    ExpectBoxPainted(program, QStringLiteral("runtime-folder-box-%1.png").arg(language));
    EXPECT_THAT(agent.FatalLog(), HasSubstr("no usable folder for the single-instance lock: the runtime folder " +
                                            planted.file("quorvane") + " belongs to user 1000, not to user 0"));
    EXPECT_EQ(agent.server()->Connections("alice"), 0) << "it never signs in";
    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitForExit(20s), std::optional<int>(0)) << program.errors();
  }
}

// One home folder shared by two sessions: the runtime folders differ, the
// data folder is one. The second agent ends before it signs in; no window of
// its own shows, only the box that says why, until it goes.
TEST(AgentProgram, ASecondAgentOnTheSameDataFolderFromAnotherSessionSaysWhyAndEnds) {
  if (!testsupport::runsUnderXvfb({96})) return;
  testsupport::WindowManager openbox;
  ASSERT_TRUE(openbox.runs()) << openbox.problem();
  for (const int language : {language::English, language::Spanish}) {
    SCOPED_TRACE(testing::Message() << "language " << language);
    AgentFixture agent;
    agent.WriteSettings([&](TIniMngKOVE& s) {
      SignInAsAliceAtStart(s);
      s.language = language;
    });
    testsupport::ChildProcess first(QUORVANE_AGENT_PROGRAM, {});
    ASSERT_NO_FATAL_FAILURE(ExpectSignedIn(agent, first));

    testsupport::TempFolder otherSession;
    const testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", otherSession.path());
    testsupport::ChildProcess second(QUORVANE_AGENT_PROGRAM, {});
    ASSERT_TRUE(second.started());
    const QString caption = QLatin1String(TAM::kCaption);
    EXPECT_TRUE(testsupport::RunUntil([&] { return testsupport::shownDialogTitles().contains(caption); }, 20s))
        << second.errors(1s);
    ExpectBoxPainted(second, QStringLiteral("second-agent-box-%1.png").arg(language));
    EXPECT_THAT(agent.FatalLog(), HasSubstr("another agent, in another session or on another machine, works on the "
                                            "data folder " + agent.agentFolder()));
    EXPECT_EQ(agent.server()->Connections("alice"), 1);

    ::kill(second.pid(), SIGTERM);
    EXPECT_EQ(second.waitForExit(20s), std::optional<int>(0)) << second.errors();
    EXPECT_EQ(agent.server()->Connections("alice"), 1);
    ::kill(first.pid(), SIGTERM);
    EXPECT_EQ(first.waitForExit(20s), std::optional<int>(0));
  }
}

// The box of a refused start, in the language of the settings it found.
class RefusedStart : public testing::TestWithParam<int> {};

TEST_P(RefusedStart, TheBoxNamesTheDataFolderInTheSettingsLanguage) {
  const int language = GetParam();
  AgentFixture agent;
  agent.WriteSettings([&](TIniMngKOVE& s) { s.language = language; });
  const platform::FolderLock otherAgent(agent.agentFolder(), "AgentKove.lock");
  ASSERT_EQ(otherAgent.status(), platform::FolderLock::Status::Held) << otherAgent.reason();
  agenttest::BoxAnswerer boxes;
  agent.Start();
  EXPECT_TRUE(agentapp::Terminated());
  QString told = MSG_LKoveMsgStr(394, language);
  told.replace(QStringLiteral("%s"), QString::fromStdString(agent.agentFolder()));
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(WithoutSpaces(boxes.texts()[0]), WithoutSpaces(told));
}

// The program ends at the refusal, which ends every event loop: one start a process.
INSTANTIATE_TEST_SUITE_P(Languages, RefusedStart, testing::Values(language::English, language::Arabic));

// A data folder that takes no lock file (read-only, its log folder still
// writable): the agent runs, and both the log and a box say that another
// agent would not be kept out, with the system's reason.
TEST(AgentProgram, ADataFolderThatTakesNoLockIsToldWithTheRealReason) {
  AgentFixture agent;
  agent.WriteSettings();
  ASSERT_TRUE(std::filesystem::create_directories(agent.agentFolder() + "Log"));
  testsupport::ReadOnlyBind readOnly(agent.agentFolder());
  if (!readOnly.mounted()) GTEST_SKIP() << readOnly.reason();
  testsupport::SmallFileSystem logs(agent.agentFolder() + "Log", 1 << 20);
  if (!logs.mounted()) GTEST_SKIP() << logs.reason();
  agenttest::BoxAnswerer boxes;
  agent.Start();
  EXPECT_FALSE(agentapp::Terminated());
  const std::string reason = agent.agentFolder() + "AgentKove.lock: Read-only file system";
  ASSERT_TRUE(testsupport::RunUntil([&] { return !boxes.texts().isEmpty(); }));
  QString told = MSG_LKoveMsgStr(395, language::English);
  told.replace(QStringLiteral("%s"), QString::fromStdString(reason));
  EXPECT_EQ(WithoutSpaces(boxes.texts()[0]), WithoutSpaces(told));
  const std::string logged = "WARNING: no lock in the data folder, another agent could work on it: " + reason;
  EXPECT_TRUE(testsupport::RunUntil([&] { return agent.CountLogged(logged) == 1; })) << agent.CountLogged(logged);
  agent.Stop();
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
