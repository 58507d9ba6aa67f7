// Signing in: every result code, what the reply carries per protocol version,
// the redirect to a second server, and the Kerberos exchange.

#include "serverlink/kerberos/kerberoscomp.h"
#include "support/localkdc.h"
#include "support/rawclient.h"
#include "support/serverfixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace servertest;
using namespace serverlink;
using conference::ServerOptions;

// Signs agents in over raw connections and compares the answers with a table row or a fixed
// expectation. Most tests start a server with suitable options, send a sign-in request, read the
// reply and then ask the server itself about the user, so that the answer and the server's own
// record have to agree. A plain sign-in needs a single request. A Kerberos one needs two on the
// same connection, first a ticket and then a seal made from the server's answer to it. The
// redirect runs through two servers in turn.
struct ResultCase {
  const char* name;
  std::string login;
  std::string password;
  std::function<void(ServerOptions&)> options;
  // Runs first; a connection it gives stays open during the case.
  std::function<std::unique_ptr<RawClient>(conference::ConferenceServer&)> prepare;
  // 0 accepts, 1 is an unknown user, 2 a wrong password, 3 a user signed in elsewhere, 4 an agent
  // too old and 7 a general error. The table also has a 5, to show that a result set by hand goes
  // out unchanged.
  std::int32_t result;
  std::string errorMsg;
  std::int32_t stopAutoConn = 0;
};

class SignInResult : public testing::TestWithParam<ResultCase> {};

TEST_P(SignInResult, IsAnswered) {
  const ResultCase& c = GetParam();
  ServerOptions options = QuietOptions();
  // An empty std::function throws when called, so a case without changes has to be skipped here.
  if (c.options) c.options(options);
  auto server = StartServer(options);
  ASSERT_TRUE(server);
  // Kept in a variable until the test ends: dropping it would close the connection that the case
  // depends on.
  const std::unique_ptr<RawClient> elsewhere = c.prepare ? c.prepare(*server) : nullptr;
  RawClient client(server->port());
  client.SendMessage(*SignInRequest(c.login, c.password));
  const auto reply = client.Next<TMessageKOVE_AUTH_REPLY>();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Result(), c.result);
  EXPECT_EQ(reply->ErrorMsg(), c.errorMsg);
  EXPECT_EQ(reply->StopAutoConn(), c.stopAutoConn);
  EXPECT_EQ(reply->Version(), options.version);
  EXPECT_EQ(reply->Cookie().empty(), c.result != 0);
  const auto user = server->User(c.login);
  // Only an unknown login, result 1, may have no user behind it.
  ASSERT_TRUE(user || c.result == 1);
  if (user) {
    // An accepted sign-in adds one connection to the one opened beforehand: signed_in_elsewhere
    // gives 0 + 1, signed_in_elsewhere_allowed 1 + 1.
    EXPECT_EQ(user->connections, (c.result == 0 ? 1 : 0) + (elsewhere ? 1 : 0));
  }
}

std::unique_ptr<RawClient> AliceSignedInElsewhere(conference::ConferenceServer& server) {
  return SignedIn(server.port(), "alice", "wonder");
}

std::function<std::unique_ptr<RawClient>(conference::ConferenceServer&)> NextResult(
    std::int32_t result, const std::string& text = {}) {
  // Captures by value, since the function runs long after the arguments are gone. It opens no
  // connection, so the case counts none elsewhere.
  return [=](conference::ConferenceServer& server) {
    server.SetNextSignInResult("alice", result, text);
    return std::unique_ptr<RawClient>();
  };
}

