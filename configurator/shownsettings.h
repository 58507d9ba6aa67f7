#pragma once

#include "platform/profile.h"

#include <string>
#include <vector>

// One key of "ConfigZT.ini" as a window's controls would write it now.
struct SettingValue {
  std::string section;
  std::string key;
  std::string value;      // as written, a password in clear
  bool scrambled = false;  // written in the scrambled form of a password
};

// What a settings window showed of each key it edits, in the form it writes
// it. An Apply writes only the keys whose value the user changed since, so a
// key stored meanwhile by the agent, the media client or another window stays
// as that writer left it, and a value the window only shows differently (a
// default in place of one out of range, a switch it greys out) is never
// written back.
class ShownSettings {
 public:
  // The controls as they are now are what the window shows.
  void take(std::vector<SettingValue> shown) { shown_ = std::move(shown); }
  // The values of `now` that differ from those shown, in the order of `now`;
  // a key the window had not shown counts as changed.
  std::vector<SettingValue> changed(const std::vector<SettingValue>& now) const;
  // Writes `changes` to `file` in one write, a password scrambled: a failure
  // raises and leaves the file as it was. What was written is what the window
  // shows from then on; a change left out (a field of a connection not chosen)
  // still counts as one.
  void save(platform::Profile& file, const std::vector<SettingValue>& changes);

 private:
  std::vector<SettingValue> shown_;
};
