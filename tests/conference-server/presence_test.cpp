// Presence and the contact list: who hears of a status, the list stored in
// pieces, news, a forced status and the contact groups the server keeps.

#include "support/rawclient.h"
#include "support/serverfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace servertest;
using namespace serverlink;

// The statuses a presence message names, by contact id.
std::map<std::int32_t, std::int32_t> Statuses(const TKOVEAgentPrefDiffPool* changes) {
  // Stays empty for a null pool, so a message without changes compares equal to an empty map; of
  // two entries for one id the later one counts.
  std::map<std::int32_t, std::int32_t> statuses;
  for (int i = 0; changes && i < changes->GetCount(); ++i)
    statuses[changes->GetKOVEAgentPrefDiffByOrdId(i)->GetDbId()] =
        changes->GetKOVEAgentPrefDiffByOrdId(i)->GetStatus();
  return statuses;
}

// Alice has bob and carol as contacts but not dave, and the tests build on that. Presence reaches
// her connection as refreshes, read one at a time, so each change has to be consumed before the
// next can be checked.
class Presence : public AliceSignedIn {
 protected:
  void SetStatus(RawClient& client, std::int32_t status) {
    TMessageKOVE_CHANGE_ST_REQ change;
    change.SetStatus(status);
    client.SendSigned(change);
  }

  // The next presence change alice hears of.
  std::map<std::int32_t, std::int32_t> AliceHears() {
    const auto refresh = alice->Next<TMessageKOVE_PREF_REFRESH>();
    // Indexing the empty map gives 0, the status of an absent user, so tests that use
    // AliceHears()[kBob] expect a status other than 0.
    if (!refresh) return {};
    EXPECT_EQ(refresh->Complete(), 0);
    return Statuses(refresh->Pref_diff());
  }
};

TEST_F(Presence, ReachesTheUsersWhoHaveThatContact) {
  auto bob = SignedIn(server->port(), "bob", "builder");
  ASSERT_TRUE(bob);
  EXPECT_EQ(AliceHears(), (std::map<std::int32_t, std::int32_t>{{kBob, 1}}));
  auto dave = SignedIn(server->port(), "dave", "diver");
  ASSERT_TRUE(dave);
  SetStatus(*dave, 2);
  ASSERT_TRUE(server->WaitFor<TMessageKOVE_CHANGE_ST_REQ>("dave"));
  EXPECT_EQ(server->User("dave")->presence, 2);

  // Fake statuses travel as they are.
  SetStatus(*bob, 101);
  EXPECT_EQ(AliceHears(), (std::map<std::int32_t, std::int32_t>{{kBob, 101}}));
  bob.reset();
  EXPECT_EQ(AliceHears(), (std::map<std::int32_t, std::int32_t>{{kBob, 0}}));
  // Bob's three changes are read by now, so anything further would be about dave, who is not a
  // contact of alice.
  EXPECT_FALSE(alice->Next<TMessageKOVE_PREF_REFRESH>(300ms)) << "alice heard of dave";
  EXPECT_FALSE(dave->Next<TMessageKOVE_PREF_REFRESH>(100ms)) << "dave has no contacts";
}

TEST_F(Presence, IsTheStatusSetLastOnAnyOfTheUsersAgents) {
  auto bob = SignedIn(server->port(), "bob", "builder");
  auto bobElsewhere = SignedIn(server->port(), "bob", "builder");
  ASSERT_TRUE(bob && bobElsewhere);
  // The second sign-in leaves bob at 1 and sends no refresh, so the next one read is the 2.
  EXPECT_EQ(AliceHears()[kBob], 1);
  SetStatus(*bobElsewhere, 2);
  EXPECT_EQ(AliceHears()[kBob], 2);
  SetStatus(*bob, 3);
  EXPECT_EQ(AliceHears()[kBob], 3);
  bob.reset();
  // The status 3 went with the agent that set it; the one left still holds its 2.
  EXPECT_EQ(AliceHears()[kBob], 2);
}

