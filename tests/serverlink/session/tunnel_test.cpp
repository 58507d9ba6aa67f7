#include "serverlink/session/tcportalslave.h"
#include "support/faketunnel.h"
#include "support/heldport.h"
#include "support/sessionowner.h"
#include "support/tempfolder.h"
#include "support/testserver.h"
#include "support/tunnelpeers.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTimer>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "foundation/base64.h"
#include "foundation/texts.h"

namespace {

using namespace std::chrono_literals;
using testsupport::HeldPort;
using testsupport::ConnectProxy;
using testsupport::FakeTunnel;
using testsupport::ScopedEnv;
using testsupport::SessionOwner;
using testsupport::Settle;
using testsupport::TestServer;

// The server with its HTTP port, and a session that reaches it through the
// tunnel library, whose listener takes a free port for this test.
class TunnelSignIn : public testing::Test {
 protected:
  TunnelSignIn()
      : listener_("FERROLINK_PORT1"), server_(Options()) {}

  static conference::ServerOptions Options() {
    conference::ServerOptions options;
    options.httpTunnel = true;
    return options;
  }

  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    owner_.UseServer(server_.port());
    owner_.settings.TCP_SERVER_PORT = server_->httpPort();
    owner_.settings.PROXY_ADDR = "127.0.0.1";
  }

  testsupport::ReservedPortVariable listener_;
  TestServer server_;
  SessionOwner owner_;
};

struct PathCase {
  const char* name;
  int comtype;
  int comMode;
  bool proxy;
  int mode;  // the path the session takes
};

class TunnelPath : public TunnelSignIn, public testing::WithParamInterface<PathCase> {};

