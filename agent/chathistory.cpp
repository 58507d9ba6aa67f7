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

}  // namespace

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
      files_({windowName(keptTag(kind)), std::move(log), nullptr}),
      kept_(agentFolder_, keptTag(kind)) {}

ChatHistory::~ChatHistory() {
  // The window is going, and with the program's end its log too: what still
  // cannot be written is kept for the next start without a word here.
  files_.voice() = {files_.voice().window, nullptr, nullptr};
  flush();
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
  if (kind_ == Kind::OneToOne) {
    std::string account = account_.userName;
    if (account.empty()) account = account_.kerberos ? "Kerberos" : "NoName";
    folder += fittingName(folder, folderName(account), "_" + std::to_string(account_.ownDbId)) + "/";
  }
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
  std::string path;
  if (kind_ == Kind::OneToOne) {
    bool ready = false;
    path = oneToOnePath(ready);
    if (!ready) return {};
  } else {
    platform::makePrivateFolders(folder());
    path = folder() + OPAQUE_encodeKOVE_TF("MultipleChat") + ".xml";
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
  if (unwritten_.empty() || unwritten_.back().path != path_) unwritten_.push_back({path_, {}, 0});
  Batch& batch = unwritten_.back();
  batch.entries.push_back({std::to_string(fromDbId), from, UT_KoveXMLChatTime(time), message});
  if (kind_ == Kind::OneToOne && fromDbId != account_.ownDbId && !windowInFront) ++batch.unread;
  if (!writeLater_) {
    flush();
  } else if (!writeAsked_) {
    writeAsked_ = true;
    writeLater_();
  }
}

void ChatHistory::flush() {
  writeAsked_ = false;
  if (unwritten_.empty()) return;
  for (Batch& batch : std::exchange(unwritten_, {})) {
    if (!files_.update(batch.path, batch.entries, countedWith(batch.unread), "CreateLoadXMLFile(): SaveMessageTOXML()"))
      unwritten_.push_back(std::move(batch));
  }
  keepWaiting();
  if (unwritten_.empty()) {
    cannotWrite_ = false;
  } else if (!cannotWrite_) {
    cannotWrite_ = true;
    files_.voice().tell({Notice::Unwritable, {}});
  }
}

// After every write that leaves messages waiting, so that no end of the
// program, a kill included, takes them.
void ChatHistory::keepWaiting() {
  if (unwritten_.empty() && kept_.file().empty()) return;
  std::vector<KeptChatLines::Batch> batches;
  for (const Batch& batch : unwritten_) {
    KeptChatLines::Batch& kept = batches.emplace_back(KeptChatLines::Batch{batch.path, {}, batch.unread});
    for (const Entry& e : batch.entries) kept.lines.push_back({e.senderId, e.senderName, e.time, e.message});
  }
  std::string problem;
  const bool kept = kept_.keep(batches, problem);
  if (!kept && keptAll_)
    report("CreateLoadXMLFile(): SaveMessageTOXML()", "the lines that wait cannot be kept: " + problem);
  keptAll_ = kept;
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
