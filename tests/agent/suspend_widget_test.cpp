#include "support/agentfixture.h"
#include "support/logindstandin.h"
#include "support/privatebus.h"

#include <QTabWidget>

#include <gtest/gtest.h>

#include "platform/power.h"
#include "serverlink/messages/catalogue_session.h"

namespace {

using namespace std::chrono_literals;

using agenttest::AgentFixture;
using serverlink::TMessageKOVE_AUTH_REQ;
using serverlink::TMessageKOVE_QUIT;
using testsupport::RunUntil;

bool BothSignedIn() { return AM->_CPortalSlave1->CoreConnected() && AM->_CPortalSlave2->CoreConnected(); }

// Suspend with both sessions signed in; the resume signs in again only with
// the automatic sign-in.
class Suspend : public testing::TestWithParam<bool> {};

TEST_P(Suspend, SignsOutBeforeTheMachineSleeps) {
  if (testsupport::PrivateBus::program().empty()) GTEST_SKIP() << "no dbus-daemon (Debian package dbus-daemon)";
  const bool autoLogin = GetParam();
  testsupport::PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  testsupport::LogindStandIn logind(bus.address());
  ASSERT_TRUE(logind.owns());

  AgentFixture agent;
  agent.powerBus = bus.address();
  agent.WriteSettings([&](TIniMngKOVE& s) {
    s.enabless = 1;
    s.newlogin = 1;
    s.auto_login = autoLogin ? 1 : 0;
    s.user_name = "alice";
    s.user_pass = "secret";
    s.user_name2 = "bob";
    s.user_pass2 = "secret";
  });
  agent.Start();
  agent.DriveTimersByHand();
  if (autoLogin) ASSERT_TRUE(RunUntil(BothSignedIn, 10s));
  else ASSERT_TRUE(agent.SignInBoth("alice", "bob"));
  // Takes the first sign-in request of each login off the server's record; otherwise the checks
  // after the resume would find these old ones.
  for (const char* login : {"alice", "bob"}) ASSERT_TRUE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>(login));
  // The hold must be seen before the sleep is announced, or the wait for zero below could pass
  // without anything having been released.
  ASSERT_TRUE(RunUntil([&] { return logind.held() == 1; }));

  logind.prepareForSleep(true);
  ASSERT_TRUE(RunUntil([&] { return logind.held() == 0; }));
  // Both sign-outs had reached the server when the sleep was let go.
  for (const char* login : {"alice", "bob"})
    EXPECT_TRUE(agent.server()->WaitFor<TMessageKOVE_QUIT>(login, 1ms)) << login;
  EXPECT_FALSE(AM->_CPortalSlave1->CoreConnected());
  EXPECT_FALSE(AM->_CPortalSlave2->CoreConnected());
  EXPECT_FALSE(AM->FKOVE_STATE);

  logind.prepareForSleep(false);
  ASSERT_TRUE(RunUntil([&] { return logind.held() == 1; }));
  for (int core : {1, 2}) EXPECT_FALSE(AM->PerSession(core)._personaldiscon) << core;
  if (autoLogin) {
    EXPECT_TRUE(RunUntil(BothSignedIn, 10s));
    for (const char* login : {"alice", "bob"}) EXPECT_TRUE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>(login));
  } else {
    // Absence can only be shown by waiting, so this run spends the full 500 ms when it passes.
    EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice", 500ms));
    EXPECT_TRUE(AM->LoginPager->isVisibleTo(AM));
  }
}

INSTANTIATE_TEST_SUITE_P(Resume, Suspend, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "withAutoLogin" : "withoutAutoLogin";
                         });

}  // namespace
