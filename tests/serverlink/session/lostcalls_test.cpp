// The session's lost calls: missed invitations the server reports, the
// conferences the user may still enter late, and the watchdog's tick.
#include <gtest/gtest.h>

#include "serverlink/session/tcportalslave.h"
#include "support/callevents.h"
#include "support/sessionowner.h"
#include "support/testserver.h"

namespace {

using namespace std::chrono_literals;
using serverlink::TCPortalSlave;
using serverlink::TKOVEAgentCallLost;
using testsupport::RecordCallEvents;
using testsupport::SessionOwner;
using testsupport::SignedIn;
using testsupport::TestServer;
using testsupport::Texts;
using Events = std::vector<std::string>;

// What an entry holds, in one line.
std::string Entry(const TKOVEAgentCallLost* entry) {
  // Gives, for example, 1 "alice Tester" room-1 "Plan" 179/6 personal backdoor: caller id and
  // name, room, title, end tick over elapsed ticks, then the flags that are set. Null gives
  // "none", so a missing entry shows up as a readable mismatch.
  if (!entry) return "none";
  return std::to_string(entry->GetDbidCalling()) + " \"" + entry->GetNameCalling() + "\" " + entry->GetNameConf() +
         " \"" + entry->GetTitleConf() + "\" " + std::to_string(entry->GetEndTimeConf()) + "/" +
         std::to_string(entry->GetElapsedTimeConf()) + (entry->IsPersonal() ? " personal" : "") +
         (entry->IsBackDoor() ? " backdoor" : "") + (entry->IsEnded() ? " ended" : "") +
         (entry->IsDeprecated() ? " deprecated" : "");
}

std::string EntryAt(const TCPortalSlave& session, int index) {
  // The view is null when the list is empty, hence the check. It is held in a local so that it
  // lives until the line has been built.
  const auto all = session.GetLostCallAll();
  return Entry(all ? all->GetKOVEAgentCallLostByOrdId(index) : nullptr);
}

// Alice calls Bob into a 30-minute conference.
struct Call : testsupport::TwoAgents {
  // Bob's invitation and Alice's reply are both awaited, because the room name and the request id
  // that the tests use next belong to a call the server has answered. Bob's events are cleared
  // last, so a test sees only what follows the invitation.
  explicit Call(TestServer& server) : TwoAgents(server) {
    auto invitees = Texts({"2"});
    std::unique_ptr<StringList> guests;
    EXPECT_EQ(alice.session->send_KOVE_CALL_REQ(30, "Plan", invitees, guests, "medio."), 0);
    EXPECT_TRUE(bob.WaitForEvent("OnInviteReq("));
    EXPECT_TRUE(alice.WaitForEvent("OnCallReply("));
    room = alice.session->ConfName();
    bob.events.clear();
  }
  std::string room;
};

TEST(LostCalls, RefusedInvitationBecomesALostCallThatEndsWithItsTime) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  Call call(server);
  TCPortalSlave& bob = *call.bob.session;
  // Bob answers with the request id read from Alice's session. The lost call is not made by the
  // refusal itself in this test's view: the test waits for the event before it looks at the list.
  ASSERT_TRUE(bob.send_KOVE_INVITE_REPLY(TCPortalSlave::KoveInviteRefuse, call.alice.session->ConfReqId()));
  ASSERT_TRUE(call.bob.WaitForEvent("OnBackDoorLostCall("));
  EXPECT_EQ(call.bob.events, (Events{"OnUpdateCallLost", "OnBackDoorLostCall(0,\"alice Tester\",1)"}));
  ASSERT_EQ(bob.GetTotalLostCall(), 1);
  EXPECT_EQ(EntryAt(bob, 0), "1 \"alice Tester\" " + call.room + " \"Plan\" 179/6");

