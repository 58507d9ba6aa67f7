#include "agent/chathistory.h"

#include "foundation/scrambler.h"
#include "foundation/settings.h"
#include "foundation/utility.h"
#include "platform/privatefolder.h"

#include <algorithm>
#include <climits>
#include <utility>

#include <unistd.h>

using namespace chathistory;

namespace {

const char kHistoryFolder[] = "XMLChat/";
// The second account's group history, apart from its one-to-one files, whose
// names its archives could take.
const char kAccountGroupFolder[] = "MultipleChat/";

// `name` + `end` in `folder`, or, where the file system cannot hold a name that
// long, the start of `name` and the digest of all of it, which tells peers apart
// as well.
std::string fittingName(const std::string& folder, const std::string& name, const std::string& end) {
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const long limit = longest > 0 ? longest : NAME_MAX;
  if (static_cast<long>(name.size() + end.size()) <= limit) return name + end;
  return name.substr(0, 32) + "-" + OPAQUE_encodeHex(OPAQUE_HashString(name)) + end;
}

// Account folder names come from settings: no "/" may make them a path and no
// control character may reach a file name.
std::string folderName(const std::string& account) {
  std::string name = account;
  for (char& c : name)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  return name;
}

const std::string& groupFileName() {
  static const std::string name = OPAQUE_encodeKOVE_TF("MultipleChat") + ".xml";
  return name;
}

// What std::to_string(id) makes.
bool isId(std::string_view id) {
  if (id.starts_with('-')) id.remove_prefix(1);
  return !id.empty() && id.find_first_not_of("0123456789") == std::string_view::npos;
}

// What "_" + std::to_string(id) makes.
bool endsWithId(std::string_view name) {
  const std::size_t mark = name.rfind('_');
  return mark != std::string_view::npos && isId(name.substr(mark + 1));
}

bool isHex(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// "<id>.xml", "<scrambled login>_<id>.xml" or, shortened by fittingName,
// "<its first 32>-<digest>_<id>.xml".
bool isPeerFileName(std::string_view name) {
  if (!name.ends_with(".xml")) return false;
  name.remove_suffix(4);
  if (isId(name)) return true;
  if (!endsWithId(name)) return false;
  const std::string_view login = name.substr(0, name.rfind('_'));
  const std::size_t dash = login.find('-');
  return dash == std::string_view::npos ? isHex(login)
                                        : dash == 32 && isHex(login.substr(0, 32)) && isHex(login.substr(33));
}

// What folderName and fittingName make of an account: no '/', no control character.
bool isAccountFolderName(std::string_view name) {
  return endsWithId(name) && std::none_of(name.begin(), name.end(), [](char c) {
           return c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
         });
}

}  // namespace

ChatHistory::Folders ChatHistory::foldersWritten(const std::string& agentFolder) {
  return {withSlash(agentFolder) + kHistoryFolder, 2};  // XMLChat/<account>/MultipleChat/
}

bool ChatHistory::isHistoryName(const std::string& agentFolder, char kind, const std::string& path) {
  const std::string folder = withSlash(agentFolder) + kHistoryFolder;
  if (!path.starts_with(folder)) return false;
  const std::string_view rest = std::string_view(path).substr(folder.size());
  const std::size_t slash = rest.find('/');
  if (kind == keptTag(Kind::MultiRecipient))
    return rest == groupFileName() ||
           (slash != std::string_view::npos && isAccountFolderName(rest.substr(0, slash)) &&
            rest.substr(slash + 1) == kAccountGroupFolder + groupFileName());
  return kind == keptTag(Kind::OneToOne) && slash != std::string_view::npos &&
         isAccountFolderName(rest.substr(0, slash)) && isPeerFileName(rest.substr(slash + 1));
}

ChatHistory::Options ChatHistory::optionsOf(const TIniMngKOVE& settings) {
  return {UT_int2bool(settings.enable_save_chat), settings.chat_msg_toshow};
}

ChatHistory::Account ChatHistory::accountOf(const TIniMngKOVE& settings, int coreId, int ownDbId) {
  return {coreId == 1 ? settings.user_name : settings.user_name2, UT_int2bool(settings.kerberos), ownDbId};
}

std::string ChatHistory::withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

ChatHistory::ChatHistory(Kind kind, std::string agentFolder, OptionsSource options, Log log)
    : kind_(kind),
      agentFolder_(withSlash(std::move(agentFolder))),
      options_(std::move(options)),
      files_({windowName(keptTag(kind)), std::move(log), nullptr}) {}

ChatHistory::~ChatHistory() {
  // The window is going, and with the program's end its log too: what still
  // cannot be written is kept for the next start without a word here.
  files_.voice() = {files_.voice().window, nullptr, nullptr};
  flush();
  files_.payCount("CreateLoadXMLFile(): SaveMessageTOXML()", true);
  settle(true);
  if (!unwritten_.empty()) keepWaiting();
}

ChatHistory ChatHistory::multiRecipient(std::string agentFolder, OptionsSource options, Log log) {
  return ChatHistory(Kind::MultiRecipient, std::move(agentFolder), std::move(options), std::move(log));
}

ChatHistory ChatHistory::oneToOne(std::string agentFolder, Account account, OptionsSource options, Log log) {
  ChatHistory history(Kind::OneToOne, std::move(agentFolder), std::move(options), std::move(log));
  history.account_ = std::move(account);
  return history;
}

void ChatHistory::setPeer(int dbId, const std::string& loginName) {
  peerId_ = dbId;
  peerLogin_ = loginName;
}

ChatHistory::Options ChatHistory::options() const { return options_ ? options_() : Options{}; }

std::string ChatHistory::folder() const {
  std::string folder = agentFolder_ + kHistoryFolder;
  const bool ofAccount = kind_ == Kind::OneToOne || account_.ownDbId >= 0;
  if (ofAccount) {
    std::string account = account_.userName;
    if (account.empty()) account = account_.kerberos ? "Kerberos" : "NoName";
    folder += fittingName(folder, folderName(account), "_" + std::to_string(account_.ownDbId)) + "/";
  }
  if (ofAccount && kind_ == Kind::MultiRecipient) folder += kAccountGroupFolder;
  return folder;
}

std::string ChatHistory::oneToOnePath(bool& ready) {
  ready = false;
  if (peerId_ == -1) return {};
  const std::string folder = this->folder();
  // A folder that cannot be made now keeps the history's name: its lines wait.
  platform::makePrivateFolders(folder);
  const std::string id = "_" + std::to_string(peerId_) + ".xml";
  const std::string older = folder + std::to_string(peerId_) + ".xml";
  ready = true;
  if (peerLogin_.empty()) return older;
  const std::string newer = folder + fittingName(folder, OPAQUE_encodeKOVE_TF(peerLogin_), id);
  files_.moveOlder(older, newer);
  return newer;
}

std::vector<ChatHistory::Line> ChatHistory::open(bool replay) {
  flush();
  files_.payCount("CreateLoadXMLFile(): SaveMessageTOXML()", true);
  std::string path;
  if (kind_ == Kind::OneToOne) {
    bool ready = false;
    path = oneToOnePath(ready);
    if (!ready) return {};
  } else {
    platform::makePrivateFolders(folder());
    path = folder() + groupFileName();
  }
  path_ = path;
  Document document;
  switch (files_.load(path_, document)) {
    case HistoryFiles::Load::Failed: return {};
    case HistoryFiles::Load::Missing:
      files_.write(path_, Document{}, "CreateLoadXMLFile(): SaveToStream()");
      return {};
    case HistoryFiles::Load::Read: break;
  }
  for (const Notice& notice : noticesOnOpening(path_)) files_.voice().tell(notice);
  return replay ? this->replay(document) : std::vector<Line>{};
}

std::vector<ChatHistory::Line> ChatHistory::replay(Document& document) {
  const Options options = this->options();
  const std::size_t count = document.entries.size();
  const long long unread =
      kind_ == Kind::OneToOne ? std::min<long long>(unreadCount(document.unread), kUnreadReplayCap) : 0;
  const long long wanted = std::max(options.linesToShow, 0) + unread;
  const std::size_t first = static_cast<long long>(count) > wanted ? count - static_cast<std::size_t>(wanted) : 0;

  std::vector<Line> lines;
  std::optional<std::string> lastDate;
  auto dateLine = [&](const std::string& date) {
    Line line;
    line.isDateLine = true;
    line.date = date;
    lines.push_back(std::move(line));
    lastDate = date;
  };
  for (std::size_t i = first; i < count; ++i) {
    const Entry& e = document.entries[i];
    const std::optional<int> id = decimal(e.senderId);
    const std::optional<TDateTime> time = storedTime(e.time);
    if (!id || !time) continue;  // one bad entry does not hide the others
    const std::string date = e.time.substr(0, 10);
    if (date != lastDate) dateLine(date);
    Line line;
    line.senderId = *id;
    line.senderName = e.senderName;
    line.text = e.message;
    line.time = *time;
    lines.push_back(std::move(line));
  }
  const std::string today = UT_KoveXMLChatTime(Now()).substr(0, 10);
  if (today != lastDate) dateLine(today);
  if (count > static_cast<std::size_t>(kRotateAbove)) {
    std::vector<Entry>& entries = document.entries;
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(first));
    // A one-to-one history keeps its count: the lines just replayed may never
    // come to the front, and the next opening shows them again. The group
    // history counts nothing.
    if (kind_ == Kind::MultiRecipient) document.unread = "0";
    files_.rotate(path_, document);
  }
  return lines;
}

