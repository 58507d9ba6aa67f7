/*
 * Runs real sessions against a test server and checks what they make of contact lists and
 * presence. A test signs a user in, pushes a message to that user or lets the session send one,
 * and then runs the event loop until the expected event or request turns up. SessionOwner records
 * callbacks as text such as "OnUpdatePref2(2:1)", contact id and status; OnUpdatePref stands for a
 * whole list, OnUpdatePref2 for changes to it. Events pile up over a test, so they are cleared
 * before a step whose events are compared exactly. In the default set-up alice is id 1 and has
 * bob, id 2, as her only contact.
 */
#include "serverlink/session/tcportalslave.h"
#include "support/sessionowner.h"
#include "support/testserver.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using namespace std::chrono_literals;
using serverlink::TKOVEAgentPrefDiff;
using serverlink::TKOVEAgentPrefDiffPool;
using serverlink::TMessageKOVE_PREF_REFRESH;
using testsupport::SessionOwner;
using testsupport::Settle;
using testsupport::TestServer;

using Events = std::vector<std::string>;

// A presence message naming each (id, status) in turn.
conference::WireMessage Refresh(const std::vector<std::pair<int, int>>& changes, bool complete) {
  // With no changes the message still carries a pool, only an empty one. The complete flag decides
  // how the session reads it: as the entire contact list, or as changes to some contacts.
  TMessageKOVE_PREF_REFRESH message;
  auto pool = std::make_unique<TKOVEAgentPrefDiffPool>();
  for (const auto& [id, status] : changes) {
    auto change = std::make_unique<TKOVEAgentPrefDiff>();
    change->SetDbId(id);
    change->SetStatus(status);
    pool->Append(std::move(change));
  }
  message.SetPref_diff(std::move(pool));
  message.SetComplete(complete ? 1 : 0);
  return conference::Wire(message);
}

TEST(Presence, AContactsChangesReachTheSessionAsTheyHappen) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner alice;
  ASSERT_TRUE(testsupport::SignedIn(server, alice, "alice"));

  SessionOwner bob;
  ASSERT_TRUE(testsupport::SignedIn(server, bob, "bob"));
  // Each step waits for its event before the next one begins, so the order of the events compared
  // at the end is fixed.
  ASSERT_TRUE(alice.WaitForEvent("OnUpdatePref2(2:1)"));
  ASSERT_TRUE(bob.session->send_KOVE_CHANGE_ST_REQ(2, false));
  ASSERT_TRUE(alice.WaitForEvent("OnUpdatePref2(2:2)"));
  ASSERT_TRUE(bob.session->send_KOVE_CHANGE_ST_REQ(102, false));
  ASSERT_TRUE(alice.WaitForEvent("OnUpdatePref2(2:102)"));
  bob.session.reset();  // gone without a word: the server sees the connection close
  ASSERT_TRUE(alice.WaitForEvent("OnUpdatePref2(2:0)"));

  // Compares the whole record, so a repeated or additional event would fail the test as well.
  EXPECT_EQ(alice.events,
            (Events{"OnUpdatePref2(2:1)", "OnUpdatePref2(2:2)", "OnUpdatePref2(2:102)", "OnUpdatePref2(2:0)"}));
  // Four changes to bob leave one entry: a change updates the contact and does not add another.
  EXPECT_EQ(alice.session->GetKOVEAgentPrefList()->GetCount(), 1);
}

