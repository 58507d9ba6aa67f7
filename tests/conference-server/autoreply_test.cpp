// Users who answer by themselves: online without an agent, they answer chat,
// accept calls and call back whoever asks them to.

#include "support/rawclient.h"
#include "support/serverfixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace servertest;
using namespace serverlink;

// Starts a conference server whose users text gives bob extra keys, then plays alice against it
// over a raw client connection. ServerWithAnsweringBob builds the server, Chat and SetStatus send
// alice's signed messages, and the tests read what comes back with Next. No client ever signs in
// as bob, so what alice receives from him is the server acting on his keys. Where a test looks at
// server state directly, it first waits for a message that shows the server has got that far.
const std::string kAnswer = "Out of office; back on Monday";

// Bob answers chat, accepts calls and calls back on "call me".
std::unique_ptr<conference::ConferenceServer> ServerWithAnsweringBob(
    const std::string& bobKeys = "autoreply=" + kAnswer + "\nanswercalls=1\ncallback=call me\n") {
  // Works on a copy, so the shared users text stays as it is for other tests.
  std::string users = kUsersFile;
  const std::string bob = "login=bob\n";
  // The keys go straight after bob's login line so that they count as his. The text must contain
  // that line, and bobKeys must end in a newline, or its last key would run into the line that
  // follows.
  users.insert(users.find(bob) + bob.size(), bobKeys);
  std::string error;
  auto parsed = conference::ParseUsers(users, error);
  EXPECT_TRUE(parsed) << error;
  // EXPECT records the failure but goes on, so the null return is what stops a caller, through its
  // ASSERT_TRUE(server).
  if (!parsed) return nullptr;
  conference::ServerOptions options = QuietOptions();
  // Bob's delay before he acts; waits that expect silence from him have to outlast it.
  options.answerDelay = 300ms;
  auto server = std::make_unique<conference::ConferenceServer>(options, std::move(*parsed));
  EXPECT_TRUE(server->Start(error)) << error;
  return server;
}

void Chat(RawClient& from, std::int32_t to, const std::string& text) {
  TMessageKOVE_SEND_MSG chat;
  chat.SetTo_dbid(to);
  chat.SetMsg(text);
  from.SendSigned(chat);
}

void SetStatus(RawClient& client, std::int32_t status) {
  TMessageKOVE_CHANGE_ST_REQ change;
  change.SetStatus(status);
  client.SendSigned(change);
}

// The next status of bob that alice hears of; -1 when none comes.
std::int32_t BobAsAliceHears(RawClient& alice) {
  // Takes one refresh and looks no further: if it names other users but not bob, the result is -1
  // even when a later one would name him.
  const auto refresh = alice.Next<TMessageKOVE_PREF_REFRESH>();
  if (!refresh || !refresh->Pref_diff()) return -1;
  for (int i = 0; i < refresh->Pref_diff()->GetCount(); ++i)
    if (refresh->Pref_diff()->GetKOVEAgentPrefDiffByOrdId(i)->GetDbId() == kBob)
      return refresh->Pref_diff()->GetKOVEAgentPrefDiffByOrdId(i)->GetStatus();
  return -1;
}

// An empty set means either that the room is gone or that nobody is in it; callers can't tell the
// two apart.
std::set<std::int32_t> Participants(conference::ConferenceServer& server, const std::string& room) {
  for (const auto& state : server.Rooms())
    if (state.name == room) return state.participants;
  return {};
}

TEST(AutoReply, TheUserIsOnlineWithoutAnAgentAndAnswersEachMessage) {
  auto server = ServerWithAnsweringBob("autoreply=" + kAnswer + "\n");
  ASSERT_TRUE(server);
  auto alice = SignedIn(server->port(), "alice", "wonder");
  ASSERT_TRUE(alice);
  EXPECT_EQ(server->User("bob")->presence, 1);
  // Two messages, so that an answer given just once per sender would fail the second round.
  for (const char* text : {"hello", "still there?"}) {
    Chat(*alice, kBob, text);
    const auto answer = alice->Next<TMessageKOVE_RECV_MSG>();
    ASSERT_TRUE(answer && answer->Struct_msg());
    EXPECT_EQ(answer->Struct_msg()->GetFrom_dbid(), kBob);
    EXPECT_EQ(answer->Struct_msg()->GetTo_dbid(), kAlice);
    EXPECT_EQ(answer->Struct_msg()->GetMsg(), kAnswer);
    EXPECT_EQ(answer->FromMe(), 0);
  }
}

// Alice signed in beside a bob who answers chat and calls, and calls back.
class Answering : public testing::Test {
 protected:
  void SetUp() override {
    server = ServerWithAnsweringBob();
    ASSERT_TRUE(server);
    alice = SignedIn(server->port(), "alice", "wonder");
    ASSERT_TRUE(alice);
  }

  void Reply(const TMessageKOVE_INVITE_REQ& invite, std::int32_t result) {
    TMessageKOVE_INVITE_REPLY reply;
    // The request id ties the reply to its invitation. In these tests result 0 accepts and 1
    // refuses.
    reply.SetReqId(invite.Invite()->GetReqId());
    reply.SetResult(result);
    alice->SendSigned(reply);
  }