void ChatHistory::append(const std::string& from, int fromDbId, TDateTime time, const std::string& text,
                         bool windowInFront) {
  if (path_.empty()) return;
  const std::string message = storedText(text);
  if (message.empty()) return;
  if (unwritten_.empty() || unwritten_.back().path != path_)
    unwritten_.push_back({path_, {}, {}, KeptChatLines(agentFolder_, keptTag(kind_))});
  Batch& batch = unwritten_.back();
  batch.entries.push_back({std::to_string(fromDbId), from, UT_KoveXMLChatTime(time), message});
  batch.unread.push_back(kind_ == Kind::OneToOne && fromDbId != account_.ownDbId && !windowInFront);
  if (!writeLater_) {
    flush();
  } else if (!writeAsked_) {
    writeAsked_ = true;
    writeLater_();
  }
}

long long ChatHistory::Batch::unreadCount() const { return std::count(unread.begin(), unread.end(), true); }

KeptChatLines::Batch ChatHistory::Batch::asKept() const {
  KeptChatLines::Batch batch{path, {}, unreadCount()};
  for (const Entry& e : entries) batch.lines.push_back({e.senderId, e.senderName, e.time, e.message});
  return batch;
}

void ChatHistory::settle(bool wait) {
  if (flushing_.empty() && !files_.flushing()) return;
  files_.settle(wait, "CreateLoadXMLFile(): SaveMessageTOXML()");
  std::vector<Batch> undone, still;
  for (Batch& batch : flushing_) {
    switch (files_.state(batch.write)) {
      case HistoryFiles::Written::Flushed: break;
      case HistoryFiles::Written::Flushing: still.push_back(std::move(batch)); break;
      case HistoryFiles::Written::Undone:
        batch.write = 0;
        undone.push_back(std::move(batch));
        break;
    }
  }
  flushing_ = std::move(still);
  // Older than every line that waits: they go first.
  unwritten_.insert(unwritten_.begin(), std::make_move_iterator(undone.begin()), std::make_move_iterator(undone.end()));
}