  call.bob.events.clear();
  // The entry starts at 6 elapsed ticks, so 172 ticks bring it to 178, one short of its end at
  // 179. None of them raises an event.
  for (int tick = 1; tick < 173; ++tick) bob.CheckCallLost();
  EXPECT_TRUE(call.bob.events.empty());
  EXPECT_EQ(EntryAt(bob, 0), "1 \"alice Tester\" " + call.room + " \"Plan\" 179/178");
  // The 173rd tick ends the entry. The elapsed count stays at 178, because the entry is marked
  // ended instead of being counted up to 179.
  bob.CheckCallLost();
  EXPECT_EQ(call.bob.events, Events{"OnUpdateCallLost"});
  EXPECT_EQ(EntryAt(bob, 0), "1 \"alice Tester\" " + call.room + " \"Plan\" 179/178 ended");
  bob.CheckCallLost();
  EXPECT_EQ(call.bob.events, Events{"OnUpdateCallLost"}) << "an ended entry no longer counts";

  call.bob.events.clear();
  bob.RemoveAllLostCallSubstAndEnd();
  EXPECT_EQ(call.bob.events, Events{"OnUpdateCallLost"});
  EXPECT_EQ(bob.GetTotalLostCall(), 0);
  // The events are not cleared in between, so the single OnUpdateCallLost is still the one from
  // the first removal.
  bob.RemoveAllLostCallSubstAndEnd();
  EXPECT_EQ(call.bob.events, Events{"OnUpdateCallLost"}) << "nothing went";
}

TEST(LostCalls, JoinedConferencesBecomeLateJoinEntriesOncePerOwnConference) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  Call call(server);
  TCPortalSlave& alice = *call.alice.session;
  TCPortalSlave& bob = *call.bob.session;
  ASSERT_TRUE(bob.send_KOVE_INVITE_REPLY(TCPortalSlave::KoveInviteAccept, alice.ConfReqId()));
  ASSERT_TRUE(call.alice.WaitForEvent("OnCallJoin(0,"));

  // What the main window does once each side is in.
  bob.BackDoorInviteOK();
  // Bob is a guest here, so his entry is back-door but not personal and carries Alice's name.
  // Alice's own entry below is personal and has an empty caller name.
  bob.AppendLostCallFromBackDoor(false, false);
  EXPECT_EQ(EntryAt(bob, 0), "1 \"alice Tester\" " + call.room + " \"Plan\" 179/6 backdoor");
  alice.BackDoorJoinOK();
  alice.AppendLostCallFromBackDoor(true, false);
  EXPECT_EQ(EntryAt(alice, 0), "1 \"\" " + call.room + " \"Plan\" 179/6 personal backdoor");
  EXPECT_EQ(call.alice.Count("OnBackDoorLostCall(1,\"\",0)"), 1);

  // The same conference again: the personal entry is refused with a log line and the count stays
  // at 1.
  alice.AppendLostCallFromBackDoor(true, false);
  EXPECT_EQ(alice.GetTotalLostCall(), 1);
  EXPECT_TRUE(call.alice.Logged(
      "!! ERROR in TCPortalSlave.AppendLostCall(): the conference is already present in the call list"));

  // The next own conference may have its entry.
  alice.SetStatus(1);
  auto invitees = Texts({});
  auto guests = Texts({"guest@example.test"});
  // Sending the next request is enough to allow another personal entry: the test neither waits for
  // the reply nor calls BackDoorJoinOK before it appends.
  ASSERT_EQ(alice.send_KOVE_CALL_REQ(15, "Next", invitees, guests, "medio."), 0);
  alice.AppendLostCallFromBackDoor(true, false);
  EXPECT_EQ(alice.GetTotalLostCall(), 2);
}

