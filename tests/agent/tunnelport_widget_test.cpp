// The web connection's local port taken by another program before the agent
// starts its tunnel: that program gets no byte, the user is told why in the
// interface's language, and the watchdog signs in once the port is free.
#include "support/agentfixture.h"
#include "support/heldport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

#include "foundation/texts.h"
#include "serverlink/messages/catalogue_session.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using testsupport::HeldPort;
using testsupport::RunUntil;
using testsupport::ScopedEnv;

TEST(TunnelPort, AnotherProgramOnTheListenersPortGetsNothingAndTheWatchdogTriesAgain) {
  auto other = std::make_unique<HeldPort>();
  const int port = other->port();
  ScopedEnv listener1("FERROLINK_PORT1", std::to_string(port));
  const testsupport::ReservedPortVariable listener2("FERROLINK_PORT2");
  conference::ServerOptions withTunnel;
  withTunnel.httpTunnel = true;
  AgentFixture agent(withTunnel);
  agent.WriteSettings([&](TIniMngKOVE& s) {
    s.language = language::Italian;
    s.auto_login = 1;
    s.Comtype = 0;
    s.ComMode = 1;
    s.USE_PROXY = 0;
    s.TCP_SERVER_PORT = agent.server()->httpPort();
  });
  agent.Start();
  agent.DriveTimersByHand();

  AM->UserloginName->setText(QStringLiteral("alice"));
  AM->LoginPassword->setText(QStringLiteral("secret"));
  AM->LoginBtn->click();
  const QString told = MSG_LKoveMsgStr(389, language::Italian).replace(QStringLiteral("%s"), QString::number(port));
  const auto* warning = AM->findChild<QLabel*>(QStringLiteral("WarnMsg"));
  ASSERT_NE(warning, nullptr);
  EXPECT_TRUE(RunUntil([&] { return warning->text().contains(told); })) << warning->text().toStdString();
  const HeldPort::Received received = other->drain();
  EXPECT_EQ(received.connections, 0);
  EXPECT_EQ(received.bytes, "");
  EXPECT_FALSE(agent.server()->WaitFor<serverlink::TMessageKOVE_AUTH_REQ>("alice", 100ms));

  // The port is free again: the watchdog's next sign-in goes through the tunnel.
  other.reset();
  ASSERT_TRUE(AM->CheckQuorvane->isActive());
  AM->CheckQuorvaneRun();
  ASSERT_TRUE(AM->CheckWait->isActive());
  while (AM->_tryconnwithin > 0) AM->CheckWaitTimer();
  AM->CheckQuorvaneRun();
  EXPECT_TRUE(RunUntil([] { return AM->_CPortalSlave1->CoreConnected(); }, 20s));
  EXPECT_EQ(AM->_CPortalSlave1->CurrConnMode(), serverlink::KoveConnDllHTTP);
}

}  // namespace
