#include "support/agentfixture.h"
#include "support/childprocess.h"
#include "support/traypictures.h"

#include <QAction>
#include <QLabel>
#include <QTabWidget>

#include <fstream>
#include <gtest/gtest.h>

#include "serverlink/messages/catalogue_contacts.h"
#include "serverlink/messages/catalogue_session.h"

namespace {

using namespace std::chrono_literals;

using agenttest::AgentFixture;
using serverlink::TMessageKOVE_AUTH_REQ;
using serverlink::TMessageKOVE_CHANGE_ST_REQ;
using testsupport::ChildProcess;
using testsupport::RunUntil;

TCPortalSlave& One() { return *AM->_CPortalSlave1; }
TCPortalSlave& Two() { return *AM->_CPortalSlave2; }

int NextStatusAtServer(AgentFixture& agent, const std::string& login, std::chrono::milliseconds timeout = 5s) {
  const auto request = agent.server()->WaitFor<TMessageKOVE_CHANGE_ST_REQ>(login, timeout);
  return request ? request->Status() : -1;
}

// The stand-in media client started by the user, with a saved session.
std::unique_ptr<ChildProcess> StartMediaClient(AgentFixture& agent) {
  const std::string session = agent.dataRoot() + "/meeting.tpq";
  std::ofstream(session) << "[session]\n";
  auto client = std::make_unique<ChildProcess>(agent.installation().program(), std::vector<std::string>{session});
  EXPECT_TRUE(RunUntil([] { return AM->QuorvaneExists(); }));
  return client;
}

void SignInTwo(AgentFixture& agent) {
  agent.WriteSettings([](TIniMngKOVE& s) {
    s.enabless = 1;
    s.newlogin = 1;
  });
  agent.Start();
  agent.DriveTimersByHand();
  ASSERT_TRUE(agent.SignInBoth("alice", "bob"));
}

TEST(Watchdog, TheMediaClientOnItsOwnMakesEverySessionBusyAndItsEndBringsThemBack) {
  AgentFixture agent;
  SignInTwo(agent);
  agent.ShowAccount(1);  // the checks read alice's presence from the window
  ASSERT_EQ(AM->_CPortalSlave, &One());
  // bob's presence is imposed: it is neither counted nor told.
  AM->SetState(2, 3, false, true);
  EXPECT_EQ(NextStatusAtServer(agent, "bob", 300ms), -1);

  auto client = StartMediaClient(agent);
  AM->CheckQuorvaneRun();
  EXPECT_EQ(AM->PerSession(1).FMYState, 4);
  EXPECT_EQ(AM->PerSession(2).FMYState, 3);
  EXPECT_EQ(NextStatusAtServer(agent, "alice"), 3);  // the media client's own conference is told as one
  EXPECT_EQ(NextStatusAtServer(agent, "bob", 300ms), -1);
  EXPECT_FALSE(AM->Action("EnterInCnf")->isEnabled());
  EXPECT_FALSE(AM->Action("EnterInCnfA")->isEnabled());
  EXPECT_EQ(AM->StatusBarLbl->text(), QStringLiteral("In conference"));
  EXPECT_TRUE(AM->Action("CloseQV_m")->isEnabled());

  AM->CloseQV_mClick();
  ASSERT_TRUE(client->waitForExit(5s));
  ASSERT_TRUE(RunUntil([] { return !AM->QuorvaneExists(); }));
  AM->CheckQuorvaneRun();
  EXPECT_EQ(AM->PerSession(1).FMYState, 1);
  EXPECT_EQ(AM->PerSession(2).FMYState, 3);
  EXPECT_EQ(NextStatusAtServer(agent, "alice"), 1);
  EXPECT_EQ(NextStatusAtServer(agent, "bob", 300ms), -1);
  EXPECT_TRUE(AM->Action("EnterInCnf")->isEnabled());
}

TEST(Watchdog, AConferenceWhoseMediaClientNeverStartsEndsOnTheFourthTick) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  agent.DriveTimersByHand();
  ASSERT_TRUE(agent.SignIn("alice"));
  AM->DonotDisturbStClick();
  ASSERT_EQ(NextStatusAtServer(agent, "alice"), 2);
  AM->OnStartConfFromKoveCall();
  ASSERT_EQ(NextStatusAtServer(agent, "alice"), 3);
  for (int tick = 1; tick <= 3; ++tick) {
    AM->CheckQuorvaneRun();
    EXPECT_EQ(AM->PerSession(1).FMYState, 3) << tick;
  }
  EXPECT_EQ(NextStatusAtServer(agent, "alice", 300ms), -1);
  AM->CheckQuorvaneRun();
  EXPECT_EQ(AM->PerSession(1).FMYState, 2);
  EXPECT_EQ(NextStatusAtServer(agent, "alice"), 2);
  EXPECT_EQ(AM->StatusBarLbl->text(), QStringLiteral("Do not disturb"));
}

