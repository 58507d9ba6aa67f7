#pragma once

#include "serverlink/pools.h"

#include <cstdint>
#include <memory>
#include <string>

// The lost-call list of a session: conferences the user missed or may still
// enter late. Its clock is the owner's 10-second tick; every count here is in
// those ticks. These are the list's own rules; the session adds the checks,
// the log and the events around them.
namespace serverlink::lostcalls {

inline constexpr int kLimit = 50;       // entries kept; a new one pushes the oldest out
inline constexpr int kTicksAtStart = 6;  // the first minute counts as gone

// The tick at which an entry of a conference of that many minutes ends:
// 6 ticks a minute, less one.
std::int32_t EndTicks(std::int32_t lengthMinutes);

struct Conference {
  std::int32_t callerDbId = -1;
  std::string callerName;
  std::string room;
  std::string title;
  std::int32_t lengthMinutes = 0;
};

// A live entry made now.
std::unique_ptr<TKOVEAgentCallLost> NewEntry(const Conference& conference, bool personal, bool backDoor);

// Appends the entry. One that is not personal deprecates the caller's oldest
// entry that is not deprecated yet; a full list first drops its oldest entry,
// whatever its state.
void Add(TKOVEAgentCallLostPool& list, std::unique_ptr<TKOVEAgentCallLost> entry);

// One tick: every entry that is neither ended nor deprecated counts on, or
// ends when its time is up. True when at least one ended.
bool Tick(TKOVEAgentCallLostPool& list);

// True when at least one entry went.
bool RemoveDeprecatedAndEnded(TKOVEAgentCallLostPool& list);

// The first entry shown in that grid row; none for a row no entry shows,
// negative rows included (they mean not shown).
TKOVEAgentCallLost* ByRow(const TKOVEAgentCallLostPool& list, int row);
void ResetRows(TKOVEAgentCallLostPool& list);

// Views that list the matching entries in order without owning them; none
// when nothing matches.
std::unique_ptr<TKOVEAgentCallLostPool> All(const TKOVEAgentCallLostPool& list);
std::unique_ptr<TKOVEAgentCallLostPool> Personal(const TKOVEAgentCallLostPool& list);
std::unique_ptr<TKOVEAgentCallLostPool> NotPersonal(const TKOVEAgentCallLostPool& list);
std::unique_ptr<TKOVEAgentCallLostPool> EndedOrDeprecated(const TKOVEAgentCallLostPool& list);

}  // namespace serverlink::lostcalls
