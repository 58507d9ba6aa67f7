// make demo as a newcomer meets it: the script signs the agent in as alice and
// Ctrl-C ends it all; the demo's installation and users let alice chat to many,
// call and be called, the installation's own media client running the call.
#include "support/agentfixture.h"
#include "support/callpeer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "agent/contacthandler.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/chatsingle.h"
#include "agent/dialogs/confkove.h"
#include "agent/dialogs/kovecall.h"
#include "agent/mytreenode.h"
#include "foundation/rgnbutton.h"
#include "foundation/richediturl.h"
#include "support/childprocess.h"
#include "support/screenshot.h"
#include "support/tempfolder.h"

namespace {

using namespace std::chrono_literals;
using testsupport::RunUntil;

constexpr std::int32_t kBob = 1002;
constexpr std::int32_t kCarol = 1003;

bool GroupGone(pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; }

struct GroupKiller {
  pid_t group;
  ~GroupKiller() {
    if (group > 0 && !GroupGone(group)) ::kill(-group, SIGKILL);
  }
};

// The demo's script as a terminal runs it, setsid giving it a process group
// of its own; `withRuntime` false runs it as a terminal outside a desktop
// session, without XDG_RUNTIME_DIR.
std::vector<std::string> ScriptCommand(const std::string& demo, bool withRuntime = true) {
  std::vector<std::string> command;
  if (!withRuntime) command = {"-u", "XDG_RUNTIME_DIR"};
  command.insert(command.end(), {"/usr/bin/setsid", "sh", QUORVANE_DEMO_SCRIPT, QUORVANE_BUILD_FOLDER, demo});
  return command;
}

// Alice signs in at the server the script started in `demo`: the port it announced.
std::string SignIn(testsupport::ChildProcess& run, const std::string& demo) {
  const std::optional<std::string> banner = run.readLine(20s);
  EXPECT_TRUE(banner) << run.errors(1s);
  const std::string prefix = "conference server on 127.0.0.1:";
  if (!banner || banner->rfind(prefix, 0) != 0) {
    ADD_FAILURE() << banner.value_or("");
    return {};
  }
  const auto serverLog = [&] {
    QFile log(QString::fromStdString(demo + "/server.log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string();
  };
  EXPECT_TRUE(testsupport::spinUntil(
      [&] { return serverLog().find("alice signs in from 127.0.0.1:") != std::string::npos; }, 30s))
      << serverLog();
  return banner->substr(prefix.size(), banner->find(' ', prefix.size()) - prefix.size());
}

// What is left of a process group, for a test's message: "pid (name) state
// wait-channel" each.
std::string GroupMembers(pid_t group) {
  std::string members;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // pid (name) state ppid pgrp ...
    const QString line = QString::fromLocal8Bit(stat.readAll());
    const QStringList after = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (after.size() > 2 && after[2].toInt() == group) {
      QFile wchan(QStringLiteral("/proc/%1/wchan").arg(entry));
      const QByteArray channel = wchan.open(QIODevice::ReadOnly) ? wchan.readAll() : QByteArray();
      members += line.left(line.lastIndexOf(')') + 1).toStdString() + " " + after[0].toStdString() + " " +
                 channel.toStdString() + "; ";
    }
  }
  return members;
}

// Ctrl-C on the terminal reaches the whole group.
void CtrlC(testsupport::ChildProcess& run) {
  ASSERT_EQ(::kill(-run.pid(), SIGINT), 0);
  EXPECT_TRUE(run.waitForExit(20s).has_value());
  EXPECT_TRUE(testsupport::spinUntil([&] { return GroupGone(run.pid()); }, 10s)) << GroupMembers(run.pid());
}

class DemoScript : public testing::Test {
 protected:
  std::string SignIn() { return ::SignIn(script, demo); }
  void CtrlC() { ::CtrlC(script); }
  std::string ServerLog() const { return root.read("demo/server.log"); }

  testsupport::TempFolder root;
  // The agent's one-copy lock lives here: agents of other tests do not count.
  const testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", root.path()};
  const std::string demo = root.file("demo");
  testsupport::ChildProcess script{"/usr/bin/env", ScriptCommand(demo)};
  // Whatever the test's outcome, nothing of the demo outlives it.
  const GroupKiller killer{script.pid()};
};

// Reads the program's output until a line holds `text`.
bool Prints(testsupport::ChildProcess& program, const std::string& text, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (const std::optional<std::string> line = program.readLine(timeout)) {
    if (line->find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > end) break;
  }
  return false;
}

TEST_F(DemoScript, SignsInAsAliceAndCtrlCEndsTheServerAndTheAgent) {
  ASSERT_FALSE(SignIn().empty());
  // The agent's Tools menu and a person starting them by hand find the programs.
  for (const char* program : {"ClientZT", "Setuvia", "component-registrar", "MentavoTagger"}) {
    const QFileInfo file(QString::fromStdString(demo + "/install/Client/" + program));
    EXPECT_TRUE(file.isFile() && !file.isSymLink() && file.isExecutable()) << program;
  }
  CtrlC();
}

// Ctrl-C as soon as the server is announced, the agent not yet started or not
// yet listening for it.
TEST_F(DemoScript, CtrlCAtOnceAfterTheAnnouncementEndsItAllToo) {
  ASSERT_TRUE(script.readLine(20s)) << script.errors(1s);
  CtrlC();
}

// The README's steps after the demo was stopped: the server from its script,
// the agent from a shell that read the demo's environment.
TEST_F(DemoScript, TheServerAndTheAgentStartAgainByHand) {
  const std::string port = SignIn();
  ASSERT_FALSE(port.empty());
  ASSERT_NO_FATAL_FAILURE(CtrlC());

  testsupport::ChildProcess server("/usr/bin/setsid", {demo + "/start-server.sh"});
  const GroupKiller serverKiller{server.pid()};
  ASSERT_TRUE(Prints(server, "listening on 127.0.0.1:" + port + ",", 10s)) << server.errors(1s);
  testsupport::ChildProcess agent(
      "/usr/bin/setsid", {"sh", "-c", ". \"$0/env.sh\" && exec \"$1/agent/AgentKOVE\"", demo, QUORVANE_BUILD_FOLDER});
  const GroupKiller agentKiller{agent.pid()};
  EXPECT_TRUE(Prints(server, "alice signs in from 127.0.0.1:", 30s));

  // A call from that agent shows the stand-in media client's window too.
  testsupport::ChildProcess shell("/bin/sh", {"-c", ". \"$0/env.sh\" && echo \"$QUORVANE_MEDIA_CLIENT_WINDOW\"", demo});
  EXPECT_EQ(shell.readLine(), "1");
}

// The agent's daily logs of a run, by name.
std::map<QString, std::string> AgentLogs(const std::string& demo) {
  std::map<QString, std::string> logs;
  const QDir folder(QString::fromStdString(demo + "/data/quorvane/ConferenceHovrel/Log"));
  for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
    QFile log(file.filePath());
    if (log.open(QIODevice::ReadOnly)) logs[file.fileName()] = log.readAll().toStdString();
  }
  return logs;
}

// A second demo from the folder of one that runs would lay out the settings
// and the installation under its programs: it is refused with a word. The
// next one, once the first has ended, starts with what the first left.
TEST_F(DemoScript, ASecondDemoIsRefusedWhileOneRunsAndTheNextKeepsItsData) {
  ASSERT_FALSE(SignIn().empty());
  // Only a layout writes the users, their passwords salted anew each time.
  const std::string users = root.read("demo/users.ini");
  {
    testsupport::ChildProcess second("/usr/bin/env", ScriptCommand(demo));
    const GroupKiller secondKiller{second.pid()};
    EXPECT_EQ(second.waitForExit(20s), std::optional<int>(1));
    EXPECT_NE(second.errors(1s).find("A demo already runs from"), std::string::npos);
  }
  EXPECT_EQ(root.read("demo/users.ini"), users) << "the second demo laid the folder out";
  ASSERT_NO_FATAL_FAILURE(CtrlC());

  const std::map<QString, std::string> logs = AgentLogs(demo);
  ASSERT_FALSE(logs.empty()) << "the first run logged nothing";
  testsupport::ChildProcess next("/usr/bin/env", ScriptCommand(demo));
  const GroupKiller nextKiller{next.pid()};
  ASSERT_FALSE(::SignIn(next, demo).empty());
  const std::map<QString, std::string> after = AgentLogs(demo);
  for (const auto& [name, text] : logs) {
    const auto kept = after.find(name);
    EXPECT_TRUE(kept != after.end() && kept->second.rfind(text, 0) == 0) << name.toStdString() << " lost lines";
  }
  ASSERT_NO_FATAL_FAILURE(::CtrlC(next));
  EXPECT_NE(next.errors(1s).find("kept from the last run"), std::string::npos);
}

// Run as a terminal outside a desktop session runs it, without
// XDG_RUNTIME_DIR: the demo gives its programs a private runtime folder of its
// own, so Qt has nothing to say of a missing one on the terminal and the
// programs' locks are there; env.sh names it for programs started by hand.
TEST(DemoScriptWithoutARuntimeFolder, TheProgramsGetAPrivateOneAndTheTerminalHearsNothingOfIt) {
  if (!testsupport::runsUnderXvfb({96})) return;
  testsupport::TempFolder root;
  const std::string demo = root.file("demo");
  testsupport::ChildProcess script("/usr/bin/env", ScriptCommand(demo, false));
  const GroupKiller killer{script.pid()};
  ASSERT_FALSE(SignIn(script, demo).empty());
  const std::string runtime = demo + "/runtime";
  struct stat st{};
  ASSERT_EQ(::stat(runtime.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(runtime + "/quorvane/XJQ_KOVE.lock"))) << "the agent's lock";
  testsupport::ChildProcess shell("/usr/bin/env", {"-u", "XDG_RUNTIME_DIR", "/bin/sh", "-c",
                                                   ". \"$0/env.sh\" && echo \"$XDG_RUNTIME_DIR\"", demo});
  EXPECT_EQ(shell.readLine(), runtime);
  testsupport::Settle(3s);  // the agent's timers run: its status line, its tray
  ASSERT_NO_FATAL_FAILURE(CtrlC(script));
  const std::string terminal = script.errors(1s);
  EXPECT_EQ(terminal.find("XDG_RUNTIME_DIR"), std::string::npos) << terminal;
}

// The demo's users file, read as the server reads it.
std::vector<conference::UserRecord> UsersOf(const std::string& demo) {
  std::string error;
  auto users = conference::LoadUsers(demo + "/users.ini", error);
  EXPECT_TRUE(users) << error;
  return users.value_or(std::vector<conference::UserRecord>{});
}

// makedemo's layout, its users on the in-process server and its installation
// as the registry's Dir, the agent signed in as alice with her demo password.
class DemoUsers : public testing::Test {
 protected:
  static std::string LaidOut(const testsupport::TempFolder& root) {
    const std::string demo = root.file("demo");
    testsupport::ChildProcess makedemo(QUORVANE_BUILD_FOLDER "/tools/demo/makedemo", {demo});
    EXPECT_TRUE(makedemo.readLine(30s).has_value()) << makedemo.errors(1s);
    EXPECT_EQ(makedemo.waitForExit(30s), 0);
    return demo;
  }

