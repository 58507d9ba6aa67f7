// The lost-call list's own rules: when an entry ends, which entries a newer
// call deprecates, the limit, removal, rows and views.
#include "serverlink/session/lostcalllist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace lostcalls = serverlink::lostcalls;
using serverlink::TKOVEAgentCallLost;
using serverlink::TKOVEAgentCallLostPool;

lostcalls::Conference Call(int caller, const std::string& room, int minutes = 30) {
  return {caller, "caller " + std::to_string(caller), room, "title " + room, minutes};
}

// The entry is neither personal nor back-door, as for an invitation the user missed. Adding it may
// deprecate earlier entries of the same caller, so tests that want independent entries must pass
// different callers.
void AddMissed(TKOVEAgentCallLostPool& list, int caller, const std::string& room, int minutes = 30) {
  lostcalls::Add(list, lostcalls::NewEntry(Call(caller, room, minutes), false, false));
}

std::vector<std::string> Rooms(const TKOVEAgentCallLostPool* list) {
  std::vector<std::string> rooms;
  // The null check lets the tests pass a view straight in, since a view with nothing to list is a
  // null pointer; the result is then empty.
  for (int i = 0; list && i < list->GetCount(); ++i) rooms.push_back(list->GetKOVEAgentCallLostByOrdId(i)->GetNameConf());
  return rooms;
}

// The tick at which a fresh entry of that length ends.
int TicksUntilEnded(int minutes) {
  // Gives the 1-based number of the tick that ends the entry. Tick must return true on exactly the
  // tick that sets the ended flag, which is checked on every round. The bound keeps an entry that
  // never ends from hanging the test; -1 then fails the comparison.
  TKOVEAgentCallLostPool list;
  AddMissed(list, 7, "r", minutes);
  for (int tick = 1; tick < 100000; ++tick) {
    const bool ended = lostcalls::Tick(list);
    EXPECT_EQ(ended, list.GetKOVEAgentCallLostByOrdId(0)->IsEnded());
    if (ended) return tick;
  }
  return -1;
}

TEST(LostCallList, EntryCountsTenSecondTicksOfItsLength) {
  const struct {
    int minutes, endTicks, endsAtTick;
  } cases[] = {{1, 5, 1}, {2, 11, 5}, {30, 179, 173}, {60, 359, 353}};
  // The end is six ticks a minute less one, so 30 minutes give 30 * 6 - 1 = 179. Counting starts
  // at 6, so 173 ticks are left. One minute gives 5, which is already below the starting count, so
  // such an entry ends on its first tick.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes);
    const auto entry = lostcalls::NewEntry(Call(7, "r", c.minutes), false, false);
    EXPECT_EQ(entry->GetEndTimeConf(), c.endTicks);
    EXPECT_EQ(entry->GetElapsedTimeConf(), 6);
    EXPECT_FALSE(entry->IsEnded() || entry->IsDeprecated());
    EXPECT_EQ(entry->GetRowInList(), -1);
    EXPECT_EQ(TicksUntilEnded(c.minutes), c.endsAtTick);
  }
}

TEST(LostCallList, AnEndedOrDeprecatedEntryNoLongerCounts) {
  TKOVEAgentCallLostPool list;
  AddMissed(list, 1, "a", 1);
  AddMissed(list, 2, "b", 30);
  AddMissed(list, 2, "c", 30);  // deprecates "b"
  // This tick ends "a" and moves "c" from 6 to 7. The next one ends nothing and moves "c" to 8,
  // while the deprecated "b" stays at its starting 6.
  EXPECT_TRUE(lostcalls::Tick(list));
  EXPECT_FALSE(lostcalls::Tick(list)) << "nothing ends a second time";
  EXPECT_EQ(list.GetKOVEAgentCallLostByOrdId(1)->GetElapsedTimeConf(), 6);
  EXPECT_EQ(list.GetKOVEAgentCallLostByOrdId(2)->GetElapsedTimeConf(), 8);
}

TEST(LostCallList, NewerCallsFromOneCallerDeprecateTheOlderOnes) {
  TKOVEAgentCallLostPool list;
  AddMissed(list, 5, "first");
  AddMissed(list, 9, "other");
  AddMissed(list, 5, "second");
  AddMissed(list, 5, "third");
  std::vector<bool> deprecated;
  for (int i = 0; i < list.GetCount(); ++i) deprecated.push_back(list.GetKOVEAgentCallLostByOrdId(i)->IsDeprecated());
  // Callers come in the order 5, 9, 5, 5: each new call from 5 deprecates the one before it, so
  // only the last stays live, and caller 9 is untouched.
  EXPECT_EQ(deprecated, (std::vector<bool>{true, false, true, false}));

  // The user's own conference deprecates nothing, also under the user's id.
  lostcalls::Add(list, lostcalls::NewEntry(Call(9, "mine"), true, true));
  EXPECT_FALSE(list.GetKOVEAgentCallLostByOrdId(1)->IsDeprecated());
  EXPECT_TRUE(list.GetKOVEAgentCallLostByOrdId(4)->IsPersonal());
  EXPECT_TRUE(list.GetKOVEAgentCallLostByOrdId(4)->IsBackDoor());
}

