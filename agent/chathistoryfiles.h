#pragma once

#include "agent/chathistoryflush.h"
#include "agent/chathistoryformat.h"
#include "agent/keptchatlines.h"
#include "platform/filestamp.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace chathistory {

// What the window tells the user about the file, each once: its messages
// cannot be written, and where they wait meanwhile (said again when that
// changes, and after a write succeeded); or it was damaged, kept aside whole
// as `copy`, and a new history holds what could be read of it; or lines an
// earlier run kept for it were damaged, kept aside as `copy`, and those read
// whole are in it.
struct Notice {
  enum Kind { Unwritable, Damaged, KeptLinesDamaged } kind;
  std::string copy;
  // Unwritable: the place that keeps every line that waits; None when some
  // are in memory only.
  KeptChatLines::Place kept = KeptChatLines::Place::Lasting;
  bool operator==(const Notice&) const = default;
};
using Notify = std::function<void(const Notice&)>;
// A failure for the window's log: the line ("ERROR in TChat_Kove...") and the
// message of the exception behind it, empty when there is none.
using Log = std::function<void(const std::string& line, const std::string& exception)>;

// Where a history's failures and notices go: its window's log and view.
struct Voice {
  const char* window;  // the log's name of the window, "TChat_Kove." or "TChatSingle_Kove."
  Log log;
  Notify notify;
  void report(const std::string& detail, const std::string& exception = {}) const;
  void tell(const Notice& notice) const;
};

// The history files of one window on the disk: read, written whole or in
// place, set aside when damaged, rotated and moved. Each is opened only as a
// regular file of the user's own, never through a link.
class HistoryFiles {
 public:
  explicit HistoryFiles(Voice voice) : voice_(std::move(voice)) {}

  Voice& voice() { return voice_; }
  const Voice& voice() const { return voice_; }

  enum class Load { Missing, Read, Failed };
  // Reads the file; one that is no history is set aside and a new one holds
  // what could be read of it. One in this program's own layout is read a
  // buffer at a time, so a message of megabytes costs its first
  // kReplayedLength bytes and where the rest lies.
  Load load(const std::string& path, Document& document);
  // Records, before a write takes the file's place, the file as the write
  // leaves it; false, with why, stops the write.
  using Record = std::function<bool(const KeptChatLines::Written& written, std::string& problem)>;
  bool write(const std::string& path, const Document& document, const char* context, const Record& record = {});
  // Adds `entries` to the file and sets its count; false when it cannot be
  // written. A write in place is flushed to the disk by a thread of its own:
  // `flushing` then gets its number, which settle() tells about.
  bool update(const std::string& path, const std::vector<Entry>& entries, const Recount& recount,
              const char* context, const Record& record = {}, std::uint64_t* flushing = nullptr);
  // Sees to the writes still flushing, with `wait` until each is done. When a
  // flush failed, the file is put back as it was before the first write not
  // known flushed, and those writes are undone.
  void settle(bool wait, const char* context);
  // A write of this number is on the disk (a flushed one, or one that a
  // later write took along), is still flushing, or else was undone.
  enum class Written { Flushed, Flushing, Undone };
  Written state(std::uint64_t number) const;
  bool flushing() const { return !unflushed_.empty(); }
  // A count that would no longer fit where the file holds it is owed: the
  // messages go in place with the count the file has, and the file is written
  // whole with the count it owes later, one history at a time, so that many
  // histories do not all wait for the disk in one turn. An end of the program
  // before that leaves the messages stored and their count short.
  bool owesCount() const { return onDisk_ && onDisk_->owed; }
  // Writes the count owed, unless (without `now`) another history wrote its
  // own a moment ago; false while it is still owed.
  bool payCount(const char* context, bool now = false);
  // Puts `entries` among the messages of the file by their times, with
  // `unread` more unread.
  bool merge(const std::string& path, const std::vector<Entry>& entries, long long unread, const char* context,
             const Record& record);
  // The file is the one a recorded write left.
  static bool isAsWritten(const std::string& path, const KeptChatLines::Written& written);
  // Keeps the whole file at `path` in a numbered archive beside it and
  // replaces it with `shortened`.
  void rotate(const std::string& path, const Document& shortened);
  // The older file of a peer, named by the id alone, becomes the newer one,
  // or joins it when both are there.
  void moveOlder(const std::string& older, const std::string& newer);

 private:
  // The file this history last wrote or read as it writes it: which file it
  // is, how it ends and what its count holds, so the next messages can go in
  // before its closing tag without reading it again.
  struct OnDisk {
    std::string path;
    platform::FileStamp stamp;
    std::string unread;
    bool emptyRoot = true;
    Recount owed;              // what the count the file holds still lacks
    bool replaceNext = false;  // a flush failed: the next write replaces the file
    bool describes(int fd, const struct stat& st) const;
  };
  enum class InPlace { Done, Unknown, Failed };
  // A write in place whose flush was not seen through, with the file as it
  // was before it.
  struct Unflushed {
    std::uint64_t number;
    std::shared_ptr<Flush> flush;
    off_t sizeBefore;
    std::string unreadBefore;
    bool emptyRootBefore;
    Recount owedBefore;
  };

  // With `owing`, a count the file owed stays owed (a reading of the file).
  void remember(const std::string& path, const struct stat& st, const Document& document, bool owing);
  // `stored` with what the count of the file at `path` owes.
  std::string withOwed(const std::string& path, const std::string& stored) const;
  bool setAside(const std::string& path, const struct stat& st, const std::string& reason, const Document& readable);
  InPlace updateInPlace(const std::string& path, const std::vector<Entry>& entries, const Recount& recount,
                        const char* context, std::uint64_t* flushing);
  // Undoes the writes of `unflushed_` from the first on; false when the file
  // is not as the last of them left it, or cannot be put back.
  bool undo(const char* context);
  // The file read for messages to go in: false when it cannot be.
  bool loadToAdd(const std::string& path, Document& document, bool adding, const char* context);
  void mergeOlderInto(const std::string& older, const std::string& newer);
  // Finishes what a merge of an older file into `newer` left at a kill.
  void settleMerge(const std::string& newer);

  Voice voice_;
  std::optional<OnDisk> onDisk_;
  std::vector<Unflushed> unflushed_;  // of onDisk_'s file, oldest first
  std::uint64_t written_ = 0;         // the number of the last write
  std::uint64_t flushed_ = 0;         // of the last one known on the disk
};

}  // namespace chathistory
