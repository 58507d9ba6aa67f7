// The lost-call list: joining late, the hints, removing what is over and the
// indicator of a new lost call.
#include "support/agentfixture.h"
#include "support/callpeer.h"

#include <QAction>
#include <QHelpEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include "agent/dialogs/kovecall.h"
#include "agent/statuspanel.h"
#include "foundation/texts.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::AgentSession;
using agenttest::BoxAnswerer;
using agenttest::Warning;
using agenttest::WarningIsRed;
using testsupport::RunUntil;

// Reads column 0, so the expectations built on it hold only while the window shows that language.
QString Text(int id) { return MSG_LKoveMsgStr(id, 0); }

// Signs alice in before each test and supplies ways to add missed calls, age them and click them.
// The calls go straight into the session's list and the clicks straight to the grid's handler, so
// most tests need neither a caller nor a visible window.
class LostCalls : public testing::Test {
 protected:
  void SetUp() override {
    agent.WriteSettings();
    agent.Start();
    // A fatal failure here keeps the test body from running, so no test works on a session that
    // never signed in.
    ASSERT_TRUE(agent.SignIn("alice"));
  }
  // Runs for tests that start no media client too, so ending one must also succeed when there is
  // nothing to end.
  void TearDown() override { EXPECT_TRUE(agenttest::EndMediaClient()); }

  // A missed call of `minutes`, aged by `ticks` watchdog ticks.
  static void Missed(int caller, const std::string& room, const std::string& title, int minutes, int ticks = 0,
                     bool personal = false) {
    // A personal call carries no caller name and has its flags turned round; joining one later
    // makes the user the supervisor.
    AgentSession().AppendLostCall(caller, personal ? "" : "bob Tester", room, title, minutes, personal, personal,
                                  !personal);
    for (int i = 0; i < ticks; ++i) AgentSession().CheckCallLost();
  }
  // The rows as the list shows them: each entry numbered in list order.
  static void Listed() {
    // Old row numbers are cleared before new ones are given, so an entry cannot keep a number from
    // an earlier listing. The list may be null, which counts as zero rows.
    AgentSession().ResetRowInList();
    const auto all = AgentSession().GetLostCallAll();
    const int count = all ? all->GetCount() : 0;
    for (int row = 0; row < count; ++row) all->GetKOVEAgentCallLostByOrdId(row)->SetRowInList(row);
    AM->grid_lostcall->setRowCount(count);
  }
  // The rows are numbered anew before each click, so a test can add calls and click at once.
  // Column 2 is the picture that joins.
  static void Click(int row, int column = 2) {
    Listed();
    AM->grid_lostcallClickCell(row, column);
  }

  AgentFixture agent;
};

TEST_F(LostCalls, OnlyTheJoinColumnActsAndNotOnAConferenceThatIsOver) {
  Missed(2, "room-1", "Old", 30);
  Missed(2, "room-2", "New", 30);  // replaces the first
  Missed(3, "room-3", "Short", 1, 1);
  // Row 2 is the call that has run out, so a click that acted would leave a warning; none after
  // columns 0 and 1 proves they are ignored.
  Click(2, 0);
  Click(2, 1);
  EXPECT_EQ(Warning(), QString()) << "only the picture column joins";
  // The replaced call stays in the list as row 0 and is refused with its own text, 149. Row 2 ran
  // out instead and gets 148: by the tick count given further down, 1 minute makes 5 ticks, fewer
  // than the 6 gone at the start.
  Click(0);
  EXPECT_EQ(Warning(), Text(149));
  EXPECT_TRUE(WarningIsRed());
  Click(2);
  EXPECT_EQ(Warning(), Text(148));
  EXPECT_FALSE(agenttest::MediaClientRuns());
}

