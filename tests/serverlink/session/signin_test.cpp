/*
 * Runs sign-ins of a real session against test servers in the same process and checks both ends:
 * the requests a server receives and the events the session raises. The usual path is to start the
 * server, point a SessionOwner at its port, adjust the settings, call Begin and then SignIn, and
 * wait for an event that comes late enough to judge by. Events pile up in the owner's list in the
 * order raised, so tests with a second phase clear it in between. The cases cover results and
 * server versions, scheduler links, window timeouts, a repeated Init and redirects.
 */
#include "serverlink/session/tcportalslave.h"
#include "support/sessionowner.h"
#include "support/tempregistry.h"
#include "support/testserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "foundation/systemhelpers.h"

namespace {

using namespace std::chrono_literals;
using serverlink::TMessageKOVE_AUTH_REQ;
using serverlink::TMessageKOVE_REDIRECT;
using testsupport::SessionOwner;
using testsupport::Settle;
using testsupport::TestServer;

using Events = std::vector<std::string>;

const std::string kLink = "https://scheduler.example/login";

// One sign-in and the complete list of events it must raise. The field last names the start of the
// final expected event, because the test waits for it before comparing the whole list.
struct ReportCase {
  const char* name;
  int result;  // what the server answers; 0 signs in
  std::string version;
  std::string last;  // the event that ends the sign-in
  Events events;
};

// GoogleTest finds this overload by the type's namespace and prints the case's name in failure
// messages instead of its raw bytes.
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

class SignInReport : public testing::TestWithParam<ReportCase> {};

TEST_P(SignInReport, RaisesTheEventsOfItsResultAndServerVersion) {
  const ReportCase& c = GetParam();
  conference::ServerOptions options;
  options.version = c.version;
  options.schedulerLink = kLink;
  TestServer server(options);
  ASSERT_TRUE(server.Start());
  // The text goes along with every refusal, but only result 7 is expected to show it to the user;
  // the other results have texts of their own.
  if (c.result != 0) server->SetNextSignInResult("alice", c.result, "Maintenance tonight");

  SessionOwner owner;
  owner.UseServer(server.port());
  owner.Begin();
  ASSERT_TRUE(owner.SignIn("alice", "secret"));
  ASSERT_TRUE(owner.WaitForEvent(c.last));
  // The list is compared whole, so some extra time is given for a surplus event to turn up and
  // fail the test.
  Settle(300ms);

  EXPECT_EQ(owner.events, c.events);
  serverlink::TCPortalSlave& session = *owner.session;
  if (c.result == 0) {
    EXPECT_EQ(session.GetStatus(), 1);
    EXPECT_EQ(session.PortSlaveDbId(), 1);
    EXPECT_EQ(session.ServerVer(), c.version);
    EXPECT_TRUE(session.CoreConnected());
    EXPECT_EQ(server.CountLines(" closed"), 0);
  } else {
    EXPECT_EQ(session.GetStatus(), 0);
    EXPECT_EQ(session.PortSlaveDbId(), -1);
    EXPECT_FALSE(session.CoreConnected());
    // The agent closes a refused sign-in's connection itself.
    EXPECT_TRUE(server.WaitForLine(" closed"));
  }
}

// Here OnConnected comes before the timeouts and the preferences, and OnLoading ends the list. No
// link is reported, although the server has one configured.
const Events kOldServer{"OnUseSurname(1)", "OnConnected(1,0,\"\",1)", "OnInviteTimeout",
                        "OnChatTimeout",   "OnUpdatePref(2:0)",      "OnLoading"};
const Events kOldServerWithLink{"OnUseSurname(1)",   "OnSchedulerLink(\"" + kLink + "\")",
                                "OnConnected(1,0,\"\",1)", "OnInviteTimeout",
                                "OnChatTimeout",     "OnUpdatePref(2:0)",
                                "OnLoading"};
// From 20120515 on the first complete contact list reports the sign-in.
const Events kNewServer{"OnUseSurname(1)", "OnSchedulerLink(\"" + kLink + "\")", "OnInviteTimeout", "OnChatTimeout",
                        "OnLoading",       "OnConnected(1,0,\"\",1)",             "OnUpdatePref(2:0)"};

// Refused(2, "Password is wrong") gives the single event OnConnected(0,2,"Password is wrong",0): a
// refused sign-in raises nothing else.
Events Refused(int result, const std::string& text) {
  return {"OnConnected(0," + std::to_string(result) + ",\"" + text + "\",0)"};
}

// Versions are dates, and the cases sit on both sides of each change: 20110614 reports no
// scheduler link and 20110615 does; 20120514 still reports the sign-in early and 20120515 reports
// it late. Results 5 and 6 share one text. A refusal reads the same from an old server as from a
// current one.
INSTANTIATE_TEST_SUITE_P(
    Results, SignInReport,
    testing::Values(
        ReportCase{"BeforeSurnames", 0, "20090101", "OnLoading",
                   {"OnUseSurname(0)", "OnConnected(1,0,\"\",1)", "OnInviteTimeout", "OnChatTimeout",
                    "OnUpdatePref(2:0)", "OnLoading"}},
        ReportCase{"BeforeSchedulerLinks", 0, "20110614", "OnLoading", kOldServer},
        ReportCase{"SchedulerLinks", 0, "20110615", "OnLoading", kOldServerWithLink},
        ReportCase{"LastReportedByTheReply", 0, "20120514", "OnLoading", kOldServerWithLink},
        ReportCase{"FirstReportedByTheList", 0, "20120515", "OnUpdatePref", kNewServer},
        ReportCase{"Current", 0, "20130930", "OnUpdatePref", kNewServer},
        ReportCase{"NoSuchUser", 1, "20130930", "OnConnected", Refused(1, "User does not exist")},
        ReportCase{"WrongPassword", 2, "20130930", "OnConnected", Refused(2, "Password is wrong")},
        ReportCase{"AlreadyPresent", 3, "20130930", "OnConnected",
                   Refused(3, "This user is already logged on from another host")},
        ReportCase{"AgentTooOld", 4, "20130930", "OnConnected",
                   Refused(4, "This agent is not compatible with the server")},
        ReportCase{"UnknownFive", 5, "20130930", "OnConnected", Refused(5, "The server is not compatible")},
        ReportCase{"UnknownSix", 6, "20130930", "OnConnected", Refused(6, "The server is not compatible")},
        ReportCase{"ServerError", 7, "20130930", "OnConnected", Refused(7, "Maintenance tonight")},
        ReportCase{"KerberosFailed", 8, "20130930", "OnConnected", Refused(8, "Integrated authentication failed")},
        ReportCase{"RefusedByAnOldServer", 2, "20090101", "OnConnected", Refused(2, "Password is wrong")}),
    [](const testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

// The session of `owner` with its settings changed, asking `server` to sign
// alice in; whether the request left.
testing::AssertionResult SignedInWith(TestServer& server, SessionOwner& owner,
                                      const std::function<void(TIniMngKOVE&)>& change) {
  if (testing::AssertionResult started = server.Start(); !started) return started;
  owner.UseServer(server.port());
  // Runs after UseServer and before Begin, so a test can override what UseServer has set and the
  // session still starts with the changed values.
  change(owner.settings);
  owner.Begin();
  if (!owner.SignIn("alice", "secret")) return testing::AssertionFailure() << "the sign-in request did not leave";
  return testing::AssertionSuccess();
}

// The server's scheduler link is taken only while the settings name neither
// the mail nor a link of their own.
struct LinkSettingsCase {
  const char* name;
  int useMail;
  int useLink;
  bool taken;
};

void PrintTo(const LinkSettingsCase& c, std::ostream* out) { *out << c.name; }

class SchedulerLinkSettings : public testing::TestWithParam<LinkSettingsCase> {};

TEST_P(SchedulerLinkSettings, DecideWhetherTheServersLinkIsTaken) {
  const LinkSettingsCase& c = GetParam();
  conference::ServerOptions options;
  options.schedulerLink = kLink;
  TestServer server(options);
  SessionOwner owner;
  ASSERT_TRUE(SignedInWith(server, owner, [&](TIniMngKOVE& s) {
    s.use_mail = c.useMail;
    s.use_link = c.useLink;
  }));
  // In the event lists above the link comes before OnUpdatePref, so once this event is here a
  // missing link is really missing and not just late.
  ASSERT_TRUE(owner.WaitForEvent("OnUpdatePref"));
  // Exactly one report counts as taken; a link reported twice would fail the "Neither" case.
  const bool taken = std::count(owner.events.begin(), owner.events.end(), "OnSchedulerLink(\"" + kLink + "\")") == 1;
  EXPECT_EQ(taken, c.taken) << testing::PrintToString(owner.events);
}

INSTANTIATE_TEST_SUITE_P(Settings, SchedulerLinkSettings,
                         testing::Values(LinkSettingsCase{"Neither", 0, 0, true}, LinkSettingsCase{"Mail", 1, 0, false},
                                         LinkSettingsCase{"OwnLink", 0, 1, false},
                                         LinkSettingsCase{"Both", 1, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SignIn, TheRequestCarriesTheAccountTheRouteAndThePackage) {
  testsupport::TempRegistry registry;
  // These two values are expected back in the request as PckVersion and KindVersion.
  registry.install("[SOFTWARE\\Quorvane]\nPackVer=5.2.1\nKind=full\n");
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  owner.UseServer(server.port());
  owner.settings.language = 3;
  owner.Begin();

  // The password contains = and ?, the characters that separate names, values and fields in a
  // message such as "DbId=2?Cookie=x". It must reach the server unchanged rather than cut the
  // request into wrong fields.
  ASSERT_TRUE(owner.SignIn("alice", "se=cr?et"));
  const auto request = server->WaitFor<TMessageKOVE_AUTH_REQ>("alice");

  ASSERT_TRUE(request);
  EXPECT_EQ(request->UserName(), "alice");
  EXPECT_EQ(request->UserPwd(), "se=cr?et");
  EXPECT_EQ(request->IpI(), "127.0.0.1");
  EXPECT_EQ(request->PortI(), server.port());
  EXPECT_EQ(request->Lang(), 3);
  EXPECT_EQ(request->PckVersion(), "5.2.1");
  EXPECT_EQ(request->KindVersion(), "full");
  EXPECT_EQ(request->OSVer(), UT_GetOS());
  EXPECT_EQ(request->Version(), serverlink::kProtocolVersion);
  // No redirect has taken place, so there is no cookie to hand on.
  EXPECT_EQ(request->Cookie(), "");
  EXPECT_EQ(request->KerbLenToken(), 0);
  EXPECT_EQ(owner.session->CurrConnMode(), serverlink::KoveConnHT);
}

TEST(SignIn, ABlankUserIsRefusedWithoutAWord) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  owner.UseServer(server.port());
  owner.Begin();

  // Blank covers whitespace too: a space, a tab and a space are refused. SignIn returns false, and
  // the two events tell the user why.
  EXPECT_FALSE(owner.SignIn(" \t ", "secret"));

  EXPECT_EQ(owner.events, (Events{"OnDisplayErrorMessage(\"User can not be blank\")",
                                  "OnDisConnected(\"User can not be blank\",1,1)"}));
  // The refusal happens in the agent, so no request may reach the server during the wait.
  EXPECT_FALSE(server->Next("", serverlink::KOVE_AUTH_REQ, 300ms));
}

struct TimeoutCase {
  int configured;
  conference::TimeoutBounds bounds;
  int kept;
};

// "45 within 1..60 gives 45": the setting, the server's bounds, what is kept.
std::string CaseName(const TimeoutCase& c) {
  // The name has to be unique within the suite and may hold only letters, digits and underscores,
  // so a negative number would not do here. The recommendation is left out of it.
  return "Set" + std::to_string(c.configured) + "Within" + std::to_string(c.bounds.minimum) + "To" +
         std::to_string(c.bounds.maximum) + "Gives" + std::to_string(c.kept);
}
void PrintTo(const TimeoutCase& c, std::ostream* out) { *out << CaseName(c); }

class WindowTimeout : public testing::TestWithParam<TimeoutCase> {};

TEST_P(WindowTimeout, StaysInTheServersBoundsOrTakesItsRecommendation) {
  const TimeoutCase& c = GetParam();
  conference::ServerOptions options;
  options.inviteWindow = c.bounds;
  options.chatWindow = c.bounds;
  TestServer server(options);
  SessionOwner owner;
  // Both windows get the same setting and the same bounds, so one expected value serves for the
  // two.
  ASSERT_TRUE(SignedInWith(server, owner, [&](TIniMngKOVE& s) { s.Invite = s.Chat = c.configured; }));
  ASSERT_TRUE(owner.WaitForEvent("OnInviteTimeout"));

  EXPECT_EQ(owner.session->TimeoutInvite(), c.kept);
  EXPECT_EQ(owner.session->TimeoutChat(), c.kept);
}

// The bounds list the recommendation first, then the minimum and the maximum. With {20, 1, 30} a
// setting of 45 is too high and 0 too low, and both become 20, not the nearest bound; 30 and 1 lie
// on the bounds and are kept.
INSTANTIATE_TEST_SUITE_P(Bounds, WindowTimeout,
                         testing::Values(TimeoutCase{45, {30, 1, 60}, 45}, TimeoutCase{45, {20, 1, 30}, 20},
                                         TimeoutCase{30, {20, 1, 30}, 30}, TimeoutCase{1, {20, 1, 30}, 1},
                                         TimeoutCase{0, {20, 1, 30}, 20}),
                         [](const testing::TestParamInfo<TimeoutCase>& info) { return CaseName(info.param); });

TEST(SignIn, InitAfterASignInForgetsTheAccountButKeepsThePath) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  ASSERT_TRUE(testsupport::SignedIn(server, owner, "alice"));
  // The server's version must differ from the session's default, or the check after Init would
  // pass without anything having been reset.
  ASSERT_NE(owner.session->ServerVer(), serverlink::kProtocolVersion);

  owner.session->Init(&owner.settings);

  EXPECT_EQ(owner.session->PortSlaveDbId(), -1);
  EXPECT_EQ(owner.session->GetStatus(), 0);
  EXPECT_EQ(owner.session->ServerVer(), serverlink::kProtocolVersion);
  EXPECT_EQ(owner.session->GetKOVEAgentPrefList()->GetCount(), 0);
  EXPECT_EQ(owner.session->CurrConnMode(), serverlink::KoveConnHT);
}

// Server A sends the agent to B with a cookie; B refuses; the next sign-in
// starts from A again and carries the cookie.
TEST(Redirect, IsFollowedWithItsCookieAndARefusalReturnsToTheConfiguredServer) {
  // B starts first because its port goes into A's redirect.
  TestServer b;
  ASSERT_TRUE(b.Start());
  b->SetNextSignInResult("alice", 2);
  TestServer a;
  ASSERT_TRUE(a.Start());
  conference::Redirect toB;
  toB.port = b.port();
  toB.cookie = "c00kie-from-a";
  // A redirects one request only, so the second sign-in is answered by A itself and can succeed.
  toB.once = true;
  a->SetRedirect(toB);

  SessionOwner owner;
  owner.UseServer(a.port());
  owner.Begin();
  ASSERT_TRUE(owner.SignIn("alice", "secret"));

  const auto atA = a->WaitFor<TMessageKOVE_AUTH_REQ>("alice");
  ASSERT_TRUE(atA);
  EXPECT_EQ(atA->Cookie(), "");
  const auto atB = b->WaitFor<TMessageKOVE_AUTH_REQ>("alice");
  ASSERT_TRUE(atB);
  EXPECT_EQ(atB->Cookie(), "c00kie-from-a");
  ASSERT_TRUE(owner.WaitForEvent("OnConnected"));
  // The redirect raises no event of its own; the user hears only B's refusal.
  EXPECT_EQ(owner.events, (Events{"OnConnected(0,2,\"Password is wrong\",0)"}));

  // Without this the waits and counts below could be met by events of the first attempt.
  owner.events.clear();
  ASSERT_TRUE(owner.SignIn("alice", "secret"));
  const auto again = a->WaitFor<TMessageKOVE_AUTH_REQ>("alice");
  ASSERT_TRUE(again);
  // The cookie outlives the refusal: only the server address falls back to the configured one.
  EXPECT_EQ(again->Cookie(), "c00kie-from-a");
  EXPECT_TRUE(owner.WaitForEvent("OnUpdatePref"));
  EXPECT_EQ(owner.Count("OnConnected(1,0,"), 1);
}

// Only the answer to the session's own sign-in may move it: not once signed
// in, and not when the status is offline again but no sign-in is under way.
class LateRedirect : public testing::TestWithParam<bool> {};

// Runs once with the session signed in and once with its status back at offline while the
// connection to A is still open. In both cases a redirect pushed by A must have no effect.
TEST_P(LateRedirect, IsIgnored) {
  const bool offlineAgain = GetParam();
  TestServer b;
  ASSERT_TRUE(b.Start());
  TestServer a;
  ASSERT_TRUE(a.Start());
  SessionOwner owner;
  ASSERT_TRUE(testsupport::SignedIn(a, owner, "alice"));
  if (offlineAgain) {
    // A message type the agent does not speak sets the status to offline.
    ASSERT_EQ(a->Push("alice", conference::WireMessage{serverlink::KOVE_QUIT, "DbId=2?Cookie=x"}), 1);
    ASSERT_TRUE(owner.WaitForEvent("OnConnected(0,"));
    // The offline report was wanted, but the check below expects an empty list.
    owner.events.clear();
  }

  TMessageKOVE_REDIRECT redirect;
  redirect.SetFExt_SrvHost("127.0.0.1");
  redirect.SetFExt_SrvPort(b.port());
  redirect.SetFExt_Cookie("late");
  ASSERT_EQ(a->Push("alice", redirect), 1);

  // B gets half a second in which a followed redirect would show up as a sign-in request.
  EXPECT_FALSE(b->Next("alice", serverlink::KOVE_AUTH_REQ, 500ms));
  EXPECT_TRUE(owner.events.empty());
  EXPECT_EQ(owner.session->GetStatus(), offlineAgain ? 0 : 1);
  // The connection to A has to stay open as well; following the redirect would have meant leaving
  // it.
  EXPECT_EQ(a.CountLines(" closed"), 0);
}

INSTANTIATE_TEST_SUITE_P(Redirect, LateRedirect, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "OfflineAgain" : "SignedIn";
                         });

}  // namespace
