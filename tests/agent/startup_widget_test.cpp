/*
 * Drives the agent through start-up, command line, settings, quit and shutdown, and checks what a
 * user or the next start would find. Each test makes an AgentFixture, writes the settings or
 * client file it needs, and only then calls Start, because start-up reads those files. Results are
 * read from the global forms (AM, KOVEINFO), the agentapp::Terminated flag, the two logs and the
 * settings file on disk. A test that expects a modal box makes a BoxAnswerer first. Tables of
 * cases feed the command-line, client-port and load-test checks.
 */
#include "support/agentfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/application.h"
#include "agent/dialogs/agentform.h"
#include "agent/dialogs/authproxy.h"
#include "agent/dialogs/koveinfo.h"
#include "foundation/scrambler.h"
#include "platform/namedlock.h"
#include "platform/profile.h"
#include "support/replacements.h"

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using agenttest::AgentFixture;
using agenttest::BoxAnswerer;
using testing::HasSubstr;

// The fatal log's entries without their time stamps "[...]: ".
std::vector<std::string> FatalEntries(const std::string& log) {
  // An entry runs from its "]: " to the line break before the next "[", and the last one to the
  // end of the log less its closing line break. The scan relies on entries that hold no "["
  // themselves.
  std::vector<std::string> entries;
  std::size_t at = 0;
  while ((at = log.find("[", at)) != std::string::npos) {
    const auto end = log.find("]: ", at);
    if (end == std::string::npos) break;
    const auto next = log.find("\r\n[", end);
    // In "[t]: ab\r\n[t]: cd\r\n" the first entry has end 2 and next 7, so 7 - 2 - 3 = 2
    // characters, "ab". The last has end 11 and no next, so 18 - 2 - 11 - 3 = 2 characters, "cd".
    entries.push_back(log.substr(end + 3, (next == std::string::npos ? log.size() - 2 : next) - end - 3));
    at = end;
  }
  return entries;
}

// Builds the whole fatal entry expected around a message. The closing row follows the body
// directly, so the body has to bring its own final line break.
std::string Frame(const std::string& body) {
  const std::string row(58, '#');
  return "\r\n" + row + "\r\n" + "ERROR in " + QCoreApplication::applicationFilePath().toStdString() + "\r\n\r\n" +
         body + row + "\r\n";
}

TEST(AgentForms, SixteenInOrderWithTheMainWindowFirstAndHidden) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(AM);
  EXPECT_FALSE(agentapp::Terminated());
  EXPECT_FALSE(AM->isVisible());
  // The dialogs are owned by the main window in the order they were made.
  std::vector<std::string> order;
  // QObject keeps children in the order they were added, so this walk gives the order of creation;
  // the cast drops children that are not agent forms.
  for (QObject* child : AM->children())
    if (qobject_cast<TAgentForm*>(child)) order.push_back(child->objectName().toStdString());
  // Fifteen names: the sixteenth form is the main window, which is not its own child.
  EXPECT_EQ(order, (std::vector<std::string>{"ConfKove", "Chat_Kove", "KOVELOG", "KOVEOPTION", "ChatInf", "KOVECALL",
                                             "KOVEINFO", "KOVEClient", "InsertGRP", "AUTHPROXY", "BOXUPDATE",
                                             "ExtPostInvite", "InvConta", "InvSend", "InvRecv"}));
  EXPECT_TRUE(KOVEINFO->ListensForOtherCopies());
  EXPECT_EQ(agent.CountLogged("Internal version: 20130527"), 1);
}

TEST(AgentForms, AnAutomaticSignInWaitsForTheEventLoop) {
  AgentFixture agent;
  agent.WriteSettings([](TIniMngKOVE& s) {
    s.auto_login = 1;
    s.user_name = "alice";
    s.user_pass = "secret";
  });
  agent.Start();
  ASSERT_TRUE(AM);
  // Start-up only asked for it; the dialogs exist by the time it is sent.
  EXPECT_EQ(agent.server().CountLines("AUTH_REQ"), 0);
  ASSERT_TRUE(testsupport::RunUntil([] { return AM->_CPortalSlave1->CoreConnected(); }, 10s));
  EXPECT_EQ(AM->_CPortalSlave1->Fusername, "alice");
  // The address WriteSettings stores, so the session took its server from the settings file.
  EXPECT_EQ(AM->_CPortalSlave1->Fserver, "127.0.0.1");
}

