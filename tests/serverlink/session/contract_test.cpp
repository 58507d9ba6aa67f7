// What the owner of a session relies on: events on the main thread, a session
// that its own handler stops or frees, and silence once it is gone.
#include "serverlink/session/tcportalslave.h"
#include "support/faketunnel.h"
#include "support/sessionowner.h"
#include "support/testserver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace {

using namespace std::chrono_literals;
using serverlink::TCPortalSlave;
using serverlink::TKOVEAgentMsg;
using serverlink::TMessageKOVE_RECV_MSG;
using testsupport::FakeTunnel;
using testsupport::RunUntil;
using testsupport::SessionOwner;
using testsupport::Settle;
using testsupport::TestServer;

conference::WireMessage ChatFrom(const std::string& text) {
  TMessageKOVE_RECV_MSG message;
  auto chat = std::make_unique<TKOVEAgentMsg>();
  chat->SetFrom_dbid(2);
  chat->SetTo_dbid(1);
  chat->SetFrom_name("bob");
  chat->SetMsg(text);
  message.SetStruct_msg(std::move(chat));
  return conference::Wire(message);
}

bool OnMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

enum class End { Stop, DeleteLater };

struct EndCase {
  const char* name;
  bool byLostLine;  // else by a chat message, the first of three in one piece
  End end;
};

class EndedInItsHandler : public testing::TestWithParam<EndCase> {};

// The owner ends its session in the handler of a server's report; the socket's
// handler that raised it goes on with the frames behind it.
TEST_P(EndedInItsHandler, GoesWithoutACrash) {
  const EndCase& c = GetParam();
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  ASSERT_TRUE(testsupport::SignedIn(server, owner, "alice"));
  QPointer<TCPortalSlave> session = owner.session.get();
  int raised = 0;
  auto endIt = [&] {
    EXPECT_TRUE(OnMainThread());
    if (raised++ > 0) return;
    if (c.end == End::Stop)
      session->Stop();
    else
      owner.session.release()->deleteLater();
  };
  session->SetOnMessageRcv([&](TCPortalSlave&, int, const std::string&, const std::string&, int, int) { endIt(); });
  session->SetOnDisConnected([&](TCPortalSlave&, const QString&, bool, bool) { endIt(); });

  if (c.byLostLine)
    ASSERT_EQ(server->Disconnect("alice"), 1);
  else
    ASSERT_EQ(server->PushTogether("alice", {ChatFrom("one"), ChatFrom("two"), ChatFrom("three")}), 1);
  ASSERT_TRUE(RunUntil([&] { return raised > 0; }));

  if (c.end == End::DeleteLater) {
    ASSERT_TRUE(RunUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return session.isNull();
    }));
    const int before = raised;
    Settle(300ms);
    EXPECT_EQ(raised, before) << "an event came after the session was freed";
  } else {
    EXPECT_FALSE(session->IsStarted());
    // The frames behind the first are read and dropped: a stopped session
    // handles none.
    Settle(300ms);
    EXPECT_EQ(raised, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndedInItsHandler,
    testing::Values(EndCase{"StoppedByAChat", false, End::Stop}, EndCase{"FreedByAChat", false, End::DeleteLater},
                    EndCase{"StoppedByALostLine", true, End::Stop},
                    EndCase{"FreedByALostLine", true, End::DeleteLater}),
    [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// A sign-in over the tunnel: the probe reports from the library's thread, the
// source address is looked up off the main thread, the reply comes from the
// socket; every event reaches the owner on the main thread all the same.
TEST(SessionEvents, AreRaisedOnTheMainThread) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  FakeTunnel tunnel;
  const int port = server.port();
  tunnel.probe = [port](FakeTunnel& t) {
    t.ReportError("the HTTP port is closed", -46);
    t.ReportConnect(1, "127.0.0.1", port, 1);
  };
  SessionOwner owner(1, tunnel.Calls());
  owner.UseServer(server.port());
  owner.settings.Comtype = 1;
  std::atomic<int> elsewhere{0};
  auto check = [&elsewhere] {
    if (!OnMainThread()) ++elsewhere;
  };
  TCPortalSlave& s = *owner.session;
  s.SetOnServerLog([check](const TSysLog&) { check(); });
  s.SetOnGUIAfterConnError([check](TCPortalSlave&, bool) { check(); });
  s.SetOnDisplayErrorMessage([check](const QString&) { check(); });
  s.SetOnTalkRespSlave([check](TCPortalSlave&, serverlink::TwspCommHand) { check(); });
  bool signedIn = false;
  s.SetOnConnected([&](TCPortalSlave& slave, int, int result, const QString&, int) {
    check();
    slave.SetCoreConnected(result == 0);
  });
  s.SetOnUpdatePref([&](TCPortalSlave&, serverlink::TKOVEAgentPrefPool&, bool) {
    check();
    signedIn = true;
  });
  owner.Begin();

  ASSERT_TRUE(owner.SignIn("alice", "secret"));
  ASSERT_TRUE(RunUntil([&] { return signedIn; }));
  EXPECT_EQ(elsewhere, 0);
}

struct GoneCase {
  const char* name;
  bool probe;  // a tunnel probe runs, else a source-address look-up pauses
};

class FreedWhileWorkRuns : public testing::TestWithParam<GoneCase> {};

// The session is freed while work off the main thread still runs for it: what
// that work reports later reaches nobody.
TEST_P(FreedWhileWorkRuns, RaisesNothingAfterItsEnd) {
  const GoneCase& c = GetParam();
  TestServer server;
  ASSERT_TRUE(server.Start());
  FakeTunnel tunnel;
  std::atomic<bool> release{false};
  const int port = server.port();
  // The probe ends when it is stopped, and still reports as it goes.
  tunnel.probe = [&release, port](FakeTunnel& t) {
    while (!release && t.stops == 0) QThread::msleep(2);
    t.ReportError("late", -46);
    t.ReportConnect(1, "127.0.0.1", port, 1);
  };
  SessionOwner owner(1, tunnel.Calls());
  owner.UseServer(server.port());
  owner.settings.Comtype = c.probe ? 1 : 0;
  owner.session->SetSourceAddressRetryInterval(300ms);
  owner.Begin();
  ASSERT_TRUE(owner.SignIn("alice", "secret"));
  if (c.probe) ASSERT_TRUE(RunUntil([&] { return tunnel.checkConns == 1; }));

  owner.session.reset();
  release = true;
  const std::size_t events = owner.events.size();
  const std::size_t lines = owner.log.size();
  Settle(800ms);
  EXPECT_EQ(owner.events.size(), events);
  EXPECT_EQ(owner.log.size(), lines);
  EXPECT_FALSE(server->Next("", serverlink::KOVE_AUTH_REQ, 100ms));
}

INSTANTIATE_TEST_SUITE_P(Work, FreedWhileWorkRuns,
                         testing::Values(GoneCase{"TunnelProbe", true}, GoneCase{"SourceAddressLookUp", false}),
                         [](const testing::TestParamInfo<GoneCase>& info) { return info.param.name; });

}  // namespace
