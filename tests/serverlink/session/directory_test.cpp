// The directory search with its limit, the profile and group lists, the
// user's contact groups on the server, contact requests, and the messages the
// session only logs.
#include "serverlink/session/tcportalslave.h"
#include "support/directoryevents.h"
#include "support/sessionowner.h"
#include "support/testserver.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using serverlink::TKOVEAgentInvNewContact;
using serverlink::TKOVEAgentInvNewContactPool;
using serverlink::TKOVEAgentPref;
using serverlink::TKOVEAgentPrefPool;
using serverlink::TMessageKOVE_INVITE_NEW_CONTACT;
using serverlink::TMessageKOVE_MNG_GROUP;
using serverlink::TMessageKOVE_SEARCH_REPLY;
using serverlink::TMessageKOVE_SEARCH_REQ;
using testsupport::RunUntil;
using testsupport::SessionOwner;
using testsupport::Settle;
using testsupport::TestServer;

using Events = std::vector<std::string>;

// alice, bob, carol and twenty more, all in the directory group "Staff".
std::vector<conference::UserRecord> Staff() {
  // Dbid 3 alone is put in "Board" and the other 22 users go to "Staff", so a search in "Board"
  // has exactly one hit, while an open search matches 23. The searches below count on both
  // numbers.
  auto users = testsupport::ThreeUsers();
  for (int i = 0; i < 20; ++i) users.push_back(testsupport::User(10 + i, "zed" + std::to_string(10 + i)));
  for (auto& user : users) user.directoryGroup = user.dbid == 3 ? "Board" : "Staff";
  return users;
}

// A session signed in as alice that notes the directory events too.
class Directory : public testing::Test {
 protected:
  // The options are a parameter so that a derived fixture can start the same directory on a server
  // with other settings.
  explicit Directory(conference::ServerOptions options = {}) : server_(std::move(options), Staff()) {}

  // The directory handlers are attached after the sign-in. Tests compare the whole event list from
  // here on, so an event left over from the sign-in would make them fail.
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(testsupport::SignedIn(server_, alice_, "alice"));
    testsupport::NoteDirectoryEvents(alice_);
  }

  // Waits for `count` event lines, then a little more to see that no more come.
  bool WaitForEvents(std::size_t count) {
    // The result tells only that enough lines came. Surplus lines also satisfy the `>=`, so it is
    // the caller's comparison of the full list that catches them, and the pause gives them time to
    // arrive.
    const bool arrived = RunUntil([&] { return alice_.events.size() >= count; });
    Settle(50ms);
    return arrived;
  }

  // Declared before the session owner and therefore destroyed after it: the session ends while its
  // server still exists.
  TestServer server_;
  SessionOwner alice_;
};

// The event reads as the number of users listed, the total, then their ids. With a limit of 10 the
// server returns ten records, alice's own among them; the session drops hers, which leaves 9
// listed and 23 - 1 = 22 as the total. With the limit switched off, the 30 in the settings is
// ignored and 0 and 100 go out. A limit of 30 lies above the 23 matches, so all 22 others are
// listed.
TEST_F(Directory, SearchCarriesTheLimitAndLeavesTheUserOut) {
  const struct {
    int useLimit, limit;
    int sentUse, sentLimit;
    std::string event;  // 23 match; the first ones include alice herself
  } cases[] = {
      {1, 10, 1, 10, "OnSearchReply(9,22:2,3,10,11,12,13,14,15,16)"},
      {0, 30, 0, 100, "OnSearchReply(22,22:2,3,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29)"},
      {1, 30, 1, 30, "OnSearchReply(22,22:2,3,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.useLimit) + "/" + std::to_string(c.limit));
    // Each round compares the complete list, so the reply of the round before has to go first.
    alice_.events.clear();
    alice_.settings.use_search_limit = c.useLimit;
    alice_.settings.search_limit = c.limit;
    ASSERT_TRUE(alice_.session->send_KOVE_SEARCH_REQ(0, "", "", ""));
    // Checks what went over the wire, apart from the event: the second case would list the same
    // users whether 30 or 100 had been sent.
    const auto request = server_->WaitFor<TMessageKOVE_SEARCH_REQ>("alice");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->UseSearchLimit(), c.sentUse);
    EXPECT_EQ(request->SearchLimit(), c.sentLimit);
    ASSERT_TRUE(WaitForEvents(1));
    EXPECT_EQ(alice_.events, Events{c.event});
  }
}