TEST(AgentForms, TheUserSignsInFromTheSignInPage) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(AM);
  // The main window starts hidden, which makes isVisible false for its children too. isVisibleTo
  // asks whether the page would show if the window did.
  EXPECT_TRUE(AM->LoginPager->isVisibleTo(AM));
  ASSERT_TRUE(agent.SignIn("bob"));
  EXPECT_TRUE(AM->FKOVE_STATE);
  EXPECT_TRUE(AM->MainPager->isVisibleTo(AM));
  // After a sign-in to one server, the current-session pointer refers to the first session object.
  EXPECT_EQ(AM->_CPortalSlave, AM->_CPortalSlave1.get());
}

struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string fatal;  // the one fatal-log entry; empty: none and the agent runs
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failures then show the case name rather than raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class AgentCommandLine : public testing::TestWithParam<CommandLineCase> {};

// An empty expected text means a normal start with no fatal entry. Otherwise there must be exactly
// one entry, the terminated flag must be set, and start-up must have stopped before the later
// forms.
TEST_P(AgentCommandLine, WrongUseEndsWithTheFatalLogText) {
  const CommandLineCase& c = GetParam();
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start(c.arguments);
  const auto entries = FatalEntries(agent.FatalLog());
  if (c.fatal.empty()) {
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(agentapp::Terminated());
    EXPECT_TRUE(KOVEINFO);
    return;
  }
  ASSERT_EQ(entries.size(), 1u) << agent.FatalLog();
  EXPECT_EQ(entries[0], Frame(c.fatal));
  EXPECT_TRUE(agentapp::Terminated());
  EXPECT_FALSE(KOVEINFO) << "no form after the main window";
  // Stop has not run yet, so this shows that the refused start itself leaves the named lock free.
  EXPECT_FALSE(platform::isNamedLockHeld("Global\\XJQ_KOVE"));
}

// The message for a wrong number of arguments, here one and five. It ends in an empty line, after
// which Frame puts its closing row.
const std::string kUsage =
    "The following parameters are required:\r\n<no parameters>: run by user\r\n\r\n"
    "<username> <password> <server> <HTport> <HTTPport> <HTqvport>: run by Java\r\nwhere:\r\n"
    "\t<username>: login name\r\n\t<password>: login password\r\n\t<server>: destination server\r\n"
    "\t<HTport>: TCP server port\r\n\t<HTTPport>: HTTP server port\r\n\t<HTqvport>: TCP server port for quorvane\r\n"
    "\r\n";