TEST_F(LostCalls, APendingCallOrAConferenceKeepsTheUserOut) {
  Missed(2, "room-1", "Plans", 30);
  struct Case {
    int presence;
    int text;
    bool running;
  };
  for (const Case& c : {Case{3, 236, true}, Case{4, 236, true}, Case{7, 237, false}, Case{5, 130, false},
                        Case{6, 130, false}}) {
    SCOPED_TRACE(c.presence);
    AM->PerSession(1).FMYState = c.presence;
    // Set to the opposite of what is expected, so the check after the click proves that the click
    // wrote the flag. For presence 3 it goes in false and must come out true.
    AM->_QV_is_running = !c.running;
    Click(0);
    EXPECT_EQ(Warning(), Text(c.text));
    EXPECT_EQ(AM->_QV_is_running, c.running);
  }
  EXPECT_FALSE(agenttest::MediaClientRuns());
}

TEST_F(LostCalls, WhatCannotBeEnteredIsExplainedInABox) {
  Missed(2, "", "No room", 30);
  AM->PerSession(1).FMYState = 1;
  {
    BoxAnswerer boxes;
    Click(0);
    EXPECT_EQ(Warning(), Text(147));
    // The answerer lives in this block alone, so the second half starts with an empty list and can
    // again expect exactly one box.
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.texts()[0].simplified(), Text(147));
  }
  agenttest::WithoutMediaClient missing(agent);
  BoxAnswerer boxes;
  // The call still has no room, yet the text is now 136 and not 147: a missing media client is
  // reported ahead of a missing room.
  Click(0);
  EXPECT_EQ(Warning(), Text(136));
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0].simplified(), Text(136));
}

// One late join: how the call was made and aged, and what the media client and the session must
// then be told.
struct LateJoin {
  int minutes;
  int ticks;  // aged so far
  bool personal;
  int length;  // what is left, in minutes
  const char* role;
};

class JoinLate : public LostCalls, public testing::WithParamInterface<LateJoin> {};

TEST_P(JoinLate, TheMediaClientStartsForWhatIsLeftOfTheConference) {
  const LateJoin c = GetParam();
  Missed(2, "room-5", "Plans", c.minutes, c.ticks, c.personal);
  // Presence 1 lets the join go ahead, unlike the values that keep the user out; a successful join
  // moves it to 3.
  AM->PerSession(1).FMYState = 1;
  Click(0);
  const auto record = agent.installation().waitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->value("room"), "room-5");
  EXPECT_EQ(record->value("role"), c.role);
  EXPECT_EQ(AgentSession().ConfLen(), c.length);
  EXPECT_EQ(AgentSession().ConfTitle(), "Plans");
  // A personal conference gives its user the supervisor's part, which goes with role "2" in the
  // record; an invited one gives role "1".
  EXPECT_EQ(AgentSession().AmISupervisor(), c.personal);
  EXPECT_TRUE(AM->_QV_is_running);
  EXPECT_EQ(AM->PerSession(1).FMYState, 3);
  EXPECT_TRUE(AgentSession().GetLostCallAll()->GetKOVEAgentCallLostByOrdId(0)->IsBackDoor());
}

// 6 x minutes - 1 ticks in all, 6 gone at the start: 5 minutes aged 5 ticks
// leave 18, which are 3 minutes; 3 minutes aged 2 leave 9, 1.5 minutes, which
// round to 2.
INSTANTIATE_TEST_SUITE_P(Ticks, JoinLate,
                         testing::Values(LateJoin{5, 5, true, 3, "2"}, LateJoin{3, 2, false, 2, "1"}),
                         [](const auto& info) { return info.param.personal ? "Personal" : "Invited"; });

