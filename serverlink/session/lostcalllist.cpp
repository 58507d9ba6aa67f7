/*
 * Holds the rules of the lost-call list: how an entry is built, when it ends, what makes room for
 * it and which entries a view shows. NewEntry makes an entry, Add stores it and Tick counts it on
 * until it ends; it then stays listed as ended until RemoveDeprecatedAndEnded or the limit takes
 * it out. Nothing here takes a lock, so calls on one list must not overlap.
 */
#include "serverlink/session/lostcalllist.h"

#include <cmath>
#include <functional>
#include <limits>

namespace serverlink::lostcalls {

namespace {

// An empty view becomes a null pointer, so callers test the pointer, not the count.
std::unique_ptr<TKOVEAgentCallLostPool> ViewOrNone(const TKOVEAgentCallLostPool& list,
                                                   const std::function<bool(const TKOVEAgentCallLost&)>& keep) {
  auto view = list.View(keep);
  if (view->GetCount() == 0) return nullptr;
  return view;
}

}  // namespace

// 60 minutes give 360 - 1 = 359. The fractions are not exact in binary, so without rounding a
// quotient just under 360 would lose a tick in the cast.
std::int32_t EndTicks(std::int32_t lengthMinutes) {
  // A day of minutes against a day of 10-second ticks.
  const double ticks = std::round((lengthMinutes * (1.0 / 1440)) / (1.0 / 8640)) - 1;
  // Lengths beyond any real conference stay long instead of wrapping round.
  if (ticks > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(ticks);
}

std::unique_ptr<TKOVEAgentCallLost> NewEntry(const Conference& conference, bool personal, bool backDoor) {
  auto entry = std::make_unique<TKOVEAgentCallLost>();
  entry->SetDbidCalling(conference.callerDbId);
  entry->SetNameCalling(conference.callerName);
  entry->SetNameConf(conference.room);
  entry->SetTitleConf(conference.title);
  // With the elapsed count starting at 6, a one-minute conference, whose end is 5, ends on its
  // first tick.
  entry->SetEndTimeConf(EndTicks(conference.lengthMinutes));
  entry->SetElapsedTimeConf(kTicksAtStart);
  entry->SetMyConf(personal);
  entry->SetBackDoor(backDoor);
  return entry;
}

// Deprecation comes before the append, so the new entry cannot be the one it marks.
void Add(TKOVEAgentCallLostPool& list, std::unique_ptr<TKOVEAgentCallLost> entry) {
  if (!entry) return;
  if (!entry->IsPersonal()) list.SetKOVEAgentCallLostSubstByDbId(entry->GetDbidCalling());
  if (list.GetCount() >= kLimit) list.RemoveByOrdId(0);
  list.Append(std::move(entry));
}

// A two-minute entry starts at 6 with its end at 11: four ticks bring it to 10, and the fifth
// marks it ended and leaves the count at 10.
bool Tick(TKOVEAgentCallLostPool& list) {
  bool ended = false;
  for (int i = 0; i < list.GetCount(); ++i) {
    TKOVEAgentCallLost* entry = list.GetKOVEAgentCallLostByOrdId(i);
    if (!entry || entry->IsEnded() || entry->IsDeprecated()) continue;
    if (entry->GetElapsedTimeConf() + 1 < entry->GetEndTimeConf()) {
      entry->SetElapsedTimeConf(entry->GetElapsedTimeConf() + 1);
    } else {
      entry->SetEndConf(true);
      ended = true;
    }
  }
  return ended;
}

bool RemoveDeprecatedAndEnded(TKOVEAgentCallLostPool& list) {
  bool removed = false;
  // Runs from the back, because a removal moves the later entries down and a forward loop would
  // skip the next one.
  for (int i = list.GetCount() - 1; i >= 0; --i) {
    const TKOVEAgentCallLost* entry = list.GetKOVEAgentCallLostByOrdId(i);
    if (entry && (entry->IsEnded() || entry->IsDeprecated())) {
      list.RemoveByOrdId(i);
      removed = true;
    }
  }
  return removed;
}

TKOVEAgentCallLost* ByRow(const TKOVEAgentCallLostPool& list, int row) {
  if (row < 0) return nullptr;
  for (int i = 0; i < list.GetCount(); ++i) {
    TKOVEAgentCallLost* entry = list.GetKOVEAgentCallLostByOrdId(i);
    if (entry && entry->GetRowInList() == row) return entry;
  }
  return nullptr;
}

void ResetRows(TKOVEAgentCallLostPool& list) {
  for (int i = 0; i < list.GetCount(); ++i)
    if (TKOVEAgentCallLost* entry = list.GetKOVEAgentCallLostByOrdId(i)) entry->ResetRowInList();
}

std::unique_ptr<TKOVEAgentCallLostPool> All(const TKOVEAgentCallLostPool& list) {
  return ViewOrNone(list, [](const TKOVEAgentCallLost&) { return true; });
}

std::unique_ptr<TKOVEAgentCallLostPool> Personal(const TKOVEAgentCallLostPool& list) {
  return ViewOrNone(list, [](const TKOVEAgentCallLost& entry) { return entry.IsPersonal(); });
}

std::unique_ptr<TKOVEAgentCallLostPool> NotPersonal(const TKOVEAgentCallLostPool& list) {
  return ViewOrNone(list, [](const TKOVEAgentCallLost& entry) { return !entry.IsPersonal(); });
}

std::unique_ptr<TKOVEAgentCallLostPool> EndedOrDeprecated(const TKOVEAgentCallLostPool& list) {
  return ViewOrNone(list, [](const TKOVEAgentCallLost& entry) { return entry.IsEnded() || entry.IsDeprecated(); });
}

}  // namespace serverlink::lostcalls
