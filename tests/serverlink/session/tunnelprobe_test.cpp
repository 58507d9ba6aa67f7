#include "serverlink/session/tcportalslave.h"
#include "support/faketunnel.h"
#include "support/sessionowner.h"
#include "support/testserver.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

using namespace std::chrono_literals;
using testsupport::FakeTunnel;
using testsupport::RunUntil;
using testsupport::SessionOwner;
using testsupport::Settle;

// Waits without running the event loop, so nothing the probe thread posts
// reaches the session meanwhile. The default bound only catches a hang.
bool WaitBlind(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout.count()) return false;
    QThread::msleep(5);
  }
  return true;
}

// A session set to take the tunnel path towards a port nothing answers on.
std::unique_ptr<SessionOwner> TunnelSession(FakeTunnel& tunnel, int coreId = 1) {
  auto owner = std::make_unique<SessionOwner>(coreId, tunnel.Calls());
  owner->UseServer(9);
  owner->settings.Comtype = 1;
  owner->settings.log_level = 1;  // the library's lines are kept from level 1 on
  owner->Begin();
  return owner;
}

TEST(TunnelProbe, AFailingVersionQueryEndsTheSignInWithADisconnection) {
  FakeTunnel tunnel;
  tunnel.versionFails = true;
  auto owner = TunnelSession(tunnel);

  ASSERT_TRUE(owner->SignIn("alice", "secret"));
  ASSERT_TRUE(owner->WaitForEvent("OnDisConnected"));
  Settle(800ms);  // past the check that a finished probe would have started

  EXPECT_EQ(owner->events, std::vector<std::string>{"OnDisConnected(\"The server is not reacheable\",1,0)"});
  EXPECT_EQ(tunnel.checkConns, 0);
  EXPECT_TRUE(owner->Logged("!! Impossible to get the DLL version"));
  EXPECT_FALSE(owner->Logged("Send a KOVE base message"));
}

struct ErrorCase {
  int code;
  int comtype;
  int useProxy;
  std::string shown;
  std::string disconnection;  // the check's text afterwards: no path was reported
};

class TunnelError : public testing::TestWithParam<ErrorCase> {};

TEST_P(TunnelError, IsShownWithItsTextAndTheCheckEndsTheSignIn) {
  const ErrorCase& c = GetParam();
  FakeTunnel tunnel;
  tunnel.probe = [&c](FakeTunnel& t) { t.ReportError("refused", c.code); };
  auto owner = TunnelSession(tunnel);
  owner->settings.Comtype = c.comtype;
  owner->settings.ComMode = 1;
  owner->settings.USE_PROXY = c.useProxy;

  ASSERT_TRUE(owner->SignIn("alice", "secret"));
  ASSERT_TRUE(owner->WaitForEvent("OnDisConnected"));

  const std::vector<std::string> expected{"OnGUIAfterConnError(0)", "OnDisplayErrorMessage(\"" + c.shown + "\")",
                                          "OnDisConnected(\"" + c.disconnection + "\",1,0)"};
  EXPECT_EQ(owner->events, expected);
  EXPECT_EQ(owner->session->DllConnError(), c.code);
}

const std::string kUnreachable = "The server is not reacheable";

INSTANTIATE_TEST_SUITE_P(
    Codes, TunnelError,
    testing::Values(ErrorCase{-50, 1, 0, "Impossible to resolve the server name", kUnreachable},
                    ErrorCase{-47, 1, 0, "Proxy server connection error", kUnreachable},
                    ErrorCase{-46, 1, 0, "The TCP server is not reacheable", kUnreachable},
                    ErrorCase{-31, 0, 1, "Proxy authentication failed", "Proxy authentication failed"},
                    ErrorCase{-17, 1, 0, "The server is not reacheable", kUnreachable},
                    ErrorCase{-17, 0, 1, "Impossible to reach the proxy server", kUnreachable},
                    ErrorCase{-17, 0, 0, "The TCP server is not reacheable", kUnreachable},
                    ErrorCase{-3, 1, 0, "TCP Generic Error", kUnreachable}));