  void SetUp() override {
    agent.WriteSettings();
    agent.Start();
    AM->UserloginName->setText(QStringLiteral("alice"));
    AM->LoginPassword->setText(QStringLiteral("wonderland"));
    AM->LoginBtn->click();
    ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1 && AM->_CPortalSlave1->CoreConnected(); }));
    ASSERT_TRUE(agenttest::SeesContact(kBob, 1) && agenttest::SeesContact(kCarol, 1))
        << "bob and carol are online without an agent";
  }

  void TearDown() override { EXPECT_TRUE(agenttest::EndMediaClient()); }

  // The room alice's media client was started for, once it runs.
  std::string MediaClientRoom() {
    const auto record = agent.installation().waitForRecord();
    return record ? record->value("room").value_or("") : "";
  }

  std::set<std::int32_t> Participants(const std::string& room) {
    for (const auto& state : agent.server()->Rooms())
      if (state.name == room) return state.participants;
    return {};
  }

  // The many-people chat window, with these rows chosen and the text sent.
  void ChatToMany(const std::vector<int>& rows, const QString& text) {
    AM->CHATClick();
    ASSERT_TRUE(Chat_Kove->isVisible());
    QTableWidget& list = *Chat_Kove->PrefList;
    ASSERT_EQ(list.rowCount(), 2);
    QTest::keyClicks(Chat_Kove->SendText, text);
    for (const int row : rows)
      QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                        list.visualRect(list.model()->index(row, 1)).center());
    ASSERT_TRUE(Chat_Kove->send_btn->isEnabled());
    QTest::mouseClick(Chat_Kove->send_btn, Qt::LeftButton);
  }

  testsupport::TempFolder root;
  const std::string demo = LaidOut(root);
  agenttest::AgentFixture agent{UsersOf(demo)};
  // After the fixture's own registry, so that Dir names the demo's installation.
  const testsupport::ScopedEnv registry{"QUORVANE_REGISTRY", demo + "/registry.ini"};
};