TEST(Presence, AContactKeepsTheStatusItWasSentOrOnline) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  ASSERT_TRUE(testsupport::SignedIn(server, owner, "alice"));
  // sent → kept
  const std::vector<std::pair<int, int>> table{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4},    {5, 1},
                                               {6, 1}, {7, 1}, {101, 101}, {102, 102}, {50, 1}};

  // The statuses 0 to 4, 101 and 102 are kept as sent and the others in the table become 1. For 5
  // the event reads "OnUpdatePref2(2:1)" and the contact's stored status is 1 too.
  for (const auto& [sent, kept] : table) {
    owner.events.clear();
    ASSERT_EQ(server->Push("alice", Refresh({{2, sent}}, false)), 1);
    ASSERT_TRUE(owner.WaitForEvent("OnUpdatePref2")) << "status " << sent;
    EXPECT_EQ(owner.events, Events{"OnUpdatePref2(2:" + std::to_string(kept) + ")"}) << "status " << sent;
    EXPECT_EQ(owner.session->GetKOVEAgentStatusByDbId(2), kept) << "status " << sent;
  }
}

TEST(Presence, APartialListChangesOnlyTheContactsItKnows) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  ASSERT_TRUE(testsupport::SignedIn(server, owner, "alice"));
  // Kept to show further down that partial lists update the same list object and do not put a new
  // one in its place.
  const auto* contacts = owner.session->GetKOVEAgentPrefList();

  // Id 77 is no contact of alice, so it is passed over and the event names only 2:3.
  ASSERT_EQ(server->Push("alice", Refresh({{77, 1}, {2, 3}}, false)), 1);
  ASSERT_TRUE(owner.WaitForEvent("OnUpdatePref2"));
  // With unknown ids only, the event still comes, but it names nobody.
  ASSERT_EQ(server->Push("alice", Refresh({{77, 1}}, false)), 1);
  ASSERT_TRUE(owner.WaitForEvent("OnUpdatePref2()"));
  // A partial list with no entries is no news at all.
  ASSERT_EQ(server->Push("alice", Refresh({}, false)), 1);
  // That no event comes can only be shown by giving it time to arrive.
  Settle(300ms);

  EXPECT_EQ(owner.events, (Events{"OnUpdatePref2(2:3)", "OnUpdatePref2()"}));
  EXPECT_EQ(owner.session->GetKOVEAgentPrefList(), contacts);
  EXPECT_EQ(owner.session->GetKOVEAgentStatusByDbId(2), 3);
}

TEST(Presence, ACompleteListReplacesTheContactsAndTakesOverChatPartners) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  ASSERT_TRUE(testsupport::SignedIn(server, owner, "alice"));
  // Carol is not a contact. Her chat message makes her known to the session, which is what lets
  // the complete list below take her in.
  serverlink::TMessageKOVE_RECV_MSG chat;
  auto text = std::make_unique<serverlink::TKOVEAgentMsg>();
  text->SetFrom_dbid(3);
  text->SetFrom_name("carol");
  text->SetMsg("hi");
  chat.SetStruct_msg(std::move(text));
  ASSERT_EQ(server->Push("alice", chat), 1);
  ASSERT_TRUE(owner.WaitForEvent("OnMessageRcv"));

  // Three rules meet here: carol is taken over from the chat, with the status 6 turned into 1; 77
  // is dropped because the session knows nothing of it; bob goes because the list does not name
  // him.
  ASSERT_EQ(server->Push("alice", Refresh({{3, 6}, {77, 1}}, true)), 1);
  // The open parenthesis matters: without it the text would also match OnUpdatePref2.
  ASSERT_TRUE(owner.WaitForEvent("OnUpdatePref("));
  EXPECT_EQ(owner.events.back(), "OnUpdatePref(3:1)");
  EXPECT_TRUE(owner.session->IsPreferred(3));
  EXPECT_FALSE(owner.session->IsPreferred(2));

  // Nobody at all is said only by a complete list.
  owner.events.clear();
  // The same empty list that means nothing when partial empties the contacts when complete.
  ASSERT_EQ(server->Push("alice", Refresh({}, true)), 1);
  ASSERT_TRUE(owner.WaitForEvent("OnUpdatePref("));
  EXPECT_EQ(owner.events, Events{"OnUpdatePref()"});
  EXPECT_EQ(owner.session->GetKOVEAgentPrefList()->GetCount(), 0);
}