// Logins match in any case, passwords do not: ALICE gets in, Wonder does not. Carol's password is
// stored hashed, and a text in the stored form is refused as a password like any wrong one. A
// wrong password tells the agent to stop connecting by itself unless the option says Never; with
// Always even an accepted sign-in does.
INSTANTIATE_TEST_SUITE_P(
    Server, SignInResult,
    testing::Values(
        ResultCase{"accepted", "alice", "wonder", {}, {}, 0, ""},
        ResultCase{"login_in_other_case", "ALICE", "wonder", {}, {}, 0, ""},
        ResultCase{"hashed_password", "carol", "singer", {}, {}, 0, ""},
        ResultCase{"unknown_user", "nobody", "wonder", {}, {}, 1, ""},
        ResultCase{"wrong_password", "alice", "Wonder", {}, {}, 2, "", 1},
        ResultCase{"wrong_hashed_password", "carol", "sha256$5eed$02c2", {}, {}, 2, "", 1},
        ResultCase{"wrong_password_retried", "alice", "Wonder",
                   [](ServerOptions& o) { o.stopAutoConnect = ServerOptions::StopAutoConnect::Never; }, {}, 2, ""},
        ResultCase{"accepted_stopping_always", "alice", "wonder",
                   [](ServerOptions& o) { o.stopAutoConnect = ServerOptions::StopAutoConnect::Always; }, {}, 0, "",
                   1},
        ResultCase{"signed_in_elsewhere", "alice", "wonder",
                   [](ServerOptions& o) { o.singleSignIn = true; }, AliceSignedInElsewhere, 3, ""},
        ResultCase{
            "signed_in_elsewhere_allowed", "alice", "wonder", {}, AliceSignedInElsewhere, 0, ""},
        ResultCase{"agent_too_old",
                   "alice",
                   "wonder",
                   [](ServerOptions& o) { o.minimumAgentVersion = "20140101"; },
                   {},
                   4,
                   ""},
        ResultCase{"generic_error_with_text",
                   "alice",
                   "wonder",
                   {},
                   NextResult(7, "Closed today"),
                   7,
                   "Closed today"},
        ResultCase{"a_result_agents_do_not_know", "alice", "wonder", {}, NextResult(5), 5, ""}),
    [](const testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

TEST(Server, SignInReplyCarriesTheServersTerms) {
  ServerOptions options = QuietOptions();
  // The three numbers come back as InvTimeoutRec, InvTimeoutMin and InvTimeoutMax, in that order;
  // chatWindow works the same way.
  options.inviteWindow = {20, 5, 40};
  options.chatWindow = {15, 2, 25};
  options.useSurname = false;
  options.enableAnonymous = false;
  options.enableH323 = true;
  options.schedulerLink = "https://schedule.example.com/";
  auto server = StartServer(options);
  ASSERT_TRUE(server);
  RawClient client(server->port());
  client.SendMessage(*SignInRequest("alice", "wonder"));

  const auto reply = client.Next<TMessageKOVE_AUTH_REPLY>();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->DbId(), kAlice);
  EXPECT_EQ(reply->Name(), "Alice Archer");
  EXPECT_EQ(reply->InvTimeoutRec(), 20);
  EXPECT_EQ(reply->InvTimeoutMin(), 5);
  EXPECT_EQ(reply->InvTimeoutMax(), 40);
  EXPECT_EQ(reply->ChatTimeoutRec(), 15);
  EXPECT_EQ(reply->ChatTimeoutMin(), 2);
  EXPECT_EQ(reply->ChatTimeoutMax(), 25);
  EXPECT_EQ(reply->UseSurname(), 0);
  EXPECT_EQ(reply->EnableAnonimous(), 0);
  EXPECT_EQ(reply->EnableCompUseH323GW(), 1);
  EXPECT_EQ(reply->CallEnable(), 1);
  EXPECT_EQ(reply->SchedulerLink(), "https://schedule.example.com/");
  EXPECT_EQ(reply->TotAgentConn(), 1);
  const auto user = server->User("alice");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->cookies, std::vector<std::string>{reply->Cookie()});
  EXPECT_EQ(user->presence, 1);
}

// What follows a successful sign-in, by the version the server announces.
struct VersionCase {
  std::string version;
  // Tells whether the contacts come inside the sign-in reply; if not, they follow in
  // KOVE_FORCE_PREF messages.
  bool listInReply;
  std::vector<std::int32_t> following;  // message types after the reply, in order
};

class SignInByVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(SignInByVersion, SendsTheContactListAndGroupsTheAgentExpects) {
  ServerOptions options = QuietOptions();
  options.version = GetParam().version;
  // Alice has two contacts, so one per message makes exactly two messages and shows how a split
  // list is marked.
  options.contactsPerMessage = 1;
  auto server = StartServer(options);
  ASSERT_TRUE(server);
  // Signed in before alice, so that her list has one contact present and one absent, and so that
  // no presence change mixes into the messages after her reply.
  auto bob = SignedIn(server->port(), "bob", "builder");
  ASSERT_TRUE(bob);

