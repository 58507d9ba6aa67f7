/*
 * Exercises the pools, ordered lists of agent records that own what is appended to them and
 * convert to and from one text. Decode splits the text into records with the first separator and
 * into fields with the second, and Encode joins them the same way. Records are reached by position
 * or by database id, where -1 stands for no agent. The tests also cover use from two threads, deep
 * copies made by Dup, and views, which list a pool's records without owning them.
 */
#include "serverlink/pools.h"

#include "foundation/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace serverlink {
namespace {

// Sets three fields and leaves the rest at their defaults, so the expected texts below show empty
// places for user, surname, mail and the three optional fields.
std::unique_ptr<TKOVEAgentPref> Contact(std::int32_t dbid, const std::string& name,
                                        std::int32_t status = 1) {
  auto pref = std::make_unique<TKOVEAgentPref>();
  pref->SetDbId(dbid);
  pref->SetName(name);
  pref->SetStatus(status);
  return pref;
}

std::unique_ptr<TKOVEAgentCallLost> LostCall(std::int32_t caller, const std::string& room) {
  auto call = std::make_unique<TKOVEAgentCallLost>();
  call->SetDbidCalling(caller);
  call->SetNameConf(room);
  return call;
}

std::unique_ptr<TKOVEAgentInvNewContact> Request(std::int32_t dbid, const std::string& name) {
  auto request = std::make_unique<TKOVEAgentInvNewContact>();
  request->SetDbIdInv(dbid);
  request->SetNameInv(name);
  return request;
}

TEST(PrefPool, DecodeAppendsAfterTheContactsAlreadyThere) {
  TKOVEAgentPrefPool pool;
  pool.Append(Contact(99, "old"));
  // Two records of six fields each, the shortest form a contact accepts. They land at positions 1
  // and 2, behind the contact appended by hand.
  pool.Decode("1~u~n~s~m~1$2~v~o~t~n~1", '$', '~');
  ASSERT_EQ(pool.GetCount(), 3);
  EXPECT_EQ(pool.GetKOVEAgentPrefByOrdId(0)->GetName(), "old");
  EXPECT_EQ(pool.GetKOVEAgentPrefByOrdId(1)->GetDbId(), 1);
  EXPECT_EQ(pool.GetKOVEAgentPrefByOrdId(2)->GetUser(), "v");

  // An empty text means no records, so it adds nothing. It is not treated as one empty item, which
  // would fail as in the next test.
  pool.Decode("", '$', '~');
  EXPECT_EQ(pool.GetCount(), 3);
}

TEST(PrefPool, AnEmptyItemFailsAndKeepsWhatWasReadBeforeIt) {
  TKOVEAgentPrefPool pool;
  try {
    // The doubled $ makes an empty item between two good ones. Records are appended as they are
    // read, so contact 1 stays, the empty item raises the error with a piece count of 0, and
    // contact 2 is not reached.
    pool.Decode("1~u~n~s~m~1$$2~v~o~t~n~1", '$', '~');
    ADD_FAILURE() << "no error";
  } catch (const foundation::Error& e) {
    EXPECT_STREQ(e.what(), "Error in TKOVEAgentPref.Decode(): []:0");
  }
  ASSERT_EQ(pool.GetCount(), 1);
  EXPECT_EQ(pool.GetKOVEAgentPrefByOrdId(0)->GetDbId(), 1);
  // The lock was released on the way out.
  std::thread([&pool] { pool.Append(Contact(5, "x")); }).join();
  // The append ran on another thread on purpose: a lock that lets its own holder in again would
  // not show that it was still held if this thread did the appending.
  EXPECT_EQ(pool.GetCount(), 2);
}

TEST(PrefPool, EncodeJoinsRecordsWithTheItemSeparator) {
  TKOVEAgentPrefPool pool;
  EXPECT_EQ(pool.Encode('$', '~'), "");
  pool.Append(Contact(1, "a"));
  // Nine fields give eight field separators, and empty fields keep their place. No item separator
  // follows the last record, so a single contact has no $ at all.
  EXPECT_EQ(pool.Encode('$', '~'), "1~~a~~~1~~~");
  pool.Append(Contact(2, "b", 0));
  EXPECT_EQ(pool.Encode('$', '~'), "1~~a~~~1~~~$2~~b~~~0~~~");
}

TEST(PrefPool, LookupsByIdFindTheFrontMostAndIgnoreNegativeIds) {
  TKOVEAgentPrefPool pool;
  pool.Append(Contact(-1, "nobody", 2));
  pool.Append(Contact(7, "first", 3));
  pool.Append(Contact(7, "second", 4));
  auto h323 = Contact(8, "room");
  h323->SetSiglaH323("T8");
  pool.Append(std::move(h323));
  pool.Append(Contact(3, "third"));

  // A record with id -1 does sit at position 0 with status 2, yet lookups by id refuse to find it
  // and answer as for an unknown id: null, status 0 or position -1.
  EXPECT_EQ(pool.GetKOVEAgentPrefByDbId(-1), nullptr);
  EXPECT_EQ(pool.GetKOVEAgentPrefStatusByDbId(-1), 0);
  // Ids may repeat in a pool. Both entries with id 7 are kept, and the one nearer the front
  // answers, here with status 3 and position 1.
  EXPECT_EQ(pool.GetKOVEAgentPrefByDbId(7)->GetName(), "first");
  EXPECT_EQ(pool.GetKOVEAgentPrefStatusByDbId(7), 3);
  EXPECT_EQ(pool.GetKOVEAgentPrefStatusByDbId(12), 0);
  EXPECT_EQ(pool.GetKOVEAgentPrefSiglaH323ByDbId(8), "T8");
  EXPECT_EQ(pool.GetKOVEAgentPrefSiglaH323ByDbId(12), "");
  EXPECT_EQ(pool.GetKOVEAgentPrefByOrdId(5), nullptr);
  EXPECT_EQ(pool.GetKOVEAgentPrefByOrdId(-1), nullptr);
  // Positions too, for ids in no order.
  EXPECT_EQ(pool.GetKOVEAgentPrefOrdIdByDbId(7), 1);
  // The ids stand in the order -1, 7, 7, 8, 3, so id 3 is at position 4. A search that relied on
  // sorted ids would miss it.
  EXPECT_EQ(pool.GetKOVEAgentPrefOrdIdByDbId(3), 4);
  EXPECT_EQ(pool.GetKOVEAgentPrefOrdIdByDbId(12), -1);
  EXPECT_EQ(pool.GetKOVEAgentPrefOrdIdByDbId(-1), -1);
}

TEST(PrefPool, RemoveFreesThatRecordOnly) {
  TKOVEAgentPrefPool pool;
  pool.Append(Contact(1, "a"));
  pool.Append(Contact(2, "b"));
  // Remove takes the record's pointer and destroys the record, so a pointer obtained earlier must
  // not be used afterwards. Null is accepted and changes nothing.
  pool.Remove(pool.GetKOVEAgentPrefByDbId(1));
  pool.Remove(nullptr);
  ASSERT_EQ(pool.GetCount(), 1);
  EXPECT_EQ(pool.GetKOVEAgentPrefByOrdId(0)->GetName(), "b");
}

// Puts a lookup after each kind of change (append, remove, clear, decode), so that an answer
// remembered from before the change would show up as a wrong or dangling record.
TEST(PrefPool, LookupByIdFollowsEveryChangeOfTheList) {
  TKOVEAgentPrefPool pool;
  pool.Append(Contact(1, "first"));
  pool.Append(Contact(2, "b"));
  pool.Append(Contact(1, "second"));
  EXPECT_EQ(pool.GetKOVEAgentPrefByDbId(1)->GetName(), "first");
  pool.Remove(pool.GetKOVEAgentPrefByDbId(1));
  // With the front entry gone, the later duplicate has to take over id 1 rather than the id
  // becoming unknown.
  EXPECT_EQ(pool.GetKOVEAgentPrefByDbId(1)->GetName(), "second");
  // Id 3 is asked for before it exists, so that a remembered miss would be caught once the contact
  // is appended.
  EXPECT_EQ(pool.GetKOVEAgentPrefByDbId(3), nullptr);
  pool.Append(Contact(3, "c"));
  EXPECT_EQ(pool.GetKOVEAgentPrefByDbId(3)->GetName(), "c");
  pool.Clear();
  EXPECT_EQ(pool.GetKOVEAgentPrefByDbId(2), nullptr);
  TKOVEAgentPrefPool source;
  source.Append(Contact(4, "d"));
  pool.Decode(source.Encode('$', '~'), '$', '~');
  EXPECT_EQ(pool.GetKOVEAgentPrefByDbId(4)->GetName(), "d");
}

TEST(PrefPool, DupIsAnIndependentCopy) {
  auto pool = std::make_unique<TKOVEAgentPrefPool>();
  pool->Append(Contact(1, "a"));
  pool->Append(Contact(2, "b"));
  auto copy = pool->Dup();
  pool->GetKOVEAgentPrefByOrdId(0)->SetName("changed");
  // The original is destroyed before the copy is read: a copy that shared its records would now
  // point at freed memory, and the renamed contact would show as "changed" instead of "a".
  pool.reset();
  ASSERT_EQ(copy->GetCount(), 2);
  EXPECT_EQ(copy->GetKOVEAgentPrefByOrdId(0)->GetName(), "a");
  EXPECT_EQ(copy->GetKOVEAgentPrefByOrdId(1)->GetDbId(), 2);
}

TEST(PrefPool, OperationsFromTwoThreadsDoNotInterleave) {
  TKOVEAgentPrefPool pool;
  constexpr int kContacts = 2000;
  std::thread writer([&pool] {
    for (int i = 0; i < kContacts; ++i) pool.Append(Contact(i, "n"));
  });
  // Every text read meanwhile ends on a whole record.
  while (pool.GetCount() < kContacts) {
    const std::string text = pool.Encode('$', '~');
    if (!text.empty()) {
      // Each contact here encodes as its id followed by ~~n~~~1~~~, so any complete text has this
      // ending. A record caught half written would break it.
      ASSERT_TRUE(text.ends_with("~n~~~1~~~")) << text.size();
    }
  }
  writer.join();
  const std::string text = pool.Encode('$', '~');
  // 2000 records are joined by 1999 separators, so a lost or doubled append changes the count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '$'), kContacts - 1);
}

// Two threads each remove their own contacts: a removal that found its record
// and then removed by a position another removal had shifted would take a
// neighbour instead and leave its own record behind.
TEST(PrefPool, RemovalsFromTwoThreadsTakeExactlyTheirOwnRecords) {
  constexpr int kContacts = 4000;
  // Whether the two threads collide depends on scheduling, so the run is repeated with a fresh
  // pool to give a clash more chances.
  for (int round = 0; round < 3; ++round) {
    TKOVEAgentPrefPool pool;
    // Plain pointers into the pool, which keeps ownership. Each one is good only until its own
    // record is removed, and it appears in just one of the two lists.
    std::vector<const TKOVEAgentPref*> even, odd;
    for (int i = 0; i < kContacts; ++i) {
      pool.Append(Contact(i, "n"));
      (i % 2 ? odd : even).push_back(pool.GetKOVEAgentPrefByOrdId(i));
    }
    // From the back, so that a thread's own removals never move the records it
    // has still to remove: only the other thread's can.
    const auto removeAll = [&pool](const std::vector<const TKOVEAgentPref*>& records) {
      for (auto it = records.rbegin(); it != records.rend(); ++it) pool.Remove(*it);
    };
    // std::thread copies its arguments unless they are wrapped, so cref passes the list itself.
    // The list has to outlive the thread, which the join below ensures.
    std::thread other(removeAll, std::cref(odd));
    removeAll(even);
    other.join();
    ASSERT_EQ(pool.GetCount(), 0) << "round " << round;
  }
}

TEST(PrefDiffPool, ReadsTheOptionalCodeAndKeepsOrder) {
  TKOVEAgentPrefDiffPool pool;
  // The first item has only id and status. Encode writes the absent code as an empty field, so
  // "4~0" comes back as "4~0~" while the second item is unchanged.
  pool.Decode("4~0$5~2~T5", '$', '~');
  ASSERT_EQ(pool.GetCount(), 2);
  EXPECT_EQ(pool.GetKOVEAgentPrefDiffByOrdId(0)->GetStatus(), 0);
  EXPECT_EQ(pool.GetKOVEAgentPrefDiffByOrdId(1)->GetSiglaH323(), "T5");
  EXPECT_EQ(pool.Encode('$', '~'), "4~0~$5~2~T5");
  pool.Clear();
  EXPECT_EQ(pool.GetCount(), 0);
}

TEST(CallLostPool, MarksOnlyTheCallersFirstEntryNotYetReplaced) {
  TKOVEAgentCallLostPool pool;
  pool.Append(LostCall(3, "a"));
  pool.Append(LostCall(3, "b"));
  pool.Append(LostCall(3, "c"));
  pool.GetKOVEAgentCallLostByOrdId(0)->SetSubstConf(true);

  // Entry 0 is already marked, so the call passes over it, marks entry 1 and stops there. One call
  // accounts for one lost call, which leaves entry 2 open.
  pool.SetKOVEAgentCallLostSubstByDbId(3);
  EXPECT_TRUE(pool.GetKOVEAgentCallLostByOrdId(1)->GetSubstConf());
  EXPECT_FALSE(pool.GetKOVEAgentCallLostByOrdId(2)->GetSubstConf());
  // The lookup also takes the front-most match for the wanted mark: "c" is the only unmarked entry
  // left, while "a" comes before "b" among the marked ones.
  EXPECT_EQ(pool.GetKOVEAgentCallLostByDbIdAndSubst(3, false)->GetNameConf(), "c");
  EXPECT_EQ(pool.GetKOVEAgentCallLostByDbIdAndSubst(3, true)->GetNameConf(), "a");
  EXPECT_EQ(pool.GetKOVEAgentCallLostByDbIdAndSubst(-1, false), nullptr);
}

TEST(CallLostPool, RemoveAnswersThePositionOrMinusOne) {
  TKOVEAgentCallLostPool pool;
  pool.Append(LostCall(1, "a"));
  pool.Append(LostCall(2, "b"));
  pool.Append(LostCall(3, "c"));
  TKOVEAgentCallLost stranger;
  // The answer is the position the record had before removal, so -1 can only mean that nothing was
  // removed, be it for an unlisted record or for null.
  EXPECT_EQ(pool.Remove(&stranger), -1);
  EXPECT_EQ(pool.Remove(nullptr), -1);
  EXPECT_EQ(pool.Remove(pool.GetKOVEAgentCallLostByOrdId(1)), 1);
  EXPECT_EQ(pool.GetCount(), 2);

  // Positions outside the list remove nothing.
  for (int outside : {2, 5, -1}) EXPECT_EQ(pool.RemoveByOrdId(outside), -1) << outside;
  EXPECT_EQ(pool.GetCount(), 2);
  // Removing "b" moved "c" from position 2 to 1, so positions held from before a removal are
  // stale.
  EXPECT_EQ(pool.RemoveByOrdId(1), 1);
  EXPECT_EQ(pool.GetKOVEAgentCallLostByOrdId(0)->GetNameConf(), "a");
  EXPECT_EQ(pool.RemoveByOrdId(0), 0);
  EXPECT_EQ(pool.RemoveByOrdId(0), -1);
}

TEST(CallLostPool, AViewListsWithoutOwning) {
  TKOVEAgentCallLostPool pool;
  pool.Append(LostCall(1, "a"));
  pool.Append(LostCall(2, "b"));
  pool.Append(LostCall(3, "c"));
  pool.GetKOVEAgentCallLostByOrdId(0)->SetMyConf(true);
  pool.GetKOVEAgentCallLostByOrdId(2)->SetMyConf(true);

  // Only calls 1 and 3 were marked with SetMyConf, so the view holds two entries, and its position
  // 1 is position 2 in the pool.
  auto view = pool.View([](const TKOVEAgentCallLost& call) { return call.IsPersonal(); });
  ASSERT_EQ(view->GetCount(), 2);
  EXPECT_EQ(view->GetKOVEAgentCallLostByOrdId(1), pool.GetKOVEAgentCallLostByOrdId(2));
  // The view lists the same objects and not copies, so a change made through it is seen in the
  // pool.
  view->GetKOVEAgentCallLostByOrdId(0)->SetRowInList(0);
  EXPECT_EQ(pool.GetKOVEAgentCallLostByOrdId(0)->GetRowInList(), 0);

  // Removing from, clearing and destroying the view drop only its own entries. If it freed the
  // records, the pool's checks below would read freed memory.
  EXPECT_EQ(view->Remove(view->GetKOVEAgentCallLostByOrdId(0)), 0);
  view->Clear();
  view.reset();
  ASSERT_EQ(pool.GetCount(), 3);
  EXPECT_EQ(pool.GetKOVEAgentCallLostByOrdId(0)->GetNameConf(), "a");
  EXPECT_EQ(pool.GetKOVEAgentCallLostByOrdId(2)->GetNameConf(), "c");
}

TEST(InvNewContactPool, HoldsOneRequestPerAgent) {
  TKOVEAgentInvNewContactPool pool;
  auto first = Request(4, "Ann");
  // The pointer is handed over by reference: it is emptied only when the pool accepts the request.
  EXPECT_TRUE(pool.AppendWithoutDup(first));
  EXPECT_EQ(first, nullptr);

  auto second = Request(4, "Ann again");
  // On a refusal the caller still owns the request and can read it, and the entry already in the
  // pool is left as it was.
  EXPECT_FALSE(pool.AppendWithoutDup(second));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetNameInv(), "Ann again");
  std::unique_ptr<TKOVEAgentInvNewContact> none;
  EXPECT_FALSE(pool.AppendWithoutDup(none));
  ASSERT_EQ(pool.GetCount(), 1);
  EXPECT_EQ(pool.GetKOVEAgentInvNewContactByOrdId(0)->GetNameInv(), "Ann");