bool Answered(std::int32_t dbid, const char* words) {
  return RunUntil([&] {
    const int slot = AM->GetChatWindowOrdId(1, dbid);
    return slot >= 0 && AM->_chatwndlist[slot]->allmsg->toPlainText().contains(QLatin1String(words));
  });
}

TEST_F(DemoUsers, AChatToManyReachesBobAndCarolWhoBothAnswer) {
  ASSERT_NO_FATAL_FAILURE(ChatToMany({0, 1}, QStringLiteral("Hello both")));
  EXPECT_TRUE(Answered(kBob, "Hello, this is Bob."));
  EXPECT_TRUE(Answered(kCarol, "Carol here."));
}

TEST_F(DemoUsers, AliceCallsBobWhoTakesTheCallInTheInstalledMediaClient) {
  AM->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(AM));
  // The server's groups come after the sign-in, and putting bob in his clears
  // the tree's selection: he is chosen once he is there.
  ASSERT_TRUE(RunUntil([] { return AM->_ContactHnd->ExistUser("Friends", kBob) != nullptr; }));
  TMyTreeNode* bob = AM->_ContactHnd->ExistUser("(All contacts)", kBob);
  ASSERT_NE(bob, nullptr);
  QTreeWidget& tree = *AM->tree_gestione;
  tree.scrollToItem(bob);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(bob).center());
  QTest::mouseClick(AM->KOVE_CALL, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([] { return ConfKove->isVisible(); })) << "the profiles came back";
  // The contact chosen in the tree comes chosen in the call dialog.
  QTableWidget& invitees = *ConfKove->PrefList;
  const auto rows = invitees.findItems(QString::number(kBob), Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  const QModelIndexList chosen = invitees.selectionModel()->selectedRows();
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen[0].row(), rows[0]->row());
  ConfKove->StartConf->click();

  const std::string room = MediaClientRoom();
  ASSERT_FALSE(room.empty());
  EXPECT_TRUE(Participants(room).count(kBob));
  EXPECT_TRUE(agenttest::SeesContact(kBob, 3)) << "bob is in the conference";
  ASSERT_TRUE(agenttest::EndMediaClient());
  EXPECT_TRUE(agenttest::SeesContact(kBob, 1)) << "bob leaves with alice";
}

