/*
 * Drives the agent's main window through AM and checks language switches, the tray menus, the
 * place of a parked window, the report of an uncaught exception and screenshots of the pages.
 * Every test owns an AgentFixture and touches AM only after the agent has been started; where a
 * test writes settings, it does so before Start. Expected captions are looked up by text number
 * and language column, so a test follows the text table instead of repeating its wording. The tray
 * is driven through the fixture's shell, and results that may arrive later are polled with
 * RunUntil.
 */
#include "support/agentfixture.h"
#include "support/screenshot.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

#include "agent/application.h"
#include "foundation/texts.h"

namespace {

using namespace std::chrono_literals;

using agenttest::AgentFixture;
using agenttest::BoxAnswerer;
using testsupport::RunUntil;

// Reads the caption from the live action at the time of the call, so the same name can be compared
// before and after a switch.
QString Text(const char* action) { return AM->Action(action)->text(); }

// What the window shows in one language column.
void ExpectColumn(int column, int ordinaryMenuColumn) {
  EXPECT_EQ(AM->LoginBtn->text(), MSG_LKoveMsgStr(16, column));
  EXPECT_EQ(AM->LoginBtn->toolTip(), MSG_KoveButtHintStr(1, column));
  EXPECT_EQ(AM->labUserName->text(), MSG_LKoveMsgStr(14, column));
  EXPECT_EQ(AM->WelcomeMsg->text(), MSG_LKoveMsgStr(112, column));
  EXPECT_EQ(Text("CreateGrp_PM"), MSG_LKoveMsgStr(283, column));  // the contact menu reads every column
  // The second argument differs from the first only while the right-to-left language shows: after
  // Italian and then Arabic these captions still come from column 1, while the lines above read
  // the Arabic column.
  EXPECT_EQ(Text("File_m"), MSG_LKoveMsgStr(0, ordinaryMenuColumn));
  EXPECT_EQ(Text("Quit1"), MSG_LKoveMsgStr(69, ordinaryMenuColumn));
  // The twins read the right-to-left column throughout.
  EXPECT_EQ(Text("File_mA"), MSG_LKoveMsgStr(0, language::Arabic));
  EXPECT_EQ(Text("OnlineStA"), MSG_LKoveMsgStr(70, language::Arabic));
  EXPECT_EQ(Text("SineOut_mA"), MSG_LKoveMsgStr(306, language::Arabic));
}

TEST(Language, ItalianThenRightToLeftThenItalianAgain) {
  // Both checks guard the test itself: if two columns held the same words, the comparisons below
  // would pass even when a switch changed nothing.
  ASSERT_NE(MSG_LKoveMsgStr(16, 1), MSG_LKoveMsgStr(16, 0));
  ASSERT_NE(MSG_LKoveMsgStr(0, language::Arabic), MSG_LKoveMsgStr(0, 1));
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();

  AM->UpdateGuiForSelectedLanguage(1);
  ExpectColumn(1, 1);
  EXPECT_TRUE(AM->MainAppMenu->isVisibleTo(AM));
  EXPECT_FALSE(AM->MainAppMenuA->isVisibleTo(AM));
  EXPECT_EQ(AM->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(AM->SearchGroupBox->title(), MSG_LKoveMsgStr(5, 1));

  AM->UpdateGuiForSelectedLanguage(language::Arabic);
  ExpectColumn(language::Arabic, 1);  // the ordinary items keep the last other language
  EXPECT_FALSE(AM->MainAppMenu->isVisibleTo(AM));
  EXPECT_TRUE(AM->MainAppMenuA->isVisibleTo(AM));
  EXPECT_EQ(AM->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(AM->UserSelMenu->layoutDirection(), Qt::RightToLeft);
  // This title has no right-to-left reading here: it falls back to English, not to the Italian
  // shown just before.
  EXPECT_EQ(AM->SearchGroupBox->title(), MSG_LKoveMsgStr(5, language::English));
  EXPECT_EQ(AM->lang, language::Arabic);

  AM->UpdateGuiForSelectedLanguage(1);
  ExpectColumn(1, 1);
  EXPECT_TRUE(AM->MainAppMenu->isVisibleTo(AM));
  EXPECT_EQ(AM->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(AM->UserSelMenu->layoutDirection(), Qt::LeftToRight);
}

// The status bar reads "Offline" in the new language only while signed out.
TEST(Language, TheStatusBarKeepsThePresenceOfTheSignedInUser) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  AM->UpdateGuiForSelectedLanguage(1);
  EXPECT_EQ(AM->StatusBarLbl->text(), MSG_LKoveMsgStr(110, 1));
  ASSERT_TRUE(agent.SignIn("alice"));
  // Changes the presence while English no longer matters: the switch that follows must rewrite
  // this state's text (71) in Arabic and not fall back to text 110, which belongs to the
  // signed-out window.
  AM->Action("DonotDisturbSt")->trigger();
  AM->UpdateGuiForSelectedLanguage(language::Arabic);
  EXPECT_EQ(AM->StatusBarLbl->text(), MSG_LKoveMsgStr(71, language::Arabic));
}

// The contact filter's caption reads the new language at once and keeps the
// filter chosen.
TEST(Language, TheContactFilterCaptionFollowsASwitch) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  EXPECT_EQ(AM->Contactst->text(), MSG_LKoveMsgStr(131, language::English));
  AM->UpdateGuiForSelectedLanguage(language::Arabic);
  EXPECT_EQ(AM->Contactst->text(), MSG_LKoveMsgStr(131, language::Arabic));
  // Choosing another filter moves the caption from text 131 to 287. The next switch must then
  // translate 287, which shows that the choice outlives the language change.
  AM->dabtn->click();
  EXPECT_EQ(AM->Contactst->text(), MSG_LKoveMsgStr(287, language::Arabic));
  AM->UpdateGuiForSelectedLanguage(1);
  EXPECT_EQ(AM->Contactst->text(), MSG_LKoveMsgStr(287, 1));
}

TEST(Language, AnIndexBeyondTheColumnsReadsTheLast) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  // The index is clamped before it is stored, so lang itself becomes German and not 9. German is
  // not the right-to-left language, so the ordinary menu follows it too and both columns are the
  // same.
  AM->UpdateGuiForSelectedLanguage(9);
  EXPECT_EQ(AM->lang, language::German);
  ExpectColumn(language::German, language::German);
}

TEST(Language, TheSignOutItemKeepsItsStateAcrossASwitch) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  AM->UpdateGuiForSelectedLanguage(2);
  EXPECT_EQ(Text("SineOut_m"), MSG_LKoveMsgStr(306, 2));
  // Signing in swaps the caption from text 306 to text 2. The switch to column 3 must keep text 2
  // on both items, although the twin goes on reading Arabic.
  ASSERT_TRUE(agent.SignIn("alice"));
  AM->UpdateGuiForSelectedLanguage(3);
  EXPECT_EQ(Text("SineOut_m"), MSG_LKoveMsgStr(2, 3));
  EXPECT_EQ(Text("SineOut_mA"), MSG_LKoveMsgStr(2, language::Arabic));
}