TEST_F(Presence, ARequestWithAnotherCookieIsRejected) {
  TMessageKOVE_CHANGE_ST_REQ change;
  change.SetStatus(2);
  change.SetDbId(alice->dbid);
  // The id is right and only the cookie is off by one character, so the rejection is down to the
  // cookie.
  change.SetCookie(alice->cookie + "x");
  alice->SendMessage(change);
  const auto reject = alice->Next<TMessageKOVE_REJECT>();
  ASSERT_TRUE(reject);
  EXPECT_EQ(reject->Res(), 1);
  EXPECT_EQ(server->User("alice")->presence, 1);
}

TEST_F(Presence, AForcedStatusIsTheUsersFromThenOn) {
  auto bob = SignedIn(server->port(), "bob", "builder");
  ASSERT_TRUE(bob);
  // Takes the refresh from bob's sign-in, which would otherwise be read below in place of the
  // forced one.
  AliceHears();
  EXPECT_EQ(server->ForceStatus("bob", 2), 1);
  const auto forced = bob->Next<TMessageKOVE_FORCE_STATUS>();
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->Ext_Status(), 2);
  EXPECT_EQ(AliceHears()[kBob], 2);
}

TEST_F(Presence, NewsCarryThePresenceOfEveryContact) {
  auto bob = SignedIn(server->port(), "bob", "builder");
  ASSERT_TRUE(bob);
  TMessageKOVE_NEWS_REQ ask;
  alice->SendSigned(ask);
  const auto news = alice->Next<TMessageKOVE_NEWS_REPLY>();
  ASSERT_TRUE(news);
  // Unlike a refresh, news list absent contacts too: carol is there with 0.
  EXPECT_EQ(Statuses(news->Pref_diff()),
            (std::map<std::int32_t, std::int32_t>{{kBob, 1}, {kCarol, 0}}));
  EXPECT_FALSE(news->Invite_req());
  EXPECT_FALSE(news->Call_join());
}

TEST_F(Presence, AContactListStoredInPiecesTakesEffectWithTheFinalOne) {
  auto elsewhere = SignedIn(server->port(), "alice", "wonder");
  ASSERT_TRUE(elsewhere);
  // Put together, the pieces name 1002, 1001, x, 1004, 1002 and 77. What remains is 1002 and 1004:
  // the repeat, the text that is no number and the ids 1001 and 77 are dropped.
  for (const auto& [ids, final] : {std::pair{StringList{"1002", "1001", "x"}, 0},
                                   std::pair{StringList{"1004", "1002", "77"}, 1}}) {
    TMessageKOVE_SAVE_PREF_REQ piece;
    piece.SetUser_list(ids);
    piece.SetFinal(final);
    alice->SendSigned(piece);
  }
  const auto reply = alice->Next<TMessageKOVE_SAVE_PREF_REPLY>();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Final(), 1);
  EXPECT_EQ(Statuses(reply->Pref_diff()),
            (std::map<std::int32_t, std::int32_t>{{kBob, 0}, {kDave, 0}}));
  EXPECT_EQ(server->User("alice")->contacts, (std::vector<std::int32_t>{kBob, kDave}));

  // The other agent of the user takes the new list whole.
  const auto forced = elsewhere->Next<TMessageKOVE_FORCE_PREF>();
  ASSERT_TRUE(forced);
  ASSERT_TRUE(forced->PrefList());
  EXPECT_EQ(forced->PrefList()->GetCount(), 2);
  EXPECT_EQ(forced->Final(), 1);
}