  RawClient alice(server->port());
  alice.SendMessage(*SignInRequest("alice", "wonder"));
  const auto reply = alice.Next<TMessageKOVE_AUTH_REPLY>();
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->PrefList() != nullptr, GetParam().listInReply);
  if (reply->PrefList()) {
    ASSERT_EQ(reply->PrefList()->GetCount(), 2);
    EXPECT_EQ(reply->PrefList()->GetKOVEAgentPrefByDbId(kBob)->GetStatus(), 1);
    EXPECT_EQ(reply->PrefList()->GetKOVEAgentPrefByDbId(kCarol)->GetStatus(), 0);
  }

  std::vector<std::int32_t> types;
  std::vector<std::int32_t> forcedIds;
  std::vector<std::int32_t> finals;
  // Reads until 300 ms pass in silence, which puts any message beyond the expected ones into the
  // comparison as well.
  while (const auto message = alice.NextMessage(300ms)) {
    types.push_back(message->type);
    if (message->type != KOVE_FORCE_PREF) continue;
    const auto list = conference::Decoded<TMessageKOVE_FORCE_PREF>(message->body);
    finals.push_back(list->Final());
    for (int i = 0; list->PrefList() && i < list->PrefList()->GetCount(); ++i)
      forcedIds.push_back(list->PrefList()->GetKOVEAgentPrefByOrdId(i)->GetDbId());
  }
  EXPECT_EQ(types, GetParam().following);
  if (!finals.empty()) {
    // Only the last piece is marked final: bob comes with 0, carol with 1.
    EXPECT_EQ(finals, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(forcedIds, (std::vector<std::int32_t>{kBob, kCarol}));
  }
}

// The change falls between 20120514 and 20120515: up to the first the list is in the reply, from
// the second it follows by itself. 20120914 adds the groups, where alice's single group takes two
// messages, one to create it and one to fill it.
INSTANTIATE_TEST_SUITE_P(
    Server, SignInByVersion,
    testing::Values(
        VersionCase{"20091212", true, {}}, VersionCase{"20120514", true, {}},
        VersionCase{"20120515", false, {KOVE_FORCE_PREF, KOVE_FORCE_PREF}},
        VersionCase{
            "20120914", false, {KOVE_FORCE_PREF, KOVE_FORCE_PREF, KOVE_MNG_GROUP, KOVE_MNG_GROUP}}),
    [](const testing::TestParamInfo<VersionCase>& info) { return info.param.version; });

TEST(Server, SendsTheServerGroupsWithTheirMembers) {
  auto server = StartServer(QuietOptions());
  ASSERT_TRUE(server);
  RawClient alice(server->port());
  ASSERT_EQ(alice.SignIn("alice", "wonder"), 0);
  const auto create = alice.Next<TMessageKOVE_MNG_GROUP>();
  ASSERT_TRUE(create);
  EXPECT_EQ(create->Op(), 2);
  EXPECT_EQ(create->GroupName(), "Friends");
  const auto members = alice.Next<TMessageKOVE_MNG_GROUP>();
  ASSERT_TRUE(members);
  EXPECT_EQ(members->Op(), 5);
  EXPECT_EQ(members->GroupName(), "Friends");
  EXPECT_EQ(members->ContactsDbId(), StringList{"1002"});
  EXPECT_EQ(members->Sequence(), 1);
}

TEST(Server, RedirectsASignInToASecondServerWithACookie) {
  auto second = StartServer(QuietOptions());
  ASSERT_TRUE(second);
  auto first = StartServer(QuietOptions());
  ASSERT_TRUE(first);
  conference::Redirect redirect;
  redirect.port = second->port();
  redirect.cookie = "from-the-first";
  redirect.version = "20120914";
  // Limits the redirect to one sign-in; the last step of the test relies on it.
  redirect.once = true;
  first->SetRedirect(redirect);

  RawClient client(first->port());
  const auto request = SignInRequest("alice", "wonder");
  client.SendMessage(*request);
  const auto sent = client.Next<TMessageKOVE_REDIRECT>();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->Ext_SrvHost(), "127.0.0.1");
  EXPECT_EQ(sent->Ext_SrvPort(), second->port());
  EXPECT_EQ(sent->Ext_Cookie(), "from-the-first");
  EXPECT_EQ(sent->Ext_SrvVersion(), "20120914");
  EXPECT_FALSE(first->User("alice")->connections);

  RawClient there(second->port());
  request->SetCookie(sent->Ext_Cookie());
  there.SendMessage(*request);
  EXPECT_EQ(there.Next<TMessageKOVE_AUTH_REPLY>()->Result(), 0);
  // The reply has been read already, so this finds a request that came in before the call.
  const auto arrived = second->WaitFor<TMessageKOVE_AUTH_REQ>("alice");
  ASSERT_TRUE(arrived);
  EXPECT_EQ(arrived->Cookie(), "from-the-first");

  // Only once: the next sign-in at the first server is answered there.
  RawClient again(first->port());
  EXPECT_EQ(again.SignIn("alice", "wonder"), 0);
}

