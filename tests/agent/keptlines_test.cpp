// Chat lines that wait for their history: kept in a file of their own, and
// written at the next start once, whatever ended the run and whatever the disk
// allows.
#include "agent/chathistory.h"
#include "agent/interruptedwrites.h"
#include "agent/keptchatlines.h"

#include "foundation/scrambler.h"
#include "foundation/utility.h"
#include "support/chathistoryfixture.h"
#include "support/diskfaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace historytest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A long text as its length and first letter, so a failure stays readable.
std::string shown(const std::string& text) {
  return text.size() <= 40 ? text : std::to_string(text.size()) + " x " + text.substr(0, 1);
}

std::vector<std::string> shown(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& text : texts) out.push_back(shown(text));
  return out;
}

std::vector<std::string> storedTexts(const std::string& path) {
  std::vector<std::string> out;
  for (const Entry& e : readDocument(path).entries) out.push_back(shown(e.message));
  return out;
}

// Bob's lines as a window would have kept them, one a second from 10.00.00.
std::vector<KeptChatLines::Line> keptLines(const std::vector<std::string>& texts) {
  std::vector<KeptChatLines::Line> lines;
  for (std::size_t i = 0; i < texts.size(); ++i)
    lines.push_back({"5", "Bob", UT_KoveXMLChatTime(at(10, 0) + static_cast<double>(i) / 86400), texts[i]});
  return lines;
}

class KeptLines : public ChatHistoryTest {
 protected:
  std::string bobsHistory() const { return peerFile("bob", 5); }
  // Lines of an earlier run, kept for bob's history.
  void keepForBob(const std::vector<std::string>& texts, long long unread = 0) {
    KeptChatLines kept(agentFolder(), 'O');
    std::string problem;
    ASSERT_TRUE(kept.keep({{bobsHistory(), keptLines(texts), unread}}, problem)) << problem;
  }
};

// A line repeated within one second is two lines: the second one, kept while
// the history could not be written, is written at the next start beside the first.
TEST_F(KeptLines, ALineRepeatedInTheSameSecondIsWrittenAgain) {
  const std::string historyFolder = agentFolder() + "XMLChat";
  writeFile(bobsHistory(), ChatHistory::serialize(numbered(3, "8")));
  {
    std::optional<ChatHistory> history(single(5, "bob"));
    history->open(false);
    history->append("Bob", 5, at(10, 0) + 0.10 / 86400, "ok", false);
    testsupport::ReadOnlyBind readOnly(historyFolder);
    if (!readOnly.mounted()) GTEST_SKIP() << readOnly.reason();
    history->append("Bob", 5, at(10, 0) + 0.45 / 86400, "ok", false);
    history->append("Bob", 5, at(10, 0, 1), "and one more", false);
    ASSERT_EQ(history->waitingLines(), 2u);
    ASSERT_TRUE(history->waitingKept());
    history.reset();  // ended while the history cannot be written
  }
  ChatHistory::writeKeptLines(agentFolder(), log());
  EXPECT_EQ(storedTexts(bobsHistory()), (std::vector<std::string>{"m0", "m1", "m2", "ok", "ok", "and one more"}));
  EXPECT_EQ(readDocument(bobsHistory()).unread, "11");
  EXPECT_TRUE(keptFiles().empty());
}

