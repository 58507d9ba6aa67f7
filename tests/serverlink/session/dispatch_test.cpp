/*
 * Signs a session in to a test server, lets the server push frames or lose the line, and compares
 * the events, log lines and status that the owner recorded with exact expectations. Frames are
 * handled in the order they were sent, so several tests send an ordinary chat last and take its
 * arrival as proof that everything before it has been dealt with. The remaining tests cover a lost
 * connection, which must be told once and stop all sending, and time-outs of zero read from a
 * settings file.
 */
#include "serverlink/session/tcportalslave.h"
#include "support/sessionowner.h"
#include "support/tempfolder.h"
#include "support/testserver.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using serverlink::TKOVEAgentMsg;
using serverlink::TMessageKOVE_RECV_MSG;
using testsupport::SessionOwner;
using testsupport::Settle;
using testsupport::TestServer;

using Events = std::vector<std::string>;

// The receiver is always dbid 1, which is alice, the user every test here signs in; only the
// sender and the text vary.
conference::WireMessage ChatFrom(std::int32_t dbId, const std::string& name, const std::string& text) {
  TMessageKOVE_RECV_MSG message;
  auto chat = std::make_unique<TKOVEAgentMsg>();
  chat->SetFrom_dbid(dbId);
  chat->SetTo_dbid(1);
  chat->SetFrom_name(name);
  chat->SetMsg(text);
  message.SetStruct_msg(std::move(chat));
  return conference::Wire(message);
}

class Dispatch : public testing::TestWithParam<bool> {};

// Four frames arrive in turn. The first two cannot be decoded and are only logged, the third has a
// type the session does not handle and is reported as a failed connect, and the fourth is a good
// chat that must still get through.
TEST_P(Dispatch, DeliversOnlyWhatItCanReadAndReportsAnUnknownTypeAsNotCompatible) {
  const bool kerberos = GetParam();
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  ASSERT_TRUE(testsupport::SignedIn(server, owner, "alice"));
  // Set after the sign-in because it only has to be in force when the unknown type arrives: it
  // turns the reported result from 7 into 8. The report clears it again, as checked below.
  owner.session->Setkerberosauthnow(kerberos);

  ASSERT_EQ(server->SendUndecodable("alice"), 1);
  ASSERT_EQ(server->Push("alice", conference::WireMessage{serverlink::KOVE_RECV_MSG, ""}), 1);
  ASSERT_EQ(server->Push("alice", conference::WireMessage{serverlink::KOVE_QUIT, "DbId=2?Cookie=x"}), 1);
  ASSERT_EQ(server->Push("alice", ChatFrom(2, "bob", "hello")), 1);
  ASSERT_TRUE(owner.WaitForEvent("OnMessageRcv"));
  Settle();

  const std::string result = kerberos ? "8" : "7";
  EXPECT_EQ(owner.events, (Events{"OnConnected(0," + result + ",\"The server is not compatible\",1)",
                                  "OnMessageRcv(2,\"bob\",\"hello\",0,0)"}));
  // The garbage and the empty body, which is no frame either.
  EXPECT_EQ(owner.CountLogged("!! ERROR in TCPortalSlave.OnMsgReceivedFromServer():  impossible to decode the KOVE message"), 2);
  EXPECT_TRUE(owner.Logged("XX ERROR in TCPortalSlave.OnMsgReceivedFromServer(): message type #20 not recognized !"));
  EXPECT_FALSE(owner.session->kerberosauthnow());
  // The status falls to 0 although the line stays open, and the chat behind the unknown frame is
  // still delivered.
  EXPECT_EQ(owner.session->GetStatus(), 0);
  // Nothing of it broke the connection.
  EXPECT_EQ(server.CountLines(" closed"), 0);
}

INSTANTIATE_TEST_SUITE_P(SignIn, Dispatch, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Kerberos" : "Password";
                         });

// With sender -1, the name "Server" gets the chat through with the flag 1, while "Mallory" is
// dropped without an event. A chat from a real dbid has the flag 0. The one from carol comes last,
// so its arrival shows that the dropped one was already handled.
TEST(Dispatch, AServerMessageWithoutASenderIsTheServersOwn) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  ASSERT_TRUE(testsupport::SignedIn(server, owner, "alice"));

  ASSERT_EQ(server->Push("alice", ChatFrom(-1, "Server", "restart at noon")), 1);
  ASSERT_EQ(server->Push("alice", ChatFrom(-1, "Mallory", "trust me")), 1);
  ASSERT_EQ(server->Push("alice", ChatFrom(3, "carol", "hi")), 1);
  ASSERT_TRUE(owner.WaitForEvent("OnMessageRcv(3"));

  EXPECT_EQ(owner.events, (Events{"OnMessageRcv(-1,\"Server\",\"restart at noon\",1,0)",
                                  "OnMessageRcv(3,\"carol\",\"hi\",0,0)"}));
}