TEST(Server, SignedOutByQuitAndByTheConnectionClosing) {
  auto server = StartServer(QuietOptions());
  ASSERT_TRUE(server);
  auto alice = SignedIn(server->port(), "alice", "wonder");
  ASSERT_TRUE(alice);
  auto second = SignedIn(server->port(), "alice", "wonder");
  ASSERT_TRUE(second);
  EXPECT_EQ(server->User("alice")->connections, 2);
  TMessageKOVE_QUIT quit;
  alice->SendSigned(quit);
  // Alice's client has not closed its socket, so the drop from 2 to 1 comes from the quit message.
  ASSERT_TRUE(server->WaitFor<TMessageKOVE_QUIT>("alice"));
  EXPECT_EQ(server->User("alice")->connections, 1);
  second.reset();
  EXPECT_TRUE(WaitUntil([&] { return server->User("alice")->connections == 0; }));
  EXPECT_EQ(server->User("alice")->presence, 0);
}

// --- Kerberos ---------------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

// Holds both ends of the exchange: a local KDC, a server that accepts Kerberos, and comp, which
// acts for the agent. The seal continues the exchange that the ticket began, so both have to come
// from the same comp.
class KerberosSignIn : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kdc.Start());
    ServerOptions options = QuietOptions();
    options.kerberos = true;
    server = StartServer(options);
    ASSERT_TRUE(server);
    client = std::make_unique<RawClient>(server->port());
    std::string user;
    std::string error;
    ASSERT_TRUE(comp.InitPackage(user, error)) << error;
  }

  // The first step; the server's answer.
  std::unique_ptr<TMessageKOVE_KERB_AUTH> SendTicket(const Bytes& ticket) {
    TMessageKOVE_KERB_AUTH step;
    step.SetUserName("bob");  // a name the ticket does not bear out
    step.SetToken(PbyteToString(ticket));
    step.SetTkLen(static_cast<std::uint32_t>(ticket.size()));
    client->SendMessage(step);
    return client->Next<TMessageKOVE_KERB_AUTH>();
  }

  std::unique_ptr<TMessageKOVE_AUTH_REPLY> SendSeal(const Bytes& seal) {
    TMessageKOVE_AUTH_REQ request;
    request.SetUserName("bob");
    // The seal travels in the password field, and KerbLenToken gives its length in bytes.
    request.SetUserPwd(PbyteToString(seal));
    request.SetKerbLenToken(static_cast<std::int32_t>(seal.size()));
    client->SendMessage(request);
    return client->Next<TMessageKOVE_AUTH_REPLY>();
  }

  Bytes Ticket() {
    Bytes ticket;
    std::string error;
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded and
    // the ticket returned as it is.
    EXPECT_TRUE(comp.GenClientContext(kdc.serviceName(), {}, ticket, error)) << error;
    return ticket;
  }

  // The ticket, the server's accepting answer, and the client's seal over it.
  void FirstStep(Bytes& seal) {
    const auto answer = SendTicket(Ticket());
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->Res(), 0);
    Bytes reply(answer->TkLen());
    StringToPbyte(reply, answer->Token());
    std::string error;
    ASSERT_TRUE(comp.GenClientContext(kdc.serviceName(), reply, seal, error)) << error;
  }

  testsupport::LocalKdc kdc;
  std::unique_ptr<conference::ConferenceServer> server;
  std::unique_ptr<RawClient> client;
  TKerberosComp comp;
};

TEST_F(KerberosSignIn, SignsInTheUserTheTicketNames) {
  Bytes seal;
  // A fatal failure inside FirstStep leaves only that function; the macro ends the test too, so no
  // unfinished seal is sent.
  ASSERT_NO_FATAL_FAILURE(FirstStep(seal));
  const auto signedIn = SendSeal(seal);
  ASSERT_TRUE(signedIn);
  EXPECT_EQ(signedIn->Result(), 0);
  // Both messages said bob, but the ticket was issued to alice, and the ticket decides.
  EXPECT_EQ(signedIn->DbId(), kAlice);
  EXPECT_EQ(server->User("bob")->connections, 0);
}

TEST_F(KerberosSignIn, RefusesASealThatIsNotTheClients) {
  Bytes seal;
  ASSERT_NO_FATAL_FAILURE(FirstStep(seal));
  // Changes a single bit of the last byte, which is enough to have the seal refused.
  seal.back() ^= 0x01;
  const auto refused = SendSeal(seal);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Result(), 8);
  EXPECT_EQ(server->User("alice")->connections, 0);
}

TEST_F(KerberosSignIn, RefusesASealWithoutATicketFirst) {
  // No ticket was sent on this connection, so there is nothing the seal could belong to.
  const auto refused = SendSeal(Bytes(32, 0x5A));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Result(), 8);
}

TEST_F(KerberosSignIn, RefusesATicketItCannotRead) {
  const auto answer = SendTicket(Bytes(64, 0x42));
  ASSERT_TRUE(answer);
  // The refusal already comes with the answer to this first step, before any seal is sent.
  EXPECT_NE(answer->Res(), 0);
  EXPECT_TRUE(answer->Token().empty());
}

}  // namespace