TEST_P(TunnelPath, SignsInOverThePathTheProbeFound) {
  const PathCase& c = GetParam();
  ConnectProxy proxy;
  owner_.settings.Comtype = c.comtype;
  owner_.settings.ComMode = c.comMode;
  owner_.settings.USE_PROXY = c.proxy ? 1 : 0;
  owner_.settings.PROXY_PORT = proxy.port();
  owner_.Begin();

  ASSERT_TRUE(owner_.SignIn("alice", "secret"));
  ASSERT_TRUE(owner_.WaitForEvent("OnUpdatePref(", 15s));

  EXPECT_EQ(owner_.Count("OnConnected(1,0,"), 1);
  EXPECT_EQ(owner_.session->CurrConnMode(), c.mode);
  EXPECT_EQ(proxy.connections() > 0, c.proxy);
  EXPECT_EQ(owner_.Count("OnDisConnected"), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, TunnelPath,
                         testing::Values(PathCase{"AutomaticFindsTheServerDirectly", 1, 0, false, 1},
                                         PathCase{"OverTheServersHttpPort", 0, 1, false, 2},
                                         PathCase{"ThroughAProxy", 0, 1, true, 3}),
                         [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

struct PromptCase {
  const char* name;
  std::string password;  // what the user answers
  bool signsIn;
};

class ProxyPrompt : public TunnelSignIn, public testing::WithParamInterface<PromptCase> {};

TEST_P(ProxyPrompt, AsksTheUserWhenTheProxyWantsCredentials) {
  const PromptCase& c = GetParam();
  ConnectProxy::Options proxyOptions;
  proxyOptions.requiredAuthorization = "Basic " + B64Encode("carol:pass");
  ConnectProxy proxy(proxyOptions);
  owner_.settings.Comtype = 0;
  owner_.settings.ComMode = 1;
  owner_.settings.USE_PROXY = 1;
  owner_.settings.USE_PROXY_AUTH = 0;
  owner_.settings.PROXY_PORT = proxy.port();
  owner_.answerProxyLogin = [this, &c](const std::string& proxyName) {
    owner_.settings.proxyname = proxyName;
    owner_.settings.proxyuser = "carol";
    owner_.settings.proxypass = c.password;
    owner_.session->InitProxyLogin();
  };
  owner_.Begin();

  ASSERT_TRUE(owner_.SignIn("alice", "secret"));
  ASSERT_TRUE(owner_.WaitForEvent(c.signsIn ? "OnUpdatePref(" : "OnDisConnected", 15s));
  Settle();

  EXPECT_EQ(owner_.Count("OnProxyLogin("), 1);
  EXPECT_TRUE(owner_.gate->IsSet());
  if (c.signsIn) {
    EXPECT_EQ(owner_.Count("OnConnected(1,0,"), 1);
    EXPECT_EQ(owner_.session->CurrConnMode(), serverlink::KoveConnDllProxy);
  } else {
    EXPECT_EQ(owner_.Count("OnDisplayErrorMessage(\"Proxy authentication failed\")"), 1);
    EXPECT_EQ(owner_.Count("OnDisConnected(\"Proxy authentication failed\",1,0)"), 1);
    EXPECT_EQ(owner_.Count("OnConnected"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, ProxyPrompt,
                         testing::Values(PromptCase{"RightPassword", "pass", true},
                                         PromptCase{"WrongPassword", "wrong", false}),
                         [](const testing::TestParamInfo<PromptCase>& info) { return info.param.name; });

TEST_F(TunnelSignIn, ATunnelThatClosesIsALostConnection) {
  owner_.settings.Comtype = 0;
  owner_.settings.ComMode = 1;
  owner_.Begin();
  ASSERT_TRUE(owner_.SignIn("alice", "secret"));
  ASSERT_TRUE(owner_.WaitForEvent("OnUpdatePref(", 15s));
  owner_.events.clear();

  ASSERT_EQ(server_->Disconnect("alice"), 1);
  ASSERT_TRUE(owner_.WaitForEvent("OnDisConnected"));
  Settle(1s);

  EXPECT_EQ(owner_.events, (std::vector<std::string>{"OnCheckForUpdate(0)",
                                                     "OnDisConnected(\"The server is not reacheable\",0,0)"}));
  EXPECT_EQ(owner_.session->CurrConnMode(), serverlink::KoveConnNone);
  EXPECT_FALSE(owner_.session->EncodeSendBaseMessage("DbId=1", serverlink::KOVE_QUIT));
}

// Signing out over the server's HTTP port: the request goes out on the tunnel
// before the tunnel goes, and the tunnel then goes too.
TEST_F(TunnelSignIn, ASignOutReachesTheServerBeforeTheTunnelCloses) {
  owner_.settings.Comtype = 0;
  owner_.settings.ComMode = 1;
  owner_.Begin();
  ASSERT_TRUE(owner_.SignIn("alice", "secret"));
  ASSERT_TRUE(owner_.WaitForEvent("OnUpdatePref(", 15s));
  ASSERT_EQ(owner_.session->CurrConnMode(), serverlink::KoveConnDllHTTP);
  owner_.events.clear();

  ASSERT_TRUE(owner_.session->send_KOVE_QUIT());

  EXPECT_TRUE(server_->WaitFor<serverlink::TMessageKOVE_QUIT>("alice"));
  // The tunnel goes after it: its listener no longer takes connections.
  const auto listenerPort = static_cast<quint16>(std::stoi(std::getenv("FERROLINK_PORT1")));
  EXPECT_TRUE(testsupport::RunUntil([&] {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, listenerPort);
    return !probe.waitForConnected(1000);
  }));
  EXPECT_EQ(owner_.session->CurrConnMode(), serverlink::KoveConnNone);
  // A sign-out is no lost connection.
  EXPECT_EQ(owner_.Count("OnDisConnected"), 0);
}

// The longest time the main thread went without running its events, while
// the object lives.
class MainThreadGaps {
 public:
  MainThreadGaps() {
    last_ = std::chrono::steady_clock::now();
    QObject::connect(&tick_, &QTimer::timeout, [this] {
      const auto now = std::chrono::steady_clock::now();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    tick_.start(10);
  }
  std::chrono::steady_clock::duration longest() const { return longest_; }

 private:
  QTimer tick_;
  std::chrono::steady_clock::time_point last_;
  std::chrono::steady_clock::duration longest_{};
};

// Over the tunnel the check starts the library's listener and looks the
// source address up: none of it holds up the main thread.
TEST_F(TunnelSignIn, TheCheckAfterTheProbeHoldsUpNoEvents) {
  owner_.settings.Comtype = 0;
  owner_.settings.ComMode = 1;
  owner_.session->SetSourceAddressRetryInterval(2s);  // loopback answers are asked twice
  owner_.Begin();
  MainThreadGaps gaps;

  ASSERT_TRUE(owner_.SignIn("alice", "secret"));
  ASSERT_TRUE(owner_.WaitForEvent("OnUpdatePref(", 20s));

  EXPECT_EQ(owner_.session->CurrConnMode(), serverlink::KoveConnDllHTTP);
  EXPECT_LT(gaps.longest(), 1s);
}

// The failed connection the session reports when the tunnel cannot carry the
// sign-in, in English.
std::string Refusal(int textId, int port) {
  return "OnDisConnected(\"" +
         MSG_LKoveMsgStr(textId, 0).replace(QStringLiteral("%s"), QString::number(port)).toStdString() + "\",1,0)";
}

// Another program took the listener's port before the session started its
// tunnel: it gets nothing, and the sign-in fails, told with the port.
TEST_F(TunnelSignIn, AListenerPortHeldByAnotherProgramGetsNoByte) {
  HeldPort other;
  ScopedEnv taken("FERROLINK_PORT1", std::to_string(other.port()));
  owner_.settings.Comtype = 0;
  owner_.settings.ComMode = 1;
  owner_.Begin();

  ASSERT_TRUE(owner_.SignIn("alice", "secret"));
  EXPECT_TRUE(owner_.WaitForEvent("OnDisConnected", 15s));
  Settle(500ms);

  EXPECT_EQ(owner_.Count(Refusal(389, other.port())), 1);
  EXPECT_EQ(owner_.Count("OnDisplayErrorMessage"), 0) << "told once";
  EXPECT_EQ(owner_.Count("OnConnected"), 0);
  const HeldPort::Received received = other.drain();
  EXPECT_EQ(received.connections, 0);
  EXPECT_EQ(received.bytes, "");
}

struct RefusalCase {
  const char* name;
  int started;       // what the library's start answers
  bool ownListener;  // what its listener check answers
  int textId;
};

class TunnelRefusal : public testing::TestWithParam<RefusalCase> {};

// A listener that did not start, or one that is not the library's: the
// sign-in is not sent to the listener's port.
TEST_P(TunnelRefusal, NothingGoesToTheListenersPort) {
  const RefusalCase& c = GetParam();
  TestServer server;
  ASSERT_TRUE(server.Start());
  HeldPort other;
  ScopedEnv listener("FERROLINK_PORT1", std::to_string(other.port()));
  FakeTunnel tunnel;
  tunnel.startResult = c.started;
  tunnel.listenerIsOwn = c.ownListener;
  tunnel.probe = [](FakeTunnel& t) { t.ReportConnect(2, "127.0.0.1", 443, 1); };
  SessionOwner owner(1, tunnel.Calls());
  owner.UseServer(server.port());
  owner.settings.Comtype = 0;
  owner.settings.ComMode = 1;
  owner.Begin();

  ASSERT_TRUE(owner.SignIn("alice", "secret"));
  EXPECT_TRUE(owner.WaitForEvent("OnDisConnected", 10s));
  Settle(500ms);

  EXPECT_EQ(owner.Count("OnDisConnected"), 1);
  EXPECT_EQ(owner.Count(Refusal(c.textId, other.port())), 1);
  EXPECT_EQ(owner.Count("OnDisplayErrorMessage"), 0) << "told once";
  EXPECT_EQ(tunnel.listenerChecks, c.started == 1 ? 1 : 0);
  EXPECT_EQ(other.drain().connections, 0);
}

INSTANTIATE_TEST_SUITE_P(Listeners, TunnelRefusal,
                         testing::Values(RefusalCase{"NotMade", -1, true, 390},
                                         RefusalCase{"NotTheLibrarys", 1, false, 391}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