// alice belongs to "Staff", so her record is not in the reply for "Board" and the total stays at 1
// instead of being lowered. A search without a hit still raises an event, with an empty list, so
// the owner learns that it ended; the warning goes to the log.
TEST_F(Directory, SearchInAFixedGroupAndSearchThatFindsNobody) {
  ASSERT_TRUE(alice_.session->send_KOVE_SEARCH_REQ(1, "", "", "Board"));
  const auto request = server_->WaitFor<TMessageKOVE_SEARCH_REQ>("alice");
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->Mode(), 1);
  EXPECT_EQ(request->Group(), "Board");
  ASSERT_TRUE(WaitForEvents(1));
  EXPECT_EQ(alice_.events, Events{"OnSearchReply(1,1:3)"});
  EXPECT_TRUE(alice_.Logged("Group mode \"fixed\" is selected with group=Board"));

  alice_.events.clear();
  ASSERT_TRUE(alice_.session->send_KOVE_SEARCH_REQ(0, "nobody", "", ""));
  ASSERT_TRUE(WaitForEvents(1));
  EXPECT_EQ(alice_.events, Events{"OnSearchReply(0,0:)"});
  EXPECT_TRUE(alice_.Logged("WW WARNING: no agents found (#1)"));
}

// The total comes from the server and need not agree with the records sent. These replies carry
// three records with alice's in the middle: 20 becomes 19, while 0 stays 0 and not -1. In both
// rounds users 2 and 3 are listed in the order they came.
TEST_F(Directory, OwnRecordInAReplyLowersTheTotalButNotBelowZero) {
  for (const auto& [total, shown] : {std::pair{20, 19}, std::pair{0, 0}}) {
    SCOPED_TRACE(total);
    alice_.events.clear();
    // Built anew in each round because the reply takes ownership of the pool, as the pool does of
    // its records.
    auto found = std::make_unique<TKOVEAgentPrefPool>();
    for (int id : {2, 1, 3}) {
      auto user = std::make_unique<TKOVEAgentPref>();
      user->SetDbId(id);
      user->SetName("user" + std::to_string(id));
      found->Append(std::move(user));
    }
    TMessageKOVE_SEARCH_REPLY reply;
    reply.SetPrefList(std::move(found));
    reply.SetSearchTotCount(total);
    // Pushed without a search before it: the session handles a reply whether or not it has asked
    // for one.
    ASSERT_EQ(server_->Push("alice", reply), 1);
    ASSERT_TRUE(WaitForEvents(1));
    EXPECT_EQ(alice_.events, Events{"OnSearchReply(2," + std::to_string(shown) + ":2,3)"});
  }
}

TEST_F(Directory, RemovingTheResultsTellsOnceOnly) {
  ASSERT_TRUE(alice_.session->send_KOVE_SEARCH_REQ(1, "", "", "Board"));
  ASSERT_TRUE(WaitForEvents(1));
  alice_.events.clear();
  // The first call empties the list and reports that at once, within the call, so no wait is
  // needed. The second finds nothing to remove and stays silent.
  alice_.session->RemoveAllAgentFound();
  alice_.session->RemoveAllAgentFound();
  EXPECT_EQ(alice_.events, Events{"OnSearchReply(0,0:)"});
}

// The second request waits for the first reply, which fixes the order of the two events. The 23
// users yield just two group names, each listed once.
TEST_F(Directory, ProfilesAndDirectoryGroups) {
  ASSERT_TRUE(alice_.session->Send_KOVE_PROFILE_REQ());
  ASSERT_TRUE(WaitForEvents(1));
  ASSERT_TRUE(alice_.session->Send_KOVE_GROUP_REQ());
  ASSERT_TRUE(WaitForEvents(2));
  EXPECT_EQ(alice_.events, (Events{"OnProfileReply(basso.,medio.,alto.,\"medio.\")", "OnGroupReply(Board,Staff)"}));
}