TEST_F(LostCalls, HintsNameTheConferenceAsWritten) {
  agenttest::CallPeer bob(agent);
  // The call is placed only after contact 2 is seen at presence 1.
  ASSERT_TRUE(agenttest::SeesContact(2, 1));
  ASSERT_EQ(bob.Call({"1"}, "<b>Plans</b> for the next quarter of the year"), 0);
  ASSERT_TRUE(RunUntil([] { return KOVECALL && KOVECALL->isVisible(); }));
  KOVECALL->EndCallClick();
  ASSERT_TRUE(RunUntil([] { return AgentSession().GetTotalLostCall() == 1; })) << "the refused call is missed";
  Listed();
  // The title is cut after 30 characters and the tags count: "<b>Plans</b>" takes 12 and " for the
  // next quar" the other 18.
  EXPECT_EQ(AM->grid_lostcallGridHint(0, 2), Text(151) + QStringLiteral(" (<b>Plans</b> for the next quar...)"));
  EXPECT_EQ(AM->grid_lostcallGridHint(0, 0), Text(156));
  EXPECT_EQ(AM->grid_lostcallGridHint(1, 2), QString()) << "no call, no hint";

  // The hint goes up as plain text, not as markup.
  QTableWidget& grid = *AM->grid_lostcall;
  // The page is brought to the front and shown first, because the position of the cell comes from
  // the grid's layout.
  AM->MainPager->setCurrentWidget(AM->CallPager);
  AM->show();
  const QPoint at = grid.visualRect(grid.model()->index(0, 2)).center();
  QHelpEvent ask(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(grid.viewport(), &ask);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("<p>") + AM->grid_lostcallGridHint(0, 2).toHtmlEscaped() +
                                  QStringLiteral("</p>"));

  Missed(2, "room-7", "", 30);  // replaces Bob's first call
  Missed(3, "room-8", "Short", 1, 1);
  Listed();
  // The replaced call keeps its title in the hint; just the leading text changes, from 151 to 150.
  EXPECT_EQ(AM->grid_lostcallGridHint(0, 2), Text(150) + QStringLiteral(" (<b>Plans</b> for the next quar...)"));
  EXPECT_EQ(AM->grid_lostcallGridHint(0, 1), Text(155));
  EXPECT_EQ(AM->grid_lostcallGridHint(1, 2), Text(151)) << "no title, no brackets";
  EXPECT_EQ(AM->grid_lostcallGridHint(2, 0), Text(148));
}

// The caller's row reads "From <name>" in every language, Arabic included,
// and a long one is cut by characters, not bytes.
TEST_F(LostCalls, TheCallerReadsInTheShownLanguage) {
  Missed(2, "room-7", "Plans", 30);
  for (const int lang : {language::English, language::Italian, language::Arabic}) {
    // Writing the field switches no captions by itself, so the list is redrawn by hand after each
    // change.
    AM->lang = lang;
    AM->OnUpdateCallLost();
    ASSERT_EQ(AM->grid_lostcall->rowCount(), 1);
    EXPECT_EQ(AM->grid_lostcall->item(0, 1)->text(), MSG_LKoveMsgStr(238, lang) + QStringLiteral(" bob Tester"))
        << "language " << lang;
  }
  // The name alone has 40 characters, so the row passes the limit of 35 whatever the word before
  // it. Arabic letters take more than one byte in UTF-8, so a cut by bytes would end elsewhere.
  AgentSession().AppendLostCall(3, "Bartholomew Montgomery-Featherstonehaugh", "room-8", "", 30, false, false, true);
  AM->OnUpdateCallLost();
  const QString from = MSG_LKoveMsgStr(238, language::Arabic) + QStringLiteral(" Bartholomew Montgomery-Featherstonehaugh");
  QStringList callers;
  // All rows are gathered, so the check does not depend on where the new call is listed.
  for (int row = 0; row < AM->grid_lostcall->rowCount(); ++row) callers << AM->grid_lostcall->item(row, 1)->text();
  EXPECT_TRUE(callers.contains(from.left(35) + QStringLiteral("..."))) << callers.join(QLatin1Char('|')).toStdString();
  AM->lang = language::English;
}

TEST_F(LostCalls, RemoveTakesWhatIsOverAndTheViewsAreExclusive) {
  Missed(2, "room-1", "Old", 30);
  Missed(2, "room-2", "New", 30);
  Missed(3, "room-3", "Short", 1, 1);
  Missed(3, "room-4", "Live", 30);
  // Takes both the call replaced by a newer one from the same caller and the one that ran out; the
  // two that remain keep their order.
  AM->Action("LostCall_Remove")->trigger();
  const auto left = AgentSession().GetLostCallAll();
  ASSERT_NE(left, nullptr);
  ASSERT_EQ(left->GetCount(), 2);
  EXPECT_EQ(left->GetKOVEAgentCallLostByOrdId(0)->GetNameConf(), "room-2");
  EXPECT_EQ(left->GetKOVEAgentCallLostByOrdId(1)->GetNameConf(), "room-4");

  AM->Action("LostCall_SPers")->trigger();
  EXPECT_EQ(AM->_showingcall, 3);
  AM->Action("LostCall_SEnd")->trigger();
  EXPECT_EQ(AM->_showingcall, 2);
  // All four items are looked at, since choosing the last view must also uncheck the one chosen
  // before it.
  for (const char* item : {"LostCall_SAll", "LostCall_SPers", "LostCall_SNotPers", "LostCall_SEnd"})
    EXPECT_EQ(AM->Action(item)->isChecked(), std::string(item) == "LostCall_SEnd") << item;
}

