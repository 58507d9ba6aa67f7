// Calls: the call reply, the invitations, their answers or their time-out, the
// call join, lost calls, guests, invitations into a running room, a withdrawn
// call and the late join.

#include "support/rawclient.h"
#include "support/serverfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace servertest;
using namespace serverlink;

// Runs calls between signed-in raw clients and a server with a short invitation time-out. Call
// sends alice's request, Accepted reads the reply that carries the room name and request id,
// Answer sends an invitee's decision under that id, and Join reads the outcome alice is told. Room
// looks at the server's own record of the conference. Dave is left offline by the fixture, and
// several tests depend on that.
class Calls : public testing::Test {
 protected:
  void SetUp() override {
    conference::ServerOptions options = QuietOptions();
    // Tests that answer an invitation have to do so within these 600 ms; those that expect it to
    // expire, or not to, wait longer.
    options.inviteTimeout = 600ms;
    // Needed for the test that passes terminals in the call request.
    options.enableH323 = true;
    server = StartServer(options);
    ASSERT_TRUE(server);
    alice = SignedIn(server->port(), "alice", "wonder");
    bob = SignedIn(server->port(), "bob", "builder");
    carol = SignedIn(server->port(), "carol", "singer");
    ASSERT_TRUE(alice && bob && carol);
  }

  // An argument left out is set as nullopt, which is not the same as an empty list; the
  // unreachable test sends both forms.
  void Call(std::optional<StringList> invitees, std::optional<StringList> guests = {},
            std::optional<StringList> terminals = {}) {
    TMessageKOVE_CALL_REQ call;
    call.SetLength(30);
    call.SetTitle("Weekly");
    call.SetInvList(std::move(invitees));
    call.SetInvAnonList(std::move(guests));
    call.SetInvH323List(std::move(terminals));
    alice->SendSigned(call);
  }

  // The id is the one from the call reply, which every invitee of that request shares. Answer 0
  // accepts; 1 and 3 are used as refusals.
  void Answer(RawClient& invitee, std::int32_t reqid, std::int32_t answer) {
    TMessageKOVE_INVITE_REPLY reply;
    reply.SetReqId(reqid);
    reply.SetResult(answer);
    invitee.SendSigned(reply);
  }

  // ASSERT macros can't be used in a function that returns a value, so failures are recorded with
  // EXPECT and a missing reply comes back as null for the caller to assert on. IsCallReqResp is 1
  // for a new call and 0 for an invitation into a running room.
  std::unique_ptr<TMessageKOVE_CALL_REPLY> Accepted() {
    auto reply = alice->Next<TMessageKOVE_CALL_REPLY>();
    EXPECT_TRUE(reply);
    if (!reply) return nullptr;
    EXPECT_EQ(reply->Result(), 0);
    EXPECT_EQ(reply->IsCallReqResp(), 1);
    EXPECT_FALSE(reply->Room().empty());
    return reply;
  }

  std::unique_ptr<TKOVEAgentCallJoin> Join() {
    // The message is destroyed on return, so its join part is copied out for the caller.
    const auto join = alice->Next<TMessageKOVE_CALL_JOIN>();
    return join && join->CallJoin() ? std::make_unique<TKOVEAgentCallJoin>(*join->CallJoin())
                                    : nullptr;
  }

  // Returns a copy of the state at this moment, or nullopt once the room is closed. Call it again
  // to see a later change.
  std::optional<conference::RoomSnapshot> Room(const std::string& name) {
    for (const auto& room : server->Rooms())
      if (room.name == name) return room;
    return std::nullopt;
  }

  // Declared before the clients so that it is destroyed after them.
  std::unique_ptr<conference::ConferenceServer> server;
  std::unique_ptr<RawClient> alice;
  std::unique_ptr<RawClient> bob;
  std::unique_ptr<RawClient> carol;
};