// The ports are checked from left to right and the first bad one ends the start: "abc", "abc",
// "abc" reports only the TCP port, and the HTTP message needs a valid "1" before it.
INSTANTIATE_TEST_SUITE_P(
    Table, AgentCommandLine,
    testing::Values(CommandLineCase{"none", {}, ""}, CommandLineCase{"one", {"alice"}, kUsage},
                    CommandLineCase{"five", {"a", "b", "c", "1", "2"}, kUsage},
                    CommandLineCase{"badTcpPort", {"a", "b", "c", "abc", "abc", "abc"}, "Invalid TCP server port\r\n"},
                    CommandLineCase{"badHttpPort", {"a", "b", "c", "1", "abc", "abc"}, "Invalid HTTP server port\r\n"},
                    CommandLineCase{"badQvPort",
                                    {"a", "b", "c", "1", "2", "abc"},
                                    "Invalid HT server port for quorvane\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AgentCommandLine, SixArgumentsAreWrittenIntoBothSettingsFiles) {
  AgentFixture agent;
  // Switched on here so that the 0 read back below can only come from the command line.
  agent.WriteSettings([](TIniMngKOVE& s) { s.enabless = 1; });
  agent.WriteClientConfig("[KRWBconfigHDW]\nwspIPportTalk=8010\n");
  // The password travels scrambled and is stored as "pa ss". The seventh argument shows that extra
  // ones do not bring up the usage text.
  agent.Start({"carol", OPAQUE_ZencEncode("pa ss"), "conf.example.test", "9014", "9443", "9010", "ignored"});
  ASSERT_FALSE(agentapp::Terminated());
  // A fresh store reads the file again, so the checks see what was written to disk and not what
  // the agent holds in memory.
  TIniMngKOVE stored;
  stored.SetFile(agent.settingsPath());
  std::string link, reg1, reg2;
  const ScreenLayout screen;
  stored.Load(&screen, false, link, reg1, reg2);
  EXPECT_EQ(stored.enabless, 0);
  EXPECT_EQ(stored.user_name, "carol");
  EXPECT_EQ(stored.user_pass, "pa ss");
  EXPECT_EQ(stored.talk_server_address, "conf.example.test");
  // The three ports part ways: 9014 becomes talk_port, 9443 becomes TCP_SERVER_PORT in both files,
  // and 9010 replaces the 8010 in the client's wspIPportTalk.
  EXPECT_EQ(stored.talk_port, 9014);
  EXPECT_EQ(stored.TCP_SERVER_PORT, 9443);
  const platform::Profile config(agent.clientFolder() + "ConfigZT.ini");
  EXPECT_EQ(config.readString("KRWBconfigHDW", "username", ""), "carol");
  EXPECT_EQ(config.readString("KRWBconfigHDW", "wspIPadrsTalk", ""), "conf.example.test");
  EXPECT_EQ(config.readInteger("FERROLINKTUNNEL", "TCP_SERVER_PORT", 0), 9443);
  EXPECT_EQ(config.readInteger("KRWBconfigHDW", "wspIPportTalk", 0), 9010);
  EXPECT_EQ(AM->_IniMngKOVE->port, 9010);
}

TEST(AgentCommandLine, AMissingClientConfigStaysMissing) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start({"carol", OPAQUE_ZencEncode("x"), "conf.example.test", "9014", "9443", "9010"});
  // The arguments change a client file that exists, as in the test above, but must not create one.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(agent.clientFolder() + "ConfigZT.ini")));
}

TEST(AgentSettings, AMissingFileIsCreatedWithDefaultsAndTheAgentEnds) {
  AgentFixture agent;
  // Must exist before Start: the box is modal and would hold up the start until something presses
  // its button.
  BoxAnswerer boxes;
  agent.Start();
  EXPECT_TRUE(agentapp::Terminated());
  EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Ini file missing: a new file is created")});
  const platform::Profile written(agent.settingsPath());
  EXPECT_EQ(written.readString("user", "user_name", ""), "<USER>");
  // The fallback -1 differs from the expected 1, so a key that was never written fails the check.
  EXPECT_EQ(written.readInteger("general", "auto_login", -1), 1);
  EXPECT_FALSE(KOVEINFO);
  EXPECT_FALSE(AM->_logger) << "every way out stops the logger";
}

// A start writes what it adds to the settings file (the keys a first start
// finds missing) in one replacement of the file; a second start finds
// nothing to add and leaves the file as it is.
TEST(AgentSettings, AStartReplacesTheSettingsFileOnce) {
  AgentFixture agent;
  agent.WriteSettings();
  // The settings are written once, before the loop, so the second pass starts from the file the
  // first one left.
  for (const auto& [start, replaced] : {std::pair{"the first start", 1}, std::pair{"a second start", 0}}) {
    SCOPED_TRACE(start);
    testsupport::Replacements replacements(agent.agentFolder());
    agent.Start();
    EXPECT_FALSE(agentapp::Terminated());
    // Counted before Stop, because the shutdown writes the window geometry into the same file and
    // would add to the count.
    EXPECT_EQ(replacements.of("AgentKove.ini"), replaced);
    agent.Stop();
  }
  // What the first start added is in the file.
  const platform::Profile file(agent.settingsPath());
  EXPECT_EQ(file.readString("general", "lastupdateask", ""), "nd");
  EXPECT_EQ(file.readInteger("general", "response", -1), 0);
}

TEST(AgentSettings, AFileThatCannotBeReadIsNeverWrittenOver) {
  AgentFixture agent;
  agent.WriteSettings([](TIniMngKOVE& s) { s.user_name = "alice"; });
  // A folder where the file should be: there, but not readable as a file.
  QFile::remove(QString::fromStdString(agent.settingsPath()));
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(agent.settingsPath())));
  BoxAnswerer boxes;
  agent.Start();
  EXPECT_TRUE(agentapp::Terminated());
  // An assertion rather than an expectation, since the next line indexes the first text.
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_THAT(boxes.texts()[0].toStdString(), HasSubstr("AgentKove.ini"));
  // The folder is still in place, so the start neither removed it nor put a new file there.
  EXPECT_TRUE(QFileInfo(QString::fromStdString(agent.settingsPath())).isDir());
}

