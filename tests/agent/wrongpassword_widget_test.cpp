// Automatic sign-in with a password the server refuses: the stand-in server
// says not to ask again, so the agent shows its sign-in form with the reason
// and waits for the user, instead of counting down to the same refusal; the
// second account's own retries never send the refused password again.
#include "support/agentfixture.h"
#include "support/heldport.h"
#include "support/tunnelpeers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "serverlink/messages/catalogue_session.h"

namespace {

using namespace std::chrono_literals;

using agenttest::AgentFixture;
using serverlink::TMessageKOVE_AUTH_REQ;
using testsupport::RunUntil;

TEST(WrongPassword, WithAutomaticSignInShowsTheFormWithTheReasonAndAsksNoMore) {
  AgentFixture agent;
  agent.WriteSettings([](TIniMngKOVE& s) {
    s.auto_login = 1;
    s.user_name = "alice";
    s.user_pass = "wrong";
  });
  agent.Start();
  agent.DriveTimersByHand();
  ASSERT_TRUE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice", 10s));
  ASSERT_TRUE(RunUntil([] { return !AM->PerSession(1)._firstlogin && !AM->PerSession(1)._tryinglogin; }, 10s));
  RunUntil([] { return false; }, 300ms);  // the connection's end follows the refusal

  const QString warning = AM->WarnMsg->text();
  EXPECT_EQ(warning, QStringLiteral("alice@127.0.0.1: not connected\r\nPassword is wrong")) << warning.toStdString();
  EXPECT_TRUE(AM->LoginPager->isVisibleTo(AM));
  EXPECT_FALSE(AM->WaitGBX->isVisibleTo(AM));
  EXPECT_TRUE(AM->LoginBtn->isEnabled());

  // The watchdog's ticks, and the countdown's while it runs, sign in no more.
  for (int tick = 0; tick < 12; ++tick) {
    AM->CheckQuorvaneRun();
    if (AM->CheckWait->isActive()) AM->CheckWaitTimer();
  }
  EXPECT_FALSE(AM->CheckWait->isActive());
  EXPECT_EQ(AM->WarnMsg->text(), warning) << AM->WarnMsg->text().toStdString();
  EXPECT_TRUE(AM->LoginPager->isVisibleTo(AM));
  EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice", 1s));

  // The form is there to mend the password.
  AM->LoginPassword->setText(QStringLiteral("secret"));
  QTest::mouseClick(AM->LoginBtn, Qt::LeftButton);
  EXPECT_TRUE(RunUntil([] { return AM->_CPortalSlave1->CoreConnected(); }, 10s));
}

struct SecondAccountCase {
  const char* name;
  bool tunnel;
  bool secondEmpty;  // else bob on a second server that does not answer
};

class RefusedBesideASecondAccount : public testing::TestWithParam<SecondAccountCase> {};

TEST_P(RefusedBesideASecondAccount, TheRefusedPasswordIsNeverSentAgainOnItsOwn) {
  const SecondAccountCase& c = GetParam();
  const testsupport::ReservedPortVariable listener1("FERROLINK_PORT1");
  const testsupport::ReservedPortVariable listener2("FERROLINK_PORT2");
  conference::ServerOptions options;
  options.httpTunnel = c.tunnel;
  AgentFixture agent(options);
  agent.WriteSettings([&](TIniMngKOVE& s) {
    s.auto_login = 1;
    s.enabless = 1;
    s.newlogin = 1;
    s.user_name = "alice";
    s.user_pass = "wrong";
    s.user_name2 = c.secondEmpty ? "" : "bob";
    s.user_pass2 = c.secondEmpty ? "" : "secret";
    // Nothing listens on that loopback address.
    if (!c.secondEmpty) s.talk_server_address2 = "127.0.0.2";
    s.ComMode = c.tunnel ? 1 : 0;
    s.USE_PROXY = 0;
    s.TCP_SERVER_PORT = agent.server()->httpPort();
  });
  agent.Start();
  agent.DriveTimersByHand();
  ASSERT_TRUE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice", 15s));
  ASSERT_TRUE(RunUntil([] { return AM->PerSession(1)._loginfailedfordata && !AM->PerSession(1)._tryinglogin; }, 15s));

  // Rounds of the watchdog and its countdown, each time the second account's
  // attempt has had its answer.
  for (int round = 0; round < 3; ++round) {
    RunUntil([] { return !AM->PerSession(2)._tryinglogin; }, 15s);
    AM->CheckQuorvaneRun();
    while (AM->CheckWait->isActive() && AM->_tryconnwithin > 0) AM->CheckWaitTimer();
    AM->CheckQuorvaneRun();
  }
  EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice", 2s));

  if (c.secondEmpty) {
    // Nothing is due: the form waits for the user with alice's reason.
    EXPECT_FALSE(AM->CheckWait->isActive());
    EXPECT_EQ(AM->WarnMsg->text().toStdString(), "alice@127.0.0.1: not connected\r\nPassword is wrong");
    EXPECT_TRUE(AM->LoginPager->isVisibleTo(AM));
    EXPECT_TRUE(AM->LoginBtn->isEnabled());
  } else {
    // bob's automatic sign-in goes on meanwhile; "Login page" stops it for the form.
    EXPECT_TRUE(AM->WaitGBX->isVisibleTo(AM));
    AM->Action("SineOut_m")->trigger();
    ASSERT_TRUE(AM->LoginPager->isVisibleTo(AM));
  }
  // The user's own sign-in sends what the form holds.
  AM->LoginPassword->setText(QStringLiteral("secret"));
  QTest::mouseClick(AM->LoginBtn, Qt::LeftButton);
  EXPECT_TRUE(RunUntil([] { return AM->_CPortalSlave1->CoreConnected(); }, 15s));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedBesideASecondAccount,
    testing::Values(SecondAccountCase{"DirectSecondAccountEmpty", false, true},
                    SecondAccountCase{"WebSecondAccountEmpty", true, true},
                    SecondAccountCase{"DirectSecondServerSilent", false, false},
                    SecondAccountCase{"WebSecondServerSilent", true, false}),
    [](const testing::TestParamInfo<SecondAccountCase>& info) { return info.param.name; });

}  // namespace
