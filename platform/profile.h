#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A write that could not be made: a refused name or value, or a file error.
class ProfileError : public std::runtime_error {
 public:
  explicit ProfileError(const std::string& text) : std::runtime_error(text) {}
};

// Who may read a file that a write creates. Existing files keep their mode.
enum class ProfileAccess {
  OwnerOnly,  // 0600: the file holds passwords
  Shared,     // 0666 less the umask
};

// One private-profile (INI) file, read and written the way the Windows profile
// functions do it. Nothing is cached: every read parses the file as it is now,
// and every write re-reads it, changes one key and replaces the file
// atomically, so several stores and programs can share one file. Writers are
// serialised, across threads and processes, by a lock on the file's folder.
//
// Section and key names compare ignoring case (code page 1252) and around
// blanks and tabs; values are returned without surrounding blanks and tabs and
// without one pair of enclosing quotes. The order of sections and keys,
// comments and lines the engine does not understand are kept as they stand.
// A missing or unreadable file reads as empty; the first write creates it.
class Profile {
 public:
  static constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

  explicit Profile(std::string path, ProfileAccess access = ProfileAccess::OwnerOnly);

  const std::string& path() const { return path_; }
  bool fileExists() const;

  // The stored value cut to maxLength bytes, or `fallback` when the key is
  // missing. Reads never fail.
  std::string readString(std::string_view section, std::string_view key,
                         const std::string& fallback, std::size_t maxLength = kWhole) const;
  // A stored decimal number, or hexadecimal after "0x" or "$", in 32 bits;
  // `fallback` when the key is missing or its value is not such a number.
  int readInteger(std::string_view section, std::string_view key, int fallback) const;
  bool hasKey(std::string_view section, std::string_view key) const;
  // True when the section holds at least one key.
  bool hasSection(std::string_view section) const;
  std::vector<std::string> keys(std::string_view section) const;
  // Every key of the section with its value as readString gives it, in file
  // order, from one reading of the file.
  std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;

  // Writes raise ProfileError and leave the file as it was. A name or value
  // that would break the line structure is refused: a line break anywhere, a
  // "]" in a section name, a "=" in a key name, a key name that would read as
  // a section header or a comment, or a blank name.
  void writeString(std::string_view section, std::string_view key, std::string_view value);
  void writeInteger(std::string_view section, std::string_view key, int value);
  void deleteKey(std::string_view section, std::string_view key);
  void eraseSection(std::string_view section);

  // The name comparison of the file, for callers that keep names of their own.
  static bool sameName(std::string_view a, std::string_view b);

 private:
  std::string path_;
  ProfileAccess access_;
};

}  // namespace platform
