/*
 * Runs the agent against a test server and follows a user's presence through the places that hold
 * it: the agent's record for each session, the session itself, the widgets and the server. Changes
 * enter through a menu action, SetState, a switch of the shown account, a lost link or a call, and
 * are read back from those places. States 101 and 102 reach the server as they are, but the
 * session holds them as 2, so only the agent's record can restore them. Each test starts its own
 * agent; session 1 is alice's and session 2 bob's.
 */
#include "support/agentfixture.h"
#include "support/traypictures.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include "foundation/rgnbutton.h"
#include "serverlink/messages/catalogue_contacts.h"
#include "serverlink/messages/catalogue_session.h"

namespace {

using namespace std::chrono_literals;

using agenttest::AgentFixture;
using serverlink::TMessageKOVE_AUTH_REQ;
using serverlink::TMessageKOVE_CHANGE_ST_REQ;
using testsupport::RunUntil;

TCPortalSlave& One() { return *AM->_CPortalSlave1; }
TCPortalSlave& Two() { return *AM->_CPortalSlave2; }

// The next presence the server is told by that user; -1 when none comes.
int NextStatusAtServer(AgentFixture& agent, const std::string& login,
                       std::chrono::milliseconds timeout = 5s) {
  // No presence has the value -1, so a short time-out turns this into a check that nothing was
  // sent.
  const auto request = agent.server()->WaitFor<TMessageKOVE_CHANGE_ST_REQ>(login, timeout);
  return request ? request->Status() : -1;
}

// A presence chosen from one of the three menus (or a right-to-left twin).
struct CommandCase {
  const char* item;
  int state;
  const char* label;
  const char* mainItem;
  const char* statusBarItem;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.item; }

class StatusCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(StatusCommand, SetsThePresenceShowsItAndTellsTheServer) {
  const CommandCase& c = GetParam();
  AgentFixture agent;
  agent.WriteSettings();
  agenttest::WriteTrayPictures(agent.CopySkin());
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  // A fresh sign-in is online already, so the online case needs another presence to come from.
  // Reading the 2 at the server first keeps it from being taken for the answer to the command
  // under test.
  if (c.state == 1) {  // from another presence back to online
    AM->Action("DonotDisturbSt")->trigger();
    ASSERT_EQ(NextStatusAtServer(agent, "alice"), 2);
  }

