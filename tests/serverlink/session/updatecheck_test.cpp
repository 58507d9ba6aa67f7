// The update check a sign-in starts: when it is due, the offer a reply of
// code 1 raises, the replies and failures that raise nothing, the tunnel's
// proxy with its account, a lost connection that clears it, and a session
// that replaces or drops a check still running.
#include "serverlink/session/tcportalslave.h"
#include "support/directoryevents.h"
#include "support/faketunnel.h"
#include "support/heldport.h"
#include "support/httppeers.h"
#include "support/sessionowner.h"
#include "support/tempfolder.h"
#include "support/tempregistry.h"
#include "support/testserver.h"
#include "support/tunnelpeers.h"

#include <gtest/gtest.h>

#include <QDir>

#include <fstream>
#include <optional>

#include "foundation/systemhelpers.h"
#include "foundation/utility.h"

namespace {

using namespace std::chrono_literals;
using testsupport::BasicAuthProxy;
using testsupport::HttpResponder;
using testsupport::RunUntil;
using testsupport::ScopedEnv;
using testsupport::SessionOwner;
using testsupport::Settle;
using testsupport::TestServer;

std::string UrlOf(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/autoget/check.asp"; }

// An installation whose update service is at `url` (none: no AutoGet) and
// whose media client allows updates when `clientSwitch` says so (none: the
// media client's settings file is missing).
class Installation {
 public:
  Installation(std::optional<std::string> url, std::optional<int> clientSwitch)
      : dataRoot_("QUORVANE_DATA_ROOT", data_.path()) {
    registry_.install(url ? "[SOFTWARE\\Quorvane]\nAutoGet=" + *url + "\n" : "[SOFTWARE\\Quorvane]\nDir=/opt\n");
    if (!clientSwitch) return;
    QDir().mkpath(QString::fromStdString(UT_GetCommonAppClientFolder()));
    std::ofstream(ClientSettings()) << "[GENERAL]\nM_QVUPDATE=" << *clientSwitch << "\n";
  }
  static std::string ClientSettings() { return UT_GetCommonAppClientFolder() + "ConfigZT.ini"; }

 private:
  testsupport::TempFolder data_;
  ScopedEnv dataRoot_;
  testsupport::TempRegistry registry_;
};

// The session's sign-in as the main window makes it, with the update events
// noted; true once signed in.
testing::AssertionResult SignInNoting(TestServer& server, SessionOwner& owner) {
  owner.UseServer(server.port());
  owner.Begin();
  testsupport::NoteDirectoryEvents(owner);
  if (!owner.SignIn("alice", "secret")) return testing::AssertionFailure() << "no sign-in request";
  if (!owner.WaitForEvent("OnUpdatePref(")) return testing::AssertionFailure() << "not signed in";
  return testing::AssertionSuccess();
}

// Waits until the check has read its reply, and a little more.
bool CheckEnded(SessionOwner& owner) {
  const bool ended = RunUntil([&] { return !owner.session->QVUpdateRunning(); }, 10s);
  Settle(50ms);
  return ended;
}

TEST(UpdateCheck, ReplyOfTheServiceAfterASignIn) {
  const struct {
    const char* name;
    std::string body;
    int status;
    int offers;
    std::string logged;
  } cases[] = {
      {"newer version", "1$Version 5.2", 200, 1, ""},
      {"up to date", "0$You have the latest version", 200, 0, ""},
      {"no dollar", "1", 200, 0, ""},
      {"two dollars", "1$a$b", 200, 0, ""},
      {"empty reply", "", 200, 0, ""},
      {"code not a number", "one$x", 200, 0, "!! ERROR in TCPortalSlave.UpdateQuorvaneGet()"},
      {"error status", "1$not meant", 404, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResponder service(c.body, c.status);
    Installation installation(UrlOf(service.port()), 1);
    TestServer server;
    ASSERT_TRUE(server.Start());
    SessionOwner owner;
    ASSERT_TRUE(SignInNoting(server, owner));
    EXPECT_EQ(owner.Count("OnCheckForUpdate(1)"), 1);
    EXPECT_TRUE(owner.session->QVCheckForUpdate());
    EXPECT_EQ(owner.session->QVDownloadURL(), UrlOf(service.port()));
    ASSERT_TRUE(CheckEnded(owner));
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(owner.Count("OnUpdateBox"), c.offers);
    if (!c.logged.empty()) {
      EXPECT_TRUE(owner.Logged(c.logged));
    }
  }
}

TEST(UpdateCheck, RefusedConnectionOffersNothing) {
  const testsupport::ReservedPort closed;
  Installation installation(UrlOf(closed.port()), 1);
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  ASSERT_TRUE(SignInNoting(server, owner));
  EXPECT_EQ(owner.Count("OnCheckForUpdate(1)"), 1);
  ASSERT_TRUE(CheckEnded(owner));
  EXPECT_EQ(owner.Count("OnUpdateBox"), 0);
  // The connection stays: the session still signs its messages and sends.
  EXPECT_TRUE(owner.session->send_KOVE_CHANGE_ST_REQ(2, false));
}

TEST(UpdateCheck, NotDue) {
  HttpResponder service("1$never asked");
  const struct {
    const char* name;
    std::optional<std::string> url;
    std::optional<int> clientSwitch;
    int wantUpdate;
    bool declinedToday;
    int checks;  // OnCheckForUpdate(1) raised
  } cases[] = {
      {"user wants no updates", UrlOf(service.port()), 1, 0, false, 0},
      {"declined today", UrlOf(service.port()), 1, 1, true, 0},
      {"media client forbids", UrlOf(service.port()), 0, 1, false, 0},
      {"no media client settings", UrlOf(service.port()), std::nullopt, 1, false, 0},
      {"no update URL", std::nullopt, 1, 1, false, 1},
      {"blank update URL", std::string(" \t"), 1, 1, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation(c.url, c.clientSwitch);
    TestServer server;
    ASSERT_TRUE(server.Start());
    SessionOwner owner;
    owner.settings.wantupdate = c.wantUpdate;
    owner.settings.lastupdateask = c.declinedToday ? UT_DateForLastUpdate() : "2001-01-01";
    ASSERT_TRUE(SignInNoting(server, owner));
    EXPECT_FALSE(owner.session->QVUpdateRunning());
    Settle(100ms);
    EXPECT_EQ(owner.Count("OnCheckForUpdate(1)"), c.checks);
    EXPECT_EQ(owner.Count("OnUpdateBox"), 0);
    if (!c.clientSwitch) {
      EXPECT_TRUE(owner.Logged("WW ERROR: the " + Installation::ClientSettings() + " file does not exist"));
    }
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST(UpdateCheck, ALostConnectionClearsItAndTheNextSignInChecksAgain) {
  HttpResponder service("1$Version 5.2");
  Installation installation(UrlOf(service.port()), 1);
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  ASSERT_TRUE(SignInNoting(server, owner));
  ASSERT_TRUE(CheckEnded(owner));
  ASSERT_EQ(owner.Count("OnUpdateBox"), 1);

  ASSERT_EQ(server->Disconnect("alice"), 1);
  ASSERT_TRUE(owner.WaitForEvent("OnCheckForUpdate(0)"));
  EXPECT_FALSE(owner.session->QVCheckForUpdate());
  EXPECT_EQ(owner.session->QVDownloadURL(), "");

  owner.events.clear();
  owner.session->Init(&owner.settings);
  ASSERT_TRUE(owner.SignIn("alice", "secret"));
  ASSERT_TRUE(owner.WaitForEvent("OnUpdatePref("));
  ASSERT_TRUE(CheckEnded(owner));
  EXPECT_EQ(owner.Count("OnCheckForUpdate(1)"), 1);
  EXPECT_EQ(owner.Count("OnUpdateBox"), 1);
  EXPECT_EQ(service.requests().size(), 2u);
}

TEST(UpdateCheck, ASecondCheckReplacesTheFirstAndTheSessionMayGoWhileOneRuns) {
  // A service that reads the request and never answers.
  testsupport::ConnectProxy::Options options;
  options.silent = true;
  testsupport::ConnectProxy silent(options);
  Installation installation(UrlOf(silent.port()), 1);
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  ASSERT_TRUE(SignInNoting(server, owner));
  ASSERT_TRUE(RunUntil([&] { return silent.requests().size() == 1; }));
  owner.session->CheckQuorvaneUpdate();
  ASSERT_TRUE(RunUntil([&] { return silent.requests().size() == 2; }));
  EXPECT_TRUE(owner.session->QVUpdateRunning());
  owner.session.reset();
  Settle(100ms);
  EXPECT_EQ(owner.Count("OnUpdateBox"), 0);
}

// The session reaches its server through the tunnel library's proxy mode:
// the check goes through the proxy the library found, with the account the
// user gave for it.
TEST(UpdateCheck, ThroughTheTunnelsProxyWithItsAccount) {
  const struct {
    const char* name;
    std::string password;
    int offers;
    int forwarded;
  } cases[] = {{"right account", "pw:1", 1, 1}, {"wrong account", "nope", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResponder service("1$Version 5.2");
    BasicAuthProxy proxy("ann", "pw:1");
    Installation installation(UrlOf(service.port()), 1);
    TestServer server;
    ASSERT_TRUE(server.Start());
    // The library's listener is the server itself here: it carries nothing.
    ScopedEnv listener("FERROLINK_PORT1", std::to_string(server.port()));
    testsupport::FakeTunnel tunnel;
    tunnel.probe = [&proxy](testsupport::FakeTunnel& t) { t.ReportConnect(3, "127.0.0.1", proxy.port(), 1); };
    SessionOwner owner(1, tunnel.Calls());
    owner.UseServer(server.port());
    owner.settings.Comtype = 1;
    owner.settings.proxyuser = "ann";
    owner.settings.proxypass = c.password;
    owner.Begin();
    testsupport::NoteDirectoryEvents(owner);
    ASSERT_TRUE(owner.SignIn("alice", "secret"));
    ASSERT_TRUE(owner.WaitForEvent("OnUpdatePref(", 10s));
    ASSERT_EQ(owner.session->CurrConnMode(), serverlink::KoveConnDllProxy);
    ASSERT_TRUE(CheckEnded(owner));
    EXPECT_EQ(owner.Count("OnUpdateBox"), c.offers);
    EXPECT_EQ(proxy.forwarded(), c.forwarded);
    EXPECT_GE(proxy.refused(), 1) << "the proxy asked for the account";
    EXPECT_EQ(service.requests().size(), static_cast<std::size_t>(c.forwarded));
  }
}

}  // namespace