  // Members are destroyed in reverse order, so alice's client goes before the server it is
  // connected to.
  std::unique_ptr<conference::ConferenceServer> server;
  std::unique_ptr<RawClient> alice;
};

// Bob takes the call a moment later: alice is told to join, bob is in the room
// and in conference until she leaves it.
TEST_F(Answering, TheUserAcceptsACallAndStaysInTheRoomWhileTheCallerIs) {
  TMessageKOVE_CALL_REQ call;
  call.SetLength(30);
  call.SetTitle("Weekly");
  // Invitees travel as decimal ids in text; 1002 is bob.
  call.SetInvList(StringList{"1002"});
  alice->SendSigned(call);
  const auto reply = alice->Next<TMessageKOVE_CALL_REPLY>();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Result(), 0);

  EXPECT_EQ(BobAsAliceHears(*alice), 3);
  const auto join = alice->Next<TMessageKOVE_CALL_JOIN>();
  ASSERT_TRUE(join && join->CallJoin());
  EXPECT_EQ(join->CallJoin()->GetJoinResult(), 0);
  EXPECT_EQ(join->CallJoin()->GetRoom(), reply->Room());
  EXPECT_EQ(Participants(*server, reply->Room()), (std::set<std::int32_t>{kAlice, kBob}));

  SetStatus(*alice, 3);  // her media client runs
  // Waits until the server has received the status change; without this the room check below could
  // run too early and prove nothing.
  ASSERT_TRUE(server->WaitFor<TMessageKOVE_CHANGE_ST_REQ>("alice"));
  EXPECT_EQ(Participants(*server, reply->Room()).count(kBob), 1u);
  SetStatus(*alice, 1);  // and ends
  // Alice's return to status 1 takes her out of the room and bob follows. Hearing his status go
  // back to 1 also tells the test that the room can now be checked.
  EXPECT_EQ(BobAsAliceHears(*alice), 1);
  EXPECT_TRUE(Participants(*server, reply->Room()).empty());
}

TEST_F(Answering, ACallbackAsksTheSenderToJoinARoomOfTheUsers) {
  // The spaces, capitals and line end show that the text is trimmed and compared without regard to
  // case against "call me".
  Chat(*alice, kBob, "  Call Me\r\n");
  const auto answer = alice->Next<TMessageKOVE_RECV_MSG>();
  ASSERT_TRUE(answer && answer->Struct_msg());
  // The callback text gets the ordinary answer too, ahead of the invitation.
  EXPECT_EQ(answer->Struct_msg()->GetMsg(), kAnswer);

  const auto invite = alice->Next<TMessageKOVE_INVITE_REQ>();
  ASSERT_TRUE(invite && invite->Invite());
  EXPECT_EQ(invite->Invite()->GetFrom_dbid(), kBob);
  EXPECT_EQ(invite->Invite()->GetFrom_name(), "Bob Baker");
  EXPECT_EQ(invite->Invite()->GetTitle(), "Calling you back");
  EXPECT_GT(invite->Invite()->GetLen(), 0);
  Reply(*invite, 0);
  ASSERT_TRUE(server->WaitFor<TMessageKOVE_INVITE_REPLY>("alice"));
  EXPECT_EQ(Participants(*server, invite->Invite()->GetRoom()),
            (std::set<std::int32_t>{kAlice, kBob}));
  EXPECT_EQ(BobAsAliceHears(*alice), 3);
}

TEST_F(Answering, ARefusedCallbackIsALostCallAndItsRoomCloses) {
  Chat(*alice, kBob, "call me");
  const auto invite = alice->Next<TMessageKOVE_INVITE_REQ>();
  ASSERT_TRUE(invite && invite->Invite());
  Reply(*invite, 1);
  const auto lost = alice->Next<TMessageKOVE_INVITE_REFUSED_TIMEOUT>();
  ASSERT_TRUE(lost && lost->CallLost());
  // Bob counts as the caller here, so the lost call goes to alice, who refused it.
  EXPECT_EQ(lost->CallLost()->GetDbidCalling(), kBob);
  EXPECT_TRUE(server->Rooms().empty());
  EXPECT_EQ(server->User("bob")->presence, 1);
}

// Only the callback text calls back, and only a user who has one.
TEST(AutoReply, OtherWordsAndUsersWithoutACallbackDoNotCall) {
  for (const std::string& keys : {"autoreply=" + kAnswer + "\ncallback=call me\n",
                                  "autoreply=" + kAnswer + "\n"}) {
    auto server = ServerWithAnsweringBob(keys);
    ASSERT_TRUE(server);
    auto alice = SignedIn(server->port(), "alice", "wonder");
    ASSERT_TRUE(alice);
    // With a callback set, the text contains "call me" but is longer, so a substring match would
    // fail the test. Without one, the exact words are sent and must still do nothing.
    Chat(*alice, kBob, keys.find("callback") != std::string::npos ? "please call me" : "call me");
    EXPECT_TRUE(alice->Next<TMessageKOVE_RECV_MSG>());
    // 800 ms leaves 500 ms beyond the 300 ms answer delay, so a callback that was merely late
    // would still be caught.
    EXPECT_FALSE(alice->Next<TMessageKOVE_INVITE_REQ>(800ms)) << keys;
  }
}

}  // namespace