TEST(Presence, AContactListInSeveralMessagesArrivesWhole) {
  conference::ServerOptions options;
  // Five contacts at two per message take three messages, 2 + 2 + 1.
  options.contactsPerMessage = 2;
  auto users = testsupport::ThreeUsers();
  users[0].contacts = {2, 3, 4, 5, 6};
  // Ids 1 to 3 come from ThreeUsers; the other contacts need user records of their own.
  for (int id = 4; id <= 6; ++id) users.push_back(testsupport::User(id, "user" + std::to_string(id)));
  TestServer server(options, users);
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  owner.UseServer(server.port());
  owner.Begin();

  ASSERT_TRUE(owner.SignIn("alice", "secret"));
  ASSERT_TRUE(owner.WaitForEvent("OnUpdatePref("));

  EXPECT_EQ(owner.Count("OnConnected(1,0,"), 1);
  // The last event is looked at as soon as the first OnUpdatePref has come, so an event for a part
  // of the list would fail here. All five are offline, hence the zeros.
  EXPECT_EQ(owner.events.back(), "OnUpdatePref(2:0,3:0,4:0,5:0,6:0)");
}

// A requested status can be kept and sent as different values. 101 is kept as 2 but sent as 101, 4
// becomes 3 in both places, and 50 is kept as 1 and not sent at all.
struct StatusCase {
  int requested;
  bool localOnly;
  int kept;
  int sent;  // -1: nothing is sent
};

class OwnStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(OwnStatus, IsKeptAndSentByTheRules) {
  const StatusCase& c = GetParam();
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  ASSERT_TRUE(testsupport::SignedIn(server, owner, "alice"));

  const bool sent = owner.session->send_KOVE_CHANGE_ST_REQ(c.requested, c.localOnly);