void ChatHistory::flush() {
  writeAsked_ = false;
  settle(false);
  if (unwritten_.empty()) {
    askAgainWhileUnsettled();
    return;
  }
  const char* context = "CreateLoadXMLFile(): SaveMessageTOXML()";
  std::vector<std::string> failed;  // histories whose lines wait: the later ones wait behind them
  for (Batch& batch : std::exchange(unwritten_, {})) {
    if (std::find(failed.begin(), failed.end(), batch.path) != failed.end()) {
      unwritten_.push_back(std::move(batch));
      continue;
    }
    // Lines kept for the next start go in by a recorded write: a kill before
    // their file goes leaves what tells the next start they are written.
    HistoryFiles::Record record;
    if (!batch.kept.file().empty())
      record = [&batch](const KeptChatLines::Written& written, std::string& problem) {
        KeptChatLines::Batch kept = batch.asKept();
        kept.written = written;
        if (!batch.kept.keep({kept}, problem)) return false;
        batch.keptLines = batch.entries.size();
        return true;
      };
    if (!files_.update(batch.path, batch.entries, countedWith(batch.unreadCount()), context, record,
                       &batch.write)) {
      failed.push_back(batch.path);
      unwritten_.push_back(std::move(batch));
      continue;
    }
    std::string problem;
    if (!batch.kept.keep({}, problem)) report(context, "the lines written are still kept: " + problem);
    if (batch.write != 0) flushing_.push_back(std::move(batch));
  }
  askAgainWhileUnsettled();
  keepWaiting();
  if (unwritten_.empty()) {
    cannotWrite_ = false;
    toldKept_.reset();
    return;
  }
  cannotWrite_ = true;
  // Said once, and again when where the lines wait changes.
  const KeptChatLines::Place kept = keptPlace();
  if (toldKept_ != kept) files_.voice().tell({Notice::Unwritable, {}, kept});
  toldKept_ = kept;
}

