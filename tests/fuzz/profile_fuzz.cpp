// The INI engine reading any file and then writing one key. The input's first
// line names the write, "[section]key=value"; the rest is the file. After the
// write the file must still read, hold the new value and keep every other key.
#include "platform/profile.h"
#include "support/fuzzcheck.h"
#include "support/scratchfile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::Profile;

fuzzsupport::ScratchFile& iniFile() {
  static fuzzsupport::ScratchFile file("settings.ini");
  return file;
}

struct Write {
  std::string section, key, value;
};

Write parseWrite(std::string_view line) {
  if (line.starts_with('[')) line.remove_prefix(1);
  const std::size_t close = line.find(']');
  const std::size_t equals = line.find('=', close == std::string_view::npos ? 0 : close);
  Write w;
  w.section = line.substr(0, close);
  if (close != std::string_view::npos) w.key = line.substr(close + 1, equals - close - 1);
  if (equals != std::string_view::npos) w.value = line.substr(equals + 1);
  return w;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// What a read gives for a stored value: no blanks or tabs around it, and one
// pair of enclosing quotes taken off.
std::string asRead(std::string_view value) {
  value = trimmed(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// Section names to look in: whatever stands after a "[" on a line, up to "]".
std::vector<std::string> sectionNames(const std::string& file, const std::string& written) {
  std::vector<std::string> names{written};
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = file.find('\n', start);
    if (end == std::string::npos) end = file.size();
    const std::string_view line(file.data() + start, end - start);
    if (const auto open = line.find('['); open != std::string_view::npos)
      names.emplace_back(line.substr(open + 1, line.find(']', open) - open - 1));
    start = end + 1;
  }
  return names;
}

struct Entry {
  std::string section, key, value;
};

// No stored value holds a line break.
const char kMissing[] = "\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzzsupport::text(data, size);
  const std::size_t newline = input.find('\n');
  const Write w = parseWrite(std::string_view(input).substr(0, newline));
  const std::string file = newline == std::string::npos ? std::string() : input.substr(newline + 1);
  iniFile().write(file);
  Profile profile(iniFile().path());

  const std::vector<std::string> sections = sectionNames(file, w.section);
  std::vector<Entry> before;
  std::vector<std::vector<std::string>> keysBefore;
  for (const std::string& section : sections) {
    keysBefore.push_back(profile.keys(section));
    FUZZ_CHECK(profile.hasSection(section) == !keysBefore.back().empty());
    for (const std::string& key : keysBefore.back()) {
      FUZZ_CHECK(profile.hasKey(section, key));
      before.push_back({section, key, profile.readString(section, key, kMissing)});
      FUZZ_CHECK(before.back().value != kMissing);
    }
  }
  const bool existed = profile.hasKey(w.section, w.key);

  try {
    profile.writeString(w.section, w.key, w.value);
  } catch (const platform::ProfileError&) {
    FUZZ_CHECK(iniFile().read() == file);  // a refused write leaves the file alone
    return 0;
  }

  FUZZ_CHECK(profile.readString(w.section, w.key, kMissing) == asRead(w.value));
  for (const Entry& e : before) {
    if (Profile::sameName(e.section, w.section) && Profile::sameName(e.key, w.key)) continue;
    FUZZ_CHECK(profile.readString(e.section, e.key, kMissing) == e.value);
  }
  for (std::size_t i = 0; i < sections.size(); ++i) {
    std::vector<std::string> expected = keysBefore[i];
    // A new key comes last in its section, with its name as written.
    if (Profile::sameName(sections[i], w.section) && !existed) expected.emplace_back(trimmed(w.key));
    FUZZ_CHECK(profile.keys(sections[i]) == expected);
  }
  return 0;
}