  AM->Action(c.item)->trigger();
  EXPECT_EQ(NextStatusAtServer(agent, "alice"), c.state);
  EXPECT_EQ(AM->PerSession(1).FMYState, c.state);
  // The session cannot hold the states above 100: for 102 it keeps 2, while the agent's own record
  // and the request to the server both carry 102.
  EXPECT_EQ(One().GetStatus(), c.state > 100 ? 2 : c.state);
  EXPECT_EQ(AM->StatusBarLbl->text(), QLatin1String(c.label));
  EXPECT_TRUE(AM->StatusBarBtn->isEnabled());
  EXPECT_EQ(agenttest::ColourOf(agent.shell().icon()), agenttest::TrayColour(c.state));
  for (const char* name : {"OnlineSt", "DonotDisturbSt", "NotPresentSt", "NotAvailableSt"}) {
    const bool mine = qstrcmp(name, c.mainItem) == 0;
    // Each item has a twin with an A at the end of its name, and the two must agree. For DND_p
    // both DonotDisturbSt items are checked and disabled, and the other six are unchecked and
    // enabled.
    for (const QString& n : {QString(QLatin1String(name)), QLatin1String(name) + QLatin1Char('A')}) {
      QAction* item = AM->Action(n.toLatin1().constData());
      EXPECT_EQ(item->isChecked(), mine) << n.toStdString();
      EXPECT_EQ(item->isEnabled(), !mine) << n.toStdString();
    }
  }
  EXPECT_FALSE(AM->Action(c.statusBarItem)->isEnabled());
  EXPECT_TRUE(AM->Action(c.statusBarItem)->isChecked());
  EXPECT_TRUE(AM->Action("StatusBarOffline")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Menus, StatusCommand,
    testing::Values(CommandCase{"OnlineSt", 1, "Available", "OnlineSt", "StatusBarOnline"},
                    CommandCase{"DND_p", 2, "Do not disturb", "DonotDisturbSt", "StatusBarDnD"},
                    CommandCase{"StatusBarNotPres", 101, "Not present", "NotPresentSt", "StatusBarNotPres"},
                    CommandCase{"NotAvailableStA", 102, "Busy", "NotAvailableSt", "StatusBarNotAvail"}));

TEST(PresenceStates, AWaitNeverReachesTheSessionAndLocksTheStatusMenus) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  for (int wait : {5, 6, 7}) {
    AM->SetState(1, wait, false, false);
    EXPECT_EQ(AM->PerSession(1).FMYState, wait);
    EXPECT_EQ(One().GetStatus(), 1) << wait;
    EXPECT_FALSE(AM->ConnSwitch->isEnabled());
    EXPECT_FALSE(AM->StatusBarLbl->isEnabled());
    EXPECT_FALSE(AM->StatusBarBtn->isEnabled());
    EXPECT_FALSE(AM->Action("ChangeOnlineStatus_m")->isEnabled());
    EXPECT_FALSE(AM->Action("ChangeStatus_PA")->isEnabled());
    EXPECT_FALSE(AM->Action("EnterInCnf")->isEnabled());
  }
  // One wait after the loop serves all three states, since a request sent for any of them would be
  // found here.
  EXPECT_EQ(NextStatusAtServer(agent, "alice", 300ms), -1);
}

TEST(PresenceStates, TheSessionNotShownChangesOnlyItsOwnFields) {
  AgentFixture agent;
  ASSERT_TRUE(agent.StartSignedInToBoth());
  // Which account is shown after the start is not assumed; the test takes the other one. SetState
  // gets that session's CoreId, so the label of the shown account has to stay at Available.
  TCPortalSlave& hidden = AM->_CPortalSlave == &One() ? Two() : One();
  AM->SetState(hidden.CoreId(), 101, false, false);
  EXPECT_EQ(AM->PerSession(hidden.CoreId()).FMYState, 101);
  EXPECT_EQ(hidden.GetStatus(), 2);  // the session keeps its local states as do not disturb
  EXPECT_EQ(AM->ShownState(), 1);
  EXPECT_EQ(AM->StatusBarLbl->text(), QStringLiteral("Available"));
}

// The two local presences the session can only carry as "Do not disturb".
struct LocalPresenceCase {
  const char* item;
  int state;
  const char* label;
};

void PrintTo(const LocalPresenceCase& c, std::ostream* out) { *out << c.state; }

class LocalPresenceOnTheSwitch : public testing::TestWithParam<LocalPresenceCase> {};

TEST_P(LocalPresenceOnTheSwitch, ComesBackWhenTheAccountIsShownAgain) {
  const LocalPresenceCase& c = GetParam();
  AgentFixture agent;
  ASSERT_TRUE(agent.StartSignedInToBoth());
  agent.ShowAccount(1);
  AM->Action(c.item)->trigger();
  ASSERT_EQ(NextStatusAtServer(agent, "alice"), c.state);

  agent.ShowAccount(2);
  ASSERT_EQ(AM->_CPortalSlave, &Two());
  EXPECT_EQ(AM->StatusBarLbl->text(), QStringLiteral("Available"));
  agent.ShowAccount(1);
  ASSERT_EQ(AM->_CPortalSlave, &One());
  // The label must come from the agent's record. The session itself holds 2, and restoring from it
  // would show "Do not disturb" instead of "Not present" or "Busy".
  EXPECT_EQ(AM->PerSession(1).FMYState, c.state);
  EXPECT_EQ(AM->StatusBarLbl->text(), QLatin1String(c.label));
}

TEST_P(LocalPresenceOnTheSwitch, ComesBackWhenTheShownAccountDrops) {
  const LocalPresenceCase& c = GetParam();
  AgentFixture agent;
  ASSERT_TRUE(agent.StartSignedInToBoth());
  // Bob's presence is set while his account is shown and then hidden behind alice's, so the agent
  // has to bring it back without a command when her link drops.
  agent.ShowAccount(2);
  AM->Action(c.item)->trigger();
  ASSERT_EQ(NextStatusAtServer(agent, "bob"), c.state);
  agent.ShowAccount(1);
  ASSERT_EQ(AM->_CPortalSlave, &One());

  ASSERT_EQ(agent.server()->Disconnect("alice"), 1);
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave == &Two(); }));
  EXPECT_EQ(AM->PerSession(2).FMYState, c.state) << "what a lost connection of bob's would bring back";
  EXPECT_EQ(AM->StatusBarLbl->text(), QLatin1String(c.label));
  // Showing an account again is no change of presence, so the server gets no new request for bob.
  EXPECT_EQ(NextStatusAtServer(agent, "bob", 300ms), -1);
}

INSTANTIATE_TEST_SUITE_P(Table, LocalPresenceOnTheSwitch,
                         testing::Values(LocalPresenceCase{"NotPresentSt", 101, "Not present"},
                                         LocalPresenceCase{"NotAvailableSt", 102, "Busy"}));

// Waiting for the call to be joined, newer servers let the caller hang up.
struct HangUpCase {
  const char* version;
  bool hangUp;
};

