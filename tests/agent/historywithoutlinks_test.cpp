// Histories on a file system that refuses second names of a file (vfat, USB
// drives, many network mounts): a history moves to its newer name by rename,
// a damaged file and an archive are copied whole beside the history before it
// is replaced, and a kill between the steps leaves every message under a name.
#include "agent/chathistory.h"

#include "foundation/scrambler.h"
#include "support/chathistoryfixture.h"
#include "support/limitedfs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace historytest;
namespace fs = std::filesystem;

// Twenty messages cut short in the eleventh.
std::string truncated() {
  const std::string whole = ChatHistory::serialize(numbered(20));
  return whole.substr(0, whole.find("<message>m10<") + 12);
}

std::string madeFolder(std::string folder) {
  fs::create_directories(folder);
  if (folder.back() == '/') folder.pop_back();
  return folder;
}

// The agent folder on the file system without links.
class WithoutLinks : public ChatHistoryTest {
 protected:
  void SetUp() override {
    if (!disk_.mounted()) GTEST_SKIP() << disk_.reason();
    fs::create_directories(accountFolder());
  }
  std::string bobsHistory() const { return peerFile("bob", 5); }
  std::string archive(int n) const {
    return accountFolder() + OPAQUE_encodeKOVE_TF("bob") + "_5_" + std::to_string(n) + ".xml";
  }
  // The names in bob's account folder that start with `start`.
  std::vector<std::string> named(const std::string& start) const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(accountFolder()))
      if (entry.path().filename().string().starts_with(start)) names.push_back(entry.path().string());
    return names;
  }

  testsupport::LimitedFileSystem disk_{madeFolder(agentFolder()), {.links = true}};
};

TEST_F(WithoutLinks, ADamagedHistoryIsKeptAsideAndWhatCanBeReadGoesOn) {
  writeFile(bobsHistory(), truncated());
  ChatHistory history = single(5, "bob");

  EXPECT_EQ(texts(history.open(true)),
            (std::vector<std::string>{"< 2013/05/27 >", "m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"}));
  const std::string aside = bobsHistory() + ".damaged-20130527-120000";
  EXPECT_EQ(readFile(aside), truncated());
  EXPECT_EQ(notices_, std::vector<std::string>{"damaged " + aside});

  history.append("Bob", 5, at(12, 1), "goes on", true);
  EXPECT_FALSE(history.waiting());
  const Document stored = readDocument(bobsHistory());
  ASSERT_EQ(stored.entries.size(), 11u);
  EXPECT_EQ(stored.entries.back().message, "goes on");
}

// The history of the older name ("5.xml") alone moves to the login's name;
// beside a newer one, the two are merged by time.
struct OlderNameCase {
  const char* name;
  bool newerExists;
  std::vector<std::string> shown;
};

void PrintTo(const OlderNameCase& c, std::ostream* out) { *out << c.name; }

class OlderName : public WithoutLinks, public testing::WithParamInterface<OlderNameCase> {};

TEST_P(OlderName, IsShownAndLeftUnderTheLoginsName) {
  const std::string older = accountFolder() + "5.xml";
  writeFile(older, ChatHistory::serialize(numbered(2, "1")));
  if (GetParam().newerExists) {
    Document newer;
    newer.entries = {{"9", "Alice", "2013/05/27 09.30.00", "newer"}};
    writeFile(bobsHistory(), ChatHistory::serialize(newer));
  }

  ChatHistory history = single(5, "bob");
  EXPECT_EQ(texts(history.open(true)), GetParam().shown);
  EXPECT_EQ(history.path(), bobsHistory());
  EXPECT_FALSE(fs::exists(older));
  EXPECT_EQ(readDocument(bobsHistory()).unread, "1");
  EXPECT_EQ(logged_, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Histories, OlderName,
    testing::Values(OlderNameCase{"Alone", false, {"< 2013/05/27 >", "m0", "m1"}},
                    OlderNameCase{"BesideANewer", true, {"< 2013/05/27 >", "m0", "m1", "newer"}}),
    [](const testing::TestParamInfo<OlderNameCase>& info) { return info.param.name; });

TEST_F(WithoutLinks, ARotationKeepsTheWholeHistoryInItsArchive) {
  const std::string whole = ChatHistory::serialize(numbered(1201));
  writeFile(bobsHistory(), whole);

  ChatHistory history = single(5, "bob");
  EXPECT_EQ(texts(history.open(true)).size(), 31u);
  EXPECT_EQ(readFile(archive(1)), whole);
  EXPECT_EQ(readDocument(bobsHistory()).entries.size(), 30u);
  EXPECT_EQ(named(OPAQUE_encodeKOVE_TF("bob") + "_5_").size(), 1u);
}

// An opening killed right after it gave a file its new name: the history
// holds all it held under its own name, the other name holds the same, and
// the next opening goes on from there without a second copy.
struct KilledMoveCase {
  const char* name;
  std::string before;       // bob's history, or empty
  bool olderName;           // "5.xml" holds two messages
  std::string named;        // the start of the name the file took
  std::size_t nextOpening;  // lines the next opening shows
};

void PrintTo(const KilledMoveCase& c, std::ostream* out) { *out << c.name; }

class KilledMove : public WithoutLinks, public testing::WithParamInterface<KilledMoveCase> {};

TEST_P(KilledMove, LeavesEachFileUnderAName) {
  const KilledMoveCase& c = GetParam();
  if (!c.before.empty()) writeFile(bobsHistory(), c.before);
  if (c.olderName) writeFile(accountFolder() + "5.xml", ChatHistory::serialize(numbered(2)));
  const std::string held = c.before.empty() ? ChatHistory::serialize(numbered(2)) : c.before;

  HistoryPeer killed("renameat2:after:" + c.named, {"open", agentFolder(), "bob"});
  EXPECT_EQ(killed.outcome().rfind("killed at renameat2 " + accountFolder() + c.named, 0), 0u)
      << killed.process.errors();
  EXPECT_EQ(readFile(bobsHistory()), held);
  const std::vector<std::string> names = named(c.named);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(readFile(names[0]), held);
  EXPECT_FALSE(fs::exists(accountFolder() + "5.xml"));

  ChatHistory history = single(5, "bob");
  EXPECT_EQ(texts(history.open(true)).size(), c.nextOpening);
  EXPECT_EQ(named(c.named), names) << "a second copy of the same messages";
  EXPECT_EQ(readFile(names[0]), held);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, KilledMove,
    testing::Values(KilledMoveCase{"ToTheLoginsName", "", true, OPAQUE_encodeKOVE_TF("bob") + "_5.xml", 3},
                    KilledMoveCase{"ADamagedHistoryAside", truncated(), false,
                                   OPAQUE_encodeKOVE_TF("bob") + "_5.xml.damaged-", 11},
                    KilledMoveCase{"ToTheArchive", ChatHistory::serialize(numbered(1201)), false,
                                   OPAQUE_encodeKOVE_TF("bob") + "_5_1.xml", 31}),
    [](const testing::TestParamInfo<KilledMoveCase>& info) { return info.param.name; });

}  // namespace