TEST(Watchdog, ASignInWhileTheMediaClientRunsIsBusyAtOnce) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  agent.DriveTimersByHand();
  auto client = StartMediaClient(agent);
  ASSERT_TRUE(agent.SignIn("alice"));
  EXPECT_EQ(AM->PerSession(1).FMYState, 4);
  EXPECT_EQ(NextStatusAtServer(agent, "alice"), 3);
  EXPECT_FALSE(AM->Action("ChangeOnlineStatus_m")->isEnabled());
  EXPECT_FALSE(AM->Action("EnterInCnf")->isEnabled());
}

TEST(Watchdog, AFailedTrayUpdateMakesTheIconAgainInTheSameTick) {
  AgentFixture agent;
  agent.WriteSettings();
  agenttest::WriteTrayPictures(agent.CopySkin());
  agent.Start();
  agent.DriveTimersByHand();
  ASSERT_TRUE(agent.SignIn("alice"));
  AM->DonotDisturbStClick();
  // The panel restarts and the icon is gone; the agent has not been told.
  agent.shell().setAvailable(false);
  agent.shell().setAvailable(true);
  // The icon is checked every third tick.
  int ticks = 0;
  do {
    agent.shell().clear();
    AM->CheckQuorvaneRun();
  } while (agent.shell().calls().isEmpty() && ++ticks < 3);
  EXPECT_EQ(agent.shell().calls(), (QStringList{"modifyIcon", "deleteIcon", "addIcon"}));
  EXPECT_TRUE(agent.shell().iconShown());
  EXPECT_EQ(agenttest::ColourOf(agent.shell().icon()), agenttest::TrayColour(2));
  EXPECT_EQ(agent.CountLogged("ERROR in TAgentKove.CheckQuorvaneRun(): impossible to modify the tray icon"), 1);
}

TEST(Watchdog, AMissingTrayIsTriedEveryTickAndTheIconComesBackWithThePresence) {
  AgentFixture agent;
  agent.WriteSettings();
  agenttest::WriteTrayPictures(agent.CopySkin());
  agent.Start();
  agent.DriveTimersByHand();
  ASSERT_TRUE(agent.SignIn("alice"));
  AM->NotPresentStClick();
  agent.shell().setAvailable(false);
  for (int tick = 0; tick < 4; ++tick) AM->CheckQuorvaneRun();
  EXPECT_FALSE(AM->_showicon);
  EXPECT_EQ(agent.CountLogged("WARNING: there is no system tray: the main window stays on the desktop"), 1);

  agent.shell().clear();
  agent.shell().setAvailable(true);
  EXPECT_EQ(agent.shell().calls(), QStringList{"addIcon"});
  EXPECT_TRUE(AM->_showicon);
  EXPECT_EQ(agenttest::ColourOf(agent.shell().icon()), agenttest::TrayColour(101));
  EXPECT_EQ(agent.CountLogged("The tray icon is created by windows message"), 1);
}

TEST(Watchdog, NobodySignedInAndNoAutomaticSignInStopsTheWatchdog) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  agent.DriveTimersByHand();
  ASSERT_TRUE(agent.SignIn("alice"));
  ASSERT_EQ(agent.server()->Disconnect("alice"), 1);
  ASSERT_TRUE(RunUntil([] { return !One().CoreConnected(); }));
  ASSERT_TRUE(AM->CheckQuorvane->isActive());
  AM->CheckQuorvaneRun();
  EXPECT_FALSE(AM->CheckQuorvane->isActive());
  EXPECT_FALSE(AM->CheckWait->isActive());
  EXPECT_EQ(agent.CountLogged("CheckQuorvane.Enabled := FALSE (3)"), 1);
  EXPECT_TRUE(AM->LoginPager->isVisibleTo(AM));
}

}  // namespace