// The orders build on each other: "Friends" is sent with 2, becomes "Mates" with 4, user 2 is sent
// for it with 5 and then 6, and "Mates" goes with 3, after which the server holds no group for
// alice. Each step waits for the server's echo, since the next one needs the state it leaves.
TEST_F(Directory, ContactGroupOrdersComeBackAsTheServerApplies) {
  ASSERT_TRUE(alice_.session->send_KOVE_MNG_GROUP_HANDLEGRP("Friends", "", 2));
  ASSERT_TRUE(WaitForEvents(1));
  ASSERT_TRUE(alice_.session->send_KOVE_MNG_GROUP_HANDLEGRP("Friends", "Mates", 4));
  ASSERT_TRUE(WaitForEvents(2));
  auto ids = std::make_unique<StringList>(StringList{"2"});
  ASSERT_TRUE(alice_.session->send_KOVE_MNG_USRGRP(5, 1, "Mates", ids));
  EXPECT_EQ(ids, nullptr);
  ASSERT_TRUE(WaitForEvents(3));
  // The call before took the list and left the pointer null, so a second order needs a new one.
  ids = std::make_unique<StringList>(StringList{"2"});
  ASSERT_TRUE(alice_.session->send_KOVE_MNG_USRGRP(6, 1, "Mates", ids));
  ASSERT_TRUE(WaitForEvents(4));
  ASSERT_TRUE(alice_.session->send_KOVE_MNG_GROUP_HANDLEGRP("Mates", "", 3));
  ASSERT_TRUE(WaitForEvents(5));
  EXPECT_EQ(alice_.events, (Events{"OnMngGroupHandle(\"Friends\",\"\",2)", "OnMngGroupHandle(\"Friends\",\"Mates\",4)",
                                   "OnMngGroupUserHandle(\"Mates\",2,1,5)", "OnMngGroupUserHandle(\"Mates\",2,1,6)",
                                   "OnMngGroupHandle(\"Mates\",\"\",3)"}));
  EXPECT_TRUE(server_->User("alice")->groups.empty());
}

// Ownership of the list passes to the session even when the call returns false. A caller that
// wants to try again has to build the list anew and must not read the old pointer.
TEST_F(Directory, MembershipListIsTakenAlsoWhenNothingIsSent) {
  alice_.session->SetCoreConnected(false);
  auto ids = std::make_unique<StringList>(StringList{"2", "3"});
  EXPECT_FALSE(alice_.session->send_KOVE_MNG_USRGRP(5, 1, "Mates", ids));
  EXPECT_EQ(ids, nullptr);
  EXPECT_FALSE(server_->Next("alice", serverlink::KOVE_MNG_GROUP, 300ms).has_value());
}

TEST_F(Directory, AGroupOrderOfAnUnknownOperationIsOnlyLogged) {
  TMessageKOVE_MNG_GROUP order;
  order.SetOp(7);
  order.SetGroupName("Mates");
  ASSERT_EQ(server_->Push("alice", order), 1);
  // The log line proves that the order was handled. Without waiting for it, the empty event list
  // below could just mean that nothing had arrived yet.
  ASSERT_TRUE(RunUntil([&] { return alice_.Logged("!! Invalid KOVE_MNG_GROUP operation7"); }));
  Settle(50ms);
  EXPECT_TRUE(alice_.events.empty());
}

// Wires a message with no field set, which is enough where the type alone decides what the session
// does.
template <class M>
conference::WireMessage Wired() {
  M message;
  return conference::Wire(message);
}

