// The session's own media client: where it is found, a start that fails, a
// start that replaces a running client, and what the session's end does to it.
#include <gtest/gtest.h>

#include <QTimer>

#include <optional>

#include "platform/namedlock.h"
#include "serverlink/session/tcportalslave.h"
#include "support/callevents.h"
#include "support/mediaclientinstallation.h"
#include "support/sessionowner.h"
#include "support/tempregistry.h"

namespace {

using namespace std::chrono_literals;
using serverlink::TCPortalSlave;
using testsupport::RecordCallEvents;
using testsupport::RunUntil;
using testsupport::SessionOwner;

bool MediaClientRuns() { return platform::isNamedLockHeld("Global\\XJQ_SPK"); }

// A started session, not signed in, with the media client's user filled in.
std::unique_ptr<SessionOwner> Session() {
  auto owner = std::make_unique<SessionOwner>();
  RecordCallEvents(*owner);
  owner->Begin();
  owner->session->Fusername = "ann";
  owner->session->Fpassword = "pw";
  owner->session->Fserver = "10.0.0.5";
  return owner;
}

TEST(MediaClientStart, InstallationFolderIsTheRegistrysOrAnErrorForTheUser) {
  testsupport::TempRegistry registry;
  auto owner = Session();
  EXPECT_EQ(owner->session->ReadQuorvanePath(), "");
  EXPECT_EQ(owner->events, std::vector<std::string>{"OnDisplayErrorMessage(\"You can not join the conference "
                                                    "because your quorvane path is missing\")"});
  owner->events.clear();
  registry.install("[SOFTWARE\\Quorvane]\nDir=/opt/quorvane\n");
  EXPECT_EQ(owner->session->ReadQuorvanePath(), "/opt/quorvane");
  EXPECT_TRUE(owner->events.empty());
}

// The main window undoes its conference state on the end, so a client that
// never ran ends too.
TEST(MediaClientStart, ClientThatCannotStartIsAFailureForTheUserAndAnEnd) {
  testsupport::TempFolder emptyInstallation;
  auto owner = Session();
  owner->session->StartQuorvane("room-1", serverlink::QVRoleParticipant, emptyInstallation.path(), false, "");
  EXPECT_EQ(owner->Count("OnQVClose"), 0) << "the caller marks the client running after the start";
  testsupport::Settle(100ms);
  EXPECT_EQ(owner->events, (std::vector<std::string>{"OnStartQV",
                                                     "OnDisplayErrorMessage(\"You can not join the conference because "
                                                     "the media client can not be started\")",
                                                     "OnQVClose"}));
  EXPECT_TRUE(owner->Logged("!! ERROR in TCPortalSlave.StartQuorvane(): impossible to start " +
                            emptyInstallation.path() + "/Client/ClientZT"));
}

TEST(MediaClientStart, NewStartClosesTheRunningClientAndOnlyTheNewOnesEndIsReported) {
  testsupport::MediaClientInstallation installation;
  auto owner = Session();
  TCPortalSlave& s = *owner->session;
  s.StartQuorvane("room-1", serverlink::QVRoleParticipant, installation.dir(), false, "");
  const auto first = installation.waitForRecord();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->value("room"), "room-1");
  installation.removeRecord();

  s.StartQuorvane("room-2", serverlink::QVRolePassive, installation.dir(), false, "4711");
  const auto second = installation.waitForRecord();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->value("room"), "room-2");
  EXPECT_EQ(second->value("role"), "3");
  EXPECT_EQ(second->value("pin"), "4711");
  EXPECT_NE(second->value("pid"), first->value("pid"));
  EXPECT_EQ(owner->events, (std::vector<std::string>{"OnStartQV", "OnCloseQV", "OnStartQV"}));

  ASSERT_TRUE(testsupport::CloseMediaClient());
  ASSERT_TRUE(owner->WaitForEvent("OnQVClose"));
  testsupport::Settle(100ms);
  EXPECT_EQ(owner->Count("OnQVClose"), 1);
}

