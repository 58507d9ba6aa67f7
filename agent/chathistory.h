#pragma once

#include "agent/keptchatlines.h"
#include "foundation/datetime.h"
#include "platform/filestamp.h"

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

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

  // A failure for the window's log: the line ("ERROR in TChat_Kove...") and the
  // message of the exception behind it, empty when there is none.
  using Log = std::function<void(const std::string& line, const std::string& exception)>;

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

  // Where a stored message goes on in the file it was read from: `size`
  // bytes at `at`, already in the file's form.
  struct OpenFile;  // closed with its last span
  struct FileSpan {
    std::shared_ptr<const OpenFile> file;
    off_t at = 0;
    off_t size = 0;
    bool operator==(const FileSpan&) const = default;
  };
  // The file as stored. Values are 8-bit texts as read, unchecked. A message
  // read from a file in this program's own layout keeps at most
  // kReplayedLength bytes and, when it is longer, where it lies in the file,
  // so a rewrite copies it whole from there.
  struct Entry {
    std::string senderId, senderName, time, message;
    std::optional<FileSpan> messageInFile = std::nullopt;  // the whole message, `message` its start
    bool operator==(const Entry&) const = default;
  };
  // The most of a message a replayed line holds: a view shows less, and one
  // character more tells it the message is cut.
  static constexpr std::size_t kReplayedLength = 4001;
  struct Document {
    std::string unread = "0";
    std::vector<Entry> entries;
    bool operator==(const Document&) const = default;
  };
  // The file's bytes: ISO-8859-1, a tab per level, CR LF.
  static std::string serialize(const Document& document);
  // Nothing, with the reason in `error`, for a file that is no history.
  static std::optional<Document> parse(const std::string& bytes, std::string* error = nullptr);
  // What can still be read of a file that may be damaged: the messages read
  // whole, in order, up to where it stops being a history, and why it stops
  // there (empty for a history). A file whose bytes do not match the encoding
  // it declares is also read as the format's own ISO-8859-1, which gives
  // every message back when only the declaration is wrong.
  struct Reading {
    Document document;
    std::string error;
  };
  static Reading read(const std::string& bytes);
  // A message as append() stores it: characters XML cannot hold dropped, then
  // blanks and tabs at its ends.
  static std::string storedText(const std::string& text);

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
  // The messages that wait are also in a private file of their own, so that
  // the next start writes them if this run cannot; false while no such file
  // can be written and they are in memory only.
  bool waitingKept() const { return unwritten_.empty() || keptAll_; }
  const std::string& keptIn() const { return kept_.file(); }

  // Writes the messages that earlier runs of the agent on `agentFolder` left
  // waiting into their histories, each by its time among those stored there,
  // once; those that still cannot be written wait for the next start.
  static void writeKeptLines(const std::string& agentFolder, const Log& log);

  // What the window tells the user about the file, each once: its messages
  // cannot be written (said again only after a write succeeded), or it was
  // damaged, kept aside whole as `copy`, and a new history holds what could
  // be read of it.
  struct Notice {
    enum Kind { Unwritable, Damaged } kind;
    std::string copy;
  };
  using Notify = std::function<void(const Notice&)>;
  void setNotify(Notify notify) { notify_ = std::move(notify); }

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

  // Messages for one file, in the order shown, and how many of them count as unread.
  struct Batch {
    std::string path;
    std::vector<Entry> entries;
    long long unread = 0;
  };
  // The file this history last wrote or read as it writes it: which file it
  // is, how it ends and what its count holds, so the next messages can go in
  // before its closing tag without reading it again.
  struct OnDisk {
    std::string path;
    platform::FileStamp stamp;
    std::string unread;
    bool emptyRoot = true;
    bool describes(int fd, const struct stat& st) const;
  };
  // The file's "unread" made from the stored one.
  using Recount = std::function<std::string(const std::string& stored)>;

  enum class Load { Missing, Read, Failed };
  // Reads the file; one that is no history is set aside and a new one holds
  // what could be read of it. One in this program's own layout is read a
  // buffer at a time, so a message of megabytes costs its first
  // kReplayedLength bytes and where the rest lies.
  Load load(const std::string& path, Document& document);
  bool write(const std::string& path, const Document& document, const char* context);
  void remember(const std::string& path, const struct stat& st, const Document& document);
  bool setAside(const std::string& path, const struct stat& st, const std::string& reason, const Document& readable);
  // Adds `entries` to the file and sets its count; false when it cannot be written.
  bool update(const std::string& path, const std::vector<Entry>& entries, const Recount& recount,
              const char* context);
  enum class InPlace { Done, Unknown, Failed };
  InPlace updateInPlace(const std::string& path, const std::vector<Entry>& entries, const Recount& recount,
                        const char* context);
  std::string oneToOnePath(bool& ready);
  void mergeOlderInto(const std::string& older, const std::string& newer);
  bool mergeInto(const Batch& batch);
  void keepWaiting();
  std::vector<Line> replay(Document& document);
  void rotate(Document& document, std::size_t first);
  void report(const std::string& detail, const std::string& exception = {}) const;
  void tell(const Notice& notice) const;
  Options options() const;
  std::string folder() const;

  Kind kind_;
  std::string agentFolder_;
  OptionsSource options_;
  Log log_;
  Notify notify_;
  Account account_;
  int peerId_ = -1;
  std::string peerLogin_;
  std::string path_;
  bool forcedSaving_ = false;
  std::vector<TSingleMessage> pending_;
  WriteLater writeLater_;
  bool writeAsked_ = false;
  std::vector<Batch> unwritten_;  // appended, not yet in their files
  bool cannotWrite_ = false;
  std::optional<OnDisk> onDisk_;
  KeptChatLines kept_;
  bool keptAll_ = true;  // the last keeping of the waiting messages succeeded
};