TEST(TrayMenu, TheRightClickPopsTheMenuOfTheLanguage) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  agent.shell().rightClick(QPoint(200, 200));
  EXPECT_TRUE(RunUntil([] { return AM->SysTrayMenu->isVisible(); }));
  // Hidden before the switch, since a menu left open here would make the later check that the
  // ordinary one stays closed fail.
  AM->SysTrayMenu->hide();

  AM->UpdateGuiForSelectedLanguage(language::Arabic);
  agent.shell().rightClick(QPoint(200, 200));
  EXPECT_TRUE(RunUntil([] { return AM->SysTrayMenuA->isVisible(); }));
  EXPECT_FALSE(AM->SysTrayMenu->isVisible());
  // Its painted items show the ordinary captions.
  EXPECT_EQ(Text("OpenKOVE1A"), Text("OpenKOVE1"));
  EXPECT_EQ(Text("Quit1A"), Text("Quit1"));
  AM->SysTrayMenuA->hide();
}

TEST(TrayMenu, OpenRestoresTheWindowAndQuitEndsTheRun) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_FALSE(AM->isVisible());
  AM->Action("OpenKOVE1")->trigger();
  EXPECT_TRUE(AM->isVisible());
  // Hidden again so that the double click has something to restore; otherwise the next check would
  // pass on the window the menu item had opened.
  AM->hide();
  agent.shell().doubleClick();
  EXPECT_TRUE(AM->isVisible());
  AM->Action("Quit1")->trigger();
  EXPECT_TRUE(agentapp::Terminated());
  EXPECT_FALSE(agent.shell().iconShown());
}