TEST(LostCallList, TheFiftyFirstEntryPushesTheOldestOutWhateverItsState) {
  TKOVEAgentCallLostPool list;
  // Each caller is different, so no entry deprecates another and the oldest is still live when the
  // limit is reached.
  for (int i = 0; i < 50; ++i) AddMissed(list, 100 + i, "r" + std::to_string(i));
  ASSERT_EQ(list.GetCount(), 50);
  ASSERT_FALSE(list.GetKOVEAgentCallLostByOrdId(0)->IsEnded() || list.GetKOVEAgentCallLostByOrdId(0)->IsDeprecated());
  AddMissed(list, 1, "new");
  EXPECT_EQ(list.GetCount(), 50);
  EXPECT_EQ(Rooms(&list).front(), "r1");
  EXPECT_EQ(Rooms(&list).back(), "new");
}

TEST(LostCallList, RemovingDeprecatedAndEndedKeepsTheLiveInOrder) {
  TKOVEAgentCallLostPool list;
  AddMissed(list, 1, "ends", 1);
  AddMissed(list, 2, "live");
  AddMissed(list, 3, "old");
  AddMissed(list, 3, "new");
  // "ends" is one minute long but has not been ticked yet, so only the deprecated "old" goes here.
  // It takes the tick below to make "ends" removable.
  EXPECT_TRUE(lostcalls::RemoveDeprecatedAndEnded(list));
  EXPECT_EQ(Rooms(&list), (std::vector<std::string>{"ends", "live", "new"}));
  ASSERT_TRUE(lostcalls::Tick(list));
  EXPECT_TRUE(lostcalls::RemoveDeprecatedAndEnded(list));
  EXPECT_EQ(Rooms(&list), (std::vector<std::string>{"live", "new"}));
  EXPECT_FALSE(lostcalls::RemoveDeprecatedAndEnded(list));
}

TEST(LostCallList, ViewsListWithoutOwningAndAreNoneWhenEmpty) {
  TKOVEAgentCallLostPool list;
  EXPECT_EQ(lostcalls::All(list), nullptr);
  AddMissed(list, 1, "a");
  lostcalls::Add(list, lostcalls::NewEntry(Call(42, "mine"), true, true));
  AddMissed(list, 1, "b");
  EXPECT_EQ(Rooms(lostcalls::EndedOrDeprecated(list).get()), std::vector<std::string>{"a"});
  EXPECT_EQ(Rooms(lostcalls::All(list).get()), (std::vector<std::string>{"a", "mine", "b"}));
  EXPECT_EQ(Rooms(lostcalls::Personal(list).get()), std::vector<std::string>{"mine"});
  EXPECT_EQ(Rooms(lostcalls::NotPersonal(list).get()), (std::vector<std::string>{"a", "b"}));
  {
    // The view is a pool of its own over the same entries. Clearing and freeing it must not delete
    // them, or the list would be left with dangling pointers.
    auto view = lostcalls::All(list);
    view->Clear();
  }
  EXPECT_EQ(Rooms(&list), (std::vector<std::string>{"a", "mine", "b"})) << "freeing a view leaves the entries";

  TKOVEAgentCallLostPool live;
  AddMissed(live, 1, "a");
  EXPECT_EQ(lostcalls::EndedOrDeprecated(live), nullptr);
  EXPECT_EQ(lostcalls::Personal(live), nullptr);
}

TEST(LostCallList, RowsFindTheShownEntry) {
  TKOVEAgentCallLostPool list;
  AddMissed(list, 1, "a");
  AddMissed(list, 2, "b");
  // Both entries hold row -1 at this point, so a plain comparison would wrongly return the first
  // one.
  EXPECT_EQ(lostcalls::ByRow(list, -1), nullptr) << "an entry that is not shown has no row";
  EXPECT_EQ(lostcalls::ByRow(list, 0), nullptr);
  // Rows are given against the list order, so a lookup by index instead of by row would fail.
  list.GetKOVEAgentCallLostByOrdId(1)->SetRowInList(0);
  list.GetKOVEAgentCallLostByOrdId(0)->SetRowInList(1);
  EXPECT_EQ(lostcalls::ByRow(list, 0)->GetNameConf(), "b");
  EXPECT_EQ(lostcalls::ByRow(list, 1)->GetNameConf(), "a");
  lostcalls::ResetRows(list);
  EXPECT_EQ(lostcalls::ByRow(list, 0), nullptr);
  EXPECT_EQ(list.GetKOVEAgentCallLostByOrdId(0)->GetRowInList(), -1);
}

}  // namespace
