#include "serverlink/session/tcportalslave.h"
#include "serverlink/transport/frame.h"
#include "support/framepeer.h"
#include "support/localkdc.h"
#include "support/sessionowner.h"
#include "support/testserver.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <optional>

#include "foundation/base64.h"
#include "foundation/scrambler.h"

namespace {

using namespace std::chrono_literals;
using serverlink::TMessageKOVE_AUTH_REQ;
using serverlink::TMessageKOVE_KERB_AUTH;
using testsupport::LocalKdc;
using testsupport::SessionOwner;
using testsupport::Settle;
using testsupport::TestServer;

using Events = std::vector<std::string>;

// A started session with Kerberos switched on towards `service`.
void KerberosSetting(SessionOwner& owner, std::uint16_t port, const std::string& service) {
  owner.UseServer(port);
  owner.settings.kerberos = 1;
  owner.settings.kerbname = service;
  owner.Begin();
}

// Such a session of the first server, Kerberos started as the sign-in page does.
void KerberosSession(SessionOwner& owner, std::uint16_t port, const std::string& service) {
  KerberosSetting(owner, port, service);
  ASSERT_TRUE(owner.session->StartKerberos());
  ASSERT_TRUE(owner.session->kerberosauthnow());
}

// What the sign-in page does: the first step, then the request.
bool FirstStep(SessionOwner& owner, std::uint16_t port) {
  serverlink::TCPortalSlave& s = *owner.session;
  if (s.KerberosAuth({}) == 0) return false;
  return s.send_KOVE_KERB_AUTH("127.0.0.1", port, s.currentuser(), s.kerberostoken(), s.kerberostoklen());
}

std::vector<conference::UserRecord> KerberosUsers() {
  auto users = testsupport::ThreeUsers();
  users[0].login = LocalKdc::kUser;
  users[0].password.clear();  // no password: Kerberos only
  return users;
}

conference::ServerOptions KerberosOptions() {
  conference::ServerOptions options;
  options.kerberos = true;
  return options;
}

// A realm with its KDC, and a server that signs its users in by their tickets.
class KerberosServer : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kdc.Start());
    ASSERT_TRUE(server.Start());
  }

  LocalKdc kdc;
  TestServer server{KerberosOptions(), KerberosUsers()};
};

TEST_F(KerberosServer, TheTicketAndTheSealSignInWithoutAPassword) {
  SessionOwner owner;
  KerberosSession(owner, server.port(), kdc.serviceName());
  EXPECT_EQ(owner.session->currentuser(), LocalKdc::kUser);

  ASSERT_TRUE(FirstStep(owner, server.port()));
  ASSERT_TRUE(owner.WaitForEvent("OnUpdatePref("));

  EXPECT_EQ(owner.Count("OnConnected(1,0,"), 1);
  EXPECT_EQ(owner.session->PortSlaveDbId(), 1);
  const auto first = server->WaitFor<TMessageKOVE_KERB_AUTH>(LocalKdc::kUser);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->UserName(), LocalKdc::kUser);
  const auto second = server->WaitFor<TMessageKOVE_AUTH_REQ>(LocalKdc::kUser);
  ASSERT_TRUE(second);
  EXPECT_GT(second->KerbLenToken(), 0);
  EXPECT_EQ(owner.session->kerberostoklen(), 0u);
  EXPECT_TRUE(owner.session->kerberostoken().empty());
}

TEST(KerberosSignIn, ATicketTheServerRefusesEndsInAFailedSignIn) {
  LocalKdc kdc;
  ASSERT_TRUE(kdc.Start());
  TestServer server({}, KerberosUsers());  // Kerberos off at the server
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  KerberosSession(owner, server.port(), kdc.serviceName());

  ASSERT_TRUE(FirstStep(owner, server.port()));
  ASSERT_TRUE(owner.WaitForEvent("OnConnected"));
  Settle();

  EXPECT_EQ(owner.events, Events{"OnConnected(0,8,\"Integrated authentication failed\",0)"});
  EXPECT_FALSE(owner.session->kerberosauthnow());
  EXPECT_TRUE(owner.session->StopAutoConn());
  EXPECT_TRUE(server.WaitForLine(" closed"));
}