struct KillCase {
  const char* name;
  std::string killAt;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class KilledRestore : public KeptLines, public testing::WithParamInterface<KillCase> {};

// A start killed as it writes the kept lines into the history, before or after
// the history took its new file: the next start stores each line once, long
// ones included, in their order.
TEST_P(KilledRestore, StoresEachLineOnce) {
  std::vector<std::string> texts;
  for (int i = 0; i < 60; ++i)
    texts.push_back(i % 10 == 3 ? std::string(10000, static_cast<char>('a' + i / 10)) : "line " + std::to_string(i));
  writeFile(bobsHistory(), ChatHistory::serialize(numbered(3)));
  ASSERT_NO_FATAL_FAILURE(keepForBob(texts));

  HistoryPeer killed(GetParam().killAt, {"restore", agentFolder()});
  EXPECT_EQ(killed.outcome().rfind("killed at ", 0), 0u) << killed.process.errors();
  RemoveInterruptedWrites();
  ChatHistory::writeKeptLines(agentFolder(), log());

  std::vector<std::string> expected = {"m0", "m1", "m2"};
  expected.insert(expected.end(), texts.begin(), texts.end());
  EXPECT_EQ(storedTexts(bobsHistory()), shown(expected));
  EXPECT_TRUE(keptFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KilledRestore,
    testing::Values(KillCase{"BeforeTheHistoryIsReplaced", "rename:before:/XMLChat/"},
                    KillCase{"AfterTheHistoryIsReplaced", "rename:after:/XMLChat/"}),
    [](const testing::TestParamInfo<KillCase>& info) { return info.param.name; });

struct KeptWriteKill {
  const char* name;
  int nth;  // of the kept file's writes, each ending in a rename
  std::vector<std::string> written;  // at the next start
};

void PrintTo(const KeptWriteKill& c, std::ostream* out) { *out << c.name; }

class KilledKeeping : public KeptLines, public testing::WithParamInterface<KeptWriteKill> {};

// A kill as lines are kept leaves the kept file whole, as it was before, or
// none: never an empty name that each start fails to read, and the start's
// sweep takes what the killed write left.
TEST_P(KilledKeeping, LeavesAWholeFileOrNone) {
  testsupport::ScopedEnv dataRoot("QUORVANE_DATA_ROOT", folder_.file("data"));
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", folder_.file("config"));
  const std::string historyFolder = agentFolder() + "XMLChat";
  fs::create_directories(historyFolder);
  testsupport::ReadOnlyBind readOnly(historyFolder);
  if (!readOnly.mounted()) GTEST_SKIP() << readOnly.reason();

  HistoryPeer killed("renames:before:/chatlines/:" + std::to_string(GetParam().nth),
              {"lines", agentFolder(), "bob", "one", "two"});
  EXPECT_EQ(killed.outcome().rfind("killed at rename", 0), 0u) << killed.process.errors();
  readOnly.release();
  RemoveInterruptedWrites();
  for (const std::string& file : keptFiles())
    EXPECT_EQ(fs::path(file).filename().string().rfind("waiting.", 0), 0u) << file;
  ChatHistory::writeKeptLines(agentFolder(), log());
  EXPECT_TRUE(logged_.empty()) << logged_.front();
  EXPECT_TRUE(keptFiles().empty());
  if (GetParam().written.empty()) EXPECT_FALSE(fs::exists(bobsHistory()));
  else EXPECT_EQ(storedTexts(bobsHistory()), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, KilledKeeping,
    testing::Values(KeptWriteKill{"TheFirst", 1, {}}, KeptWriteKill{"ARewrite", 2, {"one"}}),
    [](const testing::TestParamInfo<KeptWriteKill>& info) { return info.param.name; });

// A start killed as it rotates a history, between the archive's making and the
// history's replacement: the next opening finds the archive already made, and
// no second one holds the same messages.
TEST_F(KeptLines, AKillDuringARotationLeavesOneArchive) {
  const std::string whole = ChatHistory::serialize(numbered(1201));
  writeFile(bobsHistory(), whole);
  const std::string archive = accountFolder() + OPAQUE_encodeKOVE_TF("bob") + "_5_1.xml";

  HistoryPeer killed("link:after:_5_1.xml", {"open", agentFolder(), "bob"});
  EXPECT_EQ(killed.outcome(), "killed at link " + archive) << killed.process.errors();
  ChatHistory history = single(5, "bob");
  EXPECT_EQ(texts(history.open(true)).size(), 31u);
  EXPECT_EQ(readFile(archive), whole);
  EXPECT_EQ(readDocument(bobsHistory()).entries.size(), 30u);
  EXPECT_FALSE(fs::exists(accountFolder() + OPAQUE_encodeKOVE_TF("bob") + "_5_2.xml"));
}

// A full disk under both the kept lines and the history: the start cannot
// write them and leaves them where they are, in the lasting folder, for the
// start after, not in the runtime folder that the end of the session empties.
TEST_F(KeptLines, OnAFullDiskTheLinesStayInTheLastingFolder) {
  const std::string disk = folder_.file("disk");
  fs::create_directories(disk);
  testsupport::SmallFileSystem small(disk, 256 * 1024);
  if (!small.mounted()) GTEST_SKIP() << small.reason();
  testsupport::ScopedEnv state("XDG_STATE_HOME", disk + "/state");
  const std::string agent = disk + "/agent/";
  const std::string history = agent + "XMLChat/alice_9/" + OPAQUE_encodeKOVE_TF("bob") + "_5.xml";
  writeFile(history, ChatHistory::serialize(numbered(3)));
  std::vector<std::string> texts;
  for (int i = 0; i < 20; ++i) texts.push_back("line " + std::to_string(i));
  {
    KeptChatLines kept(agent, 'O');
    std::string problem;
    ASSERT_TRUE(kept.keep({{history, keptLines(texts), 0}}, problem)) << problem;
  }
  const auto keptIn = [&](const std::string& folder) {
    std::vector<std::string> files;
    std::error_code missing;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, missing)) files.push_back(entry.path());
    return files;
  };
  const std::vector<std::string> before = keptIn(disk + "/state/quorvane/chatlines");
  ASSERT_EQ(before.size(), 1u);
  const std::string keptBytes = readFile(before[0]);

  small.fill();
  ChatHistory::writeKeptLines(agent, log());
  EXPECT_EQ(keptIn(disk + "/state/quorvane/chatlines"), before);
  EXPECT_EQ(readFile(before[0]), keptBytes);
  EXPECT_TRUE(keptIn(folder_.file("quorvane/chatlines")).empty()) << "moved to the runtime folder";

  small.makeRoom();
  ChatHistory::writeKeptLines(agent, log());
  std::vector<std::string> expected = {"m0", "m1", "m2"};
  expected.insert(expected.end(), texts.begin(), texts.end());
  EXPECT_EQ(storedTexts(history), expected);
  EXPECT_TRUE(keptIn(disk + "/state/quorvane/chatlines").empty());
}

}  // namespace
