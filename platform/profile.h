#pragma once

#include "platform/paths.h"

#include <cstddef>
#include <memory>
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

// Who may read the file a write leaves.
enum class ProfileAccess {
  OwnerOnly,  // 0600 after every write: the file holds passwords
  Shared,     // a new file 0666 less the umask; an existing one keeps its mode
};

// One private-profile (INI) file, read and written the way the Windows profile
// functions do it. Every read and write sees the file as it is now, so several
// stores and programs can share one file: a read serves the parse it holds
// only when the file's stamp proves the file unchanged (FileStamp), else it
// reads the bytes again and parses them when they differ. Every write re-reads
// the file under the writers' lock, changes it and replaces it atomically.
// Writers are serialised, across threads and processes, by a lock on
// "<file>.lock" beside it, and wait while another writer holds it. Where the
// file system refuses locks itself (NFS without its lock service: ENOLCK or
// EOPNOTSUPP) a write goes on without the lock, and says so in its result;
// a lock file that cannot be opened is a write error.
//
// Section and key names compare ignoring case (code page 1252) and around
// blanks and tabs; values are returned without surrounding blanks and tabs and
// without one pair of enclosing quotes. The order of sections and keys,
// comments and lines the engine does not understand are kept as they stand.
// A missing or unreadable file reads as empty; the first write creates it.
// The file is read and written as one of the user's own files (openOwnFile,
// PartialFile): a link of the user's own to such a file is read and written
// through, anything else at its name is refused (it reads as empty, and a
// write raises with the reason).
struct ProfileDocument;  // the lines of a file, parsed

class Profile {
 public:
  static constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

  explicit Profile(std::string path, ProfileAccess access = ProfileAccess::OwnerOnly);
  // A stored file, at its place, as private as what it holds; or at another
  // path (a store pointed elsewhere) as private as that file is kept.
  explicit Profile(const StoredFile& file);
  Profile(std::string path, const StoredFile& keptAs);
  ~Profile();
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  const std::string& path() const { return path_; }
  bool fileExists() const;
  // Why the file cannot be read now, in words for the user: the rule of the
  // user's own files refuses what stands at its name (openOwnFile), or the
  // system cannot read it. Empty when it can be read or is not there.
  std::string readProblem() const;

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
  // a section header or a comment, or a blank name. Each is an edit of one
  // change (ProfileEdit).
  void writeString(std::string_view section, std::string_view key, std::string_view value);
  void writeInteger(std::string_view section, std::string_view key, int value);
  void deleteKey(std::string_view section, std::string_view key);
  void eraseSection(std::string_view section);

  // The name comparison of the file, for callers that keep names of their own.
  static bool sameName(std::string_view a, std::string_view b);

 private:
  friend class ProfileEdit;
  struct Cache;

  enum class Reading {
    Cached,    // the parse held when the stamp proves it is the file; unreadable reads as empty
    ForWrite,  // the bytes as they are now, always; unreadable raises
  };
  std::shared_ptr<const ProfileDocument> document(Reading reading) const;

  std::string path_;
  ProfileAccess access_;
  std::unique_ptr<Cache> cache_;
};

// What a commit did.
struct ProfileCommit {
  // The file was replaced and now holds the changes. False when it held them
  // already, so nothing was written.
  bool replaced = false;
  // Why the writers' lock was not taken (the system's words), when the file
  // system refused it; empty when the write held the lock.
  std::string withoutLock;
};

// Many changes to one file as one write: commit re-reads the file under the
// writers' lock, makes every change in the order given and replaces the file
// once, so a reader sees all of them or none. Each change is checked as it is
// given (ProfileError, as for Profile's writes); nothing touches the file
// before commit, and an edit that changes nothing leaves it alone.
class ProfileEdit {
 public:
  explicit ProfileEdit(Profile& profile) : profile_(&profile) {}

  ProfileEdit& writeString(std::string_view section, std::string_view key, std::string_view value);
  ProfileEdit& writeInteger(std::string_view section, std::string_view key, int value);
  // Writes the key only when the file does not hold it at the commit, so a
  // default written back never overwrites what another writer stored meanwhile.
  ProfileEdit& addString(std::string_view section, std::string_view key, std::string_view value);
  ProfileEdit& deleteKey(std::string_view section, std::string_view key);
  ProfileEdit& eraseSection(std::string_view section);

  // Raises ProfileError and leaves the file as it was. The changes are
  // dropped either way.
  ProfileCommit commit();
  bool empty() const { return changes_.empty(); }
  const Profile& profile() const { return *profile_; }

 private:
  enum class Kind { Write, Add, DeleteKey, EraseSection };
  struct Change {
    Kind kind;
    std::string section;
    std::string key;
    std::string value;
  };

  Profile* profile_;
  std::vector<Change> changes_;
};

}  // namespace platform
