// The media client's saved sessions and the configurator command.
#include "support/agentfixture.h"
#include "support/callpeer.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "foundation/texts.h"
#include "platform/process.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::BoxAnswerer;
using testsupport::RunUntil;

// Each test writes files into alice's session folder and has FindFiles list them in the window's
// grid. A fatal failure in SetUp skips the test body, but TearDown still runs. TearDown also comes
// before the members are destroyed, so the media client is ended while the agent still exists.
class SavedSessions : public testing::Test {
 protected:
  void SetUp() override {
    agent.WriteSettings();
    agent.Start();
    ASSERT_TRUE(agent.SignIn("alice"));
    // The trailing slash belongs to the value: Save appends bare file names to it, and the
    // expected argv.1 is built the same way. The folder has to be made first, as an ofstream
    // creates no directories.
    folder = agent.clientFolder() + "Session/";
    QDir().mkpath(QString::fromStdString(folder));
    AM->show();
    AM->MainPager->setCurrentWidget(AM->SessionPager);
  }
  void TearDown() override { EXPECT_TRUE(agenttest::EndMediaClient()); }

  // A saved session, written `hoursAgo`.
  void Save(const std::string& name, int hoursAgo) {
    // The unnamed stream closes at the end of this statement. Were it still open, its late write
    // would replace the modification time set below.
    std::ofstream(folder + name) << "[session]\n";
    QFile file(QString::fromStdString(folder + name));
    // setFileTime needs an open file, and ReadWrite opens it without truncating. With hoursAgo 3
    // the time goes back 10800 seconds.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hoursAgo),
                                 QFileDevice::FileModificationTime));
  }
  // With `active` true the names come out as blue links (#0000FF), with false as grey ones
  // (#B0A0B0).
  void Refresh(bool active = true) { AM->FindFiles(folder, "*.tpq", active); }
  static QStringList Names() {
    QStringList names;
    for (int row = 0; row < AM->grid_sessions->rowCount(); ++row) names << AM->grid_sessions->item(row, 1)->text();
    return names;
  }
  // Gives the selected row, -1 for no selection and -2 for several rows, so a multiple selection
  // can pass neither for a row nor for none.
  static int Selected() {
    const auto rows = AM->grid_sessions->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows[0].row() : rows.isEmpty() ? -1 : -2;
  }
  // visualItemRect answers in viewport coordinates, so the click goes to the viewport and not to
  // the grid around it. Column 1 holds the file name.
  static void ClickName(int row) {
    QTableWidget& grid = *AM->grid_sessions;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualItemRect(grid.item(row, 1)).center());
  }

  AgentFixture agent;
  std::string folder;
};

// notes.txt is the newest file but does not match *.tpq, so three names remain, ordered by age: 1,
// 2 and 3 hours.
TEST_F(SavedSessions, NewestFirstNamesAsTypedAndTheSelectionFollowsItsFile) {
  Save("a.tpq", 3);
  Save("<b>x.tpq", 2);
  Save("b.tpq", 1);
  Save("notes.txt", 0);
  Refresh();
  EXPECT_TRUE(AM->SessionPanel->isVisible());
  EXPECT_FALSE(AM->NoSessionPnl->isVisible());
  EXPECT_EQ(Names(), (QStringList{"b.tpq", "<b>x.tpq", "a.tpq"}));
  // The expected date is read back from the file: an hour ago may already be yesterday.
  const QDate saved = QFileInfo(QString::fromStdString(folder + "b.tpq")).lastModified().date();
  EXPECT_EQ(AM->grid_sessions->item(0, 0)->text(), saved.toString(QStringLiteral("dd.MM.yyyy")));
  EXPECT_EQ(AM->grid_sessions->item(1, 1)->foreground().color(), QColor(QStringLiteral("#0000FF")));

  // Opening the session selects its row, 1. The client is then ended before the list is refreshed
  // again.
  AM->grid_sessionsAnchorClick(1, QStringLiteral("<b>x.tpq"));
  ASSERT_TRUE(agent.installation().waitForRecord().has_value());
  ASSERT_TRUE(agenttest::EndMediaClient());
  // c.tpq becomes row 0 and pushes the opened file from row 1 to row 2, where the selection has to
  // be found.
  Save("c.tpq", 0);
  Refresh(false);
  EXPECT_EQ(Names(), (QStringList{"c.tpq", "b.tpq", "<b>x.tpq", "a.tpq"}));
  EXPECT_EQ(Selected(), 2) << "the selection follows the file, not the row";
  EXPECT_EQ(AM->grid_sessions->item(0, 1)->foreground().color(), QColor(QStringLiteral("#B0A0B0")));

  // With the selected file gone, both the grid's selection and the remembered index must fall back
  // to -1, not pass to a neighbouring row.
  QFile::remove(QString::fromStdString(folder + "<b>x.tpq"));
  Refresh();
  EXPECT_EQ(Selected(), -1);
  EXPECT_EQ(AM->_sessionselected, -1);
}

// The path must arrive whole and unescaped, "<b>" included, and nothing may follow it. FMYState is
// 3 while the client runs; the next test sees it return to 1 after the client ends.
TEST_F(SavedSessions, AClickOpensTheListedFileAsTheMediaClientsOneArgument) {
  Save("<b>x.tpq", 1);
  Refresh();
  ClickName(0);
  const auto record = agent.installation().waitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->value("form"), "session");
  EXPECT_EQ(record->value("argv.1"), folder + "<b>x.tpq");
  EXPECT_EQ(record->value("argv.2"), std::nullopt);
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(AM->PerSession(1).FMYState, 3);
}