  EXPECT_TRUE(pool.ChangeStatusMsg(4, 2, "ok"));
  EXPECT_EQ(pool.GetKOVEAgentInvNewContactByOrdId(0)->GetStatusReq(), 2);
  EXPECT_EQ(pool.GetKOVEAgentInvNewContactByOrdId(0)->GetMsgInv(), "ok");
  EXPECT_FALSE(pool.ChangeStatusMsg(5, 2, "ok"));
  EXPECT_TRUE(pool.DbIdIsPresent(4));
  EXPECT_FALSE(pool.DeleteByDbIdInv(5));
  EXPECT_TRUE(pool.DeleteByDbIdInv(4));
  EXPECT_FALSE(pool.DbIdIsPresent(4));
  EXPECT_EQ(pool.GetCount(), 0);
}

TEST(InvNewContactPool, MinusOneIsNoAgent) {
  TKOVEAgentInvNewContactPool pool;
  // Decode does not reject id -1: the record is stored and encoded again unchanged. Only the
  // operations that search by id refuse it, so no deletion or status change can reach it that way.
  pool.Decode("-1~anon~hi~2013-05-27~0", '$', '~');
  ASSERT_EQ(pool.GetCount(), 1);
  EXPECT_FALSE(pool.DbIdIsPresent(-1));
  EXPECT_FALSE(pool.DeleteByDbIdInv(-1));
  EXPECT_FALSE(pool.ChangeStatusMsg(-1, 1, "x"));
  EXPECT_EQ(pool.GetCount(), 1);
  EXPECT_EQ(pool.Encode('$', '~'), "-1~anon~hi~2013-05-27~0");
}

}  // namespace
}  // namespace serverlink