TEST(KerberosSignIn, ATokenOfInvalidLengthIsRefusedBeforeAnythingIsSent) {
  SessionOwner owner;
  owner.UseServer(9);
  owner.settings.kerberos = 1;
  owner.Begin();
  ASSERT_TRUE(owner.session->StartKerberos());
  const std::uint32_t max = TKerberosComp::kKerberosMaxToken;

  for (const std::uint32_t length : {0u, max + 1}) {
    owner.events.clear();
    owner.session->Setkerberosauthnow(true);
    EXPECT_FALSE(owner.session->send_KOVE_KERB_AUTH("127.0.0.1", 9, "alice", "QUFBQQ==", length));
    EXPECT_EQ(owner.events, (Events{"OnDisplayErrorMessage(\"Integrated authentication failed\")",
                                    "OnDisConnected(\"Integrated authentication failed\",1,1)"}))
        << length;
    EXPECT_FALSE(owner.session->kerberosauthnow());
  }
  EXPECT_FALSE(owner.Logged("Send a KOVE base message"));
}

// The server's answer as a bare peer writes it, so that it can lie about its
// token: longer than it announces, announced beyond any real token, or, to a
// genuine ticket, an answer that does not prove the server holds the service key.
struct AnswerCase {
  const char* name;
  std::uint32_t announced;
  std::string token;
  bool genuineTicket;
  std::string refusal;  // the log line of the refusal
};

const std::string kUnreadableToken =
    "!! ERROR in TCPortalSlave.manage_KOVE_KERB_AUTH(): impossible to handle the token from server";

class ServerToken : public testing::TestWithParam<AnswerCase> {};