TEST_F(Calls, TheFirstAcceptanceJoinsTheCallerAndARefusalIsALostCall) {
  // Bob and carol are online and get invitations; 1004 is dave, who is not.
  Call(StringList{"1002", "1003", "1004"});
  const auto reply = Accepted();
  ASSERT_TRUE(reply);

  for (RawClient* invitee : {bob.get(), carol.get()}) {
    const auto invite = invitee->Next<TMessageKOVE_INVITE_REQ>();
    ASSERT_TRUE(invite && invite->Invite());
    EXPECT_EQ(invite->Invite()->GetFrom_dbid(), kAlice);
    EXPECT_EQ(invite->Invite()->GetFrom_name(), "Alice Archer");
    EXPECT_EQ(invite->Invite()->GetTitle(), "Weekly");
    EXPECT_EQ(invite->Invite()->GetRoom(), reply->Room());
    EXPECT_EQ(invite->Invite()->GetLen(), 30);
    EXPECT_EQ(invite->Invite()->GetReqId(), reply->ReqId());
  }
  Answer(*bob, reply->ReqId(), 0);
  const auto join = Join();
  ASSERT_TRUE(join);
  EXPECT_EQ(join->GetJoinResult(), 0);
  EXPECT_EQ(join->GetReqId(), reply->ReqId());
  EXPECT_EQ(join->GetRoom(), reply->Room());

  // Carol refuses after alice has already joined. The lost call goes to carol herself and names
  // alice as the caller, and alice hears nothing more.
  Answer(*carol, reply->ReqId(), 1);
  const auto lost = carol->Next<TMessageKOVE_INVITE_REFUSED_TIMEOUT>();
  ASSERT_TRUE(lost && lost->CallLost());
  EXPECT_EQ(lost->CallLost()->GetDbidCalling(), kAlice);
  EXPECT_EQ(lost->CallLost()->GetNameCalling(), "Alice Archer");
  EXPECT_EQ(lost->CallLost()->GetNameConf(), reply->Room());
  EXPECT_EQ(lost->CallLost()->GetTitleConf(), "Weekly");
  EXPECT_EQ(lost->CallLost()->GetEndTimeConf(), 30);

  const auto room = Room(reply->Room());
  ASSERT_TRUE(room);
  EXPECT_EQ(room->participants, (std::set<std::int32_t>{kAlice, kBob}));
  EXPECT_EQ(room->owner, kAlice);
  EXPECT_FALSE(alice->Next<TMessageKOVE_CALL_JOIN>(300ms)) << "a second call join";

  // dave was offline: his lost call waits for his sign-in.
  const auto dave = server->User("dave");
  // The call is kept for dave although no invitation could reach him, and it stays undelivered
  // until he signs in.
  ASSERT_EQ(dave->missedCalls.size(), 1u);
  EXPECT_FALSE(dave->missedCalls[0].delivered);
  RawClient daveAgent(server->port());
  ASSERT_EQ(daveAgent.SignIn("dave", "diver"), 0);
  // Signing in is enough to bring the lost call; dave asks for nothing.
  const auto missed = daveAgent.Next<TMessageKOVE_INVITE_REFUSED_TIMEOUT>();
  ASSERT_TRUE(missed && missed->CallLost());
  EXPECT_EQ(missed->CallLost()->GetNameConf(), reply->Room());
  EXPECT_TRUE(server->User("dave")->missedCalls[0].delivered);
}

TEST_F(Calls, AnInvitationNotAnsweredInTimeEndsAndIsLost) {
  Call(StringList{"1002"});
  const auto reply = Accepted();
  ASSERT_TRUE(reply);
  ASSERT_TRUE(bob->Next<TMessageKOVE_INVITE_REQ>());
  // Three seconds against a 600 ms time-out leaves room for a slow machine.
  const auto ended = bob->Next<TMessageKOVE_STOP_CALL>(3s);
  ASSERT_TRUE(ended);
  // An invitee is sent -1 here, while a caller who withdraws gets her own id back.
  EXPECT_EQ(ended->DbId(), -1);
  EXPECT_NE(ended->InvRes(), 0);
  EXPECT_TRUE(bob->Next<TMessageKOVE_INVITE_REFUSED_TIMEOUT>());
  const auto join = Join();
  ASSERT_TRUE(join);
  // With the only invitation expired, alice still gets a join message, and its nonzero result
  // tells her that nobody came.
  EXPECT_NE(join->GetJoinResult(), 0);
  EXPECT_EQ(join->GetReqId(), reply->ReqId());
  EXPECT_FALSE(Room(reply->Room())) << "a room nobody came to stays open";
  // A late answer finds nothing open.
  Answer(*bob, reply->ReqId(), 0);
  EXPECT_FALSE(alice->Next<TMessageKOVE_CALL_JOIN>(300ms));
}

TEST_F(Calls, NobodyAcceptingIsReportedWhenTheLastHasAnswered) {
  Call(StringList{"1002", "1003"});
  const auto reply = Accepted();
  ASSERT_TRUE(reply);
  Answer(*bob, reply->ReqId(), 3);
  // 200 ms is well short of the 600 ms time-out, so carol's invitation is still open and her
  // answer below is what settles the call.
  EXPECT_FALSE(alice->Next<TMessageKOVE_CALL_JOIN>(200ms));
  Answer(*carol, reply->ReqId(), 1);
  const auto join = Join();
  ASSERT_TRUE(join);
  EXPECT_NE(join->GetJoinResult(), 0);
}