TEST(WindowPlace, AParkedWindowComesBackToWhereItWasOrToTheDefault) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  AM->_leftmf = 40;
  AM->_topmf = 50;
  AM->_widthmf = 360;
  AM->_heightmf = 500;
  AM->setGeometry(-10000, -10000, 300, 300);
  AM->BringBackParked();
  EXPECT_EQ(AM->geometry(), QRect(40, 50, 360, 500));

  // The default place, shrunk into the screen where the screen is smaller.
  AM->_leftmf = AM->_topmf = -10000;
  // With the remembered corner parked as well, there is no usable place to return to, so the
  // default is taken.
  AM->setGeometry(-10000, -10000, 300, 300);
  AM->BringBackParked();
  const QRect free = AM->screen()->availableGeometry();
  EXPECT_TRUE(free.contains(AM->geometry()));
  EXPECT_EQ(AM->geometry().left(), 330);
  // The window is fitted to the screen but the remembered fields are not: with 600 pixels of free
  // height the window is 356 by 600, while the fields checked below still hold 700.
  EXPECT_EQ(AM->geometry().size(), QSize(356, std::min(700, free.height())));
  EXPECT_EQ(QRect(AM->_leftmf, AM->_topmf, AM->_widthmf, AM->_heightmf), QRect(330, 114, 356, 700));
}

TEST(UncaughtException, IsLoggedAndShown) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  // In place before the exception is reported, because the text of the box is read back from it.
  BoxAnswerer boxes;
  AM->mainexception(AM, std::runtime_error("the disk is full"));
  int logged = 0;
  for (const agenttest::LoggedLine& line : agent.Logged())
    logged += line.text.find("!! Exception: the disk is full") != std::string::npos;
  EXPECT_EQ(logged, 1);
  ASSERT_TRUE(RunUntil([&] { return !boxes.texts().isEmpty(); }));
  EXPECT_EQ(boxes.texts().value(0), QStringLiteral("the disk is full"));
}

// The pages as a user sees them.
TEST(Screens, SignedInWaitingTrayMenuAndRightToLeft) {
  // Without Xvfb the test returns here and passes with nothing checked.
  if (!testsupport::runsUnderXvfb()) return;
  AgentFixture agent;
  ASSERT_TRUE(agent.StartSignedInAutomatically());
  AM->resize(360, 640);
  // Problems are joined into one string and compared with an empty one, so a failure prints what
  // was found.
  EXPECT_EQ(testsupport::screenshotProblems(*AM, QStringLiteral("agent-signedin")).join('\n').toStdString(), "");

  // Signed in, the tray menu offers the status changes.
  AM->SysTrayMenu->popup(AM->geometry().center());
  EXPECT_EQ(testsupport::screenshotProblems(*AM->SysTrayMenu, QStringLiteral("agent-traymenu")).join('\n').toStdString(),
            "");
  AM->SysTrayMenu->hide();

  // Kept so that the waiting page below is taken in the language the window started in.
  const int language = AM->lang;
  AM->UpdateGuiForSelectedLanguage(language::Arabic);
  EXPECT_EQ(testsupport::screenshotProblems(*AM, QStringLiteral("agent-righttoleft")).join('\n').toStdString(), "");
  AM->UpdateGuiForSelectedLanguage(language);

  ASSERT_EQ(agent.server()->Disconnect("alice"), 1);
  ASSERT_TRUE(RunUntil([] { return !AM->_CPortalSlave1->CoreConnected(); }));
  // The two checks are called directly once the loss of the connection has been noticed, so the
  // waiting page appears without depending on when a timer fires.
  AM->CheckQuorvaneRun();
  AM->CheckWaitTimer();
  EXPECT_EQ(testsupport::screenshotProblems(*AM, QStringLiteral("agent-waiting")).join('\n').toStdString(), "");
}

}  // namespace
