#pragma once

#include "tools/media-client/commandline.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the media client was started with, written for tests to read back. One
// "key=value" line per entry; in values every byte outside 0x20..0x7E, and '%',
// is written %XX, so any byte string survives a line. Entries:
//   pid, form ("plain", "scrambled" or "session"), argv.1, argv.2 ... (as received),
//   argument (the colon-separated text, unscrambled), then for each field
//   <name>.raw and <name> (role, user, password, room, pin, constant, server,
//   port); or session (the file).
namespace mediaclient {

class Record {
 public:
  void add(const std::string& key, const std::string& value) { entries_.emplace_back(key, value); }
  // The first value of the key.
  std::optional<std::string> value(const std::string& key) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

Record recordOf(const Command& command, long pid);

std::string formatRecord(const Record& record);
// Nothing when a line is not "key=value" or holds a broken %XX.
std::optional<Record> parseRecord(const std::string& text);

// Writes the whole file at once (a PartialFile, then rename), mode 0600, so a
// reader never sees half of it. False on any failure.
bool writeRecordFile(const std::string& path, const Record& record);

}  // namespace mediaclient