TEST_F(Directory, RejectAndDummyAreOnlyLogged) {
  const struct {
    conference::WireMessage message;
    std::string logged;
  } cases[] = {
      {Wired<serverlink::TMessageKOVE_REJECT>(),
       "XX ERROR in TSPortalSlave.manage_KOVE_REJECT(): impossible to handle KOVE_REJECT message in \"HT\" mode"},
      {Wired<serverlink::TMessageKOVE_DUMMY>(),
       "XX ERROR in TSPortalSlave.manage_KOVE_DUMMY(): impossible to handle KOVE_DUMMY message in \"HT\" mode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    ASSERT_EQ(server_->Push("alice", c.message), 1);
    ASSERT_TRUE(RunUntil([&] { return alice_.Logged(c.logged); }));
  }
  Settle(50ms);
  EXPECT_TRUE(alice_.events.empty());
  // Still 1, as after the sign-in: neither message disturbs the session.
  EXPECT_EQ(alice_.session->GetStatus(), 1);
}

// --- contact requests -----------------------------------------------------------------

struct Request {
  int dbId;
  std::string name;
  std::string text;
  // Defaults to 0 so that the steps can leave it out; those that change a request's state give it.
  int status = 0;
};

// Operation 0 adds requests, 1 deletes them, 2 replaces the list and 3 changes a state. Direction
// 1 means the requests the user received, 0 those the user sent.
conference::WireMessage RequestChange(int operation, int direction, const std::vector<Request>& requests) {
  auto pool = std::make_unique<TKOVEAgentInvNewContactPool>();
  for (const Request& r : requests) {
    auto record = std::make_unique<TKOVEAgentInvNewContact>();
    record->SetDbIdInv(r.dbId);
    record->SetNameInv(r.name);
    record->SetMsgInv(r.text);
    record->SetStatusReq(r.status);
    pool->Append(std::move(record));
  }
  TMessageKOVE_INVITE_NEW_CONTACT change;
  change.SetInv_New_Contact(std::move(pool));
  change.SetOperation(operation);
  change.SetDirection(direction);
  return conference::Wire(change);
}

// The steps share the session's two lists, so their order matters. Events read as id, name, text,
// state, operation, direction. A replacement first raises a line with id -1 and then adds each
// request with operation 0. The second step adds nothing, because 10 is already held, a name of
// blanks is refused and so is id -1, yet the label is updated. A state change leaves the label
// alone.
TEST_F(Directory, ContactRequestChanges) {
  const struct {
    const char* name;
    conference::WireMessage message;
    Events events;
  } steps[] = {
      {"received list replaced", RequestChange(2, 1, {{10, "dan", "add me"}, {11, "eve", "me too"}}),
       {"OnInviteNewContact(-1,\"\",\"\",-1,2,1)", "OnInviteNewContact(10,\"dan\",\"add me\",0,0,1)",
        "OnInviteNewContact(11,\"eve\",\"me too\",0,0,1)", "OnUpdateINCLabel"}},
      {"duplicate, blank name and no user", RequestChange(0, 1, {{10, "dan", "again"}, {12, "  ", "x"}, {-1, "nobody", "x"}}),
       {"OnUpdateINCLabel"}},
      {"state of a received request", RequestChange(3, 1, {{10, "dan", "locked out", 3}}),
       {"OnInviteNewContact(10,\"dan\",\"locked out\",3,3,1)"}},
      {"state of a request not held", RequestChange(3, 1, {{99, "zoe", "?", 3}}), {}},
      {"received request deleted", RequestChange(1, 1, {{11, "eve", ""}}),
       {"OnInviteNewContact(11,\"eve\",\"\",0,1,1)", "OnUpdateINCLabel"}},
      {"deleted again", RequestChange(1, 1, {{11, "eve", ""}}), {"OnUpdateINCLabel"}},
      {"request sent", RequestChange(0, 0, {{20, "fay", "hello"}}),
       {"OnInviteNewContact(20,\"fay\",\"hello\",0,0,0)", "OnUpdateINCLabel"}},
      {"state of a sent request", RequestChange(3, 0, {{20, "fay", "seen", 4}}),
       {"OnInviteNewContact(20,\"fay\",\"seen\",4,3,0)"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    alice_.events.clear();
    // Every step waits for the same log line, so one left from the step before would end the wait
    // too early.
    alice_.log.clear();
    ASSERT_EQ(server_->Push("alice", step.message), 1);
    // Waits on the log and not on an event, because the state of a request that is not held raises
    // none.
    ASSERT_TRUE(RunUntil([&] { return alice_.Logged("Received a KOVE_INVITE_NEW_CONTACT message"); }));
    Settle(50ms);
    EXPECT_EQ(alice_.events, step.events);
  }
  // Looks at the sent requests alone: 20 was sent, while 10 is held too, but as a received one.
  EXPECT_TRUE(alice_.session->IsPresentInInviteSend(20));
  EXPECT_FALSE(alice_.session->IsPresentInInviteSend(10));

  // The lists replayed: sent first; the sent request as it was added.
  alice_.events.clear();
  // Request 11 was deleted and is not replayed. Request 10 comes back with the text and state of
  // its later change, but with operation 0 as if newly added.
  alice_.session->RefreshInviteList();
  EXPECT_EQ(alice_.events, (Events{"OnInviteNewContact(20,\"fay\",\"hello\",0,0,0)",
                                   "OnInviteNewContact(10,\"dan\",\"locked out\",3,0,1)", "OnUpdateINCLabel"}));

  // A lost connection empties both lists.
  ASSERT_EQ(server_->Disconnect("alice"), 1);
  ASSERT_TRUE(alice_.WaitForEvent("OnDisConnected("));
  alice_.events.clear();
  alice_.session->RefreshInviteList();
  EXPECT_EQ(alice_.events, Events{"OnUpdateINCLabel"});
  EXPECT_FALSE(alice_.session->IsPresentInInviteSend(20));
}

// A request is recorded only when there is a handler to tell: without one, 20 does not enter the
// sent list, although the message was processed and the label updated.
TEST_F(Directory, WithoutARequestHandlerOnlyTheLabelIsUpdated) {
  alice_.session->SetOnInviteNewContact({});
  ASSERT_EQ(server_->Push("alice", RequestChange(0, 0, {{20, "fay", "hello"}})), 1);
  ASSERT_TRUE(alice_.WaitForEvent("OnUpdateINCLabel"));
  EXPECT_FALSE(alice_.session->IsPresentInInviteSend(20));
}

// Contact requests between two users, through the server that asks first.
class ContactRequests : public Directory {
 protected:
  ContactRequests() : Directory(Options()) {}
  // Static because it is called for the base class's argument, before any part of this object has
  // been built.
  static conference::ServerOptions Options() {
    conference::ServerOptions options;
    options.contactRequests = true;
    return options;
  }
};

// One request appears in both sessions, each naming the other user: alice's has direction 0 and id
// 3, carol's direction 1 and id 1. The answer removes it from both sides with operation 1, and
// those events still carry the first text, "may I?", not carol's "welcome".
TEST_F(ContactRequests, AskedAcceptedAndBothBecomeContacts) {
  SessionOwner carol(2);
  ASSERT_TRUE(testsupport::SignedIn(server_, carol, "carol"));
  testsupport::NoteDirectoryEvents(carol);
  alice_.events.clear();

  // alice finds carol and adds her; the server asks carol first.
  ASSERT_TRUE(alice_.session->send_KOVE_SEARCH_REQ(1, "", "", "Board"));
  ASSERT_TRUE(alice_.WaitForEvent("OnSearchReply(1,1:3)"));
  auto contacts = std::make_unique<StringList>(StringList{"2", "3"});
  ASSERT_TRUE(alice_.session->send_KOVE_SAVE_PREF_REQ(contacts, true, "may I?"));
  ASSERT_TRUE(alice_.WaitForEvent("OnInviteNewContact(3,"));
  ASSERT_TRUE(carol.WaitForEvent("OnInviteNewContact(1,"));
  EXPECT_TRUE(alice_.session->IsPresentInInviteSend(3));
  EXPECT_EQ(alice_.Count("OnInviteNewContact(3,\"carol Tester\",\"may I?\",0,0,0)"), 1);
  EXPECT_EQ(carol.Count("OnInviteNewContact(1,\"alice Tester\",\"may I?\",0,0,1)"), 1);

  carol.events.clear();
  alice_.events.clear();
  ASSERT_TRUE(carol.session->send_KOVE_RESPONSE_NEW_CONTACT(1, 3, 1, "welcome"));
  ASSERT_TRUE(carol.WaitForEvent("OnInviteNewContact(1,\"alice Tester\",\"may I?\",0,1,1)"));
  ASSERT_TRUE(alice_.WaitForEvent("OnInviteNewContact(3,\"carol Tester\",\"may I?\",0,1,0)"));
  EXPECT_FALSE(alice_.session->IsPresentInInviteSend(3));
  // The contact lists are waited for separately, since the events that remove the request do not
  // show that the lists have changed.
  ASSERT_TRUE(RunUntil([&] { return alice_.session->IsPreferred(3) && carol.session->IsPreferred(1); }));
}

// With this server version the refresh raises nothing, not even the label update that the default
// version brings for empty lists. A request is pushed first so that there is something to replay.
TEST(ContactRequestReplay, OlderServersAreNotReplayed) {
  conference::ServerOptions options;
  options.version = "20130527";
  TestServer server(options);
  ASSERT_TRUE(server.Start());
  SessionOwner alice;
  ASSERT_TRUE(testsupport::SignedIn(server, alice, "alice"));
  testsupport::NoteDirectoryEvents(alice);
  ASSERT_EQ(server->Push("alice", RequestChange(0, 1, {{10, "dan", "add me"}})), 1);
  ASSERT_TRUE(alice.WaitForEvent("OnUpdateINCLabel"));
  alice.events.clear();
  alice.session->RefreshInviteList();
  // Needs no wait, because a refresh raises its events before it returns.
  EXPECT_TRUE(alice.events.empty());
}

}  // namespace
