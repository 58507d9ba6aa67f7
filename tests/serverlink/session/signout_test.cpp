// A sign-out whose link ends before its request is acknowledged: the server
// closes first, or another connection through the tunnel ends meanwhile (the
// tunnel library tells of either as "the tunnel closed"). The session that
// signed out takes that end as the sign-out's own, never as a lost
// connection; the other account, signed in beside it, hears nothing.
#include "serverlink/session/tcportalslave.h"
#include "support/heldport.h"
#include "support/sessionowner.h"
#include "support/tempfolder.h"
#include "support/testserver.h"
#include "support/tunnelpeers.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpSocket>

#include <string>

namespace {

using namespace std::chrono_literals;
using testsupport::RunUntil;
using testsupport::SessionOwner;
using testsupport::Settle;
using testsupport::TestServer;

enum class Close { ByTheServer, ByAnotherTunnelConnection };

struct OrderCase {
  const char* name;
  bool tunnel;
  Close close;
};

conference::ServerOptions WithTunnel() {
  conference::ServerOptions options;
  options.httpTunnel = true;
  return options;
}

quint16 ListenerPort(const char* variable) { return static_cast<quint16>(std::stoi(std::getenv(variable))); }

bool ListenerTakesConnections(quint16 port) {
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  return probe.waitForConnected(1000);
}

class SignOutOrder : public testing::TestWithParam<OrderCase> {
 protected:
  SignOutOrder()
      : listener1_("FERROLINK_PORT1"),
        listener2_("FERROLINK_PORT2"),
        server_(WithTunnel()) {}

  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    for (SessionOwner* owner : {&alice_, &bob_}) {
      owner->UseServer(server_.port());
      owner->settings.Comtype = 0;
      owner->settings.ComMode = GetParam().tunnel ? 1 : 0;
      owner->settings.USE_PROXY = 0;
      owner->settings.TCP_SERVER_PORT = server_->httpPort();
      owner->Begin();
    }
    ASSERT_TRUE(SignedIn(alice_, "alice"));
    ASSERT_TRUE(SignedIn(bob_, "bob"));
  }

  bool SignedIn(SessionOwner& owner, const std::string& login) {
    if (!owner.SignIn(login, "secret") || !owner.WaitForEvent("OnUpdatePref(", 15s)) return false;
    owner.events.clear();
    return true;
  }

  testsupport::ReservedPortVariable listener1_;
  testsupport::ReservedPortVariable listener2_;
  TestServer server_;
  SessionOwner alice_{1};
  SessionOwner bob_{2};
};

TEST_P(SignOutOrder, TheLinksEndBeforeTheAcknowledgementEndsTheSignOutQuietly) {
  const OrderCase& c = GetParam();
  ASSERT_EQ(alice_.session->CurrConnMode(), c.tunnel ? serverlink::KoveConnDllHTTP : serverlink::KoveConnHT);
  conference::LinkFaults faults;
  if (c.close == Close::ByTheServer) {
    // The server closes the link as the sign-out arrives, before any
    // acknowledgement.
    faults.closeInsteadOfAck = true;
    ASSERT_EQ(server_->SetLinkFaults("alice", faults), 1);
    ASSERT_TRUE(alice_.session->send_KOVE_QUIT());
    ASSERT_TRUE(server_.WaitForLine("instead of acknowledging"));
  } else {
    // The server takes the sign-out but never says so; meanwhile a second
    // connection through the tunnel comes and goes.
    faults.withholdAckOfType = serverlink::KOVE_QUIT;
    ASSERT_EQ(server_->SetLinkFaults("alice", faults), 1);
    ASSERT_TRUE(alice_.session->send_KOVE_QUIT());
    ASSERT_TRUE(server_->WaitFor<serverlink::TMessageKOVE_QUIT>("alice"));
    const int tunnels = server_.CountLines("tunnel to");
    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHost, ListenerPort("FERROLINK_PORT1"));
    ASSERT_TRUE(other.waitForConnected(1000));
    ASSERT_TRUE(RunUntil([&] { return server_.CountLines("tunnel to") > tunnels; })) << "carried to the server";
    other.disconnectFromHost();
  }
  Settle(1s);

  EXPECT_EQ(alice_.Count("OnDisConnected"), 0) << "a sign-out is no lost connection";
  EXPECT_EQ(alice_.Count("OnCheckForUpdate"), 0);
  EXPECT_EQ(alice_.session->CurrConnMode(), serverlink::KoveConnNone);
  EXPECT_FALSE(alice_.session->EncodeSendBaseMessage("DbId=1", serverlink::KOVE_QUIT)) << "nothing goes out any more";
  if (c.tunnel) {
    EXPECT_TRUE(RunUntil([] { return !ListenerTakesConnections(ListenerPort("FERROLINK_PORT1")); }));
  }

  // The other account is still signed in and still heard.
  EXPECT_EQ(bob_.Count("OnDisConnected"), 0);
  EXPECT_TRUE(bob_.session->send_KOVE_CHANGE_ST_REQ(2, false));
  EXPECT_TRUE(RunUntil([this] { return server_->User("bob")->presence == 2; }));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SignOutOrder,
    testing::Values(OrderCase{"OverTheTunnelTheServerClosesFirst", true, Close::ByTheServer},
                    OrderCase{"OverTheTunnelAnotherConnectionEndsFirst", true, Close::ByAnotherTunnelConnection},
                    OrderCase{"DirectTheServerClosesFirst", false, Close::ByTheServer}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

}  // namespace
