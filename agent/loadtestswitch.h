#pragma once

#include <string>

// The load-test switches Test and Test2 of the settings: "1" runs the timer
// every 5 seconds, "1:N" every N seconds; anything else leaves it off. A "1:"
// not followed by a whole number of seconds that a timer can hold is off too,
// and marked malformed so the start-up can say so instead of failing.
namespace loadtest {

struct TSwitch {
  int intervalMs = 0;  // 0: off
  bool malformed = false;
};

TSwitch ReadSwitch(const std::string& setting);

// The warning a malformed switch is logged with.
std::string MalformedWarning(const char* key, const std::string& setting);

}  // namespace loadtest
