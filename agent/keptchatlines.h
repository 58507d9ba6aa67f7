#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Chat lines that wait because their history cannot be written, kept in a
// private file of their own (mode 0600, in "quorvane/chatlines/" of the user's
// state folder, else of the runtime folder) so that an agent that ends, by a
// quit, a signal or a kill, loses none of them; the next start writes them
// into their histories. The file is named only by this module
// ("waiting.XXXXXX"), appears whole under its name or not at all, and says
// which agent folder it belongs to, so an agent takes only its own. Main
// thread only.
class KeptChatLines {
 public:
  struct Line {
    std::string senderId, senderName, time, message;  // as the history stores them
    bool operator==(const Line&) const = default;
  };
  // The history as the write of a batch into it leaves it, recorded before
  // that write takes its place: the history holds the batch once it is so.
  struct Written {
    long long size = 0;
    std::string digest;  // SHA-256 of its bytes, in hex
    bool operator==(const Written&) const = default;
  };
  struct Batch {
    std::string history;  // the file they go into
    std::vector<Line> lines;
    long long unread = 0;
    std::optional<Written> written = std::nullopt;
    bool operator==(const Batch&) const = default;
  };

  // `kind` is the history's own tag, kept with its lines.
  KeptChatLines(std::string agentFolder, char kind);
  // The file stays: its lines wait for the next start.
  ~KeptChatLines() = default;
  KeptChatLines(KeptChatLines&&) = default;
  KeptChatLines& operator=(KeptChatLines&&) = default;

  // Leaves exactly `batches` in the file, in one atomic replacement; with none
  // the file goes. A file that exists is replaced where it is; a new one goes
  // in the first folder that takes it. False, with the reason in `problem`,
  // when no place takes them: a file that exists then keeps what it held.
  bool keep(const std::vector<Batch>& batches, std::string& problem);
  const std::string& file() const { return path_; }

  // Where the file is: in a folder that outlasts the session, or in the
  // runtime folder, which the end of the session empties.
  enum class Place { None, Lasting, UntilLogout };
  Place place() const;

  // The files earlier runs left for histories of `agentFolder`, each one now
  // held by the object that comes with it, oldest first. A file is taken only
  // with one name, and only when each of its histories is one that `ours`
  // owns. A damaged file is kept aside as "<file>.damaged-<stamp>" and gives
  // the lines read whole before the damage, with the copy's name in
  // `damagedCopy`. Files that cannot be taken are left where they are, with
  // why in `problems`.
  struct Left;
  using Owns = std::function<bool(char kind, const std::string& history)>;
  static std::vector<Left> leftByEarlierRuns(const std::string& agentFolder, const Owns& ours,
                                             std::vector<std::string>& problems);

  // The folders looked in, the first that can be used taking new files; the
  // lasting ones first.
  static std::vector<std::string> folders();

 private:
  std::string agentFolder_;
  char kind_;
  std::string path_;  // empty until lines are kept
};

struct KeptChatLines::Left {
  KeptChatLines holder;
  char kind;
  std::vector<Batch> batches;
  std::string damagedCopy;  // empty for a file read whole
};