// Asked again while writes are flushing, to see them through, and while the
// count is owed.
void ChatHistory::askAgainWhileUnsettled() {
  const bool owed = !files_.payCount("CreateLoadXMLFile(): SaveMessageTOXML()");
  if ((owed || !flushing_.empty()) && writeLater_) {
    writeAsked_ = true;
    writeLater_();
  }
}

// After every write that leaves messages waiting, so that no end of the
// program, a kill included, takes them. A file that cannot take more keeps
// what it has, and the lines it lacks go in one of their own.
void ChatHistory::keepWaiting() {
  std::string problem;
  for (std::size_t i = 0; i < unwritten_.size(); ++i) {
    Batch& batch = unwritten_[i];
    if (batch.keptLines == batch.entries.size()) continue;
    if (batch.kept.keep({batch.asKept()}, problem)) {
      batch.keptLines = batch.entries.size();
    } else if (!batch.kept.file().empty()) {
      const auto from = static_cast<std::ptrdiff_t>(batch.keptLines);
      Batch rest{batch.path, {batch.entries.begin() + from, batch.entries.end()},
                 {batch.unread.begin() + from, batch.unread.end()}, KeptChatLines(agentFolder_, keptTag(kind_))};
      batch.entries.resize(batch.keptLines);
      batch.unread.resize(batch.keptLines);
      unwritten_.insert(unwritten_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(rest));
    }
  }
  const bool keptAll = waitingKept();
  if (keptAll_ && !keptAll)
    report("CreateLoadXMLFile(): SaveMessageTOXML()", "the lines that wait cannot be kept: " + problem);
  keptAll_ = keptAll;
}

KeptChatLines::Place ChatHistory::keptPlace() const {
  KeptChatLines::Place place = KeptChatLines::Place::Lasting;
  for (const Batch& batch : unwritten_) {
    if (batch.keptLines < batch.entries.size()) return KeptChatLines::Place::None;
    if (batch.kept.place() == KeptChatLines::Place::UntilLogout) place = KeptChatLines::Place::UntilLogout;
  }
  return place;
}

std::string ChatHistory::keptIn() const {
  std::string files;
  for (const Batch& batch : unwritten_)
    if (!batch.kept.file().empty()) files += (files.empty() ? "" : ", ") + batch.kept.file();
  return files;
}

std::size_t ChatHistory::waitingLines() const {
  std::size_t lines = 0;
  for (const Batch& batch : unwritten_) lines += batch.entries.size();
  return lines;
}

void ChatHistory::store(const std::string& from, int fromDbId, TDateTime time, const std::string& text,
                        bool windowInFront) {
  if (forcedSaving_ || options().saveChats)
    append(from, fromDbId, time, text, windowInFront);
  else
    pending_.push_back({from, fromDbId, text, time});
}

void ChatHistory::saveAll() {
  open(false);
  // Without a file (no peer yet) the kept lines wait for the next "Save all".
  if (isOpen()) {
    for (const TSingleMessage& line : pending_) append(line.fromname, line.fromdbid, line.dt, line.msg, true);
    pending_.clear();
  }
  forcedSaving_ = true;
}

void ChatHistory::resetUnread() {
  flush();
  if (path_.empty() || !options().saveChats) return;
  files_.update(path_, {}, [](const std::string&) { return std::string("0"); }, "FormActivate(): SaveToStream()");
}

void ChatHistory::reset() {
  flush();
  forcedSaving_ = false;
  pending_.clear();
  path_.clear();
}