// The minute's refresh finds the files saved meanwhile, but during the
// conference their links stay grey and the list takes no click; after it the
// list opens again.
TEST_F(SavedSessions, TheMinutesRefreshKeepsTheListLockedDuringAConference) {
  // Joins the colours of the name column, top row first. QColor::name gives lower-case hex digits,
  // hence toUpper.
  const auto linkColours = [] {
    QStringList colours;
    for (int row = 0; row < AM->grid_sessions->rowCount(); ++row)
      colours << AM->grid_sessions->item(row, 1)->foreground().color().name(QColor::HexRgb).toUpper();
    return colours.join(' ').toStdString();
  };
  Save("a.tpq", 1);
  Refresh();
  ClickName(0);
  ASSERT_TRUE(agent.installation().waitForRecord().has_value());
  ASSERT_EQ(AM->PerSession(1).FMYState, 3);
  // Without this the record of the first start would still be there and would pass for a second
  // client below.
  agent.installation().removeRecord();

  Save("b.tpq", 0);
  // The timer's handler is called directly, so the test does not wait a minute.
  AM->SessionTimerTimer();
  EXPECT_EQ(Names(), (QStringList{"b.tpq", "a.tpq"}));
  EXPECT_EQ(linkColours(), "#B0A0B0 #B0A0B0");
  EXPECT_FALSE(AM->grid_sessions->isEnabled());
  // Row 0 is now b.tpq, a file not opened before; the click must start nothing because the grid is
  // disabled.
  ClickName(0);
  EXPECT_FALSE(agent.installation().waitForRecord(1s).has_value()) << "a second media client started";

  ASSERT_TRUE(agenttest::EndMediaClient());
  // The state changes some time after the client's end, so the test waits for 1 before the refresh
  // that is to turn the links blue and enable the grid.
  ASSERT_TRUE(RunUntil([] { return AM->PerSession(1).FMYState == 1; }));
  AM->SessionTimerTimer();
  EXPECT_EQ(linkColours(), "#0000FF #0000FF");
  EXPECT_TRUE(AM->grid_sessions->isEnabled());
}

// The menu belongs to the name cell of an existing row. Cell (0, 1) is refused while the list is
// empty and accepted once a file is listed; the date column and row 1, past the single file, are
// refused.
TEST_F(SavedSessions, AnEmptyFolderOffersNoMenu) {
  Refresh();
  EXPECT_TRUE(AM->NoSessionPnl->isVisible());
  EXPECT_FALSE(AM->SessionPanel->isVisible());
  EXPECT_FALSE(AM->grid_sessionsRightClickCell(0, 1));
  Save("a.tpq", 1);
  Refresh();
  EXPECT_FALSE(AM->grid_sessionsRightClickCell(0, 0));
  EXPECT_TRUE(AM->grid_sessionsRightClickCell(0, 1));
  EXPECT_FALSE(AM->grid_sessionsRightClickCell(1, 1));
}

TEST_F(SavedSessions, TheFolderOpensOnTheDesktop) {
  platform::RecordingProcessRunner runner;
  platform::setProcessRunner(&runner);
  AM->Action("APF")->trigger();
  // The runner is a local object, so it is unset before the ASSERT, which may return early and
  // would leave a dangling pointer behind.
  platform::setProcessRunner(nullptr);
  ASSERT_EQ(runner.openedFolders.size(), 1u);
  EXPECT_EQ(runner.openedFolders[0].toStdString() + "/", folder);
}

TEST_F(SavedSessions, AMissingProgramIsExplained) {
  Save("a.tpq", 1);
  Refresh();
  {
    // The media client is missing only within this block. The block also ends the first
    // BoxAnswerer, so the second one counts its own box alone.
    agenttest::WithoutMediaClient missing(agent);
    BoxAnswerer boxes;
    ClickName(0);
    ASSERT_EQ(boxes.texts().size(), 1);
    // simplified() turns line breaks and runs of blanks into single blanks, so the box may wrap
    // the message as it likes.
    EXPECT_EQ(boxes.texts()[0].simplified(), MSG_LKoveMsgStr(136, 0));
    EXPECT_EQ(agenttest::Warning(), MSG_LKoveMsgStr(136, 0));
    EXPECT_TRUE(agenttest::WarningIsRed());
  }
  BoxAnswerer boxes;
  AM->Action("setupclzt")->trigger();  // the set-up page's button is off while signed in
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0].simplified(), MSG_LKoveMsgStr(192, 0));
}

TEST_F(SavedSessions, TheConfiguratorStartsWithoutArguments) {
  const std::string configurator = agent.installation().dir() + "/Client/Setuvia";
  std::ofstream(configurator) << "#!/bin/sh\n";
  ASSERT_EQ(::chmod(configurator.c_str(), 0700), 0);
  platform::RecordingProcessRunner runner;
  platform::setProcessRunner(&runner);
  AM->Action("setupclzt")->trigger();
  platform::setProcessRunner(nullptr);
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].program, configurator);
  EXPECT_TRUE(runner.calls[0].arguments.empty());
}

}  // namespace