// 9 answers an invitation into a running room only; a call request whose
// invitees are all offline, unknown or none at all is answered 13, which the
// caller's window turns into "All the invited users are unreachable".
TEST_F(Calls, NobodyToReachIsAllUnreachable) {
  // Three ways to reach nobody: a list with dave offline, an entry that is no user and alice's own
  // id; an empty list; and no list at all.
  for (const auto& invitees : {std::optional<StringList>{StringList{"1004", "nobody", "1001"}},
                               std::optional<StringList>{StringList{}}, std::optional<StringList>{}}) {
    Call(invitees);
    const auto reply = alice->Next<TMessageKOVE_CALL_REPLY>();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Result(), 13);
    EXPECT_EQ(reply->IsCallReqResp(), 1);
    // A call that reaches nobody must not leave a room behind, or the next round would start with
    // one.
    EXPECT_TRUE(server->Rooms().empty());
  }
}

TEST_F(Calls, GuestsAndTerminalsAreRecordedAndTheCallerJoinsAtOnce) {
  // With no users invited there is no answer to wait for, so the join follows the reply directly.
  // The $ in the second address must survive the trip. The terminal is recorded as "ROOM#7": the
  // leading "1004#" is gone and "__C.C__" has become "#".
  Call({}, StringList{"guest@example.com", "a$b@example.com"}, StringList{"1004#ROOM__C.C__7"});
  const auto reply = Accepted();
  ASSERT_TRUE(reply);
  const auto join = Join();
  ASSERT_TRUE(join);
  EXPECT_EQ(join->GetJoinResult(), 0);
  const auto room = Room(reply->Room());
  ASSERT_TRUE(room);
  EXPECT_EQ(room->guests, (std::vector<std::string>{"guest@example.com", "a$b@example.com"}));
  EXPECT_EQ(room->terminals, std::vector<std::string>{"ROOM#7"});
  EXPECT_EQ(room->participants, std::set<std::int32_t>{kAlice});
}

TEST_F(Calls, TheCallerWithdrawsACallStillRinging) {
  Call(StringList{"1002"});
  const auto reply = Accepted();
  ASSERT_TRUE(reply);
  // Reading the invitation first makes sure that bob is being rung when alice withdraws.
  ASSERT_TRUE(bob->Next<TMessageKOVE_INVITE_REQ>());
  TMessageKOVE_STOP_CALL stop;
  alice->SendSigned(stop);
  const auto ended = bob->Next<TMessageKOVE_STOP_CALL>();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->DbId(), -1);
  const auto done = alice->Next<TMessageKOVE_STOP_CALL>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->DbId(), kAlice);
  EXPECT_TRUE(server->Rooms().empty());
  // Waits past the 600 ms time-out, so a timer still running for the withdrawn call would show up
  // as a lost call.
  EXPECT_FALSE(bob->Next<TMessageKOVE_INVITE_REFUSED_TIMEOUT>(800ms))
      << "the withdrawn call ran into its time-out";
}

TEST_F(Calls, MorePeopleAreInvitedIntoARunningRoom) {
  Call(StringList{"1002"});
  const auto reply = Accepted();
  ASSERT_TRUE(reply);
  ASSERT_TRUE(bob->Next<TMessageKOVE_INVITE_REQ>());
  Answer(*bob, reply->ReqId(), 0);
  ASSERT_TRUE(Join());

  TMessageKOVE_POST_INVITE more;
  more.SetAgentConfName(reply->Room());
  more.SetLength(20);
  // Carol is new to the room and bob is already in it, so only she should be rung.
  more.SetInvList(StringList{"1003", "1002"});
  more.SetInvAnonList(StringList{"x@example.com"});
  alice->SendSigned(more);
  const auto accepted = alice->Next<TMessageKOVE_CALL_REPLY>();
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->Result(), 0);
  EXPECT_EQ(accepted->IsCallReqResp(), 0);
  EXPECT_EQ(accepted->Room(), reply->Room());
  // Each round of invitations has its own id, and carol has to answer under this one, not under
  // that of the first call.
  EXPECT_NE(accepted->ReqId(), reply->ReqId());
  const auto invite = carol->Next<TMessageKOVE_INVITE_REQ>();
  ASSERT_TRUE(invite && invite->Invite());
  // The length comes from this request, not from the 30 of the original call.
  EXPECT_EQ(invite->Invite()->GetLen(), 20);
  EXPECT_FALSE(bob->Next<TMessageKOVE_INVITE_REQ>(200ms)) << "bob is in the room already";
  Answer(*carol, accepted->ReqId(), 0);
  // Alice gets no message when carol enters, so the room is polled. Reading through the optional
  // needs the room to be open, which alice and bob ensure.
  EXPECT_TRUE(WaitUntil([&] { return Room(reply->Room())->participants.count(kCarol) == 1; }));
  EXPECT_EQ(Room(reply->Room())->guests, std::vector<std::string>{"x@example.com"});
  EXPECT_FALSE(alice->Next<TMessageKOVE_CALL_JOIN>(300ms))
      << "an invitation into a running room joined again";

  // Only someone in the room invites into it.
  TMessageKOVE_POST_INVITE stranger;
  stranger.SetAgentConfName(reply->Room());
  stranger.SetInvList(StringList{"1001"});
  RawClient dave(server->port());
  ASSERT_EQ(dave.SignIn("dave", "diver"), 0);
  // Dave is signed in but not in the room. Result 7 is the refusal, again marked 0 as a reply to
  // an invitation into a running room.
  dave.SendSigned(stranger);
  const auto refused = dave.Next<TMessageKOVE_CALL_REPLY>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Result(), 7);
  EXPECT_EQ(refused->IsCallReqResp(), 0);
}

