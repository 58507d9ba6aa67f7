#pragma once

#include "agent/chathistoryfiles.h"
#include "agent/chathistoryformat.h"
#include "agent/keptchatlines.h"
#include "foundation/datetime.h"

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TIniMngKOVE;

// The chat history of one chat window: an XML file of the lines the window
// showed, oldest first. Opening replays the newest lines (and rotates a file of
// more than 1000 messages into a numbered archive beside it); every line shown
// afterwards is appended, or kept in memory while saving is off until "Save
// all". A line goes into the file in place, before its closing tag, as long as
// the file is the one this history last wrote; a file changed by another
// writer is read again and replaced whole, atomically, so nothing it stored is
// lost. Lines that come close together are written together, and lines that
// cannot be written wait for the next write. Main thread only.
class ChatHistory {
 public:
  ~ChatHistory();  // writes what waits
  ChatHistory(ChatHistory&&) = default;

  enum class Kind { MultiRecipient, OneToOne };

  // The "chatmessages" settings, read at each operation so a change applies at once.
  struct Options {
    bool saveChats = true;  // enable_save_chat > 0
    int linesToShow = 30;   // chat_msg_toshow
  };
  using OptionsSource = std::function<Options()>;
  static Options optionsOf(const TIniMngKOVE& settings);

  // The signed-in account a one-to-one history belongs to.
  struct Account {
    std::string userName;  // user_name for session 1, user_name2 for the other
    bool kerberos = false;
    int ownDbId = -1;      // the session's own database id
  };
  static Account accountOf(const TIniMngKOVE& settings, int coreId, int ownDbId);

  using Log = chathistory::Log;

  // One line for the view, as replayed from the file.
  struct Line {
    bool isDateLine = false;
    std::string date;  // date lines: "yyyy/mm/dd"
    int senderId = 0;  // -1: a system line
    std::string senderName;
    std::string text;
    TDateTime time = 0;
  };

  // A line shown while saving was off, kept for "Save all".
  struct TSingleMessage {
    std::string fromname;
    int fromdbid = 0;
    std::string msg;
    TDateTime dt = 0;
  };

  // The stored format (agent/chathistoryformat.h).
  using OpenFile = chathistory::OpenFile;
  using FileSpan = chathistory::FileSpan;
  using Entry = chathistory::Entry;
  using Document = chathistory::Document;
  using Reading = chathistory::Reading;
  static constexpr std::size_t kReplayedLength = chathistory::kReplayedLength;
  static std::string serialize(const Document& document) { return chathistory::serialize(document); }
  static std::optional<Document> parse(const std::string& bytes, std::string* error = nullptr) {
    return chathistory::parse(bytes, error);
  }
  static Reading read(const std::string& bytes) { return chathistory::read(bytes); }
  static std::string storedText(const std::string& text) { return chathistory::storedText(text); }

  static constexpr int kRotateAbove = 1000;
  static constexpr int kUnreadReplayCap = 100;

  // The multi-recipient history "<scrambled "MultipleChat">.xml": in
  // "XMLChat/<account>_<own id>/MultipleChat/" once setAccount named the
  // account, else in "XMLChat/" of the data folder, which is the user's own.
  static ChatHistory multiRecipient(std::string agentFolder, OptionsSource options, Log log);
  // A one-to-one history in "XMLChat/<account>_<own id>/"; its peer comes with setPeer.
  static ChatHistory oneToOne(std::string agentFolder, Account account, OptionsSource options, Log log);

  Kind kind() const { return kind_; }
  // The account is known once the window has its session.
  void setAccount(Account account) { account_ = std::move(account); }
  // One-to-one: the peer whose file the next open() uses; -1 for none.
  void setPeer(int dbId, const std::string& loginName);
  int peerId() const { return peerId_; }

  // Opens the file, creating it when missing; with `replay` rotates it when
  // needed and answers the lines to show, date lines between days and one for
  // today at the end. Without a peer (one-to-one) nothing happens.
  std::vector<Line> open(bool replay);
  bool isOpen() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

  // Asks the owner to call flush() soon, from its event loop, once changes
  // wait to be written. Without it every change is written at once.
  using WriteLater = std::function<void()>;
  void setWriteLater(WriteLater later) { writeLater_ = std::move(later); }
  // Writes the appended messages that wait, in one write. Everything that
  // reads the file or opens another one writes them first. Messages that
  // cannot be written wait, with their times, for the next write: the next
  // line, "Save all" or the next opening.
  void flush();
  bool waiting() const { return !unwritten_.empty(); }
  std::size_t waitingLines() const;
  // The last write failed and its messages wait.
  bool cannotWrite() const { return cannotWrite_; }
  // The messages that wait are also in private files of their own, so that
  // the next start writes them if this run cannot; false while some of them
  // are in memory only, no such file taking them.
  bool waitingKept() const { return keptPlace() != KeptChatLines::Place::None; }
  // Where every message that waits is kept: a place that outlasts the
  // session, the runtime folder, which the session's end empties, or none.
  KeptChatLines::Place keptPlace() const;
  // The files that keep them, ", " between two.
  std::string keptIn() const;

