/*
 * Signs out through the menu actions and checks which sessions end, which page follows and that no
 * reconnection starts behind the user's back. The link between the two is _personaldiscon: signing
 * out sets it for the sessions concerned, and a later CheckQuorvaneRun must then leave the
 * countdown stopped. The rest of the tests select contacts or groups in the tree, call
 * UpdateMenuonSelection and compare the menu actions and big buttons with a table. That part
 * depends on the contacts' states, so it waits for these and for the tree nodes before it selects
 * anything.
 */
#include "support/agentfixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

#include <gtest/gtest.h>

#include "agent/contacthandler.h"
#include "agent/mytreenode.h"
#include "foundation/rgnbutton.h"
#include "foundation/texts.h"
#include "serverlink/messages/catalogue_contacts.h"
#include "serverlink/messages/catalogue_session.h"

namespace {

using namespace std::chrono_literals;

using agenttest::AgentFixture;
using serverlink::TMessageKOVE_AUTH_REQ;
using serverlink::TMessageKOVE_QUIT;
using testsupport::RunUntil;

TCPortalSlave& One() { return *AM->_CPortalSlave1; }
TCPortalSlave& Two() { return *AM->_CPortalSlave2; }

// Only the shown session may send its QUIT. The agent then shows the other one and stays on the
// main page, and the action still reads "Sign out" because a session is left to sign out of.
TEST(SignOut, WithTwoSessionsEndsOnlyTheShownOne) {
  AgentFixture agent;
  agent.WriteSettings([](TIniMngKOVE& s) {
    s.enabless = 1;
    s.newlogin = 1;
  });
  agent.Start();
  agent.DriveTimersByHand();
  ASSERT_TRUE(agent.SignInBoth("alice", "bob"));
  TCPortalSlave& shown = *AM->_CPortalSlave;
  TCPortalSlave& other = &shown == &One() ? Two() : One();
  // SignInBoth gave alice to session 1 and bob to session 2, but either may be the shown one, so
  // the logins are derived from it.
  const std::string shownLogin = &shown == &One() ? "alice" : "bob";
  const std::string otherLogin = &shown == &One() ? "bob" : "alice";

  AM->Action("SineOut_m")->trigger();
  EXPECT_TRUE(agent.server()->WaitFor<TMessageKOVE_QUIT>(shownLogin));
  EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_QUIT>(otherLogin, 300ms));
  EXPECT_FALSE(shown.CoreConnected());
  EXPECT_TRUE(other.CoreConnected());
  EXPECT_EQ(AM->_CPortalSlave, &other);
  // The mark is set for the session the user ended and for no other; were it set on both, a later
  // loss of the remaining session would look like the user's own wish.
  EXPECT_TRUE(AM->PerSession(shown.CoreId())._personaldiscon);
  EXPECT_FALSE(AM->PerSession(other.CoreId())._personaldiscon);
  EXPECT_EQ(AM->Action("SineOut_m")->text(), QStringLiteral("Sign out"));
  EXPECT_TRUE(AM->MainPager->isVisibleTo(AM));
  // Signed out by the user: the watchdog leaves it so.
  AM->CheckQuorvaneRun();
  EXPECT_FALSE(AM->CheckWait->isActive());
}

// With its only session gone the agent returns to the login page, and the same action now offers
// that page instead of a sign-out. The search box is emptied as well, back to its hint text.
TEST(SignOut, WithOneSessionEndsEverythingAndTurnsIntoTheLoginPage) {
  AgentFixture agent;
  ASSERT_TRUE(agent.StartSignedInAutomatically());

  AM->Action("Offline_P")->trigger();  // the tray menu's "Offline"
  EXPECT_TRUE(agent.server()->WaitFor<TMessageKOVE_QUIT>("alice"));
  EXPECT_FALSE(One().CoreConnected());
  EXPECT_FALSE(AM->FKOVE_STATE);
  EXPECT_EQ(AM->Action("SineOut_m")->text(), QStringLiteral("Login page"));
  EXPECT_EQ(AM->Action("SineOut_mA")->text(), MSG_LKoveMsgStr(306, language::Arabic));
  EXPECT_TRUE(AM->LoginPager->isVisibleTo(AM));
  EXPECT_TRUE(AM->WelcomeMsg->isVisibleTo(AM));
  EXPECT_TRUE(AM->_showpopup);
  EXPECT_TRUE(AM->NameSearch->text().isEmpty());
  EXPECT_EQ(AM->NameSearch->placeholderText(), QStringLiteral("Search..."));
  // Both sessions are marked although only the first was signed in, unlike the sign-out with two
  // sessions, which marks just the shown one. The watchdog pass below must therefore find nothing
  // to reconnect.
  for (int core : {1, 2}) EXPECT_TRUE(AM->PerSession(core)._personaldiscon) << core;
  AM->CheckQuorvaneRun();
  EXPECT_FALSE(AM->CheckWait->isActive());
  EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice", 300ms));
}

