// Automatic sign-in with a password the server refuses: the stand-in server
// says not to ask again, so the agent shows its sign-in form with the reason
// and waits for the user, instead of counting down to the same refusal.
#include "support/agentfixture.h"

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

}  // namespace