TEST_F(Calls, TheOwnerBackFromALostConnectionIsOfferedALateJoin) {
  Call(StringList{"1002"});
  const auto reply = Accepted();
  ASSERT_TRUE(reply);
  Answer(*bob, reply->ReqId(), 0);
  ASSERT_TRUE(Join());
  ASSERT_TRUE(WaitUntil([&] { return Room(reply->Room())->participants.count(kAlice) == 1; }));
  // Destroying the client drops the connection without any farewell message. Bob stays behind and
  // keeps the room open.
  alice.reset();
  // The server has to notice the loss before alice signs in again, or she would still count as
  // present.
  ASSERT_TRUE(WaitUntil([&] { return Room(reply->Room())->participants.count(kAlice) == 0; }));

  RawClient back(server->port());
  ASSERT_EQ(back.SignIn("alice", "wonder"), 0);
  const auto offer = back.Next<TMessageKOVE_ENTER_BY_BACKDOOR>();
  ASSERT_TRUE(offer && offer->BackDoorConf());
  EXPECT_EQ(offer->BackDoorConf()->GetDbidCalling(), kAlice);
  EXPECT_EQ(offer->BackDoorConf()->GetNameConf(), reply->Room());
  EXPECT_EQ(offer->BackDoorConf()->GetTitleConf(), "Weekly");
  EXPECT_EQ(offer->BackDoorConf()->GetEndTimeConf(), 30) << "the minutes left";
}

// The owner enters her conference again by the late join: she is in its room
// once more, so she may invite others into it.
TEST_F(Calls, TheOwnerEnteringLateIsInHerRoomAgain) {
  Call(StringList{"1002"});
  const auto reply = Accepted();
  ASSERT_TRUE(reply);
  Answer(*bob, reply->ReqId(), 0);
  ASSERT_TRUE(Join());
  alice.reset();
  ASSERT_TRUE(WaitUntil([&] { return Room(reply->Room())->participants.count(kAlice) == 0; }));

  RawClient back(server->port());
  ASSERT_EQ(back.SignIn("alice", "wonder"), 0);
  ASSERT_TRUE(back.Next<TMessageKOVE_ENTER_BY_BACKDOOR>());
  TMessageKOVE_CHANGE_ST_REQ inConference;
  inConference.SetStatus(3);
  // The sign-in and the offer alone don't put her back; reporting status 3 does, and the wait
  // below confirms it.
  back.SendSigned(inConference);
  ASSERT_TRUE(WaitUntil([&] { return Room(reply->Room())->participants.count(kAlice) == 1; }));

  TMessageKOVE_POST_INVITE guest;
  guest.SetAgentConfName(reply->Room());
  guest.SetInvAnonList(StringList{"x@example.com"});
  back.SendSigned(guest);
  const auto answer = back.Next<TMessageKOVE_CALL_REPLY>();
  ASSERT_TRUE(answer);
  // Someone outside the room would get 7 here, as dave does in the test above.
  EXPECT_EQ(answer->Result(), 0) << answer->ResultMsg();
  EXPECT_EQ(Room(reply->Room())->guests, std::vector<std::string>{"x@example.com"});
}

TEST_F(Calls, AskingToCloseTheMediaClientReachesTheUsersOtherAgents) {
  // A second agent under the same login; the fixture's alice stays connected beside it.
  auto elsewhere = SignedIn(server->port(), "alice", "wonder");
  ASSERT_TRUE(elsewhere);
  TMessageKOVE_KILL_CLIENTZT kill;
  alice->SendSigned(kill);
  EXPECT_TRUE(elsewhere->Next<TMessageKOVE_KILL_CLIENTZT>());
  // The sender gets no copy of her own request.
  EXPECT_FALSE(alice->Next<TMessageKOVE_KILL_CLIENTZT>(300ms));
}

}  // namespace