// While the agent waits to reconnect, the action reads "Login page" and has another task: it has
// to stop the countdown and the watchdog, not end a session.
TEST(SignOut, LoginPageStopsARunningCountdown) {
  AgentFixture agent;
  ASSERT_TRUE(agent.StartSignedInAutomatically());
  ASSERT_EQ(agent.server()->Disconnect("alice"), 1);
  ASSERT_TRUE(RunUntil([] { return !One().CoreConnected(); }));
  AM->CheckQuorvaneRun();
  ASSERT_TRUE(AM->CheckWait->isActive());
  ASSERT_EQ(AM->Action("SineOut_m")->text(), QStringLiteral("Login page"));
  // One tick brings the text to 9 seconds, which proves that the countdown was really running
  // before the action stops it.
  AM->CheckWaitTimer();
  ASSERT_EQ(AM->WarnMsg->text(), QStringLiteral("Reconnection within 9 seconds"));

  AM->Action("SineOut_m")->trigger();
  EXPECT_TRUE(AM->WarnMsg->text().isEmpty());
  EXPECT_FALSE(AM->CheckWait->isActive());
  EXPECT_FALSE(AM->CheckQuorvane->isActive());
  EXPECT_EQ(agent.CountLogged("CheckQuorvane.Enabled := FALSE (2)"), 1);
  EXPECT_TRUE(AM->LoginPager->isVisibleTo(AM));
  for (int core : {1, 2}) {
    // The user's choice is recorded as such and not as a refused password, so _loginfailedfordata
    // has to stay false.
    EXPECT_TRUE(AM->PerSession(core)._personaldiscon) << core;
    EXPECT_FALSE(AM->PerSession(core)._loginfailedfordata) << core;
  }
  // Nine seconds were left, so ten more ticks go past the end of the stopped countdown. Neither
  // they nor another watchdog pass may lead to a request.
  for (int i = 0; i < 10; ++i) AM->CheckWaitTimer();
  AM->CheckQuorvaneRun();
  EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice", 500ms));
}

// The contact menu and the big buttons follow what is selected in the tree.
// alice's contacts: bob and carol signed in, dave offline, erin an offline
// room system behind the gateway; her server allows neither audio calls nor
// guests by e-mail.
struct SelectionCase {
  const char* name;
  std::vector<std::string> contacts;  // selected under the main group
  bool groupOnly;                     // the empty group "Friends" instead
  // The expected states, in this order: a message to one contact together with the chat button, a
  // message to many, the call button with its menu entry, and renaming or deleting a group.
  bool toOne, toMany, call, rename;
};

// Found by GoogleTest when it prints a parameter; without it the raw bytes of the structure would
// appear, pointers included, and differ from run to run.
void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.name; }

class Selection : public testing::TestWithParam<SelectionCase> {};

// Returns null as long as the tree has no main group, so callers poll it. Items that From does not
// turn into a node are skipped.
const TMyTreeNode* MainGroup() {
  for (int i = 0; i < AM->tree_gestione->topLevelItemCount(); ++i) {
    const TMyTreeNode* group = TMyTreeNode::From(AM->tree_gestione->topLevelItem(i));
    if (group && group->IsMainGroupNode()) return group;
  }
  return nullptr;
}

// Users are numbered from 1, so alice is users[0] and carol users[2]. The contact lists are made
// mutual: dave and erin name alice when they are created, carol is given her here, and alice lists
// 2 to 5. A new user must be added on both sides.
std::vector<conference::UserRecord> FiveUsers() {
  auto users = testsupport::ThreeUsers();
  users.push_back(testsupport::User(4, "dave", {1}));
  users.push_back(testsupport::User(5, "erin", {1}));
  users.back().h323 = "T100";
  users[0].contacts = {2, 3, 4, 5};
  users[2].contacts = {1};
  return users;
}

