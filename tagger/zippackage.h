#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

struct zip;

// The zip container of a presentation, through libzip: reading entries, and
// writing changed ones while every other entry is copied as it is stored.
namespace tagger {

class ZipReader {
 public:
  // Throws PresentationError (Unreadable) for a file that is no zip archive.
  explicit ZipReader(const std::string& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // The stored name of an entry, found ignoring case as part names are; empty
  // when there is none.
  std::string entryName(const std::string& partName) const;
  // An entry's bytes; throws Unreadable when it is missing, larger than
  // `limit` or damaged.
  std::string read(const std::string& partName, std::size_t limit) const;

 private:
  struct zip* zip_ = nullptr;
};

// How far a write has come, from 0 to 1; called on the writing thread.
using WriteProgress = std::function<void(double done)>;

// Replaces the named entries (stored names) of the archive at `path` through a
// temporary file in its folder and a rename, so the file is whole or untouched;
// the other entries keep their compressed bytes. Throws WriteFailed.
void replaceZipEntries(const std::string& path, const std::map<std::string, std::string>& entries,
                       const WriteProgress& progress = {});

// Writes the archive at `source` with the entries replaced to `destination`,
// which appears whole or not at all. Throws WriteFailed.
void writeZipCopy(const std::string& source, const std::string& destination,
                  const std::map<std::string, std::string>& entries, const WriteProgress& progress = {});

// Removes what replaceZipEntries' writes of the archive at `path` left behind
// when they were killed: the temporary files libzip names "<name>.XXXXXX" (six
// of 0-9 and a-z) beside it, only those that are regular files of this user.
void removeInterruptedWrites(const std::string& path);

}  // namespace tagger