TEST_P(ServerToken, ThatDoesNotFitItsLengthIsRefused) {
  const AnswerCase& c = GetParam();
  std::optional<LocalKdc> kdc;
  serverlink::fixture::FramePeer peer;
  SessionOwner owner;
  owner.UseServer(peer.port());
  owner.settings.kerberos = 1;
  if (c.genuineTicket) {
    kdc.emplace();
    ASSERT_TRUE(kdc->Start());
    owner.settings.kerbname = kdc->serviceName();
  }
  owner.Begin();
  ASSERT_TRUE(owner.session->StartKerberos());
  if (c.genuineTicket)
    ASSERT_TRUE(FirstStep(owner, peer.port()));
  else
    ASSERT_TRUE(owner.session->send_KOVE_KERB_AUTH("127.0.0.1", peer.port(), "alice", "QUFBQQ==", 4));
  ASSERT_TRUE(serverlink::fixture::waitUntil([&] { return peer.frames().size() == 1; }));
  peer.ack();

  TMessageKOVE_KERB_AUTH answer;
  answer.SetRes(0);
  answer.SetTkLen(c.announced);
  answer.SetToken(c.token);
  serverlink::TKOVEBaseMessage frame;
  frame.SetMType(serverlink::KOVE_KERB_AUTH);
  frame.SetBody(answer.Encode());
  serverlink::TwspTXpacket packet;
  packet.Msg = OPAQUE_encodeKOVE_TF(frame.Encode());
  peer.send(serverlink::wspWriteFrame(packet, 0, false));

  ASSERT_TRUE(owner.WaitForEvent("OnConnected"));
  Settle();
  EXPECT_EQ(owner.events, Events{"OnConnected(0,8,\"Integrated authentication failed\",0)"});
  EXPECT_TRUE(owner.Logged(c.refusal));
  EXPECT_FALSE(owner.Logged("Send second Kerberos credentials"));
  // Nothing but the acknowledgement of the answer followed the request.
  int dataFrames = 0;
  for (const std::string& sent : peer.frames())
    if (static_cast<std::int32_t>(serverlink::wspWordAt(sent, 8)) != serverlink::kAckId) ++dataFrames;
  EXPECT_EQ(dataFrames, 1);
  EXPECT_TRUE(serverlink::fixture::waitUntil([&] { return !peer.connected(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Lies, ServerToken,
    testing::Values(AnswerCase{"LongerThanAnnounced", 4, B64Encode(std::string(8, 'k')), false, kUnreadableToken},
                    AnswerCase{"BeyondAnyToken", TKerberosComp::kKerberosMaxToken + 1, B64Encode("kkkk"), false,
                               kUnreadableToken},
                    AnswerCase{"NotBase64", 4, "kkkkk", false, kUnreadableToken},
                    AnswerCase{"NoProofOfTheServer", 120, B64Encode(std::string(120, 'Z')), true,
                               "!! ERROR: Wrong Kerberos token (client side)"}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

// The first step asks the KDC for the service's ticket, and the KDC hangs:
// the main thread goes on meanwhile, and the sign-in ends as for a step that
// gives no token.
TEST(KerberosSignIn, AKdcThatHangsHoldsUpTheSignInNotTheEvents) {
  LocalKdc kdc;
  ASSERT_TRUE(kdc.Start());
  ASSERT_TRUE(kdc.SilenceKdc(1s));
  TestServer server({}, KerberosUsers());
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  KerberosSession(owner, server.port(), kdc.serviceName());

  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(owner.session->KerberosSignIn("127.0.0.1", server.port()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  bool ran = false;
  QTimer::singleShot(0, [&ran] { ran = true; });
  ASSERT_TRUE(testsupport::RunUntil([&ran] { return ran; }));
  EXPECT_TRUE(owner.events.empty()) << "the step was over before the event ran";

  ASSERT_TRUE(owner.WaitForEvent("OnDisConnected(", 60s));
  EXPECT_EQ(owner.events, (Events{"OnDisplayErrorMessage(\"Integrated authentication failed\")",
                                  "OnDisConnected(\"Integrated authentication failed\",1,1)"}));
  EXPECT_FALSE(owner.Logged("Send a KOVE base message"));
  EXPECT_FALSE(owner.session->kerberosauthnow());
}

// The sign-in page starts Kerberos on session 1 only and hands its token to
// both sessions, as the main window does; session 2 signs in with a step of
// its own over the same ticket.
TEST_F(KerberosServer, TheSecondSessionSignsInWithTheSameTicket) {
  SessionOwner first;
  KerberosSession(first, server.port(), kdc.serviceName());
  SessionOwner second(2);
  KerberosSetting(second, server.port(), kdc.serviceName());

  ASSERT_TRUE(FirstStep(first, server.port()));
  const serverlink::TCPortalSlave& one = *first.session;
  ASSERT_TRUE(second.session->send_KOVE_KERB_AUTH("127.0.0.1", server.port(), one.currentuser(),
                                                  one.kerberostoken(), one.kerberostoklen()));

  ASSERT_TRUE(first.WaitForEvent("OnUpdatePref(", 10s));
  ASSERT_TRUE(second.WaitForEvent("OnUpdatePref(", 10s));
  EXPECT_EQ(second.Count("OnConnected(1,0,"), 1);
  EXPECT_EQ(second.session->PortSlaveDbId(), 1);
  EXPECT_EQ(server->Connections(LocalKdc::kUser), 2);
  // Each session proved itself with a token of its own.
  const auto a = server->WaitFor<TMessageKOVE_KERB_AUTH>(LocalKdc::kUser);
  const auto b = server->WaitFor<TMessageKOVE_KERB_AUTH>(LocalKdc::kUser);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->Token(), b->Token());
}

// Without a ticket session 2's attempt ends as a failed sign-in that its owner
// is told of, not with a log line only.
TEST(KerberosSignIn, TheSecondSessionWithoutATicketFailsVisibly) {
  LocalKdc kdc;
  ASSERT_TRUE(kdc.Start());
  ASSERT_TRUE(kdc.DropTicket());
  SessionOwner second(2);
  KerberosSetting(second, 9, kdc.serviceName());

  // The main window hands it the first session's user and token.
  second.session->send_KOVE_KERB_AUTH("127.0.0.1", 9, "alice", "QUFBQQ==", 4);
  ASSERT_TRUE(second.WaitForEvent("OnDisConnected(", 10s));
  EXPECT_EQ(second.events, (Events{"OnDisplayErrorMessage(\"Integrated authentication failed\")",
                                   "OnDisConnected(\"Integrated authentication failed\",1,1)"}));
  EXPECT_FALSE(second.Logged("Send a KOVE base message"));
  EXPECT_FALSE(second.session->kerberosauthnow());
}

}  // namespace