TEST_P(Selection, EnablesWhatTheContactsAllow) {
  const SelectionCase& c = GetParam();
  conference::ServerOptions options;
  options.useAudioCall = false;
  options.enableAnonymous = false;
  options.enableH323 = true;
  AgentFixture agent(options, FiveUsers());
  // Declared after the fixture, so the two sessions end before the server they are connected to.
  // They stay signed in for the whole test, which keeps bob and carol online.
  testsupport::SessionOwner bob, carol;
  ASSERT_TRUE(testsupport::SignedIn(agent.server(), bob, "bob"));
  ASSERT_TRUE(testsupport::SignedIn(agent.server(), carol, "carol"));
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  // What gets enabled depends on who is online, so the selection has to wait until both states
  // have arrived.
  ASSERT_TRUE(RunUntil([] { return One().GetKOVEAgentStatusByDbId(3) == 1 && One().GetKOVEAgentStatusByDbId(2) == 1; }));

  // Signing in put her four contacts under the main group.
  const std::map<std::string, int> ids = {{"bob", 2}, {"carol", 3}, {"dave", 4}, {"erin", 5}};
  std::map<std::string, TMyTreeNode*> nodes;
  // Looks all four contacts up again on each round until none is null, because the nodes appear as
  // the contact list comes in.
  ASSERT_TRUE(RunUntil([&] {
    const TMyTreeNode* main = MainGroup();
    if (!main) return false;
    for (const auto& [login, id] : ids) nodes[login] = AM->_ContactHnd->ExistUser(main->Name(), id);
    return std::ranges::all_of(nodes, [](const auto& node) { return node.second != nullptr; });
  }));
  // Inserted in every case but selected only for "groupOnly", so the other rows also run with a
  // second group in the tree.
  TMyTreeNode* friends = AM->_ContactHnd->InsertGroupWithIni("Friends", false, false);
  ASSERT_NE(friends, nullptr);
  AM->tree_gestione->clearSelection();
  if (c.groupOnly) friends->setSelected(true);
  for (const std::string& login : c.contacts) nodes[login]->setSelected(true);
  AM->UpdateMenuonSelection();

  // In the table one contact, even offline, is enough for a message to one; a message to many
  // takes two online. A call needs somebody online or the room system: dave alone leaves it off,
  // erin alone turns it on.
  EXPECT_EQ(AM->Action("SendMessageToOne_PM")->isEnabled(), c.toOne);
  EXPECT_EQ(AM->KOVE_CHAT2->Enabled(), c.toOne);
  EXPECT_EQ(AM->Action("SendMessageToMany_PM")->isEnabled(), c.toMany);
  EXPECT_EQ(AM->KOVE_CALL->Enabled(), c.call);
  EXPECT_EQ(AM->Action("StartCall_PM")->isEnabled(), c.call);
  EXPECT_EQ(AM->Action("RenameGrp_PM")->isEnabled(), c.rename);
  EXPECT_EQ(AM->Action("DeleteGrp_PM")->isEnabled(), c.rename);
  EXPECT_EQ(AM->Action("RemoveFromContact_PM")->isEnabled(), !c.contacts.empty());
  EXPECT_EQ(AM->Action("SendEmail_PM")->isEnabled(), !c.contacts.empty());
  EXPECT_FALSE(AM->Action("CCSel_PM")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Selection,
    testing::Values(SelectionCase{"onlineAndOffline", {"bob", "dave"}, false, true, false, true, false},
                    SelectionCase{"twoOnline", {"bob", "carol"}, false, true, true, true, false},
                    SelectionCase{"offlineOnly", {"dave"}, false, true, false, false, false},
                    SelectionCase{"offlineRoomSystem", {"erin"}, false, true, false, true, false},
                    SelectionCase{"groupOnly", {}, true, false, false, false, true},
                    SelectionCase{"nothing", {}, false, false, false, false, false}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

// The table's "nothing" row turns the call button off. During a call the same button hangs up, so
// an empty selection must not take it away.
TEST(Selection, NothingSelectedLeavesTheHangUpButton) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  AM->SetState(1, 6, false, false);  // waiting for the call to be joined: the button hangs up
  ASSERT_TRUE(AM->_can_stop_call);
  AM->tree_gestione->clearSelection();
  AM->UpdateMenuonSelection();
  EXPECT_TRUE(AM->KOVE_CALL->Enabled());
  EXPECT_TRUE(AM->Action("StartCall_PM")->isEnabled());
  EXPECT_FALSE(AM->Action("SendMessageToOne_PM")->isEnabled());
  // A refresh by state runs apart from the one by selection and must keep the button enabled too.
  AM->UpdateGUIonState(false);
  EXPECT_TRUE(AM->KOVE_CALL->Enabled());
}

}  // namespace