struct LossCase {
  const char* name;
  // Run once the session is signed in and pings are flowing; it causes the loss on the server's
  // side.
  std::function<void(TestServer&)> lose;
};

class LostConnection : public testing::TestWithParam<LossCase> {};

TEST_P(LostConnection, IsReportedOnceAndNothingIsSentAfterwards) {
  conference::ServerOptions options;
  // Five pings fit into the one-second watchdog set below, so the line holds until the case breaks
  // it.
  options.pingInterval = 200ms;
  TestServer server(options);
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  owner.settings.talk_ping_timeout = 1;
  ASSERT_TRUE(testsupport::SignedIn(server, owner, "alice"));
  Settle(400ms);  // the server's pings have begun

  GetParam().lose(server);
  ASSERT_TRUE(owner.WaitForEvent("OnDisConnected", 6s));
  Settle(2500ms);  // past every further report of the same loss

  // Both causes must give the same single line, whether the socket was closed or the watchdog ran
  // out.
  EXPECT_EQ(owner.events, (Events{"OnCheckForUpdate(0)", "OnDisConnected(\"The server is not reacheable\",0,0)"}));
  serverlink::TCPortalSlave& session = *owner.session;
  EXPECT_EQ(session.GetStatus(), 0);

  serverlink::TMessageKOVE_CHANGE_ST_REQ status;
  status.SetStatus(2);
  // The general send and the one made for this message must both refuse, and the server must see
  // neither.
  EXPECT_FALSE(session.EncodeSendBaseMessage(status.Encode(), serverlink::KOVE_CHANGE_ST_REQ));
  EXPECT_FALSE(session.send_KOVE_CHANGE_ST_REQ(2, false));
  EXPECT_FALSE(server->Next("", serverlink::KOVE_CHANGE_ST_REQ, 500ms));
  EXPECT_FALSE(server->Next("alice", serverlink::KOVE_CHANGE_ST_REQ, 100ms));

  // A new sign-in finds its path again.
  owner.events.clear();
  ASSERT_TRUE(owner.SignIn("alice", "secret"));
  EXPECT_TRUE(owner.WaitForEvent("OnConnected(1,0,"));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, LostConnection,
    testing::Values(LossCase{"ServerCloses", [](TestServer& s) { ASSERT_EQ(s->Disconnect("alice"), 1); }},
                    LossCase{"PingsStop",
                             [](TestServer& s) {
                               // The connection stays open and merely goes quiet, so it is the
                               // session's own watchdog that has to notice.
                               conference::LinkFaults silent;
                               silent.pinging = false;
                               ASSERT_EQ(s->SetLinkFaults("alice", silent), 1);
                             }}),
    [](const testing::TestParamInfo<LossCase>& info) { return info.param.name; });

// A settings file that says 0 seconds for a frame's wait and for the ping
// watchdog: the load keeps at least a second, so a server whose answers take a
// moment still carries the whole sign-in and the frames after it.
TEST(Dispatch, ZeroTimeOutsInTheSettingsFileDoNotEndEveryFrame) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  conference::LinkFaults slow;
  // Longer than the zero in the file but well under the one second that the load keeps, so a wait
  // of zero would give up on every answer.
  slow.ackDelay = 300ms;
  ASSERT_EQ(server->SetLinkFaults("", slow), 0);
  testsupport::TempFolder folder;
  folder.write("AgentKove.ini", "[ht]\r\ntalk_timeout=0\r\ntalk_ping_timeout=0\r\n");
  SessionOwner owner;
  owner.settings.SetFile(folder.file("AgentKove.ini"));
  ScreenLayout screen;
  std::string webLink, regLink1, regLink2;
  owner.settings.Load(&screen, true, webLink, regLink1, regLink2);
  owner.UseServer(server.port());
  owner.Begin();

  ASSERT_TRUE(owner.SignIn("alice", "secret"));
  ASSERT_TRUE(owner.WaitForEvent("OnUpdatePref("));
  // Each status differs from the one before it.
  for (const int status : {2, 1, 2, 1, 2})
    ASSERT_TRUE(owner.session->send_KOVE_CHANGE_ST_REQ(status, false));
  // Five status changes and one frame of the sign-in make six deliveries, and each must end in an
  // ACK, not in a time-out.
  ASSERT_TRUE(testsupport::RunUntil([&] { return owner.deliveries.size() == 6; }));

  EXPECT_EQ(owner.deliveries, std::vector<int>(6, serverlink::wspCommHandACK));
  EXPECT_EQ(owner.Count("OnDisConnected"), 0);
}

}  // namespace