// The main window initialises the session again after a lost connection,
// which empties the list; the late entry offered after the next sign-in must
// not count as a second entry of the conference.
TEST(LostCalls, OwnConferenceGetsItsEntryAgainAfterTheListWasEmptied) {
  SessionOwner owner;
  RecordCallEvents(owner);
  owner.Begin();
  TCPortalSlave& s = *owner.session;
  serverlink::TKOVEAgentBackDoorConf offer;
  offer.SetDbidCalling(1);
  offer.SetNameCalling("alice Tester");
  offer.SetNameConf("room-1");
  offer.SetTitleConf("Plan");
  offer.SetEndTimeConf(30);
  // The offer stands in for the server's message and needs no connection. Its end time is in
  // minutes, so 30 becomes the 179 ticks seen in the entry below.
  s.BackDoorSrvMessage(&offer);
  s.AppendLostCallFromBackDoor(true, false);
  ASSERT_EQ(s.GetTotalLostCall(), 1);

  // Init empties the list, and with it must go the memory that this conference already had its
  // entry. Otherwise the same offer below would be refused as a duplicate and the user would have
  // no late entry.
  s.Init(&owner.settings);
  ASSERT_EQ(s.GetTotalLostCall(), 0);
  owner.events.clear();
  s.BackDoorSrvMessage(&offer);
  s.AppendLostCallFromBackDoor(true, false);
  EXPECT_EQ(EntryAt(s, 0), "1 \"alice Tester\" room-1 \"Plan\" 179/6 personal backdoor");
  EXPECT_EQ(owner.events, (Events{"OnUpdateCallLost", "OnBackDoorLostCall(1,\"alice Tester\",0)"}));
  // With the entry back in the list, the once-only rule holds again.
  s.AppendLostCallFromBackDoor(true, false);
  EXPECT_EQ(s.GetTotalLostCall(), 1) << "while it is there, once only";
}

TEST(LostCalls, EntriesThatCannotBeMadeAreNotMade) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  const struct {
    int dbid;
    int length;
    std::string logged;
  } cases[] = {
      {-1, 30, "!! ERROR in TCPortalSlave.AppendLostCall(): dbidcalling is invalid"},
      {1, 0, "!! ERROR in TCPortalSlave.AppendLostCall(): endtimeconf is invalid"},
      {1, -5, "!! ERROR in TCPortalSlave.AppendLostCall(): endtimeconf is invalid"},
  };
  // Each round signs in a new Bob, so the log line and the empty list belong to that case alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged + " " + std::to_string(c.length));
    SessionOwner bob(2);
    RecordCallEvents(bob);
    ASSERT_TRUE(SignedIn(server, bob, "bob"));
    // As the server reports a missed call.
    auto record = std::make_unique<TKOVEAgentCallLost>();
    record->SetDbidCalling(c.dbid);
    record->SetNameCalling("alice Tester");
    record->SetNameConf("room-9");
    record->SetTitleConf("Plan");
    record->SetEndTimeConf(c.length);
    serverlink::TMessageKOVE_INVITE_REFUSED_TIMEOUT lost;
    lost.SetCallLost(std::move(record));
    ASSERT_EQ(server->Push("bob", lost), 1);
    // The log line is the only sign that the push has arrived, as a refused record raises no
    // event. Checking the list before it would pass even if nothing had been handled.
    ASSERT_TRUE(testsupport::WaitForLog(bob, c.logged));
    EXPECT_EQ(bob.session->GetTotalLostCall(), 0);
    EXPECT_TRUE(bob.events.empty());
  }
  SessionOwner stopped;
  // This session was never started. The caller id and length are valid, so the refusal can come
  // only from that state.
  stopped.session->AppendLostCall(1, "a", "r", "t", 30, false, false, true);
  EXPECT_TRUE(stopped.Logged("XX ERROR in TCPortalSlave.AppendLostCall(): _CPortalSlave #1 is not started"));
  EXPECT_EQ(stopped.session->GetTotalLostCall(), 0);
}