TEST(MediaClientStart, SavedSessionFileIsPassedAsItStands) {
  testsupport::MediaClientInstallation installation;
  auto owner = Session();
  testsupport::TempFolder saved;
  saved.write("Weekly review.tpq", "[Session]\n");
  const std::string file = saved.file("Weekly review.tpq");
  owner->session->StartQVSession(installation.dir(), file);
  const auto record = installation.waitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->value("form"), "session");
  EXPECT_EQ(record->value("session"), file);
  ASSERT_TRUE(testsupport::CloseMediaClient());
  EXPECT_TRUE(owner->WaitForEvent("OnQVClose"));
}

// A client that carries a conference of this service outlives the agent; any
// other is asked to close. The session does not wait for it: the client's end
// is watched beyond the session's, and reported to nobody.
TEST(MediaClientStart, SessionsEndClosesTheClientUnlessItCarriesAConference) {
  for (const int status : {3, 0, 1, 6, 7}) {
    SCOPED_TRACE(status);
    testsupport::MediaClientInstallation installation;
    auto owner = Session();
    owner->session->StartQuorvane("room-1", serverlink::QVRoleParticipant, installation.dir(), false, "");
    ASSERT_TRUE(installation.waitForRecord().has_value());
    ASSERT_TRUE(MediaClientRuns());
    owner->session->SetStatus(status);
    owner->events.clear();

    owner->session.reset();
    const bool leftRunning = status == 0 || status == 3;
    EXPECT_EQ(owner->events, leftRunning ? std::vector<std::string>{} : std::vector<std::string>{"OnCloseQV"});
    if (leftRunning) {
      EXPECT_TRUE(MediaClientRuns());
      EXPECT_TRUE(testsupport::CloseMediaClient());
    }
    EXPECT_TRUE(RunUntil([] { return !MediaClientRuns(); }));
    EXPECT_EQ(owner->Count("OnQVClose"), 0);
  }
}

// The agent closes during a call: the session goes at once. Nothing of the
// event loop runs inside its destructor, so no timer or socket event reaches
// a session half gone.
TEST(MediaClientStart, SessionsEndRunsNoEventLoop) {
  testsupport::MediaClientInstallation installation;
  auto owner = Session();
  owner->session->StartQuorvane("room-1", serverlink::QVRoleParticipant, installation.dir(), false, "");
  ASSERT_TRUE(installation.waitForRecord().has_value());
  owner->session->SetStatus(1);
  owner->events.clear();
  bool destroying = true;
  std::optional<bool> ranInside;
  // The call goes with the test, should it not have run by then.
  QObject scope;
  QTimer::singleShot(0, &scope, [&] { ranInside = destroying; });

  owner->session.reset();
  destroying = false;

  ASSERT_TRUE(RunUntil([&] { return ranInside.has_value(); }));
  EXPECT_FALSE(*ranInside);
  EXPECT_EQ(owner->events, std::vector<std::string>{"OnCloseQV"});
  EXPECT_TRUE(RunUntil([] { return !MediaClientRuns(); }));
}

// Nobody asks the client to close: it keeps running after the session, and
// its end, whenever it comes, reaches nothing.
TEST(MediaClientStart, AClientThatDoesNotCloseOutlivesTheSession) {
  testsupport::MediaClientInstallation installation;
  auto owner = Session();
  owner->session->SetOnCloseQV([] {});
  owner->session->StartQuorvane("room-1", serverlink::QVRoleParticipant, installation.dir(), false, "");
  ASSERT_TRUE(installation.waitForRecord().has_value());
  owner->session->SetStatus(1);
  owner->session.reset();
  EXPECT_TRUE(MediaClientRuns());
  EXPECT_TRUE(testsupport::CloseMediaClient());
  EXPECT_TRUE(RunUntil([] { return !MediaClientRuns(); }));
  EXPECT_EQ(owner->Count("OnQVClose"), 0);
}

}  // namespace
