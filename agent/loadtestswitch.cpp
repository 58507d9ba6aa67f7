/*
 * Turns a load-test setting into a timer interval in milliseconds and words the warning for a
 * malformed one.
 */
#include "agent/loadtestswitch.h"

#include <charconv>
#include <climits>

#include "foundation/utility.h"

namespace loadtest {
namespace {

constexpr int kDefaultIntervalMs = 5000;
constexpr int kMsPerSecond = 1000;

}  // namespace

TSwitch ReadSwitch(const std::string& setting) {
  StringList parts;
  UT_Split(setting, ':', parts, true);
  // These settings are off without being marked malformed, so "0" or "1:5:3" brings no warning.
  if (parts.empty() || parts[0] != "1" || parts.size() > 2) return {};
  if (parts.size() == 1) return {kDefaultIntervalMs, false};
  const std::string& seconds = parts[1];
  int value = 0;
  // `end` must reach the last character, so "5s" is refused. The upper bound is 2147483 seconds,
  // which keeps the product in milliseconds within an int.
  const auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
  // No seconds would make the loop spin without a pause.
  if (seconds.empty() || error != std::errc() || end != seconds.data() + seconds.size() || value <= 0 ||
      value > INT_MAX / kMsPerSecond)
    return {0, true};
  return {value * kMsPerSecond, false};
}

std::string MalformedWarning(const char* key, const std::string& setting) {
  return std::string("WARNING: the load-test setting ") + key + " \"" + setting +
         "\" is not 1 or 1: and a number of seconds, the test is off";
}

}  // namespace loadtest