TEST(LostCalls, RowShownInTheGridIsMarkedForALateEntry) {
  SessionOwner owner;
  RecordCallEvents(owner);
  owner.Begin();
  TCPortalSlave& s = *owner.session;
  s.UpdateLostCallEvent(1, "alice Tester", "room-1", "One", 10);
  s.UpdateLostCallEvent(3, "carol Tester", "room-2", "Two", 10);
  // The view is gone after this statement, but the row stays, because the view shares its entries
  // with the session's list. The second entry is now in row 0 and the first keeps -1.
  s.GetLostCallAll()->GetKOVEAgentCallLostByOrdId(1)->SetRowInList(0);
  owner.events.clear();

  // Row -1 must not match the first entry, which is not shown and holds -1, and row 1 belongs to
  // no entry. Neither call may raise an event.
  for (const int row : {-1, 1}) s.FromLostCallToBackBoor(row);
  EXPECT_TRUE(owner.events.empty());
  s.FromLostCallToBackBoor(0);
  EXPECT_EQ(owner.events, Events{"OnUpdateCallLost"});
  // Ten minutes give 10 * 6 - 1 = 59 ticks. Only the back-door flag is added; the entry does not
  // become personal, so the personal view further down is still null.
  EXPECT_EQ(Entry(s.GetLostCallAllByRowOrdId(0)), "3 \"carol Tester\" room-2 \"Two\" 59/6 backdoor");
  EXPECT_EQ(EntryAt(s, 0), "1 \"alice Tester\" room-1 \"One\" 59/6");

  s.ResetRowInList();
  EXPECT_EQ(s.GetLostCallAllByRowOrdId(0), nullptr);
  EXPECT_EQ(s.GetLostCallPers(), nullptr);
  EXPECT_EQ(s.GetLostCallNotPers()->GetCount(), 2);
}

// Alice left her own conference while it runs; back again, the server offers
// her the late entry, which the main window adds as her own back-door entry.
TEST(LostCalls, LateEntryIntoTheUsersOwnConferenceIsOfferedAtSignIn) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  std::string room;
  {
    // The inner scope ends both sessions on leaving it, which is how Alice drops out of the
    // conference. The room name is copied out first, since it is needed afterwards.
    Call call(server);
    room = call.room;
    ASSERT_TRUE(
        call.bob.session->send_KOVE_INVITE_REPLY(TCPortalSlave::KoveInviteAccept, call.alice.session->ConfReqId()));
    ASSERT_TRUE(call.alice.WaitForEvent("OnCallJoin(0,"));
    ASSERT_TRUE(server->Rooms().at(0).participants.count(1));
  }
  // The server learns of the lost connection in its own time. Signing in before it has taken Alice
  // out of the room could find her still listed as a participant.
  ASSERT_TRUE(testsupport::RunUntil([&] { return server->Rooms().at(0).participants.count(1) == 0; }));

  SessionOwner alice;
  RecordCallEvents(alice);
  TCPortalSlave& s = *alice.session;
  // The handler is set before the sign-in, as the offer comes with it. It appends the entry within
  // the callback, as the main window would.
  s.SetOnBackDoor([&](TCPortalSlave& slave, bool personal, bool notify) {
    alice.events.push_back("OnBackDoor");
    slave.AppendLostCallFromBackDoor(personal, notify);
  });
  alice.UseServer(server.port());
  alice.Begin();
  ASSERT_TRUE(alice.SignIn("alice", "secret"));
  ASSERT_TRUE(alice.WaitForEvent("OnBackDoor"));
  EXPECT_TRUE(s.AmISupervisor());
  ASSERT_EQ(s.GetTotalLostCall(), 1);
  // The caller's name comes with the server's offer, so it is filled in here, unlike in the entry
  // Alice gets right after joining her own call.
  EXPECT_EQ(EntryAt(s, 0), "1 \"alice Tester\" " + room + " \"Plan\" 179/6 personal backdoor");
  EXPECT_EQ(alice.Count("OnBackDoorLostCall(1,\"alice Tester\",0)"), 1);
}

}  // namespace