class WaitForTheJoin : public testing::TestWithParam<HangUpCase> {};

TEST_P(WaitForTheJoin, OffersAHangUpFromTheServerVersionOn) {
  conference::ServerOptions options;
  options.version = GetParam().version;
  AgentFixture agent(options);
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  AM->SetState(1, 6, false, false);
  EXPECT_EQ(AM->_can_stop_call, GetParam().hangUp);
  EXPECT_EQ(AM->Action("StartCall_PM")->text(), GetParam().hangUp ? QStringLiteral("Hang up") : QStringLiteral("Call"));
  EXPECT_EQ(AM->Action("StartCall_PM")->isEnabled(), GetParam().hangUp);
  // No refresh takes the hang-up away while the call is waited for.
  AM->UpdateMenuAllDisabled();
  EXPECT_EQ(AM->KOVE_CALL->Enabled(), GetParam().hangUp);
}

// The cut-off lies after 20120914 and no later than 20130930. At the older version the item keeps
// its Call text and stays disabled.
INSTANTIATE_TEST_SUITE_P(Versions, WaitForTheJoin,
                         testing::Values(HangUpCase{"20130930", true}, HangUpCase{"20120914", false}));

// A reconnection gives back the presence of before the loss.
struct LossCase {
  const char* name;
  int before;
  // Differs from the state before only for a conference: 3 comes back as 1, while 101 and 102
  // return unchanged.
  int after;
  bool told;  // the server is told, since online is what it assumes
};

class PresenceAcrossALoss : public testing::TestWithParam<LossCase> {};

TEST_P(PresenceAcrossALoss, ComesBackAsRemembered) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  // SetState sets the agent's side here, and the request is sent by hand. It is read at once,
  // whatever its value, so that it cannot pass for the report after the reconnection.
  AM->SetState(1, GetParam().before, false, false);
  One().send_KOVE_CHANGE_ST_REQ(GetParam().before, false);
  ASSERT_GE(NextStatusAtServer(agent, "alice"), 0);

  ASSERT_EQ(agent.server()->Disconnect("alice"), 1);
  ASSERT_TRUE(RunUntil([] { return !One().CoreConnected(); }));
  // The field is 0 while the link is down, so the presence to bring back has to be remembered
  // apart from it.
  EXPECT_EQ(AM->PerSession(1).FMYState, 0);
  ASSERT_TRUE(agent.SignIn("alice"));

  EXPECT_EQ(AM->PerSession(1).FMYState, GetParam().after);
  // A report that is due ends the wait as soon as it comes; the online and conference cases, where
  // none is due, wait the full 500 ms.
  EXPECT_EQ(NextStatusAtServer(agent, "alice", GetParam().told ? 5s : 500ms), GetParam().told ? GetParam().after : -1);
  ASSERT_TRUE(RunUntil([&] { return agent.server()->User("alice")->presence == GetParam().after; }));
}

INSTANTIATE_TEST_SUITE_P(Table, PresenceAcrossALoss,
                         testing::Values(LossCase{"notPresent", 101, 101, true}, LossCase{"busy", 102, 102, true},
                                         LossCase{"online", 1, 1, false}, LossCase{"conference", 3, 1, false}),
                         [](const testing::TestParamInfo<LossCase>& info) { return info.param.name; });

// After a reconnection the agent reports the presence it remembers. A server
// that leaves that report unacknowledged loses the link at talk_timeout, seen
// at the transport's next 500 ms tick, whatever it sends meanwhile: servers
// from 20120914 send the user's groups then, and keep sending group changes.
struct UnacknowledgedReportCase {
  const char* name;
  const char* version;
  bool groupsArrive;
};

class UnacknowledgedReportAfterALoss : public testing::TestWithParam<UnacknowledgedReportCase> {};