  // The own status is already changed when the call returns; no answer from the server is needed
  // for it.
  EXPECT_EQ(owner.session->GetStatus(), c.kept);
  // Waits up to five seconds for a request that must come, but only 300 ms where none may come,
  // since that wait always runs to its end.
  const auto request = server->WaitFor<serverlink::TMessageKOVE_CHANGE_ST_REQ>("alice", c.sent < 0 ? 300ms : 5s);
  if (c.sent < 0) {
    EXPECT_FALSE(request);
  } else {
    ASSERT_TRUE(request);
    // The return value is checked only where something is sent; the table makes no promise about
    // it for the other cases.
    EXPECT_TRUE(sent);
    EXPECT_EQ(request->Status(), c.sent);
    EXPECT_EQ(request->DbId(), 1);
    EXPECT_FALSE(request->Cookie().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Statuses, OwnStatus,
                         testing::Values(StatusCase{2, false, 2, 2}, StatusCase{4, false, 3, 3},
                                         StatusCase{101, false, 2, 101}, StatusCase{102, false, 2, 102},
                                         StatusCase{50, false, 1, -1}, StatusCase{2, true, 2, -1}));

// Setting the status directly follows other rules than requesting it: 4 stays 4 here, while a
// request for 4 is kept as 3. No server is involved.
TEST(OwnStatus, SetStatusKeepsFakeStatusesAsDoNotDisturb) {
  SessionOwner owner;
  const std::vector<std::pair<int, int>> table{{102, 2}, {101, 2}, {4, 4}, {3, 3}, {0, 0}};
  for (const auto& [set, kept] : table) {
    owner.session->SetStatus(set);
    EXPECT_EQ(owner.session->GetStatus(), kept) << "status " << set;
  }
}

TEST(OwnStatus, NotSignedInChangesNothing) {
  SessionOwner owner;
  owner.Begin();
  // Even a change meant to stay local is refused without a connection, and the status remains 0.
  EXPECT_FALSE(owner.session->send_KOVE_CHANGE_ST_REQ(2, true));
  EXPECT_EQ(owner.session->GetStatus(), 0);
  EXPECT_TRUE(owner.Logged("XX ERROR in TCPortalSlave.send_KOVE_CHANGE_ST_REQ(): _CPortalSlave #1 is not connected"));
}

// alice has contacts 2..(1 + existing); ids 200 on are agents she chatted with.
struct SaveCase {
  const char* name;
  int existing;
  bool add;
  std::vector<int> given;
  std::vector<std::size_t> batches;  // ids per store message; the last is final
};

// Range(2, 3) gives 2, 3, 4, and a count of 0 gives an empty list. The count must not be negative,
// as the cast would turn it into a huge size.
std::vector<int> Range(int first, int count) {
  std::vector<int> ids(static_cast<std::size_t>(count));
  std::iota(ids.begin(), ids.end(), first);
  return ids;
}

// Takes the first list by value, so the caller's own stays as it was. Duplicates are not removed.
std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ContactStore : public testing::TestWithParam<SaveCase> {};

TEST_P(ContactStore, SendsTheNewListInBatchesOfFifty) {
  const SaveCase& c = GetParam();
  // Everyone alice has as a contact or will chat with needs a user record. The two ranges must not
  // overlap: with ten contacts they are 2 to 11 and 200 to 319.
  std::vector<conference::UserRecord> users{testsupport::User(1, "alice", Range(2, c.existing))};
  for (int id : Joined(Range(2, c.existing), Range(200, 120))) users.push_back(testsupport::User(id, "u" + std::to_string(id)));
  TestServer server({}, users);
  ASSERT_TRUE(server.Start());
  SessionOwner owner;
  ASSERT_TRUE(testsupport::SignedIn(server, owner, "alice"));
  // The chat messages make 200 to 319 known to the session, so that these ids can be added as
  // contacts.
  for (int id = 200; id < 320; ++id) {
    serverlink::TMessageKOVE_RECV_MSG chat;
    auto text = std::make_unique<serverlink::TKOVEAgentMsg>();
    text->SetFrom_dbid(id);
    text->SetFrom_name("u" + std::to_string(id));
    text->SetMsg("hello");
    chat.SetStruct_msg(std::move(text));
    ASSERT_EQ(server->Push("alice", chat), 1);
  }
  // The save must not go out before all 120 messages are in, or some of the ids would still be
  // unknown.
  ASSERT_TRUE(testsupport::RunUntil([&] { return owner.Count("OnMessageRcv") == 120; }));

  auto ids = std::make_unique<StringList>();
  for (int id : c.given) ids->push_back(std::to_string(id));
  EXPECT_TRUE(owner.session->send_KOVE_SAVE_PREF_REQ(ids, c.add, ""));
  // The call takes the id list over and leaves the caller's pointer null.
  EXPECT_FALSE(ids);

  std::vector<std::size_t> batches;
  std::vector<int> finals;
  for (std::size_t i = 0; i < c.batches.size(); ++i) {
    const auto request = server->WaitFor<serverlink::TMessageKOVE_SAVE_PREF_REQ>("alice");
    ASSERT_TRUE(request) << "batch " << i;
    // A request without a list counts as an empty batch, so both forms of "no contacts" match the
    // 0 in the table.
    batches.push_back(request->User_list() ? request->User_list()->size() : 0);
    finals.push_back(request->Finale());
  }
  EXPECT_EQ(batches, c.batches);
  std::vector<int> expectedFinals(c.batches.size(), 0);
  // Only the last request is marked final. Every case needs at least one batch for this; even an
  // emptied list is sent, as a single request.
  expectedFinals.back() = 1;
  EXPECT_EQ(finals, expectedFinals);
  // No request may follow the final one.
  EXPECT_FALSE(server->Next("alice", serverlink::KOVE_SAVE_PREF_REQ, 200ms));

  // The server's answer, itself in batches, becomes the contact list.
  std::size_t total = 0;
  for (std::size_t size : c.batches) total += size;
  ASSERT_TRUE(testsupport::RunUntil(
      [&] { return static_cast<std::size_t>(owner.session->GetKOVEAgentPrefList()->GetCount()) == total; }));
}

// The batches cover the whole new list, not just the additions. Ten contacts and 120 new ones make
// 130, sent as 50 + 50 + 30. If ten of the 120 are contacts already, the list has 120 ids, sent as
// 50 + 50 + 20. In the last case alice's own id 1 and the unknown 999 are left out, so the three
// old contacts are sent again.
INSTANTIATE_TEST_SUITE_P(
    Lists, ContactStore,
    testing::Values(SaveCase{"HundredTwentyNewToTen", 10, true, Range(200, 120), {50, 50, 30}},
                    SaveCase{"HundredTwentyOfWhichTenKnown", 10, true, Joined(Range(2, 10), Range(200, 110)),
                             {50, 50, 20}},
                    SaveCase{"RemovingTheOnlyContact", 1, false, {2}, {0}},
                    SaveCase{"OwnAndUnknownIdsLeaveTheListAsItIs", 3, true, {1, 999}, {3}}),
    [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

TEST(ContactQueries, GiveCopiesOfTheContactsInEachStatusOrNone) {
  SessionOwner owner;
  owner.Begin();
  // Before the sign-in there are no contacts, and the queries answer with null.
  EXPECT_EQ(owner.session->GetAllPref(), nullptr);
  EXPECT_EQ(owner.session->GetChatPref(true), nullptr);

  TestServer server;
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(testsupport::SignedIn(server, owner, "alice"));
  ASSERT_EQ(server->Push("alice", Refresh({{2, 0}}, true)), 1);
  ASSERT_TRUE(owner.WaitForEvent("OnUpdatePref("));
  // Points into the session's own list, so setting a status through it below changes what the
  // queries see. It holds only as long as no complete list replaces the contacts.
  auto* bob = owner.session->GetKOVEAgentPrefByDbId(2);
  ASSERT_NE(bob, nullptr);

  using Query = std::unique_ptr<serverlink::TKOVEAgentPrefPool> (serverlink::TCPortalSlave::*)() const;
  const std::vector<std::pair<Query, std::vector<int>>> table{
      // for the statuses 0, 1, 2, 3, 101, 102, 4: does the query list the contact?
      {&serverlink::TCPortalSlave::GetAllPref, {1, 1, 1, 1, 1, 1, 1}},
      {&serverlink::TCPortalSlave::GetNotOfflinePref, {0, 1, 1, 1, 1, 1, 1}},
      {&serverlink::TCPortalSlave::GetOffLinePref, {1, 0, 0, 0, 0, 0, 0}},
      {&serverlink::TCPortalSlave::GetOnLinePref, {0, 1, 0, 0, 0, 0, 0}},
      {&serverlink::TCPortalSlave::GetOffOnLinePref, {1, 1, 0, 0, 0, 0, 0}},
      {&serverlink::TCPortalSlave::GetDndPref, {0, 0, 1, 0, 0, 0, 0}},
      {&serverlink::TCPortalSlave::GetInConfPref, {0, 0, 0, 1, 0, 0, 0}},
      {&serverlink::TCPortalSlave::GetNotPresPref, {0, 0, 0, 0, 1, 0, 0}},
      {&serverlink::TCPortalSlave::GetNotAvailPref, {0, 0, 0, 0, 0, 1, 0}},
  };
  const std::vector<int> statuses{0, 1, 2, 3, 101, 102, 4};
  // Each pass gives bob one status and reads that column of the table. Status 4 is the odd one:
  // only GetAllPref and GetNotOfflinePref list him then.
  for (std::size_t s = 0; s < statuses.size(); ++s) {
    bob->SetStatus(statuses[s]);
    for (const auto& [query, listed] : table) {
      // The operator ->* needs the plain pointer, hence the get().
      const auto result = (owner.session.get()->*query)();
      if (!listed[s]) {
        // A query without a match gives null and not an empty pool, so callers have to test the
        // result before using it.
        EXPECT_EQ(result, nullptr) << "status " << statuses[s];
        continue;
      }
      ASSERT_NE(result, nullptr) << "status " << statuses[s];
      ASSERT_EQ(result->GetCount(), 1);
      EXPECT_NE(result->GetKOVEAgentPrefByOrdId(0), bob);  // a copy
      EXPECT_EQ(result->GetKOVEAgentPrefByOrdId(0)->GetDbId(), 2);
    }
    // With false the chat list leaves out an offline contact; with true it has him in every
    // status.
    EXPECT_EQ(owner.session->GetChatPref(false) != nullptr, statuses[s] != 0);
    EXPECT_NE(owner.session->GetChatPref(true), nullptr);
  }
}

}  // namespace

namespace {

// The first piece of a list the server sends in several messages: a forced
// list naming carol, or a store reply naming bob in do-not-disturb.
conference::WireMessage FirstForcedPiece() {
  serverlink::TMessageKOVE_FORCE_PREF piece;
  auto contacts = std::make_unique<serverlink::TKOVEAgentPrefPool>();
  auto carol = std::make_unique<serverlink::TKOVEAgentPref>();
  carol->SetDbId(3);
  carol->SetName("carol");
  carol->SetStatus(1);
  contacts->Append(std::move(carol));
  piece.SetPrefList(std::move(contacts));
  // Not final, so the session has to hold this piece and wait for more, which is the state the
  // test needs when the link goes.
  piece.SetFinal(0);
  return conference::Wire(piece);
}

conference::WireMessage FirstStoreReplyPiece() {
  serverlink::TMessageKOVE_SAVE_PREF_REPLY piece;
  auto changes = std::make_unique<TKOVEAgentPrefDiffPool>();
  auto bob = std::make_unique<TKOVEAgentPrefDiff>();
  bob->SetDbId(2);
  // Differs from the offline status 0 that bob has at the end of the test, so a piece left over
  // would show in the event.
  bob->SetStatus(2);
  changes->Append(std::move(bob));
  piece.SetPref_diff(std::move(changes));
  piece.SetFinal(0);
  return conference::Wire(piece);
}

struct LostPieceCase {
  const char* name;
  // A function and not a finished message, so the piece is built inside the test and not while the
  // parameters are set up.
  conference::WireMessage (*piece)();
  const char* received;  // the session's line for it
  bool saveAfterwards;  // the store reply's last piece comes after a save
};

class ListLostInPieces : public testing::TestWithParam<LostPieceCase> {};

// The connection goes while a list is on its way: what came of it is gone
// with it, and the next sign-in's list is the whole list.
TEST_P(ListLostInPieces, LeavesNothingForTheNextSignIn) {
  const LostPieceCase& c = GetParam();
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner alice;
  ASSERT_TRUE(testsupport::SignedIn(server, alice, "alice"));
  ASSERT_EQ(server->Push("alice", c.piece()), 1);
  // The piece must have reached the session before the link is cut; otherwise there would be
  // nothing to lose.
  ASSERT_TRUE(testsupport::RunUntil([&] { return alice.Logged(c.received); }));
  ASSERT_EQ(server->Disconnect("alice"), 1);
  ASSERT_TRUE(alice.WaitForEvent("OnDisConnected("));
  alice.events.clear();

  // The same session signs in again, so anything it had kept of the broken list would still be
  // there.
  ASSERT_TRUE(alice.SignIn("alice", "secret"));
  ASSERT_TRUE(alice.WaitForEvent("OnUpdatePref("));
  if (c.saveAfterwards) {
    alice.events.clear();
    // Bob is a contact already, so this save changes nothing in the list. It is done to get a
    // complete store reply, which must not be joined to the piece from before.
    auto ids = std::make_unique<StringList>(StringList{"2"});
    ASSERT_TRUE(alice.session->send_KOVE_SAVE_PREF_REQ(ids, true, ""));
    ASSERT_TRUE(alice.WaitForEvent("OnUpdatePref("));
  }

  // The text stands for the entire list. Carol or a second entry for bob would make it a different
  // event, and the count would be 0.
  EXPECT_EQ(alice.Count("OnUpdatePref(2:0)"), 1);  // bob, offline
  EXPECT_EQ(alice.session->GetKOVEAgentPrefList()->GetCount(), 1);
  EXPECT_FALSE(alice.session->IsPreferred(3));
}

INSTANTIATE_TEST_SUITE_P(Pieces, ListLostInPieces,
                         testing::Values(LostPieceCase{"ForcedList", &FirstForcedPiece,
                                                       "Received a KOVE_FORCE_PREF message", false},
                                         LostPieceCase{"StoreReply", &FirstStoreReplyPiece,
                                                       "Received a KOVE_SAVE_PREF_REPLY message", true}),
                         [](const testing::TestParamInfo<LostPieceCase>& info) { return info.param.name; });

// After a reconnection the remembered presence goes out; the server leaves it
// unacknowledged and keeps sending its groups. The frames coming in are no
// acknowledgement: the wait ends at talk_timeout, seen at the next 500 ms tick.
TEST(Presence, AnUnacknowledgedReportEndsTheLinkAtTheTalkTimeoutWhileGroupsArrive) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner alice;
  // Set before the sign-in, in seconds: the 1000 ms below follow from it.
  alice.settings.talk_timeout = 1;
  ASSERT_TRUE(testsupport::SignedIn(server, alice, "alice"));
  ASSERT_EQ(server->Disconnect("alice"), 1);
  ASSERT_TRUE(alice.WaitForEvent("OnDisConnected("));
  ASSERT_TRUE(alice.SignIn("alice", "secret"));
  ASSERT_TRUE(alice.WaitForEvent("OnUpdatePref("));
  alice.events.clear();
  alice.deliveries.clear();
  conference::LinkFaults silent;
  silent.withholdAcks = true;
  // Only now, after the new sign-in, are acknowledgements withheld, so the sign-in itself goes
  // through undisturbed.
  ASSERT_EQ(server->SetLinkFaults("alice", silent), 1);

  ASSERT_TRUE(alice.session->send_KOVE_CHANGE_ST_REQ(2, false));
  const auto start = std::chrono::steady_clock::now();
  const auto lost = [&] { return alice.Count("OnDisConnected(") > 0; };
  int groups = 0;
  // The four seconds only stop the loop if the link never ends; the assertion on lost() below then
  // fails with the number of groups.
  while (!lost() && std::chrono::steady_clock::now() - start < 4s) {
    serverlink::TMessageKOVE_MNG_GROUP group;
    group.SetDbId(1);
    group.SetOp(2);
    group.SetGroupName("group " + std::to_string(++groups));
    server->Push("alice", group);
    // Runs the event loop for up to 100 ms between two groups, so around ten go out within the
    // time-out. It returns early once the link is gone.
    testsupport::RunUntil(lost, 100ms);
  }
  const auto waited = std::chrono::steady_clock::now() - start;

  ASSERT_TRUE(lost()) << groups << " group frames came in and the link is still up";
  EXPECT_GT(waited, 1000ms);
  // The time-out falls due at 1000 ms and is noticed at a tick up to 500 ms later, which gives
  // 1500 ms; 300 ms are slack.
  EXPECT_LT(waited, 1500ms + 300ms) << "one tick past the time-out, and some slack for a busy machine";
  // Makes sure that groups really were sent during the wait; without them the test would show only
  // a silent link timing out.
  EXPECT_GE(groups, 5);
  // The status report is the one message without an acknowledgement, so exactly one delivery
  // result is expected.
  EXPECT_EQ(alice.deliveries, std::vector<int>{serverlink::wspCommHandTIM});
}

}  // namespace