TEST(AgentSettings, AnUnreadableFileKeepsItsBytes) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file; the folder case covers the rule";
  AgentFixture agent;
  agent.WriteSettings([](TIniMngKOVE& s) { s.user_name = "alice"; });
  QFile file(QString::fromStdString(agent.settingsPath()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  // An empty permission set takes read access from the owner too, so opening the file fails
  // although it exists.
  ASSERT_TRUE(file.setPermissions(QFileDevice::Permissions()));
  BoxAnswerer boxes;
  agent.Start();
  EXPECT_TRUE(agentapp::Terminated());
  // Gives the owner access again; without it the test could not read the bytes it compares.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

TEST(AgentSettings, AStoredResponseOfOneBecomesManual) {
  AgentFixture agent;
  agent.WriteSettings();
  platform::Profile(agent.settingsPath()).writeInteger("general", "response", 1);
  agent.Start();
  EXPECT_EQ(agent.CountLogged("WARNING: invalid response value, the \"manual\" value is set"), 1);
  // The choice is shown by two actions, Manual and ManualA, and both have to follow the corrected
  // value.
  EXPECT_TRUE(AM->Action("Manual")->isChecked());
  EXPECT_TRUE(AM->Action("ManualA")->isChecked());
  EXPECT_FALSE(AM->Action("Alwaysyes")->isChecked());
  // The correction also reaches the file, so the next start finds 0 instead of 1.
  EXPECT_EQ(platform::Profile(agent.settingsPath()).readInteger("general", "response", -1), 0);
}

struct PortCase {
  const char* name;
  std::optional<std::string> config;  // none: no "ConfigZT.ini"
  int port;
  int warnings;
  bool folder = false;  // "ConfigZT.ini" is a folder
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class ClientZTPort : public testing::TestWithParam<PortCase> {};

// Checks the port in use together with the log, because some fallbacks to 8010 warn and one does
// not.
TEST_P(ClientZTPort, ReadsAValidPortAndFallsBackTo8010) {
  const PortCase& c = GetParam();
  AgentFixture agent;
  agent.WriteSettings();
  if (c.config) agent.WriteClientConfig(*c.config);
  const std::string path = agent.clientFolder() + "ConfigZT.ini";
  if (c.folder) ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
  agent.Start();
  EXPECT_EQ(AM->_IniMngKOVE->port, c.port);
  EXPECT_EQ(agent.CountLogged("WARNING: the ClientZT default port will be used (8010)"), c.warnings);
  // The aFolder case has no config text either, so a folder in the file's place must be reported
  // as a file that does not exist.
  if (!c.config) {
    EXPECT_EQ(agent.CountLogged("ERROR: the " + path + " file does not exist"), 1);
  }
  for (const agenttest::LoggedLine& line : agent.Logged())
    EXPECT_EQ(line.text.find("ReadClientZTPort"), std::string::npos) << line.text << ": the file was read";
}

// 80 and 70000 are numbers out of range and give 8010 with a warning. The text "x" also gives
// 8010, but with no warning.
INSTANTIATE_TEST_SUITE_P(
    Table, ClientZTPort,
    testing::Values(PortCase{"missing", std::nullopt, 8010, 1},
                    PortCase{"tooLow", "[KRWBconfigHDW]\nwspIPportTalk=80\n", 8010, 1},
                    PortCase{"tooHigh", "[KRWBconfigHDW]\nwspIPportTalk=70000\n", 8010, 1},
                    PortCase{"notANumber", "[KRWBconfigHDW]\nwspIPportTalk=x\n", 8010, 0},
                    PortCase{"aFolder", std::nullopt, 8010, 1, true},
                    PortCase{"valid", "[KRWBconfigHDW]\nwspIPportTalk=8020\n", 8020, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AgentQuit, AskedWhenConfirmCloseIsOnAndNoKeepsRunning) {
  AgentFixture agent;
  agent.WriteSettings([](TIniMngKOVE& s) { s.confirmclose = 1; });
  agent.Start();
  {
    // Answers with the second button, "ConNo". The inner scope ends the answering before the rest
    // of the test runs.
    BoxAnswerer no(BoxAnswerer::Answer::Second);
    AM->Action("Close2")->trigger();
    ASSERT_TRUE(testsupport::RunUntil([&] { return !no.texts().isEmpty(); }));
    EXPECT_EQ(no.texts(), QStringList{QStringLiteral("Do you confirm application quit?")});
  }
  // Gives a quit that was wrongly queued time to take effect before the flag is checked.
  testsupport::Settle(std::chrono::milliseconds(100));
  EXPECT_FALSE(agentapp::Terminated());
  // With true the agent ends without asking, although confirmclose is on; no answerer is alive
  // here to close a box.
  AM->QuitAll(true);
  EXPECT_TRUE(agentapp::Terminated());
}

TEST(AgentQuit, ClosingTheWindowOnlyHidesIt) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  // Start leaves the window hidden, so it has to be shown before closing it can prove anything.
  AM->show();
  AM->close();
  EXPECT_FALSE(AM->isVisible());
  EXPECT_FALSE(agentapp::Terminated());
}

TEST(AgentShutdown, StopsTheSessionsAndWritesTheGeometry) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  // Four different numbers, so a mix-up between the position and size keys would be noticed.
  AM->setGeometry(100, 120, 400, 650);
  agent.Stop();
  const platform::Profile stored(agent.settingsPath());
  EXPECT_EQ(stored.readInteger("DIMENSION", "WidthClient", 0), 400);
  EXPECT_EQ(stored.readInteger("DIMENSION", "HeightClient", 0), 650);
  EXPECT_EQ(stored.readInteger("DIMENSION", "LeftClient", 0), 100);
  EXPECT_EQ(stored.readInteger("DIMENSION", "TopClient", 0), 120);
  // The server notices the closed connection in its own time, so the count is waited for and not
  // read once.
  EXPECT_TRUE(testsupport::RunUntil([&] { return agent.server()->Connections("alice") == 0; }));
}

}  // namespace

namespace {

// One value of the Test setting with the timer interval expected from it, in milliseconds. With
// malformed set, the warning must appear once as well.
struct LoadTestCase {
  const char* name;
  const char* setting;
  int interval;  // 0: the loop stays off
  bool malformed = false;
};

void PrintTo(const LoadTestCase& c, std::ostream* os) { *os << c.name; }

class AgentLoadTestSwitch : public testing::TestWithParam<LoadTestCase> {};

// Whatever the setting holds, start-up must carry on, which the sign-in at the end proves.
TEST_P(AgentLoadTestSwitch, StartsTheSignOutLoopOnlyWhenAsked) {
  const LoadTestCase& c = GetParam();
  AgentFixture agent;
  agent.WriteSettings();
  // The store's Save always switches the test modes off.
  platform::Profile(agent.settingsPath()).writeString("general", "Test", c.setting);
  agent.Start();
  EXPECT_EQ(AM->LoginLoop->isActive(), c.interval > 0);
  if (c.interval > 0) {
    EXPECT_EQ(AM->LoginLoop->interval(), c.interval);
  }
  EXPECT_EQ(agent.CountLogged(std::string("WARNING: the load-test setting Test \"") + c.setting +
                              "\" is not 1 or 1: and a number of seconds, the test is off"),
            c.malformed ? 1 : 0);
  EXPECT_EQ(agent.CountLogged("ERROR in TAgentKove.FormCreate(): TEST"), 0);
  EXPECT_TRUE(agent.SignIn("alice")) << "the start-up went on to the sessions";
}

// "1" alone gives 5000 ms and "1:20" gives 20 * 1000 = 20000 ms. "0", "2", "0:20" and "1:2:3"
// leave the loop off silently. A value of the form "1:" whose seconds are empty, not a number,
// zero or too large for a 32-bit int leaves it off with the warning.
INSTANTIATE_TEST_SUITE_P(Table, AgentLoadTestSwitch,
                         testing::Values(LoadTestCase{"one", "1", 5000}, LoadTestCase{"everyTwenty", "1:20", 20000},
                                         LoadTestCase{"zero", "0", 0}, LoadTestCase{"two", "2", 0},
                                         LoadTestCase{"notFirst", "0:20", 0}, LoadTestCase{"threeParts", "1:2:3", 0},
                                         LoadTestCase{"noSeconds", "1:", 0, true},
                                         LoadTestCase{"notANumber", "1:x", 0, true},
                                         LoadTestCase{"noPause", "1:0", 0, true},
                                         LoadTestCase{"tooLong", "1:99999999999", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
