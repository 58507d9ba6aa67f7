/*
 * Checks what the agent's logging helpers write to the daily log file and the log window, and how
 * its message boxes break and answer their texts. Most tests share a fixture that starts an agent
 * and notes how many entries the start-up logged, so that later entries can be compared exactly.
 * Tests that open a box arrange its answer beforehand, as the call returns only once the box is
 * closed. The last test builds its own agent, because the server's user list must be changed
 * before the start.
 */
#include "support/agentfixture.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "agent/dialogs/kovelog.h"
#include "foundation/messagebox.h"
#include "foundation/syslog.h"

namespace {

using agenttest::AgentFixture;
using agenttest::BoxAnswerer;
using agenttest::LoggedLine;
using testing::ElementsAre;
using testing::HasSubstr;

// Rows that frame an entry in the log, one letter for each kind: X for critical, W for warning,
// and the exclamation mark for an exception.
const std::string X73(73, 'X');
const std::string W73(73, 'W');
const std::string Bang73(73, '!');

// The entries logged after the start-up's own.
std::vector<std::pair<std::string, std::string>> LoggedSince(const AgentFixture& agent, std::size_t from) {
  std::vector<std::pair<std::string, std::string>> lines;
  const auto all = agent.Logged();
  // The level keeps the blanks that pad it to eight characters, so expected values must be written
  // as "INFO    ", not "INFO".
  for (std::size_t i = from; i < all.size(); ++i) lines.emplace_back(all[i].level, all[i].text);
  return lines;
}

class AgentLogging : public testing::Test {
 protected:
  void SetUp() override {
    agent.WriteSettings();
    agent.Start();
    // A fatal failure in SetUp keeps the test body from running, so the tests may use AM without
    // checking it.
    ASSERT_TRUE(AM);
    start = agent.Logged().size();
  }
  AgentFixture agent;
  std::size_t start = 0;
};

TEST_F(AgentLogging, EachHelperWritesItsLinesAtItsLevel) {
  using P = std::pair<std::string, std::string>;
  AM->LogMsg("plain text", 2);
  AM->LogCritical("no session");
  TSysLog warning;
  warning.SetLvl(4);
  warning.SetText("careful");
  AM->SendExpLog(warning);
  // One plain entry and two framed ones make seven lines: 1 + 3 + 3. The rows are entries of their
  // own, each at the level of the text they enclose.
  EXPECT_THAT(LoggedSince(agent, start),
              ElementsAre(P{"INFO    ", "plain text"}, P{"CRITICAL", X73}, P{"CRITICAL", "XX no session"},
                          P{"CRITICAL", X73}, P{"WARNING ", W73}, P{"WARNING ", "WW careful"}, P{"WARNING ", W73}));
}

TEST_F(AgentLogging, AnExceptionIsFramedTwiceInTheFile) {
  // The helper logs a row, the message and a row, all at ERROR. The file then puts rows of E
  // around the message, so the two frames are nested.
  AM->LogException(std::runtime_error("disk full"));
  // The file is read as raw bytes because the checks include the line ends and the rows of E,
  // which carry no level in front.
  std::ifstream file(DailyLogFileName(agent.agentFolder() + "Log/AgentKOVE_log"), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  const std::string log = bytes.str();
  EXPECT_THAT(log, HasSubstr("ERROR    " + Bang73 + "\r\n"));
  // The file's own exception frame around the middle line.
  EXPECT_THAT(log, HasSubstr(std::string(73, 'E') + "\r\nEE "));
  EXPECT_THAT(log, HasSubstr("ERROR    !! Exception: disk full\r\n" + std::string(73, 'E')));
}

TEST_F(AgentLogging, LevelsOutsideTheTableWriteNothing) {
  TSysLog odd;
  odd.SetLvl(7);
  odd.SetText("never");
  // Level 7 has no entry in the table, so neither the text nor any frame row around it may reach
  // the file.
  AM->SendExpLog(odd);
  EXPECT_TRUE(LoggedSince(agent, start).empty());
}

TEST_F(AgentLogging, TheLogWindowShowsTheEntries) {
  AM->LogMsg("seen in the window", 2);
  AM->_logger->ProcessLog();
  const auto* box = KOVELOG->findChild<QPlainTextEdit*>(QStringLiteral("LOGBOX"));
  EXPECT_THAT(box->toPlainText().toStdString(), HasSubstr("seen in the window"));
}

TEST_F(AgentLogging, ADeletedLogFolderComesBack) {
  // The start-up has already logged into this folder, so the next entry has to make both the
  // folder and the file again.
  QDir(QString::fromStdString(agent.agentFolder() + "Log")).removeRecursively();
  AM->LogMsg("after the folder went", 2);
  EXPECT_EQ(agent.CountLogged("after the folder went"), 1);
}

// The width is the number of characters at which that kind of box is expected to break its text:
// 60 for a message, 120 for a confirmation.
struct BreakCase {
  const char* name;
  bool confirmation;
  int width;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class AgentBoxes : public AgentLogging, public testing::WithParamInterface<BreakCase> {};

TEST_P(AgentBoxes, LongTextsAreBrokenAtTheirWidth) {
  const BreakCase& c = GetParam();
  // 130 characters in words of five.
  const QString text = QStringLiteral("word ").repeated(26).trimmed();
  BoxAnswerer boxes;
  if (c.confirmation) AM->ShowQVConfirmation(AM, text, 2, 1, false);
  else AM->ShowQVMessage(AM, text, 2, 1);
  ASSERT_EQ(boxes.texts().size(), 1);
  const QStringList lines = boxes.texts()[0].split(QLatin1Char('\n'));
  // The division rounds up: (130 + 59) / 60 gives 3 lines for a message, and (130 + 119) / 120
  // gives 2 for a confirmation. Both widths are multiples of five, so no line is cut short by a
  // word that does not fit.
  EXPECT_EQ(lines.size(), (130 + c.width - 1) / c.width);
  for (const QString& line : lines) EXPECT_LE(line.trimmed().size(), c.width) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Widths, AgentBoxes,
                         testing::Values(BreakCase{"messageAt60", false, 60}, BreakCase{"confirmationAt120", true, 120}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentLogging, ATextWithLineBreaksIsShownAsItIs) {
  BoxAnswerer boxes;
  AM->ShowQVMessage(AM, QStringLiteral("first\r\nsecond"), 2, 1);
  // The text's own break is kept and no other is added; only the carriage return is gone from what
  // the box shows.
  EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("first\nsecond")});
}

TEST_F(AgentLogging, TheSecondButtonOfAConfirmationMayReadCancel) {
  QString second;
  // The timer is set before the box opens and fires inside the box's own event loop, because the
  // call below blocks until a button is clicked.
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<foundation::TKOVEMSGBOX*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    auto* no = box->findChild<QPushButton*>(QStringLiteral("ConNo"));
    second = no->text();
    no->click();
  });
  // The last argument true makes the second button read Cancel, and clicking that button returns
  // 0.
  EXPECT_EQ(AM->ShowQVConfirmation(AM, QStringLiteral("Sure?"), 3, 2, true), 0);
  // The ampersand only marks the button's shortcut key, so it is removed before the comparison.
  EXPECT_EQ(second.remove(QLatin1Char('&')), QStringLiteral("Cancel"));
  EXPECT_TRUE(AM->_info_w.isNull()) << "a box frees itself";
}

// A contact whose name holds a line break and the start of a log line: the
// contact list the server sends is logged at level 1, and the log still holds
// only the agent's own lines.
TEST(AgentLogFile, AContactNameWithALineBreakForgesNoLine) {
  std::vector<conference::UserRecord> users = testsupport::ThreeUsers();
  // After the line break the name copies a whole log line, with time, context, level and text, so
  // written unescaped it would read as an entry of its own.
  users[1].name = "Bob\r\n12.00.00.000 0 GUI    INFO     forged";
  AgentFixture agent(users);
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  // This counts entries whose text is just "forged"; the escaped name holds that word too, but
  // inside a longer text.
  EXPECT_EQ(agent.CountLogged("forged"), 0);
  const auto lines = agent.Logged();
  // Without this check the test would also pass if the contact list were not logged at all. The
  // doubled backslashes stand for a visible \r\n in the log, not a real line break.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LoggedLine& line) {
    return line.text.find("Bob\\r\\n12.00.00.000 0 GUI    INFO     forged") != std::string::npos;
  })) << "the name is logged, escaped";
}

}  // namespace