// carol's call to bob, refused, is joined late from the Calls tab while alice
// is the account shown: the server sees both accounts in a conference.
TEST(LostCallsOfTwoAccounts, ALateJoinPutsBothAccountsInAConferenceOnTheServer) {
  AgentFixture agent({testsupport::User(1, "alice", {2, 3}), testsupport::User(2, "bob", {1, 3}),
                      testsupport::User(3, "carol", {1, 2})});
  ASSERT_TRUE(agent.StartSignedInToBoth("alice", "bob"));
  agent.ShowAccount(1);
  agenttest::CallPeer carol(agent, "carol");
  ASSERT_EQ(carol.Call({"2"}, "Plans"), 0);
  ASSERT_TRUE(RunUntil([] { return KOVECALL && KOVECALL->isVisible(); }));
  // The invitation belongs to bob's session although alice's account is shown, so refusing it adds
  // the lost call to the second session.
  ASSERT_EQ(KOVECALL->FCPSlave, AM->_CPortalSlave2.get());
  KOVECALL->EndCallClick();
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave2->GetTotalLostCall() == 1 && AM->grid_lostcall->rowCount() == 1; }));
  // Both accounts must be back at presence 1 on the server before the click; a leftover 3 could
  // otherwise satisfy the final check without a join.
  for (const char* login : {"alice", "bob"})
    ASSERT_TRUE(RunUntil([&] { return agent.server()->User(login)->presence == 1; })) << login;

  AM->show();
  AM->MainPager->setCurrentWidget(AM->CallPager);
  agenttest::ClickCell(*AM->grid_lostcall, 0, 2);

  ASSERT_TRUE(agent.installation().waitForRecord().has_value()) << "the media client was not started";
  for (const char* login : {"alice", "bob"})
    EXPECT_TRUE(RunUntil([&] { return agent.server()->User(login)->presence == 3; }))
        << login << " is at " << agent.server()->User(login)->presence;
  // Ended here because this test does not use the LostCalls fixture and so has no TearDown to do
  // it.
  EXPECT_TRUE(agenttest::EndMediaClient());
}

TEST_F(LostCalls, TheIndicatorBlinksUntilTheCallsPageShows) {
  TStatusPanel& panel = *AM->StatusPanel(2);
  QTest::mouseClick(&panel, Qt::LeftButton);
  EXPECT_NE(AM->MainPager->currentWidget(), AM->CallPager) << "an indicator without its picture is no button";
  // What a new lost call does while the page is hidden.
  panel.SetImageIndex(3);
  panel.SetText(QStringLiteral("Call from: \"bob Tester\""));
  // Started so that the last check, that opening the page stops it, has a running timer to stop.
  AM->CallTimer->start();
  std::vector<int> shown;
  for (int i = 0; i < 4; ++i) {
    // The handler is called directly, giving four steps without waiting. The first step leaves
    // picture 3 in place and the second shows 4, so the blinking starts from the picture already
    // set.
    AM->CallTimerTimer();
    shown.push_back(panel.ImageIndex());
  }
  EXPECT_EQ(shown, (std::vector<int>{3, 4, 3, 4}));
  QTest::mouseClick(&panel, Qt::LeftButton);
  EXPECT_EQ(AM->MainPager->currentWidget(), AM->CallPager);
  EXPECT_EQ(panel.ImageIndex(), -1);
  EXPECT_EQ(panel.Text(), QString());
  EXPECT_FALSE(AM->CallTimer->isActive());
}

}  // namespace
