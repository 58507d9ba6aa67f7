/*
 * Gives chat history tests a clock they control, folders of their own and readable records of what
 * a history logs and reports. The fixture's callbacks capture the fixture itself, so a history
 * made by group() or single() must not be used after the test object is gone. The free functions
 * prepare and read history files directly, beside the class under test. HistoryPeer runs the work
 * in a child process instead, so that it can be killed halfway.
 */
#include "support/chathistoryfixture.h"

#include "foundation/scrambler.h"
#include "foundation/utility.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <sys/stat.h>

namespace historytest {

namespace fs = std::filesystem;

// Set during static initialisation, so at() must not be called from another source file's static
// initialiser.
const TDateTime kDay = EncodeDate(2013, 5, 27);

TDateTime at(int hour, int minute, int second) { return kDay + EncodeTime(hour, minute, second, 0); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, not an error.
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

Document readDocument(const std::string& path) {
  std::string error;
  const std::optional<Document> document = ChatHistory::parse(readFile(path), &error);
  EXPECT_TRUE(document) << path << ": " << error;
  // A failed parse marks the test as failed but lets it go on with an empty document.
  return document.value_or(Document{});
}

Document numbered(int count, const std::string& unread) {
  Document document;
  document.unread = unread;
  // TDateTime counts in days, so i / 86400.0 is i seconds: message 3 is stamped 09:00:03. With an
  // integer divisor the first 86400 messages would all share one time.
  for (int i = 0; i < count; ++i)
    document.entries.push_back({"5", "Bob", UT_KoveXMLChatTime(at(9, 0) + i / 86400.0), "m" + std::to_string(i)});
  return document;
}

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& line : lines) out.push_back(line.isDateLine ? "< " + line.date + " >" : line.text);
  return out;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Keeps the permission bits and drops the file type: 0100600 becomes 0600.
  return st.st_mode & 0777;
}

// The source reads now_ at each call, so a test moves the time by assigning now_.
ChatHistoryTest::ChatHistoryTest() : now_(at(12, 0)) { setNowSource([this] { return now_; }); }

// The clock source outlives the test unless it is reset here, and would then read a destroyed
// now_.
ChatHistoryTest::~ChatHistoryTest() { setNowSource({}); }

ChatHistory::OptionsSource ChatHistoryTest::options() {
  // Returns a copy of the options as they are at that moment, so a test can change options_ after
  // the history is made.
  return [this] { return options_; };
}

ChatHistory::Log ChatHistoryTest::log() {
  return [this](const std::string& line, const std::string& exception) { logged_.push_back(line + " | " + exception); };
}

ChatHistory ChatHistoryTest::group() {
  ChatHistory history = ChatHistory::multiRecipient(agentFolder(), options(), log());
  history.setNotify(notify());
  return history;
}

ChatHistory ChatHistoryTest::single(int peer, const std::string& login, const std::string& account, int ownId) {
  // accountFolder() and peerFile() are fixed to alice_9, which fits only the default account and
  // ownId.
  ChatHistory history = ChatHistory::oneToOne(agentFolder(), {account, false, ownId}, options(), log());
  history.setPeer(peer, login);
  history.setNotify(notify());
  return history;
}

ChatHistory::Notify ChatHistoryTest::notify() {
  return [this](const ChatHistory::Notice& notice) {
    switch (notice.kind) {
      case ChatHistory::Notice::Damaged: notices_.push_back("damaged " + notice.copy); break;
      case ChatHistory::Notice::KeptLinesDamaged: notices_.push_back("kept lines damaged " + notice.copy); break;
      case ChatHistory::Notice::Unwritable:
        notices_.push_back(notice.kept == KeptChatLines::Place::Lasting       ? "unwritable"
                           : notice.kept == KeptChatLines::Place::UntilLogout ? "unwritable, kept until logout"
                                                                              : "unwritable, not kept");
        break;
    }
  };
}

std::string ChatHistoryTest::peerFile(const std::string& login, int peer) const {
  return accountFolder() + OPAQUE_encodeKOVE_TF(login) + "_" + std::to_string(peer) + ".xml";
}

std::vector<std::string> ChatHistoryTest::keptFiles() const {
  std::vector<std::string> files;
  // These follow the environment set by state_ and runtime_: the state home is the "state"
  // subfolder, the runtime folder is the temporary folder itself.
  for (const std::string& folder : {folder_.file("state/quorvane/chatlines"), folder_.file("quorvane/chatlines")}) {
    // With an error code, a folder that was never made yields no entries instead of throwing.
    std::error_code missing;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, missing))
      files.push_back(entry.path().string());
  }
  return files;
}

namespace {

std::vector<std::string> peerArguments(const std::string& killAt, const std::vector<std::string>& command) {
  std::vector<std::string> arguments;
  // The kill option goes before the command; with an empty killAt it is left out and the peer runs
  // to its end.
  if (!killAt.empty()) arguments = {"--kill", killAt};
  arguments.insert(arguments.end(), command.begin(), command.end());
  return arguments;
}

}  // namespace

HistoryPeer::HistoryPeer(const std::string& killAt, const std::vector<std::string>& command)
    : process(CHAT_HISTORY_PEER, peerArguments(killAt, command)) {}

std::string HistoryPeer::outcome() {
  using namespace std::chrono_literals;
  // The 20 seconds count for each line, not for the whole run; a peer that says nothing gives an
  // empty string.
  std::string last;
  while (std::optional<std::string> line = process.readLine(20s)) last = *line;
  return last;
}

}  // namespace historytest
