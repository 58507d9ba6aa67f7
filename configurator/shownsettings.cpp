/*
 * Remembers the values a window displayed and writes back those that have since changed. A window
 * calls take() after filling its controls, changed() to compare them with shown_, and save() to
 * store the result.
 */
#include "configurator/shownsettings.h"

#include "foundation/scrambler.h"

#include <algorithm>

namespace {

template <class Values>
auto find(Values& values, const SettingValue& value) {
  return std::find_if(values.begin(), values.end(), [&](const SettingValue& s) {
    return platform::Profile::sameName(s.section, value.section) && platform::Profile::sameName(s.key, value.key);
  });
}

}  // namespace

std::vector<SettingValue> ShownSettings::changed(const std::vector<SettingValue>& now) const {
  std::vector<SettingValue> changes;
  for (const SettingValue& value : now) {
    const auto shown = find(shown_, value);
    // Passwords are compared in clear; scrambling happens on the way to the file.
    if (shown == shown_.end() || shown->value != value.value) changes.push_back(value);
  }
  return changes;
}

void ShownSettings::save(platform::Profile& file, const std::vector<SettingValue>& changes) {
  platform::ProfileEdit edit(file);
  for (const SettingValue& v : changes)
    edit.writeString(v.section, v.key, v.scrambled ? OPAQUE_encodeB64_TF(v.value) : v.value);
  edit.commit();
  // Reached after a successful commit, so when the write raises, the same changes are found again
  // next time.
  for (const SettingValue& value : changes) {
    const auto shown = find(shown_, value);
    if (shown == shown_.end()) shown_.push_back(value);
    else *shown = value;
  }
}
