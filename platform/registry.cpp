/*
 * Answers each query by scanning the INI text from the top, keeping nothing between calls, so two
 * queries in a row may see different contents. The public queries all run through one lookup,
 * which tracks whether the current line lies under the wanted key and stops as soon as the answer
 * is settled. Comparisons work on views into the line buffer; only a found value is copied out.
 */
#include "platform/registry.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace platform::registry {
namespace {

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Key paths are compared without blanks or backslashes at either end.
std::string_view bareKeyPath(std::string_view path) {
  path = trimmed(path);
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return path;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Bytes outside A-Z must match exactly, whatever the locale.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// An empty path names no key, so a "[]" section is no one's.
bool sameKey(std::string_view section, std::string_view key) {
  key = bareKeyPath(key);
  return !key.empty() && equalIgnoringCase(bareKeyPath(section), key);
}

// A key with subkeys exists even when it has no section of its own.
bool sameKeyOrParent(std::string_view section, std::string_view key) {
  section = bareKeyPath(section);
  key = bareKeyPath(key);
  // For key SOFTWARE\Quorvane (17 characters), SOFTWARE\Quorvane\client has a backslash at index
  // 17 and is cut to match; SOFTWARE\QuorvaneX has none there and stays different.
  if (section.size() > key.size() && section[key.size()] == '\\') section = section.substr(0, key.size());
  return !key.empty() && equalIgnoringCase(section, key);
}

std::string_view withoutOuterQuotes(std::string_view value) {
  // The size test keeps a lone quote, which is both front and back, as it stands.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

struct Lookup {
  bool keyFound = false;
  std::optional<std::string> value;
};

// One pass over the file; a null value name asks only for the key.
Lookup lookup(const std::string& keyPath, const std::string* valueName) {
  Lookup found;
  std::ifstream file(filePath(), std::ios::binary);
  if (!file) return found;
  bool inKey = false;
  std::string line;
  while (std::getline(file, line)) {
    // trimmed leaves a CR in place, where it would hide a closing quote.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view text = trimmed(line);
    if (text.empty() || text.front() == ';' || text.front() == '#') continue;
    if (text.front() == '[') {
      auto close = text.rfind(']');
      if (close == std::string_view::npos) {
        // A header without its bracket still ends the section before it.
        inKey = false;
        continue;
      }
      const std::string_view section = text.substr(1, close - 1);
      inKey = sameKey(section, keyPath);
      if (sameKeyOrParent(section, keyPath)) {
        found.keyFound = true;
        // Past this return valueName is not null whenever inKey is true, since sameKey implies
        // sameKeyOrParent; the dereference below relies on it.
        if (!valueName) return found;
      }
      continue;
    }
    if (!inKey) continue;
    auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (equalIgnoringCase(trimmed(text.substr(0, equals)), *valueName)) {
      // Trimming comes before unquoting, so blanks inside the quotes survive.
      found.value = std::string(withoutOuterQuotes(trimmed(text.substr(equals + 1))));
      return found;
    }
  }
  return found;
}

}  // namespace

std::string filePath() {
  const char* path = std::getenv("QUORVANE_REGISTRY");
  return path && *path ? path : "/etc/quorvane/registry.ini";
}

bool keyExists(const std::string& keyPath) { return lookup(keyPath, nullptr).keyFound; }

bool valueExists(const std::string& keyPath, const std::string& valueName) {
  // An empty value still counts as present.
  return lookup(keyPath, &valueName).value.has_value();
}

std::optional<std::string> readString(const std::string& keyPath, const std::string& valueName) {
  return lookup(keyPath, &valueName).value;
}

}  // namespace platform::registry
