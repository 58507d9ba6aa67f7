#include "agent/chathistoryfiles.h"

#include "agent/chathistoryscan.h"
#include "agent/filenames.h"
#include "platform/atomicfile.h"
#include "platform/ownfile.h"
#include "platform/privatefolder.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chathistory {
namespace {

constexpr mode_t kFileMode = 0600;

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The whole file from its start; `st` as it was opened.
bool readWhole(int fd, const struct stat& st, std::string& bytes, std::string& error) {
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  if (platform::readAll(fd, bytes)) return true;
  error = std::strerror(errno);
  return false;
}

// Whether the file holds `data` at `offset`.
bool holdsAt(int fd, std::string_view data, off_t offset) {
  std::string found(data.size(), '\0');
  ssize_t n;
  do n = ::pread(fd, found.data(), found.size(), offset);
  while (n < 0 && errno == EINTR);
  return offset >= 0 && n == static_cast<ssize_t>(found.size()) && found == data;
}

// The file's status and its bytes' digest, as KeptChatLines::Written records a write.
std::optional<KeptChatLines::Written> writtenState(const std::string& path) {
  const platform::OwnFile file = filenames::openItself(path, O_RDONLY).file;
  QCryptographicHash digest(QCryptographicHash::Sha256);
  const auto take = [&digest](std::string_view piece) {
    digest.addData(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
    return true;
  };
  if (!file.isOpen() || !platform::readPieces(file.descriptor(), 0, take)) return std::nullopt;
  return KeptChatLines::Written{static_cast<long long>(file.status().st_size), digest.result().toHex().toStdString()};
}

// The note beside a history that an older file is being merged into it: the
// history as the merge leaves it.
std::string mergeNote(const std::string& history) {
  const std::size_t slash = history.rfind('/') + 1;
  return history.substr(0, slash) + "." + history.substr(slash) + ".quorvane-merged";
}
constexpr std::string_view kNoteFirstLine = "quorvane merged history 1\n";

}  // namespace

void Voice::report(const std::string& detail, const std::string& exception) const {
  if (log) log(std::string("ERROR in ") + window + detail, exception);
}

void Voice::tell(const Notice& notice) const {
  if (notify) notify(notice);
}

bool HistoryFiles::OnDisk::describes(int fd, const struct stat& st) const {
  // A file with another name as well would change under that name too.
  // The stamps kept here are of this history's own writes, too recent to
  // prove anything: another write of the same size may share them, so the
  // bytes an append relies on decide.
  const std::string_view end = emptyRoot ? kEmptyEnd : kClosingTag;
  // The count ends at its quote: "5" must not pass for the start of "50".
  return st.st_nlink == 1 && stamp.mayBeUnchanged(st) &&
         holdsAt(fd, attributeForm(unread) + std::string(kAfterUnread), static_cast<off_t>(kHead.size())) &&
         holdsAt(fd, end, st.st_size - static_cast<off_t>(end.size()));
}

void HistoryFiles::remember(const std::string& path, const struct stat& st, const Document& document, bool owing) {
  // What was written to the file known so far is seen through before another is.
  if (onDisk_ && onDisk_->path != path) settle(true, "CreateLoadXMLFile(): SaveMessageTOXML()");
  Recount owed = owing && onDisk_ && onDisk_->path == path ? onDisk_->owed : nullptr;
  onDisk_ = OnDisk{path, platform::FileStamp::of(st), document.unread, document.entries.empty(), std::move(owed)};
}

std::string HistoryFiles::withOwed(const std::string& path, const std::string& stored) const {
  return onDisk_ && onDisk_->path == path && onDisk_->owed ? onDisk_->owed(stored) : stored;
}

namespace {

// What a write stops at when its record cannot be made.
struct Unrecorded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

bool HistoryFiles::write(const std::string& path, const Document& document, const char* context,
                         const Record& record) {
  try {
    struct stat st {};
    platform::replaceFileAtomically(
        path,
        [&](const platform::ByteSink& sink) {
          QCryptographicHash digest(QCryptographicHash::Sha256);
          long long size = 0;
          forEachPiece(document, [&](std::string_view piece) {
            if (record) digest.addData(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
            size += static_cast<long long>(piece.size());
            sink(piece);
            return true;
          });
          // Before the file takes its place, so that what a kill leaves tells
          // whether it did.
          std::string problem;
          if (record && !record({size, digest.result().toHex().toStdString()}, problem))
            throw Unrecorded("the write cannot be recorded: " + problem);
        },
        kFileMode, &st);
    remember(path, st, document, false);
    // The new file holds what the writes still flushing left, itself flushed.
    if (!unflushed_.empty()) {
      unflushed_.clear();
      flushed_ = written_;
    }
    return true;
  } catch (const std::exception& e) {
    voice_.report(context, e.what());
    return false;
  }
}

bool HistoryFiles::isAsWritten(const std::string& path, const KeptChatLines::Written& written) {
  return writtenState(path) == written;
}

// A file that is no history is kept aside whole under a name of its own, and
// a new history with the messages that could still be read takes its place,
// so the window goes on storing.
bool HistoryFiles::setAside(const std::string& path, const struct stat& st, const std::string& reason,
                           const Document& readable) {
  const std::string damaged = "CreateLoadXMLFile(): the history " + path + " cannot be read (" + reason + ")";
  // A run that ended between the two steps below has set this file aside already.
  std::optional<filenames::Beside> aside;
  const std::string start = path.substr(path.rfind('/') + 1) + filenames::kDamaged;
  if (std::string name = filenames::nameOfSameFile(path, st, start); !name.empty()) aside = {name};
  const bool made = !aside;
  if (made) aside = filenames::keepBeside(path, st, [&path](int n) { return filenames::damagedName(path, n); });
  if (!aside) {
    voice_.report(damaged + " and cannot be set aside", std::strerror(errno));
    return false;
  }
  if (!write(path, readable, "CreateLoadXMLFile(): SaveToStream()")) {
    if (made) filenames::takeBack(*aside);
    voice_.report(damaged + " and cannot be replaced");
    return false;
  }
  voice_.report(damaged + ", kept as " + aside->name + "; the " + std::to_string(readable.entries.size()) +
         " messages read whole go on in a new history");
  voice_.tell({Notice::Damaged, aside->name});
  return true;
}

// A file in this program's own layout, whole or damaged, is read a buffer at a
// time and keeps only the start of a long message; any other is read whole by
// the XML reader.
HistoryFiles::Load HistoryFiles::load(const std::string& path, Document& document) {
  settleMerge(path);
  // Not through a link, and not held up by a pipe put in its place.
  filenames::Itself opened = filenames::openItself(path, O_RDONLY);
  if (opened.missing) return Load::Missing;
  if (!opened.file.isOpen()) {
    voice_.report("CreateLoadXMLFile(): cannot read " + path, opened.problem);
    return Load::Failed;
  }
  std::string bytes, error;
  const struct stat st = opened.file.status();
  const int fd = opened.file.descriptor();
  const std::shared_ptr<const OpenFile> file = std::make_shared<const OpenFile>(opened.file.release());
  Scanned scanned = scanOwnLayout(file);
  switch (scanned.how) {
    case Scanned::Whole:
      document = std::move(scanned.document);
      // A file as this history writes it takes the next messages in place.
      if (scanned.written) remember(path, st, document, true);
      return Load::Read;
    case Scanned::Damaged:
      document = std::move(scanned.document);
      // The new history takes a long message as the view shows it, so the
      // salvage costs what reading the file does; the copy set aside keeps it whole.
      for (Entry& e : document.entries) e.messageInFile.reset();
      return setAside(path, st, scanned.error, document) ? Load::Read : Load::Failed;
    case Scanned::OtherLayout: break;
  }
  if (!readWhole(fd, st, bytes, error)) {
    voice_.report("CreateLoadXMLFile(): cannot read " + path, error);
    return Load::Failed;
  }
  Reading reading = read(bytes);
  document = std::move(reading.document);
  if (!reading.error.empty()) {
    bytes = {};
    return setAside(path, st, reading.error, document) ? Load::Read : Load::Failed;
  }
  // A file as this history writes it takes the next messages in place.
  if (writtenAs(document, bytes)) remember(path, st, document, true);
  return Load::Read;
}

// In place, the new messages overwrite the closing tag and end with it again,
// and a count of the same length is written over the old one, so the cost
// does not grow with the file. A failed write puts back the bytes it changed:
// the file holds the new messages whole or not at all (a crash in between
// leaves it cut short, and the next reading keeps all it can).
HistoryFiles::InPlace HistoryFiles::updateInPlace(const std::string& path, const std::vector<Entry>& entries,
                                                const Recount& recount, const char* context,
                                                std::uint64_t* flushing) {
  if (!onDisk_ || onDisk_->path != path || onDisk_->replaceNext) return InPlace::Unknown;
  OnDisk& known = *onDisk_;
  const Recount owed = known.owed;
  const std::string unread = recount(owed ? owed(known.unread) : known.unread);
  const std::string oldCount = attributeForm(known.unread), newCount = attributeForm(unread);
  // A count of another length would move everything after it: the file owes it.
  const bool fits = newCount.size() == oldCount.size();
  if (!fits && entries.empty()) return InPlace::Unknown;
  const platform::OwnFile file = filenames::openItself(path, O_RDWR).file;
  if (!file.isOpen()) return InPlace::Unknown;
  const int fd = file.descriptor();
  const struct stat st = file.status();
  if (!known.describes(fd, st)) return InPlace::Unknown;
  if (entries.empty() && unread == known.unread) {
    known.owed = nullptr;
    return InPlace::Done;
  }
  const std::string_view end = known.emptyRoot ? kEmptyEnd : kClosingTag;
  const off_t at = st.st_size - static_cast<off_t>(end.size());
  const off_t countAt = static_cast<off_t>(kHead.size());
  std::string tail;
  if (!entries.empty()) {
    if (known.emptyRoot) tail += kOpenEnd;
    for (const Entry& e : entries) appendEntry(tail, e);
    tail += kClosingTag;
  }
  const bool written = (tail.empty() || platform::writeAllAt(fd, tail, at)) &&
                       (!fits || unread == known.unread || platform::writeAllAt(fd, newCount, countAt));
  const std::string problem = written ? std::string() : std::strerror(errno);
  const bool asBefore = written || (::ftruncate(fd, st.st_size) == 0 && platform::writeAllAt(fd, end, at) &&
                                    platform::writeAllAt(fd, oldCount, countAt));
  struct stat now {};
  if (asBefore && ::fstat(fd, &now) == 0) {
    if (written) {
      unflushed_.push_back({++written_, Flush::start(fd), st.st_size, known.unread, known.emptyRoot, owed});
      if (flushing) *flushing = written_;
      if (fits) {
        known.unread = unread;
        known.owed = nullptr;
      } else {
        known.owed = [owed, recount](const std::string& stored) { return recount(owed ? owed(stored) : stored); };
      }
      known.emptyRoot = known.emptyRoot && entries.empty();
    }
    known.stamp = platform::FileStamp::of(now);
  } else {
    onDisk_.reset();
    unflushed_.clear();
  }
  if (written) return InPlace::Done;
  voice_.report(context, "cannot write " + path + ": " + problem);
  return InPlace::Failed;
}

void HistoryFiles::settle(bool wait, const char* context) {
  std::size_t done = 0;
  for (; done < unflushed_.size(); ++done) {
    const Unflushed& write = unflushed_[done];
    if (!wait && !write.flush->done()) break;
    if (const int error = write.flush->error(); error != 0) {
      voice_.report(context, "cannot flush " + onDisk_->path + " to the disk: " + std::strerror(error));
      // Undone from this one on: those before it are on the disk.
      unflushed_.erase(unflushed_.begin(), unflushed_.begin() + static_cast<std::ptrdiff_t>(done));
      // Put back, the writes go again; else the file, as it reads, holds them.
      if (!undo(context)) {
        flushed_ = written_;
        onDisk_.reset();
      }
      unflushed_.clear();
      return;
    }
    flushed_ = write.number;
  }
  unflushed_.erase(unflushed_.begin(), unflushed_.begin() + static_cast<std::ptrdiff_t>(done));
}

bool HistoryFiles::payCount(const char* context, bool now) {
  if (!owesCount()) return true;
  // Every history's, a turn of the event loop apart at least.
  static std::chrono::steady_clock::time_point lastPaid;
  const auto time = std::chrono::steady_clock::now();
  if (!now && time - lastPaid < std::chrono::milliseconds(50)) return false;
  lastPaid = time;
  update(onDisk_->path, {}, [](const std::string& stored) { return stored; }, context);
  return !owesCount();
}

HistoryFiles::Written HistoryFiles::state(std::uint64_t number) const {
  if (number <= flushed_) return Written::Flushed;
  const bool flushing = std::any_of(unflushed_.begin(), unflushed_.end(),
                                    [number](const Unflushed& write) { return write.number == number; });
  return flushing ? Written::Flushing : Written::Undone;
}

bool HistoryFiles::undo(const char* context) {
  const platform::OwnFile file = filenames::openItself(onDisk_->path, O_RDWR).file;
  if (!file.isOpen() || !onDisk_->describes(file.descriptor(), file.status())) return false;
  const Unflushed& first = unflushed_.front();
  const std::string_view end = first.emptyRootBefore ? kEmptyEnd : kClosingTag;
  const int fd = file.descriptor();
  // Not flushed here: the writes go again in a new file, flushed before it takes the name.
  struct stat now {};
  if (::ftruncate(fd, first.sizeBefore) == 0 &&
      platform::writeAllAt(fd, end, first.sizeBefore - static_cast<off_t>(end.size())) &&
      platform::writeAllAt(fd, attributeForm(first.unreadBefore), static_cast<off_t>(kHead.size())) &&
      ::fstat(fd, &now) == 0) {
    OnDisk& known = *onDisk_;
    known.stamp = platform::FileStamp::of(now);
    known.unread = first.unreadBefore;
    known.emptyRoot = first.emptyRootBefore;
    known.owed = first.owedBefore;
    known.replaceNext = true;
    return true;
  }
  voice_.report(context, "cannot put " + onDisk_->path + " back as it was: " + std::strerror(errno));
  return false;
}

bool HistoryFiles::update(const std::string& path, const std::vector<Entry>& entries, const Recount& recount,
                          const char* context, const Record& record, std::uint64_t* flushing) {
  // A recorded write replaces the file, so that the record tells for certain.
  if (!record) {
    switch (updateInPlace(path, entries, recount, context, flushing)) {
      case InPlace::Done: return true;
      case InPlace::Failed: return false;
      case InPlace::Unknown: break;
    }
  }
  // What the count of the file known owes goes in with this write.
  Document document;
  if (!loadToAdd(path, document, !entries.empty(), context)) return false;
  std::string unread = recount(withOwed(path, document.unread));
  if (entries.empty() && unread == document.unread) {
    if (onDisk_ && onDisk_->path == path) onDisk_->owed = nullptr;
    return true;
  }
  document.unread = std::move(unread);
  document.entries.insert(document.entries.end(), entries.begin(), entries.end());
  return write(path, document, context, record);
}

bool HistoryFiles::merge(const std::string& path, const std::vector<Entry>& entries, long long unread,
                         const char* context, const Record& record) {
  Document document;
  if (!loadToAdd(path, document, true, context)) return false;
  document.entries = mergedByTime(document.entries, entries);
  document.unread = countedWith(unread)(document.unread);
  return write(path, document, context, record);
}

bool HistoryFiles::loadToAdd(const std::string& path, Document& document, bool adding, const char* context) {
  switch (load(path, document)) {
    case Load::Failed: return false;
    case Load::Missing:
      // Removed since it was opened, or never made: a new history begins.
      if (adding && !platform::makePrivateFolders(path.substr(0, path.rfind('/') + 1))) {
        voice_.report(context, "cannot make the folder of " + path + ": " + std::strerror(errno));
        return false;
      }
      return true;
    case Load::Read: return true;
  }
  return false;
}

// The older file of a peer, named by the id alone, joins the newer one, message
// by message in time order; a message whose time cannot be read stays after the
// one it followed. A note made before the newer file is replaced tells a run
// killed before the older one went that the merge was done.
void HistoryFiles::mergeOlderInto(const std::string& older, const std::string& newer) {
  Document a, b;
  // The newer file first: its reading finishes a merge a kill cut short,
  // which takes the older file, already in it, away.
  if (load(newer, b) == Load::Failed || load(older, a) != Load::Read) return;
  Document merged;
  merged.unread = std::to_string(unreadCount(a.unread) + unreadCount(b.unread));
  merged.entries = mergedByTime(a.entries, b.entries);
  const std::string note = mergeNote(newer);
  const Record noted = [&note](const KeptChatLines::Written& written, std::string& problem) {
    try {
      platform::replaceFileAtomically(
          note, std::string(kNoteFirstLine) + std::to_string(written.size) + "\t" + written.digest + "\n", kFileMode);
      return true;
    } catch (const std::exception& e) {
      problem = e.what();
      return false;
    }
  };
  if (!write(newer, merged, "CreateLoadXMLFile(): SaveToStream()", noted)) return;
  ::unlink(older.c_str());
  ::unlink(note.c_str());
}

void HistoryFiles::settleMerge(const std::string& newer) {
  const std::string note = mergeNote(newer);
  const platform::OwnFile file = filenames::openItself(note, O_RDONLY).file;
  std::string bytes, error;
  if (!file.isOpen() || !readWhole(file.descriptor(), file.status(), bytes, error)) return;
  const std::string_view text = std::string_view(bytes).substr(std::min(bytes.size(), kNoteFirstLine.size()));
  const std::size_t tab = text.find('\t');
  KeptChatLines::Written written;
  const auto [stop, problem] = std::from_chars(text.data(), text.data() + std::min(tab, text.size()), written.size);
  if (bytes.starts_with(kNoteFirstLine) && tab != std::string_view::npos && problem == std::errc() &&
      text.ends_with('\n')) {
    written.digest = std::string(text.substr(tab + 1, text.size() - tab - 2));
    // The newer file took its place: the older one is in it.
    const std::size_t id = newer.rfind('_');
    if (isAsWritten(newer, written) && id != std::string::npos)
      ::unlink((newer.substr(0, newer.rfind('/') + 1) + newer.substr(id + 1)).c_str());
  }
  ::unlink(note.c_str());
}

// The archive is a second name of the whole file, made without replacing any
// other (or, where the file system refuses second names, a whole copy of it);
// then the shortened file takes the history's name in one step, so every
// message is kept in one of the two. A name that is already this very file,
// or a copy of it, is the archive a killed run made.
void HistoryFiles::rotate(const std::string& path, const Document& shortened) {
  const char* context = "CreateLoadXMLFile(): tmpxmldoc.SaveToStream()";
  struct stat st {};
  const std::string base = path.substr(0, path.size() - 4);  // without ".xml"
  const std::optional<filenames::Beside> archive =
      ::lstat(path.c_str(), &st) != 0
          ? std::nullopt
          : filenames::keepBeside(path, st, [&base](int n) { return base + "_" + std::to_string(n) + ".xml"; });
  if (!archive) {
    voice_.report(context, "cannot make an archive of " + path + ": " + std::strerror(errno));
    return;
  }
  if (!write(path, shortened, context)) filenames::takeBack(*archive);
}

void HistoryFiles::moveOlder(const std::string& older, const std::string& newer) {
  if (!exists(older)) return;
  if (::link(older.c_str(), newer.c_str()) == 0) {
    ::unlink(older.c_str());
    return;
  }
  // A move cut short between its two steps leaves both names on one file.
  if (errno == EEXIST && sameFile(older, newer)) {
    ::unlink(older.c_str());
    return;
  }
  if (filenames::linksRefused(errno) && filenames::moveUnlessTaken(older, newer)) return;
  if (errno == EEXIST) mergeOlderInto(older, newer);
  // Otherwise the older file waits for the next opening.
}

}  // namespace chathistory