TEST_F(Presence, ARemovedContactLeavesTheGroupsToo) {
  TMessageKOVE_SAVE_PREF_REQ only;
  only.SetUser_list(StringList{"1003"});
  only.SetFinal(1);
  alice->SendSigned(only);
  ASSERT_TRUE(alice->Next<TMessageKOVE_SAVE_PREF_REPLY>());
  const auto user = server->User("alice");
  EXPECT_EQ(user->contacts, std::vector<std::int32_t>{kCarol});
  // Friends held only bob, so it loses its last member but stays as an empty group.
  ASSERT_EQ(user->groups.size(), 1u);
  EXPECT_TRUE(user->groups[0].members.empty());

  TMessageKOVE_SAVE_PREF_REQ none;
  // An empty final list is an order to clear the contacts, not a missing value; the reply then
  // carries no list at all.
  none.SetUser_list(StringList{});
  none.SetFinal(1);
  alice->SendSigned(none);
  const auto emptied = alice->Next<TMessageKOVE_SAVE_PREF_REPLY>();
  ASSERT_TRUE(emptied);
  EXPECT_FALSE(emptied->Pref_diff());
  EXPECT_TRUE(server->User("alice")->contacts.empty());
}

// --- Contact groups ---------------------------------------------------------------

struct GroupOrder {
  // 2 creates a group, 3 deletes it, 4 renames it, 5 adds contacts and 6 takes them out.
  std::int32_t op;
  std::string group;
  std::string newGroup;
  std::optional<StringList> ids;
  bool echoed;
  std::optional<StringList> echoedIds;
};

TEST_F(Presence, GroupOrdersAreEchoedToEveryAgentWhenTheyApply) {
  auto elsewhere = SignedIn(server->port(), "alice", "wonder");
  ASSERT_TRUE(elsewhere);
  // Each order works on what the ones before it left. Work exists after the first, so creating it
  // again fails; renaming it to Friends fails because that name is taken, and Job succeeds. Of
  // 1003, 1004 and 1003 only one 1003 is added, as dave is not a contact; of 1002 and 1003 only
  // bob is in Friends to be removed. Job can be deleted once, and 7 is not carried out at all.
  const std::vector<GroupOrder> orders = {
      {2, "Work", "", {}, true, {}},
      {2, "Work", "", {}, false, {}},
      {2, "", "", {}, false, {}},
      {4, "Work", "Friends", {}, false, {}},
      {4, "Work", "Job", {}, true, {}},
      {5, "Job", "", StringList{"1003", "1004", "1003"}, true, StringList{"1003"}},
      {5, "Nowhere", "", StringList{"1003"}, false, {}},
      {6, "Friends", "", StringList{"1002", "1003"}, true, StringList{"1002"}},
      {3, "Job", "", {}, true, {}},
      {3, "Job", "", {}, false, {}},
      {7, "Friends", "", {}, false, {}},
  };
  for (const GroupOrder& order : orders) {
    SCOPED_TRACE("operation " + std::to_string(order.op) + " on " + order.group);
    TMessageKOVE_MNG_GROUP message;
    message.SetOp(order.op);
    message.SetGroupName(order.group);
    message.SetNewGroupName(order.newGroup);
    message.SetContactsDbId(order.ids);
    message.SetSequence(1);
    alice->SendSigned(message);
    for (RawClient* agent : {alice.get(), elsewhere.get()}) {
      const auto echo = agent->Next<TMessageKOVE_MNG_GROUP>(order.echoed ? 5s : 300ms);
      ASSERT_EQ(echo != nullptr, order.echoed);
      if (!echo) break;
      EXPECT_EQ(echo->Op(), order.op);
      EXPECT_EQ(echo->GroupName(), order.group);
      EXPECT_EQ(echo->NewGroupName(), order.newGroup);
      EXPECT_EQ(echo->ContactsDbId(), order.echoedIds);
      EXPECT_EQ(echo->Sequence(), 1);
    }
  }
  const auto user = server->User("alice");
  ASSERT_EQ(user->groups.size(), 1u);
  EXPECT_EQ(user->groups[0].name, "Friends");
  EXPECT_TRUE(user->groups[0].members.empty());
}

}  // namespace