TEST(TunnelProbe, AReportWithoutARealConnectionLeavesNoPath) {
  FakeTunnel tunnel;
  tunnel.probe = [](FakeTunnel& t) { t.ReportConnect(1, "127.0.0.1", 9, 0); };
  auto owner = TunnelSession(tunnel);

  ASSERT_TRUE(owner->SignIn("alice", "secret"));
  ASSERT_TRUE(owner->WaitForEvent("OnDisConnected"));

  EXPECT_EQ(owner->events, std::vector<std::string>{"OnDisConnected(\"" + kUnreachable + "\",1,0)"});
  EXPECT_EQ(owner->session->CurrConnMode(), serverlink::KoveConnNone);
}

// The user signs in again while the first probe still runs: the first probe is
// stopped, and what it reports as it ends must not end the second sign-in.
TEST(TunnelProbe, AProbeStoppedByASecondSignInDoesNotEndIt) {
  testsupport::TestServer server;
  ASSERT_TRUE(server.Start());
  const int port = server.port();
  FakeTunnel tunnel;
  std::atomic<bool> releaseSecond{false};
  tunnel.probe = [&](FakeTunnel& t) {
    if (t.checkConns == 1) {
      // The library ends a running probe when it is stopped.
      while (t.stops == 0) QThread::msleep(2);
      return;
    }
    while (!releaseSecond) QThread::msleep(2);
    t.ReportConnect(1, "127.0.0.1", port, 1);
  };
  auto owner = std::make_unique<SessionOwner>(1, tunnel.Calls());
  owner->UseServer(server.port());
  owner->settings.Comtype = 1;
  owner->Begin();

  ASSERT_TRUE(owner->SignIn("alice", "secret"));
  ASSERT_TRUE(WaitBlind([&] { return tunnel.checkConns == 1; }));
  ASSERT_TRUE(owner->SignIn("alice", "secret"));
  ASSERT_EQ(tunnel.probesEnded, 1);
  ASSERT_TRUE(WaitBlind([&] { return tunnel.checkConns == 2; }));

  // Whatever the first probe posted as it ended is handled before this.
  bool drained = false;
  QMetaObject::invokeMethod(owner->session.get(), [&drained] { drained = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(RunUntil([&] { return drained; }));
  const auto* check = owner->session->findChild<QTimer*>("_check_conn_timer");
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->isActive());
  EXPECT_EQ(owner->events, std::vector<std::string>{});

  releaseSecond = true;
  ASSERT_TRUE(owner->WaitForEvent("OnUpdatePref("));
  EXPECT_EQ(owner->Count("OnDisConnected"), 0);
  EXPECT_EQ(owner->Count("OnConnected(1,0,"), 1);
}

// A proxy prompt that cannot be answered must not hold up the session's end:
// neither while another prompt holds the gate, nor while its own request
// waits for a main thread that never gets to it, nor while the prompt is open
// and the user has not answered.
struct PromptCase {
  const char* name;
  bool gateHeldElsewhere;
  bool endByStop;  // else by destroying the session
  bool promptOpen = false;
};

class PendingPrompt : public testing::TestWithParam<PromptCase> {};

TEST_P(PendingPrompt, EndsWithTheSession) {
  const PromptCase& c = GetParam();
  FakeTunnel tunnel;
  tunnel.probe = [](FakeTunnel& t) { t.AskProxyLogin("proxy.example", "bob"); };
  auto owner = TunnelSession(tunnel);
  owner->holdProxyAnswer = c.promptOpen;
  const auto gate = owner->gate;
  if (c.gateHeldElsewhere) gate->ResetEvent();

  ASSERT_TRUE(owner->SignIn("alice", "secret"));
  ASSERT_TRUE(WaitBlind([&] { return tunnel.checkConns == 1; }));
  if (c.promptOpen)
    ASSERT_TRUE(owner->WaitForEvent("OnProxyLogin("));
  else
    QThread::msleep(300);  // the probe is now waiting: for the gate, or for the request to be handled
  ASSERT_EQ(tunnel.probesEnded, 0);

  QElapsedTimer clock;
  clock.start();
  if (c.endByStop) {
    owner->session->Stop();
    EXPECT_TRUE(WaitBlind([&] { return tunnel.probesEnded == 1; }, 2s));
    Settle();
    EXPECT_EQ(owner->Count("OnProxyLogin"), c.promptOpen ? 1 : 0);
  } else {
    owner.reset();
    EXPECT_EQ(tunnel.probesEnded, 1);
  }
  EXPECT_LT(clock.elapsed(), 2000);
  // A prompt that was never shown leaves the gate as it found it; an open one
  // leaves it to the prompt, which sets it when it closes.
  EXPECT_EQ(gate->IsSet(), !c.gateHeldElsewhere && !c.promptOpen);
}

INSTANTIATE_TEST_SUITE_P(Ends, PendingPrompt,
                         testing::Values(PromptCase{"GateHeldStopped", true, true},
                                         PromptCase{"GateHeldDestroyed", true, false},
                                         PromptCase{"RequestPendingStopped", false, true},
                                         PromptCase{"RequestPendingDestroyed", false, false},
                                         PromptCase{"PromptOpenStopped", false, true, true},
                                         PromptCase{"PromptOpenDestroyed", false, false, true}),
                         [](const testing::TestParamInfo<PromptCase>& info) { return info.param.name; });

// The prompt is open while the main thread goes on with its events; the
// probe goes back to the library only with the user's answer, which the
// library has by then.
TEST(TunnelProbe, TheProbeWaitsForTheUsersAnswerWhileTheMainThreadGoesOn) {
  FakeTunnel tunnel;
  std::atomic<bool> askReturned{false};
  tunnel.probe = [&askReturned](FakeTunnel& t) {
    t.AskProxyLogin("proxy.example", "bob");
    askReturned = true;
    t.ReportConnect(1, "127.0.0.1", 9, 0);
  };
  auto owner = TunnelSession(tunnel);
  owner->holdProxyAnswer = true;
  ASSERT_TRUE(owner->SignIn("alice", "secret"));
  ASSERT_TRUE(owner->WaitForEvent("OnProxyLogin("));
  int turns = 0;
  QTimer turning;
  QObject::connect(&turning, &QTimer::timeout, [&turns] { ++turns; });
  turning.start(10);
  Settle(500ms);
  EXPECT_GE(turns, 10) << "the main thread went on while the prompt was open";
  EXPECT_FALSE(askReturned) << "the probe went on without an answer";
  EXPECT_FALSE(owner->gate->IsSet()) << "one prompt at a time";

  owner->settings.proxyname = "proxy.example";
  owner->settings.proxyuser = "carol";
  owner->settings.proxypass = "pass";
  owner->session->InitProxyLogin();
  owner->session->ProxyLoginAnswered();
  owner->gate->SetEvent();
  ASSERT_TRUE(RunUntil([&askReturned] { return askReturned.load(); }));
  ASSERT_TRUE(owner->WaitForEvent("OnDisConnected"));
  const auto logins = tunnel.Logins();
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ(logins.back(), "proxy.example|carol|pass");
  EXPECT_EQ(owner->Count("OnProxyLogin("), 1);
}

TEST(TunnelProbe, APromptIsAnsweredOnTheMainThreadAndTheGateOpensAgain) {
  FakeTunnel tunnel;
  tunnel.probe = [](FakeTunnel& t) {
    t.AskProxyLogin("proxy.example", "bob");
    t.ReportConnect(1, "127.0.0.1", 9, 0);
  };
  auto owner = TunnelSession(tunnel);
  owner->answerProxyLogin = [&owner](const std::string&) {
    EXPECT_FALSE(owner->gate->IsSet());  // one prompt at a time
    owner->settings.proxyname = "proxy.example";
    owner->settings.proxyuser = "carol";
    owner->settings.proxypass = "pass";
    owner->session->InitProxyLogin();
  };

  ASSERT_TRUE(owner->SignIn("alice", "secret"));
  ASSERT_TRUE(owner->WaitForEvent("OnDisConnected"));

  EXPECT_EQ(owner->events, (std::vector<std::string>{"OnProxyLogin(\"proxy.example\",\"bob\")",
                                                     "OnDisConnected(\"" + kUnreachable + "\",1,0)"}));
  EXPECT_TRUE(owner->gate->IsSet());
  const auto logins = tunnel.Logins();
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ(logins.back(), "proxy.example|carol|pass");
}

// A library whose probe ignores the stop: the session's end waits for it a
// while, once, and then leaves the thread to finish alone.
TEST(TunnelProbe, AProbeThatDoesNotStopHoldsUpTheSessionsEndOnlyAWhile) {
  FakeTunnel tunnel;
  std::atomic<bool> release{false};
  tunnel.probe = [&release](FakeTunnel&) {
    while (!release) QThread::msleep(5);
  };
  auto owner = TunnelSession(tunnel);
  ASSERT_TRUE(owner->SignIn("alice", "secret"));
  ASSERT_TRUE(WaitBlind([&] { return tunnel.checkConns == 1; }));

  QElapsedTimer clock;
  clock.start();
  owner.reset();
  const qint64 waited = clock.elapsed();
  EXPECT_GE(waited, 4000);
  EXPECT_LT(waited, 7000);
  EXPECT_EQ(tunnel.probesEnded, 0);

  release = true;
  // The thread ends on its own, and the binding it kept stops its instance.
  EXPECT_TRUE(WaitBlind([&] { return tunnel.stops == 2; }));
  QThread::msleep(100);
}

TEST(TunnelProbe, FreeingASessionStopsItsOwnInstanceOnly) {
  for (const int coreId : {1, 2}) {
    SCOPED_TRACE(coreId);
    FakeTunnel tunnel;
    auto owner = TunnelSession(tunnel, coreId);
    ASSERT_TRUE(owner->SignIn("alice", "secret"));
    ASSERT_TRUE(owner->WaitForEvent("OnDisConnected"));

    owner.reset();

    EXPECT_GT(coreId == 1 ? tunnel.stops : tunnel.stops2, 0);
    EXPECT_EQ(coreId == 1 ? tunnel.stops2 : tunnel.stops, 0);
  }
}

// The library reports that its path closed: lost when the session is on it,
// nothing when the session went direct after an earlier probe.
struct ClosedPathCase {
  const char* name;
  bool direct;
  std::vector<std::string> events;
  int mode;  // afterwards
  bool sends;
};

class LibraryPathClosed : public testing::TestWithParam<ClosedPathCase> {};

TEST_P(LibraryPathClosed, IsALostConnectionOnlyOnTheLibrarysPath) {
  const ClosedPathCase& c = GetParam();
  testsupport::TestServer server;
  ASSERT_TRUE(server.Start());
  FakeTunnel tunnel;
  const int port = server.port();
  tunnel.probe = [&c, port](FakeTunnel& t) {
    if (!c.direct) t.ReportConnect(1, "127.0.0.1", port, 1);
  };
  auto owner = std::make_unique<SessionOwner>(1, tunnel.Calls());
  owner->UseServer(server.port());
  owner->settings.Comtype = 1;
  owner->Begin();
  if (c.direct) {
    // The probe found nothing; the user then chose the direct way.
    ASSERT_TRUE(owner->SignIn("alice", "secret"));
    ASSERT_TRUE(owner->WaitForEvent("OnDisConnected"));
    owner->settings.Comtype = 0;
  }
  ASSERT_TRUE(owner->SignIn("alice", "secret"));
  ASSERT_TRUE(owner->WaitForEvent("OnUpdatePref("));
  owner->events.clear();

  tunnel.ReportDisconnect();
  Settle(300ms);

  EXPECT_EQ(owner->events, c.events);
  EXPECT_EQ(owner->session->CurrConnMode(), c.mode);
  EXPECT_EQ(owner->session->send_KOVE_CHANGE_ST_REQ(2, false), c.sends);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LibraryPathClosed,
    testing::Values(ClosedPathCase{"FoundByTheLibrary",
                                   false,
                                   {"OnCheckForUpdate(0)", "OnDisConnected(\"" + kUnreachable + "\",0,0)"},
                                   serverlink::KoveConnNone,
                                   false},
                    ClosedPathCase{"Direct", true, {}, serverlink::KoveConnHT, true}),
    [](const testing::TestParamInfo<ClosedPathCase>& info) { return info.param.name; });

}  // namespace
