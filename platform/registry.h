#pragma once

#include <optional>
#include <string>

// The installation's read-only registry under HKEY_LOCAL_MACHINE, kept as an INI
// file with one section per key path:
//
//   [SOFTWARE\Quorvane]
//   Dir=/opt/quorvane
//
// Key paths and value names are compared ignoring ASCII case, as Windows does; a
// leading or trailing backslash of a key path does not matter. Values are 8-bit
// text, trimmed of blanks and tabs, one pair of surrounding double quotes removed.
// The file is read on every call (it is tiny, and the installer may rewrite it);
// a missing or unreadable file holds no keys.
namespace platform::registry {

inline constexpr char kQuorvaneKey[] = "SOFTWARE\\Quorvane";
inline constexpr char kQuorvaneClientKey[] = "SOFTWARE\\Quorvane\\client";

// $QUORVANE_REGISTRY when set and not empty, else /etc/quorvane/registry.ini.
std::string filePath();

// The key's section, or a section of one of its subkeys, is present, with or
// without values.
bool keyExists(const std::string& keyPath);

// The key is present and holds the value (possibly empty).
bool valueExists(const std::string& keyPath, const std::string& valueName);

// The value's text; nothing when the key or the value is missing. Where a key
// appears in several sections, the first occurrence of the value counts.
std::optional<std::string> readString(const std::string& keyPath, const std::string& valueName);

}  // namespace platform::registry