TEST_F(DemoUsers, CallMeMakesCarolCallAndAliceAnswers) {
  ASSERT_NO_FATAL_FAILURE(ChatToMany({1}, QStringLiteral("call me")));
  ASSERT_TRUE(RunUntil([] { return KOVECALL->isVisible(); }, 10s));
  EXPECT_EQ(KOVECALL->Who->text(), QStringLiteral("Carol Cooper"));
  KOVECALL->Call->click();

  const std::string room = MediaClientRoom();
  ASSERT_FALSE(room.empty());
  EXPECT_EQ(Participants(room), (std::set<std::int32_t>{1001, kCarol}));
  EXPECT_TRUE(agenttest::SeesContact(kCarol, 3));
}

// The programs of this process that run from `program`: their ids.
std::vector<pid_t> RunningFrom(const std::string& program) {
  std::vector<pid_t> found;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget().toStdString() == program)
      found.push_back(pid);
  }
  return found;
}

// Tools -> "Setup ... Client" in the demo's layout, with the environment the
// demo's script gives the agent: the installation's own configurator starts,
// shows its main window and no box about a missing settings file, and the
// skins are where its basic setup (beside the program) and its interface
// options (the media client's data folder) look for them.
TEST_F(DemoUsers, ToolsSetupStartsTheInstalledConfiguratorWhichOpensWithoutABox) {
  if (!testsupport::runsUnderXvfb({96})) return;
  const std::string program = demo + "/install/Client/Setuvia";
  {
    const testsupport::ScopedEnv data("QUORVANE_DATA_ROOT", demo + "/data");
    const testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", root.file("runtime"));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file("runtime"))));
    AM->Action("setupclzt")->trigger();
  }
  std::vector<pid_t> started;
  ASSERT_TRUE(RunUntil([&] { return !(started = RunningFrom(program)).empty(); }, 10s)) << "nothing runs from " << program;
  struct Ender {
    std::vector<pid_t>& pids;
    std::string program;
    ~Ender() {
      for (const pid_t pid : pids) ::kill(pid, SIGTERM);
      testsupport::spinUntil([&] { return RunningFrom(program).empty(); }, 10s);
    }
  } ender{started, program};
  EXPECT_EQ(started.size(), 1u);

  // The real program, laid out as it was built.
  QFile laidOut(QString::fromStdString(program)), built(QStringLiteral(QUORVANE_CONFIGURATOR_PROGRAM));
  ASSERT_TRUE(laidOut.open(QIODevice::ReadOnly) && built.open(QIODevice::ReadOnly));
  EXPECT_TRUE(laidOut.readAll() == built.readAll()) << "the installation's Setuvia is the one built";

  // Its windows: those on the screen that are not this process's. A box has
  // the same caption as the main window: it is told by being a dialog.
  const auto notOurs = [](QStringList titles) {
    for (const QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) titles.removeOne(w->windowTitle());
    return titles;
  };
  // The configurator's own caption in English, the demo's language.
  const QString caption = QStringLiteral("quorvane\u2122 - Client configurator");
  const auto mainWindowShown = [&] {
    return notOurs(testsupport::shownWindowTitles()) == QStringList{caption} &&
           notOurs(testsupport::shownDialogTitles()).isEmpty();
  };
  EXPECT_TRUE(RunUntil(mainWindowShown, 30s)) << notOurs(testsupport::shownWindowTitles()).join(" | ").toStdString()
                                               << "; dialogs: "
                                               << notOurs(testsupport::shownDialogTitles()).join(" | ").toStdString();
  testsupport::Settle(2s);  // a box at the first start would be up by now
  EXPECT_TRUE(mainWindowShown()) << notOurs(testsupport::shownWindowTitles()).join(" | ").toStdString()
                                 << "; dialogs: " << notOurs(testsupport::shownDialogTitles()).join(" | ").toStdString();
  for (const char* file : {"ConfigZT.ini", "RouteZT.ini"})
    EXPECT_TRUE(QFileInfo(QString::fromStdString(demo + "/data/quorvane/Client/" + file)).isFile()) << file;

  for (const std::string& folder : {demo + "/install/Client/med", demo + "/data/quorvane/Client/med"})
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"Blue", "Standard"}))
        << folder;
}

}  // namespace
