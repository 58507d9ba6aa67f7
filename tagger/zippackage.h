#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "platform/ownfile.h"

struct zip;

// The zip container of a presentation, through libzip: reading entries, and
// writing changed ones while every other entry is copied as it is stored.
namespace tagger {

// A presentation is a file the user chose, wherever it is; a second name of
// it is the user's business.
inline constexpr platform::OwnFileOptions kPresentationFile{platform::FilePlace::Chosen, false};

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

// Writes the archive at `readFrom` with the named entries (stored names)
// replaced to `writeTo`, the same file or another, through a PartialFile in
// its place and a rename, so the file there is whole or untouched; the other
// entries keep their compressed bytes. A link at `writeTo` is written through
// only as PartialFile allows it. Throws WriteFailed.
void writeZip(const std::string& readFrom, const std::string& writeTo,
              const std::map<std::string, std::string>& entries, const WriteProgress& progress = {});

}  // namespace tagger