  // Writes the messages that earlier runs of the agent on `agentFolder` left
  // waiting into their histories, each by its time among those stored there,
  // once; those that still cannot be written wait for the next start. What
  // the window of a history is to be told of them it is told when it opens.
  static void writeKeptLines(const std::string& agentFolder, const Log& log);
  // The folder the histories of `agentFolder` are written in, with theirs
  // below it down to `depth` levels.
  struct Folders {
    std::string folder;
    int depth;
  };
  static Folders foldersWritten(const std::string& agentFolder);
  // A file name the agent makes for a history of this `kind` ('M' for the
  // group's, 'O' for a peer's) in `agentFolder`.
  static bool isHistoryName(const std::string& agentFolder, char kind, const std::string& path);

  using Notice = chathistory::Notice;
  using Notify = chathistory::Notify;
  void setNotify(Notify notify) { files_.voice().notify = std::move(notify); }

  // Appends one message to the open file; a blank text is not stored. In a
  // one-to-one history a peer's message counts as unread unless the window is in front.
  void append(const std::string& from, int fromDbId, TDateTime time, const std::string& text,
              bool windowInFront);
  // A line the window showed: appended while saving is on or after saveAll(),
  // kept for saveAll() otherwise.
  void store(const std::string& from, int fromDbId, TDateTime time, const std::string& text,
             bool windowInFront);
  // "Save all": opens without replay, appends the kept lines with their own
  // times, and from then on stores every line.
  void saveAll();
  bool forcedSaving() const { return forcedSaving_; }
  const std::vector<TSingleMessage>& pending() const { return pending_; }
  // The window came to the front: nothing is unread any more.
  void resetUnread();
  // The multi-recipient window's fresh start: no forced saving, no kept lines,
  // and the file to be opened again.
  void reset();

 private:
  ChatHistory(Kind kind, std::string agentFolder, OptionsSource options, Log log);

  // Messages for one file, in the order shown, which of them count as
  // unread, and the file that keeps them for the next start while they wait.
  struct Batch {
    std::string path;
    std::vector<Entry> entries;
    std::vector<bool> unread;
    KeptChatLines kept;
    std::size_t keptLines = 0;  // the first messages, which `kept` holds
    std::uint64_t write = 0;    // once written in place: the write, until it is flushed
    long long unreadCount() const;
    KeptChatLines::Batch asKept() const;
  };

  // The tag kept lines carry for the kind of their history, and the name of
  // its window in the log.
  static char keptTag(Kind kind) { return kind == Kind::MultiRecipient ? 'M' : 'O'; }
  static const char* windowName(char keptTag) { return keptTag == 'M' ? "TChat_Kove." : "TChatSingle_Kove."; }
  static std::string withSlash(std::string folder);

  std::string oneToOnePath(bool& ready);
  void keepWaiting();
  void askAgainWhileUnsettled();
  // Takes the batches whose flush is done out of flushing_, and puts those
  // whose write was undone back to wait; with `wait`, once every flush is done.
  void settle(bool wait);
  // Notices kept for the window of a history until it opens.
  static void tellWhenOpened(const std::string& path, const Notice& notice);
  static std::vector<Notice> noticesOnOpening(const std::string& path);
  std::vector<Line> replay(Document& document);
  void report(const std::string& detail, const std::string& exception = {}) const {
    files_.voice().report(detail, exception);
  }
  Options options() const;
  std::string folder() const;

  Kind kind_;
  std::string agentFolder_;
  OptionsSource options_;
  chathistory::HistoryFiles files_;
  Account account_;
  int peerId_ = -1;
  std::string peerLogin_;
  std::string path_;
  bool forcedSaving_ = false;
  std::vector<TSingleMessage> pending_;
  WriteLater writeLater_;
  bool writeAsked_ = false;
  std::vector<Batch> unwritten_;  // appended, not yet in their files
  std::vector<Batch> flushing_;   // in their file, not yet known on the disk
  bool cannotWrite_ = false;
  bool keptAll_ = true;  // the last keeping took every waiting message
  std::optional<KeptChatLines::Place> toldKept_;  // where the window was told the waiting messages are
};
