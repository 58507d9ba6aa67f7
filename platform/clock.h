#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// The millisecond tick of every protocol time-out: 32 bits, wrapping about every
// 49.7 days. Compare two ticks only through tickElapsed, never with < or >.
using Tick = std::uint32_t;

Tick tickNow();

// Milliseconds from `earlier` to `later`, correct across one wrap of the counter.
inline Tick tickElapsed(Tick earlier, Tick later) { return later - earlier; }

// Tests replace the clock; an empty function restores the steady clock.
void setTickSource(std::function<Tick()> source);

}  // namespace platform
