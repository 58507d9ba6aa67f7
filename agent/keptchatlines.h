#pragma once

#include <string>
#include <vector>

// Chat lines that wait because their history cannot be written, kept in a
// private file of their own (mode 0600, in "quorvane/chatlines/" of the user's
// state folder, else of the runtime folder) so that an agent that ends, by a
// quit, a signal or a kill, loses none of them; the next start writes them
// into their histories. The file is named only by this module
// ("waiting.XXXXXX") and says which agent folder it belongs to, so an agent
// takes only its own. Main thread only.
class KeptChatLines {
 public:
  struct Line {
    std::string senderId, senderName, time, message;  // as the history stores them
    bool operator==(const Line&) const = default;
  };
  struct Batch {
    std::string history;  // the file they go into
    std::vector<Line> lines;
    long long unread = 0;
    bool operator==(const Batch&) const = default;
  };

  // `kind` is the history's own tag, kept with its lines.
  KeptChatLines(std::string agentFolder, char kind);
  // The file stays: its lines wait for the next start.
  ~KeptChatLines() = default;
  KeptChatLines(KeptChatLines&&) = default;
  KeptChatLines& operator=(KeptChatLines&&) = default;

  // Leaves exactly `batches` in the file, in one atomic replacement; with none
  // the file goes. False, with the reason in `problem`, when no private place
  // can take them: they then wait in memory only.
  bool keep(const std::vector<Batch>& batches, std::string& problem);
  const std::string& file() const { return path_; }

  // The files earlier runs left for histories of `agentFolder`, each one now
  // held by the object that comes with it, oldest first. Files that cannot be
  // read are left where they are, with why in `problems`.
  struct Left;
  static std::vector<Left> leftByEarlierRuns(const std::string& agentFolder, std::vector<std::string>& problems);

  // The folders looked in, the first that can be used taking new files.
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
};