TEST_P(UnacknowledgedReportAfterALoss, EndsTheLinkAtTheTalkTimeout) {
  const UnacknowledgedReportCase& c = GetParam();
  conference::ServerOptions options;
  options.version = c.version;
  auto users = testsupport::ThreeUsers();
  users[0].groups = {{"Work", {2}}, {"Family", {}}};
  AgentFixture agent(options, users);
  agent.WriteSettings([](TIniMngKOVE& s) { s.talk_timeout = 8; });
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  AM->Action("NotPresentSt")->trigger();
  ASSERT_EQ(NextStatusAtServer(agent, "alice"), 101);

  conference::LinkFaults unanswered;
  // Set after the first report has come through and before the link is cut, so it is the report on
  // the new link that stays unacknowledged.
  unanswered.withholdAckOfType = serverlink::KOVE_CHANGE_ST_REQ;
  ASSERT_EQ(agent.server()->SetLinkFaults("", unanswered), 1);
  ASSERT_EQ(agent.server()->Disconnect("alice"), 1);
  ASSERT_TRUE(RunUntil([] { return !One().CoreConnected(); }));
  ASSERT_TRUE(agent.SignIn("alice"));
  ASSERT_EQ(NextStatusAtServer(agent, "alice"), 101) << "the presence remembered across the loss";
  const auto reported = std::chrono::steady_clock::now();

  const auto lost = [] { return !One().CoreConnected(); };
  int groups = 0;
  // The 20 s cap ends the loop if the link never drops. RunUntil waits up to 250 ms but returns
  // early when it does, so about four groups go out each second.
  while (!lost() && std::chrono::steady_clock::now() - reported < 20s) {
    if (c.groupsArrive) {
      serverlink::TMessageKOVE_MNG_GROUP group;
      group.SetDbId(1);
      group.SetOp(2);
      group.SetGroupName("Group " + std::to_string(++groups));
      agent.server()->Push("alice", group);
    }
    RunUntil(lost, 250ms);
  }
  const auto waited = std::chrono::steady_clock::now() - reported;

  ASSERT_TRUE(lost()) << groups << " group frames came in and the link is still up";
  // Counted from when the test saw the server take the report, a little after it was written.
  EXPECT_GT(waited, 7500ms);
  // The upper bound is the 8 s time-out, one 500 ms tick and 700 ms of slack, 9.2 s in all. The
  // lower one, 7.5 s, allows for the clock starting late.
  EXPECT_LT(waited, 8500ms + 700ms) << "one tick past the time-out, and some slack for a busy machine";
  if (c.groupsArrive) {
    // At one group every 250 ms, 7.5 s give about 30; asking for 20 leaves room for slow rounds
    // and still shows steady traffic.
    EXPECT_GE(groups, 20);
    EXPECT_TRUE(agent.server().WaitForLine("KOVE_MNG_GROUP", 0ms)) << "the server's groups reached the agent";
  }
}

// 20120914 is the first version that sends groups, so 20120515 is the silent case, in which the
// test pushes none either. The hang-up tested above has a cut-off of its own, later than this one.
INSTANTIATE_TEST_SUITE_P(
    Servers, UnacknowledgedReportAfterALoss,
    testing::Values(UnacknowledgedReportCase{"silentOlderServer", "20120515", false},
                    UnacknowledgedReportCase{"groupsFromTheServer", "20120914", true},
                    UnacknowledgedReportCase{"groupsFromANewerServer", "20130930", true}),
    [](const testing::TestParamInfo<UnacknowledgedReportCase>& info) { return std::string(info.param.name); });

TEST(PreCallPresence, EverySignedInSessionGoesBackAndTellsItsServer) {
  AgentFixture agent;
  ASSERT_TRUE(agent.StartSignedInToBoth());
  // An invitation waits on both: one was busy before it, the other's memory is a wait.
  AM->PerSession(1).FMYStateBeforeCall = 2;
  // 6 is a wait and no presence to return to, so this session must fall back to 1 while the first
  // gets its 2.
  AM->PerSession(2).FMYStateBeforeCall = 6;
  // Both sessions now stand in a wait, which is not reported to the server, so the requests read
  // below come from the restore.
  for (int core : {1, 2}) AM->SetState(core, 7, false, false);

  AM->RestorePreCallPresence();
  EXPECT_EQ(AM->PerSession(1).FMYState, 2);
  EXPECT_EQ(AM->PerSession(2).FMYState, 1);
  EXPECT_EQ(NextStatusAtServer(agent, "alice"), 2);
  EXPECT_EQ(NextStatusAtServer(agent, "bob"), 1);
  EXPECT_EQ(One().GetStatus(), 2);
  EXPECT_EQ(Two().GetStatus(), 1);
}

TEST(PreCallPresence, AConferenceStartedFromAnInvitationPutsEverySessionInIt) {
  AgentFixture agent;
  ASSERT_TRUE(agent.StartSignedInToBoth());
  // Unlike a wait, state 3 is reported to the server, and for both sessions although only one of
  // them is shown.
  AM->OnStartConfFromKoveCall();
  for (int core : {1, 2}) EXPECT_EQ(AM->PerSession(core).FMYState, 3) << core;
  EXPECT_EQ(NextStatusAtServer(agent, "alice"), 3);
  EXPECT_EQ(NextStatusAtServer(agent, "bob"), 3);
  EXPECT_EQ(AM->StatusBarLbl->text(), QStringLiteral("In conference"));
  EXPECT_FALSE(AM->StatusBarBtn->isEnabled());
  EXPECT_TRUE(AM->Action("CloseQV_m")->isEnabled());
}

}  // namespace
