#include "agent/chathistory.h"

#include "foundation/scrambler.h"
#include "foundation/utility.h"
#include "support/chathistoryfixture.h"
#include "support/diskfaults.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace historytest;
namespace fs = std::filesystem;

// --- the file ---------------------------------------------------------------------

struct Stored {
  int senderId;
  std::string name;
  std::string text;      // as the window shows it
  std::string readBack;  // as the history gives it back
};

const std::vector<Stored> kMessages = {
    {7, "Zo\xEB", "Caff\xE8 \xE0 9 ore?", "Caff\xE8 \xE0 9 ore?"},
    {7, "Zo\xEB", "Costa 5 \x80, \x93pagato\x94 \x99", "Costa 5 \x80, \x93pagato\x94 \x99"},
    {9, "Ann", "if a<b && c>d then \"ok\"", "if a<b && c>d then \"ok\""},
    {9, "Ann", " \t edge blanks \t ", "edge blanks"},
    {9, "Ann", "bell\x07here\x1F", "bellhere"},
    {9, "Ann", "one\r\ntwo\rthree", "one\r\ntwo\rthree"},
    {-1, "System", "Zo\xEB is offline", "Zo\xEB is offline"},
};

std::string goldenPath() { return AGENT_TEST_DATA "/chathistory.xml"; }

TEST_F(ChatHistoryTest, MessagesWrittenAsTheGoldenFileAndReadBack) {
  ChatHistory history = group();
  history.open(true);
  for (std::size_t i = 0; i < kMessages.size(); ++i)
    history.append(kMessages[i].name, kMessages[i].senderId, at(9, 5, static_cast<int>(i)), kMessages[i].text, false);

  EXPECT_EQ(readFile(history.path()), readFile(goldenPath()));

  const std::vector<Line> lines = history.open(true);
  ASSERT_EQ(lines.size(), kMessages.size() + 1);  // the day's date line first
  EXPECT_TRUE(lines.front().isDateLine);
  EXPECT_EQ(lines.front().date, "2013/05/27");
  for (std::size_t i = 0; i < kMessages.size(); ++i) {
    const Line& line = lines[i + 1];
    EXPECT_FALSE(line.isDateLine);
    EXPECT_EQ(line.senderId, kMessages[i].senderId);
    EXPECT_EQ(line.senderName, kMessages[i].name);
    EXPECT_EQ(line.text, kMessages[i].readBack) << i;
    EXPECT_EQ(UT_KoveXMLChatTime(line.time), UT_KoveXMLChatTime(at(9, 5, static_cast<int>(i))));
  }
  EXPECT_TRUE(logged_.empty());
}

TEST_F(ChatHistoryTest, ANewHistoryIsAnEmptyRootInPrivateFolders) {
  ChatHistory history = single(5, "bob");
  EXPECT_TRUE(history.open(true).empty()) << "a new file replays nothing";
  EXPECT_EQ(history.path(), peerFile("bob", 5));
  EXPECT_EQ(readFile(history.path()),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<messages unread=\"0\" ver=\"1.0\"/>\r\n");
  EXPECT_EQ(modeOf(history.path()), 0600u);
  EXPECT_EQ(modeOf(agentFolder() + "XMLChat"), 0700u);
  EXPECT_EQ(modeOf(accountFolder()), 0700u);
}

TEST_F(ChatHistoryTest, TheReaderTakesValuesByNameWhateverTheLayout) {
  ChatHistory history = group();
  history.open(false);
  writeFile(history.path(),
            "<?xml version='1.0' encoding='ISO-8859-1'?>\n<messages ver='1.0'   unread='0'>"
            "<chat><message>  hi \xE8 &#8364; </message><time>2013/05/27 09.05.00</time>\n\n"
            "<sender_name>Zo\xEB</sender_name>   <sender_id> 7 </sender_id><extra>x</extra></chat>"
            "<note/></messages>\n");
  const std::vector<Line> lines = history.open(true);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].senderId, 7);
  EXPECT_EQ(lines[1].senderName, "Zo\xEB");
  EXPECT_EQ(lines[1].text, "  hi \xE8 \x80 ");
}

TEST_F(ChatHistoryTest, ABlankTextIsNotStoredAndBlanksAroundATextAreDropped) {
  ChatHistory history = group();
  history.open(false);
  history.append("Ann", 9, at(9, 0), " \t  ", false);
  history.append("Ann", 9, at(9, 1), "\x01\x02", false);
  history.append("Ann", 9, at(9, 2), "  hello  ", false);
  // The characters XML cannot hold go first: the blanks they hid are at the ends then.
  history.append("Ann", 9, at(9, 3), "\x01 a\x02" "b \t\x03", false);
  const Document document = readDocument(history.path());
  ASSERT_EQ(document.entries.size(), 2u);
  EXPECT_EQ(document.entries[0].message, "hello");
  EXPECT_EQ(document.entries[1].message, "ab");
}

TEST_F(ChatHistoryTest, AnAppendKeepsWhatAnotherWriterStored) {
  ChatHistory history = group();
  history.open(false);
  history.append("Ann", 9, at(9, 0), "first", false);
  Document document = readDocument(history.path());
  document.entries.push_back({"3", "Other", "2013/05/27 09.00.30", "from elsewhere"});
  writeFile(history.path(), ChatHistory::serialize(document));
  history.append("Ann", 9, at(9, 1), "second", false);
  EXPECT_EQ(texts(history.open(true)),
            (std::vector<std::string>{"< 2013/05/27 >", "first", "from elsewhere", "second"}));
}

// --- appending in place -------------------------------------------------------------

// Whether `path` is still the file held open here: written in place, not
// replaced. Holding it keeps a replacement from taking its inode number.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~HeldFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool stillAt(const std::string& path) const {
    struct stat held {}, now {};
    return fd_ >= 0 && ::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
           held.st_dev == now.st_dev;
  }

 private:
  int fd_;
};

// A one-to-one history of bob (5) for alice (9) and what its file must hold.
class Appending : public ChatHistoryTest {
 protected:
  Appending() : history(single(5, "bob")) {
    history.open(false);
    path = history.path();
  }
  // A line of bob's, or of alice's own with `own`, one minute after the last.
  void line(const std::string& text, bool inFront = false, bool own = false) {
    const TDateTime time = at(10, 0) + minutes_++ / 1440.0;
    const int id = own ? 9 : 5;
    const std::string from = own ? "Alice" : "Bob";
    history.append(from, id, time, text, inFront);
    expected.entries.push_back({std::to_string(id), from, UT_KoveXMLChatTime(time), ChatHistory::storedText(text)});
    if (!own && !inFront) expected.unread = std::to_string(std::stoi(expected.unread) + 1);
  }

  ChatHistory history;
  std::string path;
  Document expected;

 private:
  int minutes_ = 0;
};

// Each step leaves the bytes that writing the whole file makes; only a count
// that changes its length has the file written whole.
TEST_F(Appending, GoesInPlaceAndLeavesTheBytesOfAWholeWrite) {
  struct Step {
    const char* name;
    std::function<void()> run;
    bool inPlace;
  };
  const Step steps[] = {
      {"OwnLineIntoTheEmptyFile", [&] { line("hello & <welcome>", false, true); }, true},
      {"LineBehind", [&] { line("one"); }, true},
      {"EightMoreBehind", [&] { for (int i = 2; i <= 9; ++i) line("line " + std::to_string(i)); }, true},
      {"TheCountGrowsADigit", [&] { line("ten"); }, false},
      {"LineInFront", [&] { line("seen", true); }, true},
      {"CodePageAndControlCharacters", [&] { line("\x80 \x93quoted\x94 a\x07" "b\r\nc \xE8"); }, true},
      {"ABurstInOneWrite",
       [&] {
         history.setWriteLater([] {});
         line("burst 1");
         line("burst 2", false, true);
         line("burst 3");
         history.flush();
         history.setWriteLater({});
       },
       true},
      {"ReadTheCountShrinks",
       [&] {
         history.resetUnread();
         expected.unread = "0";
       },
       false},
      {"LineAfterTheReset", [&] { line("after"); }, true},
      {"ReadAgainInPlace",
       [&] {
         history.resetUnread();
         expected.unread = "0";
       },
       true},
  };
  for (const Step& step : steps) {
    const HeldFile held(path);
    step.run();
    EXPECT_EQ(readFile(path), ChatHistory::serialize(expected)) << step.name;
    EXPECT_EQ(held.stillAt(path), step.inPlace) << step.name;
  }
  EXPECT_TRUE(logged_.empty());
}

// A file not in this program's own layout is read and written whole once;
// after that the lines go in place.
TEST_F(Appending, AFileInAnotherLayoutIsWrittenWholeOnce) {
  writeFile(path, "<?xml version='1.0' encoding='ISO-8859-1'?>\n<messages unread='0' ver='1.0'>\n"
                  "<chat><sender_id>5</sender_id><sender_name>Bob</sender_name><time>2013/05/27 09.00.00</time>"
                  "<message>from elsewhere</message></chat>\n</messages>\n");
  expected = readDocument(path);
  history.open(false);
  {
    const HeldFile held(path);
    line("first");
    EXPECT_FALSE(held.stillAt(path));
  }
  const HeldFile held(path);
  line("second");
  EXPECT_TRUE(held.stillAt(path));
  EXPECT_EQ(readFile(path), ChatHistory::serialize(expected));
}

// Another program rewrites the file in place with the same size and puts its
// time back, as a restore does, so inode, size and time are as the history
// left them: what it changed is not written over, a count that begins with the
// one the history wrote ("50" for "5") included.
struct SameStampEdit {
  const char* name;
  int lines;                // bob's, unread
  std::string unread;       // stored by the other program
  std::string lastMessage;  // of the same length, or one byte shorter for a count one longer
};

void PrintTo(const SameStampEdit& c, std::ostream* out) { *out << c.name; }

class SameStampEditTest : public Appending, public testing::WithParamInterface<SameStampEdit> {};

TEST_P(SameStampEditTest, IsNotWrittenOver) {
  for (int i = 0; i < GetParam().lines; ++i) line("line " + std::to_string(i));
  Document theirs = expected;
  theirs.unread = GetParam().unread;
  theirs.entries.back().message = GetParam().lastMessage;
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const std::string bytes = ChatHistory::serialize(theirs);
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(before.st_size));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
  expected = theirs;
  line("next");
  EXPECT_EQ(readFile(path), ChatHistory::serialize(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, SameStampEditTest,
    testing::Values(SameStampEdit{"ACountAndALine", 2, "0", "LINE 1"},
                    SameStampEdit{"ACountThatBeginsWithTheOneWritten", 5, "50", "line4"}),
    [](const testing::TestParamInfo<SameStampEdit>& info) { return info.param.name; });

// A crash in the middle of an append leaves the file cut short somewhere in
// the new line or in the closing tag after it. Read again, it gives every
// message but a cut one; the cut file is kept aside.
TEST_F(Appending, AFileCutDuringAnAppendReadsBackWholeButForTheLastLine) {
  line("m0", true);
  line("m1", true);
  const Document before = expected;
  const std::size_t lineStart = readFile(path).size() - std::string("</messages>\r\n").size();
  line("the last line", true);
  const std::string whole = readFile(path);
  const std::size_t lineEnd = whole.rfind("</chat>") + std::string("</chat>").size();
  const std::string aside = path + ".damaged-20130527-120000";
  // Without its last line break the file is still whole.
  for (std::size_t cut = lineStart; cut < whole.size() - 2; ++cut) {
    writeFile(path, whole.substr(0, cut));
    notices_.clear();
    const Document kept = cut < lineEnd ? before : expected;
    std::vector<std::string> shown = {"< 2013/05/27 >"};
    for (const Entry& e : kept.entries) shown.push_back(e.message);

    EXPECT_EQ(texts(single(5, "bob").open(true)), shown) << "cut at " << cut;
    EXPECT_EQ(readFile(path), ChatHistory::serialize(kept)) << "cut at " << cut;
    EXPECT_EQ(readFile(aside), whole.substr(0, cut)) << "cut at " << cut;
    EXPECT_EQ(notices_, std::vector<std::string>{"damaged " + aside}) << "cut at " << cut;
    fs::remove(aside);
  }
}

// --- a history that cannot be written ------------------------------------------------

TEST_F(Appending, ALineTheFullDiskCannotTakeWaitsUntilThereIsRoom) {
  const std::string historyFolder = agentFolder() + "XMLChat";
  history.flush();
  fs::remove_all(historyFolder);
  fs::create_directories(historyFolder);
  testsupport::SmallFileSystem disk(historyFolder, 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  history.open(false);
  line("one");
  const std::string stored = readFile(path);

  disk.fill();
  // Longer than the room left in the file's last page.
  line(std::string(5000, 'x'));
  line("three");
  EXPECT_EQ(readFile(path), stored) << "nothing of a line reached the file";
  EXPECT_TRUE(history.waiting());
  EXPECT_TRUE(history.cannotWrite());
  EXPECT_EQ(notices_, std::vector<std::string>{"unwritable"}) << "said once";

  disk.makeRoom();
  line("four");
  EXPECT_EQ(readFile(path), ChatHistory::serialize(expected));
  EXPECT_FALSE(history.waiting());
  EXPECT_FALSE(history.cannotWrite());

  disk.fill();
  line(std::string(5000, 'y'));
  EXPECT_EQ(notices_.size(), 2u) << "said again after a write succeeded";
}

// The history made unwritable; undo() makes it writable again.
struct Unwritable {
  std::string skipped;  // why the fault cannot be made here
  std::function<void()> undo;
};

Unwritable readOnly(const std::string& path) {
  auto bind = std::make_shared<testsupport::ReadOnlyBind>(path);
  if (!bind->mounted()) return {bind->reason(), {}};
  return {"", [bind] { bind->release(); }};
}

struct UnwritableCase {
  const char* name;
  std::function<Unwritable(const std::string& path)> make;
  bool bySaveAll;  // written again by "Save all", else by the next line
};

void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.name; }

class UnwritableTest : public Appending, public testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableTest, LinesWaitAndAreSaidOnceUntilTheFileCanBeWritten) {
  line("one");
  const std::string stored = readFile(path);
  Unwritable fault = GetParam().make(path);
  if (!fault.skipped.empty()) GTEST_SKIP() << fault.skipped;

  line("two");
  line("three", false, true);
  EXPECT_TRUE(history.cannotWrite());
  EXPECT_EQ(notices_, std::vector<std::string>{"unwritable"});
  fault.undo();
  EXPECT_EQ(readFile(path), stored) << "nothing of a line reached the file";

  if (GetParam().bySaveAll) history.saveAll();
  else line("four");
  EXPECT_EQ(readFile(path), ChatHistory::serialize(expected));
  EXPECT_FALSE(history.waiting());
  EXPECT_FALSE(history.cannotWrite());
  EXPECT_EQ(notices_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnwritableTest,
    testing::Values(UnwritableCase{"ReadOnlyFolder",
                                   [](const std::string& path) { return readOnly(fs::path(path).parent_path()); },
                                   false},
                    UnwritableCase{"ReadOnlyFile", [](const std::string& path) { return readOnly(path); }, true},
                    UnwritableCase{"AFolderInItsPlace",
                                   [](const std::string& path) {
                                     fs::rename(path, path + ".away");
                                     fs::create_directory(path);
                                     return Unwritable{"", [path] {
                                                         fs::remove(path);
                                                         fs::rename(path + ".away", path);
                                                       }};
                                   },
                                   false}),
    [](const testing::TestParamInfo<UnwritableCase>& info) { return info.param.name; });

// --- lines kept for the next start ----------------------------------------------------

// Lines that cannot be written are in a private file at once, so no end of
// the agent, a kill included, loses them; the next start writes them into the
// history among the lines stored since, by time, once, and removes the file.
TEST_F(Appending, LinesThatWaitAreKeptAndTheNextStartWritesThemOnce) {
  line("one");
  Unwritable fault = readOnly(fs::path(path).parent_path());
  if (!fault.skipped.empty()) GTEST_SKIP() << fault.skipped;
  line("two");
  line("three", false, true);
  const std::vector<std::string> kept = keptFiles();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(modeOf(kept[0]), 0600u);
  EXPECT_EQ(modeOf(folder_.file("state/quorvane/chatlines")), 0700u);
  EXPECT_EQ(history.waitingLines(), 2u);
  EXPECT_TRUE(history.waitingKept());
  { ChatHistory ending = std::move(history); }
  fault.undo();

  // The next run stored a later line before the kept ones could be written.
  ChatHistory next = single(5, "bob");
  next.open(false);
  next.append("Bob", 5, at(11, 0), "later", true);
  expected.entries.push_back({"5", "Bob", "2013/05/27 11.00.00", "later"});

  logged_.clear();  // the failed writes
  ChatHistory::writeKeptLines(agentFolder(), log());
  EXPECT_EQ(readFile(path), ChatHistory::serialize(expected));
  EXPECT_TRUE(keptFiles().empty());
  EXPECT_TRUE(logged_.empty()) << logged_.front();
}

// Without a private place for them the lines wait in memory, said once, and
// are kept at the next write once a place is there: the runtime folder when
// the state folder cannot be used.
TEST_F(Appending, LinesWithNoPlaceToBeKeptWaitInMemory) {
  Unwritable fault = readOnly(fs::path(path).parent_path());
  if (!fault.skipped.empty()) GTEST_SKIP() << fault.skipped;
  writeFile(folder_.file("state"), "a file where the state folder would be");
  writeFile(folder_.file("quorvane"), "and one where the runtime folder would be");
  line("one");
  line("two");
  EXPECT_EQ(history.waitingLines(), 2u);
  EXPECT_FALSE(history.waitingKept());
  EXPECT_EQ(std::count_if(logged_.begin(), logged_.end(),
                          [](const std::string& l) { return l.find("cannot be kept") != std::string::npos; }),
            1);

  fs::remove(folder_.file("quorvane"));  // the runtime folder takes them
  line("three");
  EXPECT_TRUE(history.waitingKept());
  ASSERT_EQ(keptFiles().size(), 1u);
  EXPECT_EQ(keptFiles()[0].rfind(folder_.file("quorvane/chatlines/"), 0), 0u) << keptFiles()[0];
  fault.undo();
  line("four");
  EXPECT_EQ(readFile(path), ChatHistory::serialize(expected));
  EXPECT_TRUE(keptFiles().empty());
}

struct LeftFileCase {
  const char* name;
  std::string agentFolder;  // of the file; empty: the test's own
  char kind;
  std::string history;      // under the agent folder, unless it starts with '/'
  bool taken;
  std::string existing = {};  // what the file named held before
};

void PrintTo(const LeftFileCase& c, std::ostream* out) { *out << c.name; }

class LeftFileTest : public ChatHistoryTest, public testing::WithParamInterface<LeftFileCase> {};

// A start takes only the files of its own data folder, for histories it names
// itself; a line comes back as it was, whatever characters it holds.
TEST_P(LeftFileTest, IsTakenOnlyForTheHistoriesOfItsOwnFolder) {
  const LeftFileCase& c = GetParam();
  const std::string owner = c.agentFolder.empty() ? agentFolder() : folder_.file(c.agentFolder);
  const std::string history = c.history.front() == '/' ? folder_.file(c.history.substr(1)) : owner + c.history;
  if (!c.existing.empty()) writeFile(history, c.existing);
  const KeptChatLines::Line line{"5", "Bob\tB.", "2013/05/27 09.00.00", "a\\tb\r\nc\\"};
  KeptChatLines kept(owner, c.kind);
  std::string problem;
  ASSERT_TRUE(kept.keep({{history, {line}, 1}}, problem)) << problem;

  ChatHistory::writeKeptLines(agentFolder(), log());
  EXPECT_EQ(keptFiles().empty(), c.taken);
  if (!c.taken) {
    EXPECT_EQ(readFile(history), c.existing);
    EXPECT_EQ(fs::exists(history), !c.existing.empty());
    return;
  }
  const Document stored = readDocument(history);
  EXPECT_EQ(stored.unread, "1");
  ASSERT_EQ(stored.entries.size(), 1u);
  EXPECT_EQ(stored.entries[0], (Entry{line.senderId, line.senderName, line.time, line.message}));
}

const std::string kBob = OPAQUE_encodeKOVE_TF("bob");

INSTANTIATE_TEST_SUITE_P(
    Owners, LeftFileTest,
    testing::Values(LeftFileCase{"APeersHistory", "", 'O', "XMLChat/alice_9/" + kBob + "_5.xml", true},
                    LeftFileCase{"APeersHistoryOfTheOlderName", "", 'O', "XMLChat/alice_9/5.xml", true},
                    LeftFileCase{"TheGroupHistory", "", 'M', "XMLChat/" + OPAQUE_encodeKOVE_TF("MultipleChat") + ".xml",
                                 true},
                    LeftFileCase{"TheSecondAccountsGroupHistory", "", 'M',
                                 "XMLChat/bob_2/MultipleChat/" + OPAQUE_encodeKOVE_TF("MultipleChat") + ".xml", true},
                    LeftFileCase{"AGroupHistoryInAPeersPlace", "", 'M',
                                 "XMLChat/bob_2/" + OPAQUE_encodeKOVE_TF("MultipleChat") + ".xml", false},
                    LeftFileCase{"AnotherDataFolder", "other/ConferenceHovrel/", 'O', "XMLChat/alice_9/" + kBob + "_5.xml",
                                 false},
                    LeftFileCase{"AHistoryOutsideTheFolder", "", 'O', "/elsewhere.xml", false},
                    LeftFileCase{"AWayOutOfTheFolder", "", 'O', "XMLChat/../../../elsewhere.xml", false},
                    LeftFileCase{"AWayOutThroughAPeersName", "", 'O', "XMLChat/alice_9/../../Log/KoveLog_1.xml", false,
                                 "a log of the agent\n"},
                    LeftFileCase{"ALogOfTheDataFolder", "", 'O', "Log/KoveLog_1.txt", false, "a log of the agent\n"},
                    LeftFileCase{"AFileThePeerNamesNoHistory", "", 'O', "XMLChat/alice_9/notes.xml", false, "notes"},
                    LeftFileCase{"AGroupHistoryForAPeer", "", 'O', "XMLChat/" + OPAQUE_encodeKOVE_TF("MultipleChat") + ".xml",
                                 false, ChatHistory::serialize(numbered(1))},
                    LeftFileCase{"APeersHistoryOutsideItsAccount", "", 'O', "XMLChat/" + kBob + "_5.xml", false}),
    [](const testing::TestParamInfo<LeftFileCase>& info) { return info.param.name; });

// A kept file with a second name is no file this program left: it is not taken.
TEST_F(ChatHistoryTest, AKeptFileWithASecondNameIsNotTaken) {
  const std::string history = peerFile("bob", 5);
  KeptChatLines kept(agentFolder(), 'O');
  std::string problem;
  ASSERT_TRUE(kept.keep({{history, {{"5", "Bob", "2013/05/27 09.00.00", "kept"}}, 0}}, problem)) << problem;
  ASSERT_EQ(::link(kept.file().c_str(), folder_.file("second-name").c_str()), 0);

  ChatHistory::writeKeptLines(agentFolder(), log());
  EXPECT_FALSE(fs::exists(history));
  EXPECT_TRUE(fs::exists(kept.file()));
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_NE(logged_[0].find("have a second name"), std::string::npos) << logged_[0];
}

// --- lines written together ---------------------------------------------------------

// With a window to write later, the lines of a burst wait for one write, which
// stores them as each would have been stored alone.
TEST_F(ChatHistoryTest, LinesWaitForOneWriteOfTheSameBytes) {
  ChatHistory history = group();
  int asked = 0;
  history.setWriteLater([&] { ++asked; });
  history.open(true);
  const std::string empty = readFile(history.path());
  for (std::size_t i = 0; i < kMessages.size(); ++i)
    history.append(kMessages[i].name, kMessages[i].senderId, at(9, 5, static_cast<int>(i)), kMessages[i].text, false);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(history.waiting());
  EXPECT_EQ(readFile(history.path()), empty) << "nothing is written before the window asks";

  history.flush();
  EXPECT_FALSE(history.waiting());
  EXPECT_EQ(readFile(history.path()), readFile(goldenPath()));
  history.append("Ann", 9, at(9, 6), "next", false);
  EXPECT_EQ(asked, 2) << "the next line asks again";
}

TEST_F(ChatHistoryTest, AWriteTogetherKeepsWhatAnotherWriterStoredAndCountsUnread) {
  ChatHistory history = single(5, "bob");
  history.setWriteLater([] {});
  history.open(false);
  history.append("Bob", 5, at(9, 0), "first", false);
  history.flush();
  Document document = readDocument(history.path());
  document.unread = "4";
  document.entries.push_back({"3", "Other", "2013/05/27 09.00.30", "from elsewhere"});
  writeFile(history.path(), ChatHistory::serialize(document));
  history.append("Bob", 5, at(9, 1), "second", false);
  history.append("Alice", 9, at(9, 2), "my own", false);
  history.append("Bob", 5, at(9, 3), "in front", true);
  history.flush();

  const Document now = readDocument(history.path());
  std::vector<std::string> order;
  for (const Entry& e : now.entries) order.push_back(e.message);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "from elsewhere", "second", "my own", "in front"}));
  EXPECT_EQ(now.unread, "5");
}

// Whatever reads the file again, or ends the history, writes what waits first.
struct WaitEndCase {
  const char* name;
  std::function<void(std::optional<ChatHistory>&)> end;
};

void PrintTo(const WaitEndCase& c, std::ostream* out) { *out << c.name; }

class WaitEndTest : public ChatHistoryTest, public testing::WithParamInterface<WaitEndCase> {};

TEST_P(WaitEndTest, WritesTheWaitingLinesFirst) {
  std::optional<ChatHistory> history(single(5, "bob"));
  history->setWriteLater([] {});
  history->open(false);
  const std::string path = history->path();
  history->append("Bob", 5, at(9, 0), "waiting", true);
  GetParam().end(history);
  const Document stored = readDocument(path);
  ASSERT_EQ(stored.entries.size(), 1u);
  EXPECT_EQ(stored.entries[0].message, "waiting");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WaitEndTest,
    testing::Values(WaitEndCase{"Destroyed", [](std::optional<ChatHistory>& h) { h.reset(); }},
                    WaitEndCase{"Reopened", [](std::optional<ChatHistory>& h) {
                                  EXPECT_EQ(texts(h->open(true)).back(), "waiting");
                                }},
                    WaitEndCase{"AnotherPeer", [](std::optional<ChatHistory>& h) {
                                  h->setPeer(6, "carol");
                                  h->open(true);
                                }},
                    WaitEndCase{"Reset", [](std::optional<ChatHistory>& h) { h->reset(); }},
                    WaitEndCase{"UnreadReset", [](std::optional<ChatHistory>& h) { h->resetUnread(); }}),
    [](const testing::TestParamInfo<WaitEndCase>& info) { return info.param.name; });

// --- folders and names --------------------------------------------------------------

struct AccountCase {
  std::string userName;
  bool kerberos;
  std::string folder;
};

class AccountFolderTest : public ChatHistoryTest, public testing::WithParamInterface<AccountCase> {};

TEST_P(AccountFolderTest, NamesTheFolderOfTheAccount) {
  ChatHistory history =
      ChatHistory::oneToOne(agentFolder(), {GetParam().userName, GetParam().kerberos, 42}, options(), log());
  history.setPeer(5, "");
  history.open(false);
  EXPECT_EQ(history.path(), agentFolder() + "XMLChat/" + GetParam().folder + "/5.xml");
  EXPECT_TRUE(fs::is_regular_file(history.path()));
}

INSTANTIATE_TEST_SUITE_P(Accounts, AccountFolderTest,
                         testing::Values(AccountCase{"alice", false, "alice_42"},
                                         AccountCase{"", true, "Kerberos_42"},
                                         AccountCase{"", false, "NoName_42"},
                                         AccountCase{"../up/x", false, ".._up_x_42"},
                                         AccountCase{"a\x01\x1F\x7F" "b", false, "a___b_42"},
                                         AccountCase{std::string(300, 'a'), false,
                                                     std::string(32, 'a') + "-" +
                                                         OPAQUE_encodeHex(OPAQUE_HashString(std::string(300, 'a'))) +
                                                         "_42"}));

TEST_F(ChatHistoryTest, TheMultiRecipientFileIsOneInTheHistoryFolder) {
  ChatHistory history = group();
  history.open(false);
  EXPECT_EQ(history.path(), agentFolder() + "XMLChat/" + OPAQUE_encodeKOVE_TF("MultipleChat") + ".xml");
}

// Without a peer nothing opens; without a folder that can be made the
// history keeps its name and its lines wait, kept, for the folder.
TEST_F(ChatHistoryTest, WithoutAPeerNothingOpensAndWithoutAFolderLinesWait) {
  ChatHistory noPeer = single(-1, "bob");
  EXPECT_TRUE(noPeer.open(true).empty());
  EXPECT_FALSE(noPeer.isOpen());

  folder_.write("blocked", "a file where the agent folder would be");
  const std::string agent = folder_.file("blocked") + "/";
  ChatHistory group = ChatHistory::multiRecipient(agent, options(), log());
  EXPECT_TRUE(group.open(true).empty());
  group.append("Ann", 9, at(9, 0), "waits", false);
  EXPECT_TRUE(group.waiting());
  EXPECT_TRUE(group.waitingKept());
  ChatHistory peer = ChatHistory::oneToOne(agent, {"alice", false, 9}, options(), log());
  peer.setPeer(5, "bob");
  peer.open(true);
  peer.append("Bob", 5, at(9, 1), "waits too", false);
  EXPECT_TRUE(peer.waiting());
  EXPECT_EQ(keptFiles().size(), 2u);
}

TEST_F(ChatHistoryTest, TheOlderFileMovesToTheLoginNameOnceItIsKnown) {
  const std::string older = accountFolder() + "5.xml";
  writeFile(older, ChatHistory::serialize(numbered(2)));

  ChatHistory unknown = single(5, "");
  EXPECT_EQ(texts(unknown.open(true)).size(), 3u);
  EXPECT_EQ(unknown.path(), older) << "without a login name the older name stays";

  ChatHistory known = single(5, "bob");
  EXPECT_EQ(texts(known.open(true)), (std::vector<std::string>{"< 2013/05/27 >", "m0", "m1"}));
  EXPECT_EQ(known.path(), peerFile("bob", 5));
  EXPECT_FALSE(fs::exists(older));
}

TEST_F(ChatHistoryTest, OlderAndNewerFilesOfAPeerAreMergedByTime) {
  Document older;
  older.unread = "2";
  older.entries = {{"5", "Bob", "2013/05/27 09.00.00", "old 1"},
                   {"5", "Bob", "2013/05/27 09.10.00", "old 2"},
                   {"5", "Bob", "bad time", "old 3, after old 2"}};
  Document newer;
  newer.unread = "1";
  newer.entries = {{"9", "Alice", "2013/05/27 09.05.00", "new 1"}, {"9", "Alice", "2013/05/27 09.20.00", "new 2"}};
  writeFile(accountFolder() + "5.xml", ChatHistory::serialize(older));
  writeFile(peerFile("bob", 5), ChatHistory::serialize(newer));

  ChatHistory history = single(5, "bob");
  history.open(false);
  const Document merged = readDocument(peerFile("bob", 5));
  std::vector<std::string> order;
  for (const Entry& e : merged.entries) order.push_back(e.message);
  EXPECT_EQ(order, (std::vector<std::string>{"old 1", "new 1", "old 2", "old 3, after old 2", "new 2"}));
  EXPECT_EQ(merged.unread, "3");
  EXPECT_FALSE(fs::exists(accountFolder() + "5.xml"));
}

// A merge killed after the merged history took its place, before the older
// file went: the next opening finds the older file in it already and merges
// nothing twice.
TEST_F(ChatHistoryTest, AMergeKilledBeforeTheOlderFileWentIsNotMergedAgain) {
  writeFile(accountFolder() + "5.xml", ChatHistory::serialize(numbered(2)));
  Document newer;
  newer.entries = {{"9", "Alice", "2013/05/27 09.30.00", "newer"}};
  writeFile(peerFile("bob", 5), ChatHistory::serialize(newer));

  HistoryPeer killed("unlink:before:/5.xml", {"open", agentFolder(), "bob"});
  EXPECT_EQ(killed.outcome(), "killed at unlink " + accountFolder() + "5.xml") << killed.process.errors();

  ChatHistory history = single(5, "bob");
  EXPECT_EQ(texts(history.open(true)), (std::vector<std::string>{"< 2013/05/27 >", "m0", "m1", "newer"}));
  EXPECT_EQ(readDocument(peerFile("bob", 5)).entries.size(), 3u);
  EXPECT_FALSE(fs::exists(accountFolder() + "5.xml"));
}

// A move to the login name cut short after its link leaves the history under
// both names: it is one history, read once.
TEST_F(ChatHistoryTest, AMoveCutShortBetweenItsStepsLeavesOneHistory) {
  writeFile(peerFile("bob", 5), ChatHistory::serialize(numbered(2, "1")));
  ASSERT_EQ(::link(peerFile("bob", 5).c_str(), (accountFolder() + "5.xml").c_str()), 0);

  ChatHistory history = single(5, "bob");
  history.open(false);
  EXPECT_EQ(readDocument(peerFile("bob", 5)), numbered(2, "1"));
  EXPECT_FALSE(fs::exists(accountFolder() + "5.xml"));
  EXPECT_TRUE(logged_.empty());
}

// An append in place would change every name of the file: a second name (a
// copy the user made with ln, an archive being made) keeps what it held.
TEST_F(ChatHistoryTest, AFileWithASecondNameIsReplacedNotWrittenInPlace) {
  ChatHistory history = single(5, "bob");
  history.open(false);
  history.append("Bob", 5, at(9, 0), "before the copy", true);
  const std::string copy = folder_.file("kept-by-hand.xml");
  ASSERT_EQ(::link(history.path().c_str(), copy.c_str()), 0);
  const std::string copied = readFile(copy);

  history.append("Bob", 5, at(9, 1), "after the copy", true);
  EXPECT_EQ(readFile(copy), copied);
  EXPECT_EQ(readDocument(history.path()).entries.size(), 2u);
}

// A name longer than the file system holds gets one that fits and stays the
// peer's own; a name that fits keeps its usual form.
TEST_F(ChatHistoryTest, ALoginTooLongForAFileNameGetsAShortenedNameOfItsOwn) {
  const std::string longLogin(200, 'b'), otherLongLogin = std::string(199, 'b') + "c";
  ChatHistory history = single(5, longLogin);
  history.open(false);
  ASSERT_TRUE(history.isOpen());
  history.append("Bob", 5, at(9, 0), "kept", true);
  EXPECT_TRUE(logged_.empty()) << logged_.front();
  const std::string name = fs::path(history.path()).filename().string();
  // The first 32 characters of the scrambled login, "-", the SHA-1 of the
  // whole scrambled login (400 characters), the peer's id; scrambled as every
  // name here is, before a deployment key is read.
  EXPECT_EQ(name, "9007e25a23aa87c606e9d308aa9536b9-4fcc0c10ac38a1d0049b1495ef61dce249130e91_5.xml");
  EXPECT_EQ(readDocument(history.path()).entries.size(), 1u);
  EXPECT_FALSE(history.waiting());

  ChatHistory other = single(5, otherLongLogin);
  other.open(false);
  EXPECT_NE(other.path(), history.path());

  const std::string fits(60, 'b');  // 64 bytes scrambled, 128 in hex
  ChatHistory usual = single(6, fits);
  usual.open(false);
  EXPECT_EQ(usual.path(), peerFile(fits, 6));
}

// --- replay and rotation --------------------------------------------------------------

struct RotationCase {
  const char* name;
  int count;
  int linesToShow;
  std::string unread;
  bool archiveOneExists;
  int replayed;           // messages in the replay
  std::string archive;    // empty: no rotation
};

void PrintTo(const RotationCase& c, std::ostream* out) { *out << c.name; }

class RotationTest : public ChatHistoryTest, public testing::WithParamInterface<RotationCase> {};

TEST_P(RotationTest, ReplaysTheNewestAndRotatesAbove1000) {
  const RotationCase& c = GetParam();
  options_.linesToShow = c.linesToShow;
  const std::string path = peerFile("bob", 5);
  const std::string original = ChatHistory::serialize(numbered(c.count, c.unread));
  writeFile(path, original);
  const std::string archiveOne = accountFolder() + OPAQUE_encodeKOVE_TF("bob") + "_5_1.xml";
  if (c.archiveOneExists) writeFile(archiveOne, "earlier archive");

  ChatHistory history = single(5, "bob");
  const std::vector<Line> lines = history.open(true);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.replayed) + 1);  // the day's date line first
  EXPECT_EQ(lines.back().text, "m" + std::to_string(c.count - 1));
  EXPECT_EQ(lines[1].text, "m" + std::to_string(c.count - c.replayed));

  const Document now = readDocument(path);
  if (c.archive.empty()) {
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(fs::exists(archiveOne), c.archiveOneExists);
    return;
  }
  const std::string archive = accountFolder() + OPAQUE_encodeKOVE_TF("bob") + c.archive;
  EXPECT_EQ(readFile(archive), original) << "the archive holds every message";
  if (c.archiveOneExists) {
    EXPECT_EQ(readFile(archiveOne), "earlier archive");
  }
  ASSERT_EQ(now.entries.size(), static_cast<std::size_t>(c.replayed));
  EXPECT_EQ(now.entries.front().message, lines[1].text);
  EXPECT_EQ(now.unread, c.unread) << "the unread count survives the rotation";
  for (const auto& e : fs::directory_iterator(accountFolder()))
    EXPECT_EQ(e.path().extension(), ".xml") << "no temporary file is left: " << e.path();

  history.append("Bob", 5, at(11, 0), "after the rotation", true);
  EXPECT_EQ(readDocument(path).entries.size(), static_cast<std::size_t>(c.replayed) + 1);
  EXPECT_EQ(readFile(archive), original);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RotationTest,
    testing::Values(RotationCase{"Exactly1000", 1000, 30, "0", false, 30, ""},
                    RotationCase{"Above1000", 1001, 30, "0", false, 30, "_5_1.xml"},
                    RotationCase{"NextArchiveNumber", 1001, 30, "0", true, 30, "_5_2.xml"},
                    RotationCase{"UnreadCappedAt100", 1200, 30, "250", false, 130, "_5_1.xml"},
                    RotationCase{"UnreadThatIsNoNumber", 1001, 30, "many", false, 30, "_5_1.xml"},
                    RotationCase{"FewerThanToShow", 10, 30, "0", false, 10, ""}),
    [](const testing::TestParamInfo<RotationCase>& info) { return info.param.name; });

TEST_F(ChatHistoryTest, TheMultiRecipientReplayIgnoresUnread) {
  ChatHistory history = group();
  history.open(false);
  writeFile(history.path(), ChatHistory::serialize(numbered(200, "50")));
  EXPECT_EQ(history.open(true).size(), 30u + 1);
}

// The group history counts nothing, so its rotated file starts at "0".
TEST_F(ChatHistoryTest, TheRotatedMultiRecipientFileHasNothingUnread) {
  ChatHistory history = group();
  history.open(false);
  writeFile(history.path(), ChatHistory::serialize(numbered(1001, "7")));
  EXPECT_EQ(history.open(true).size(), 30u + 1);
  const Document now = readDocument(history.path());
  EXPECT_EQ(now.entries.size(), 30u);
  EXPECT_EQ(now.unread, "0");
}

TEST_F(ChatHistoryTest, DateLinesMarkEachNewDayAndToday) {
  ChatHistory history = group();
  history.open(false);
  Document document;
  document.entries = {{"5", "Bob", "2013/05/26 23.59.00", "late"},
                      {"5", "Bob", "2013/05/27 00.01.00", "early"},
                      {"5", "Bob", "2013/05/27 08.00.00", "later"}};
  writeFile(history.path(), ChatHistory::serialize(document));

  now_ = EncodeDate(2013, 5, 28) + EncodeTime(10, 0, 0, 0);
  EXPECT_EQ(texts(history.open(true)), (std::vector<std::string>{"< 2013/05/26 >", "late", "< 2013/05/27 >", "early",
                                                                 "later", "< 2013/05/28 >"}));
  now_ = at(23, 0);
  EXPECT_EQ(texts(history.open(true)).back(), "later") << "no second date line for today";
}

TEST_F(ChatHistoryTest, AnEntryWithABadIdOrTimeIsSkippedAndTheRestReplayed) {
  ChatHistory history = group();
  history.open(false);
  Document document;
  document.entries = {{"5", "Bob", "2013/05/27 09.00.00", "before"},
                      {"five", "Bob", "2013/05/27 09.01.00", "bad id"},
                      {"", "Bob", "2013/05/27 09.01.00", "no id"},
                      {"5", "Bob", "2013/13/27 09.02.00", "bad time"},
                      {"5", "Bob", "", "no time"},
                      {"-1", "System", "2013/05/27 09.03.00", "after"}};
  writeFile(history.path(), ChatHistory::serialize(document));
  const std::vector<Line> lines = history.open(true);
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"< 2013/05/27 >", "before", "after"}));
  EXPECT_EQ(lines[2].senderId, -1);
  history.append("Ann", 9, at(9, 4), "kept with them", false);
  EXPECT_EQ(readDocument(history.path()).entries.size(), 7u) << "skipped entries stay in the file";
}

// Every byte of the code page, as a message, in a name and in the count: the
// history reads its own file back as the XML reader does.
TEST_F(ChatHistoryTest, EveryByteReadsBackAsTheXmlReaderReadsIt) {
  Document written;
  written.unread = "3";
  for (int first = 1; first < 256; first += 16) {
    std::string bytes = "<";
    for (int b = first; b < first + 16 && b < 256; ++b) bytes += static_cast<char>(b);
    written.unread += bytes;
    written.entries.push_back({"5", "Bob" + bytes, "2013/05/27 09.00.00", bytes + ">"});
  }
  const std::string path = peerFile("bob", 5);
  const std::string file = ChatHistory::serialize(written);
  writeFile(path, file);
  const Document reader = readDocument(path);

  ChatHistory history = single(5, "bob");
  const std::vector<Line> lines = history.open(true);
  ASSERT_EQ(lines.size(), reader.entries.size() + 1);
  for (std::size_t i = 0; i < reader.entries.size(); ++i) {
    EXPECT_EQ(lines[i + 1].text, reader.entries[i].message) << i;
    EXPECT_EQ(lines[i + 1].senderName, reader.entries[i].senderName) << i;
  }
  history.append("Bob", 5, at(10, 0), "next", true);
  Document expected = reader;
  expected.entries.push_back({"5", "Bob", "2013/05/27 10.00.00", "next"});
  EXPECT_EQ(readFile(path), ChatHistory::serialize(expected));
  EXPECT_EQ(readDocument(path), expected);
}

// --- long messages -------------------------------------------------------------------------

// A message of several read buffers, with markup, references and line ends
// falling across their edges.
std::string longMessage() {
  std::string text;
  for (int i = 0; text.size() < (5u << 20) / 2; ++i) text += "line " + std::to_string(i) + ": a<b & \"c\" \xE8\x80\r\n";
  return "start " + text + " end";
}

// Megabytes compared without a diff of them.
void expectSameBytes(const std::string& file, const std::string& expected) {
  const auto [a, b] = std::mismatch(file.begin(), file.end(), expected.begin(), expected.end());
  EXPECT_TRUE(a == file.end() && b == expected.end())
      << "the file differs at byte " << (a - file.begin()) << " of " << file.size() << " (" << expected.size()
      << " expected): \"" << file.substr(static_cast<std::size_t>(a - file.begin()), 40) << "\"";
}

struct LongMessageCase {
  const char* name;
  // Writes the files, does what the case is about and answers what the
  // history file must hold then, from the whole messages.
  std::function<Document(ChatHistory& history, const std::string& path, const std::string& message)> run;
};

void PrintTo(const LongMessageCase& c, std::ostream* out) { *out << c.name; }

class LongMessageTest : public ChatHistoryTest, public testing::WithParamInterface<LongMessageCase> {};

// The replay holds the start of the message; the file keeps it whole through
// every write, as a rewrite of the whole file would.
TEST_P(LongMessageTest, IsReplayedCutAndKeptWholeInTheFile) {
  const std::string message = longMessage();
  const std::string path = peerFile("bob", 5);
  ChatHistory history = single(5, "bob");
  const Document expected = GetParam().run(history, path, message);
  expectSameBytes(readFile(path), ChatHistory::serialize(expected));
  EXPECT_TRUE(logged_.empty()) << logged_.front();
}

Document withLongMessage(const std::string& message, const std::string& unread = "0") {
  Document document = numbered(2, unread);
  document.entries.insert(document.entries.begin() + 1, {"5", "Bob", "2013/05/27 09.00.30", message});
  return document;
}

void expectReplayedCut(const std::vector<Line>& lines, const std::string& message) {
  ASSERT_EQ(texts(lines).size(), 4u);
  EXPECT_EQ(lines[2].text, message.substr(0, ChatHistory::kReplayedLength));
  EXPECT_EQ(lines[3].text, "m1");
}

INSTANTIATE_TEST_SUITE_P(
    Writes, LongMessageTest,
    testing::Values(
        LongMessageCase{"AppendedInPlace",
                        [](ChatHistory& history, const std::string& path, const std::string& message) {
                          Document document = withLongMessage(message);
                          writeFile(path, ChatHistory::serialize(document));
                          expectReplayedCut(history.open(true), message);
                          history.append("Bob", 5, at(10, 0), "next", true);
                          document.entries.push_back({"5", "Bob", "2013/05/27 10.00.00", "next"});
                          return document;
                        }},
        // From 9 to 10 the count grows a digit: the file is written again.
        LongMessageCase{"RewrittenWhenTheCountGrows",
                        [](ChatHistory& history, const std::string& path, const std::string& message) {
                          Document document = withLongMessage(message, "9");
                          writeFile(path, ChatHistory::serialize(document));
                          expectReplayedCut(history.open(true), message);
                          history.append("Bob", 5, at(10, 0), "unread", false);
                          document.unread = "10";
                          document.entries.push_back({"5", "Bob", "2013/05/27 10.00.00", "unread"});
                          return document;
                        }},
        LongMessageCase{"RotatedIntoTheNewFile",
                        [](ChatHistory& history, const std::string& path, const std::string& message) {
                          Document document = numbered(1001);
                          document.entries[1000 - 5].message = message;
                          const std::string original = ChatHistory::serialize(document);
                          writeFile(path, original);
                          EXPECT_EQ(history.open(true)[30 - 5].text, message.substr(0, ChatHistory::kReplayedLength));
                          expectSameBytes(readFile(path.substr(0, path.size() - 4) + "_1.xml"), original);
                          document.entries.erase(document.entries.begin(), document.entries.end() - 30);
                          return document;
                        }},
        LongMessageCase{"MergedFromTheOlderFile",
                        [](ChatHistory& history, const std::string& path, const std::string& message) {
                          Document older = withLongMessage(message);
                          Document newer;
                          newer.entries = {{"9", "Alice", "2013/05/27 09.00.10", "newer"}};
                          writeFile(path.substr(0, path.rfind('/') + 1) + "5.xml", ChatHistory::serialize(older));
                          writeFile(path, ChatHistory::serialize(newer));
                          history.open(false);
                          older.entries.insert(older.entries.begin() + 1, newer.entries.front());
                          return older;
                        }}),
    [](const testing::TestParamInfo<LongMessageCase>& info) { return info.param.name; });

// --- damaged files ------------------------------------------------------------------------

struct DamagedCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> readable;  // the messages that can still be read
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class DamagedFileTest : public ChatHistoryTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, IsSetAsideAndWhatCanBeReadGoesOnInANewHistory) {
  ChatHistory history = single(5, "bob");
  writeFile(peerFile("bob", 5), GetParam().bytes);
  now_ = EncodeDate(2013, 5, 28) + EncodeTime(10, 20, 30, 0);

  std::vector<std::string> shown;
  if (!GetParam().readable.empty()) shown.push_back("< 2013/05/27 >");
  shown.insert(shown.end(), GetParam().readable.begin(), GetParam().readable.end());
  shown.push_back("< 2013/05/28 >");
  EXPECT_EQ(texts(history.open(true)), shown);
  const std::string aside = peerFile("bob", 5) + ".damaged-20130528-102030";
  EXPECT_EQ(readFile(aside), GetParam().bytes);
  EXPECT_EQ(notices_, std::vector<std::string>{"damaged " + aside});
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_EQ(logged_[0].rfind("ERROR in TChatSingle_Kove.CreateLoadXMLFile(): the history " + peerFile("bob", 5) +
                                 " cannot be read (",
                             0),
            0u)
      << logged_[0];
  EXPECT_NE(logged_[0].find("kept as " + aside), std::string::npos) << logged_[0];

  history.append("Bob", 5, at(10, 21), "goes on", true);
  std::vector<std::string> stored;
  for (const Entry& e : readDocument(peerFile("bob", 5)).entries) stored.push_back(e.message);
  std::vector<std::string> expected = GetParam().readable;
  expected.push_back("goes on");
  EXPECT_EQ(stored, expected);
}

std::string chat(const std::string& text, const std::string& message = {}) {
  return "<chat><sender_id>5</sender_id><sender_name>Bob</sender_name><time>2013/05/27 09.00.00</time><message>" +
         (message.empty() ? text : message) + "</message></chat>";
}

// Twenty messages cut short in the eleventh.
std::string truncated() {
  const std::string whole = ChatHistory::serialize(numbered(20));
  return whole.substr(0, whole.find("<message>m10<") + 12);
}

// Entities that would each expand ten times the one before.
std::string entityBomb() {
  std::string dtd = "<!DOCTYPE messages [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
  for (char e = 'b'; e <= 'k'; ++e) {
    dtd += std::string("<!ENTITY ") + e + " \"";
    for (int i = 0; i < 10; ++i) dtd += std::string("&") + static_cast<char>(e - 1) + ";";
    dtd += "\">";
  }
  return "<?xml version=\"1.0\"?>" + dtd + "]><messages unread=\"0\" ver=\"1.0\">" + chat("before") +
         chat("", "&k;") + chat("after") + "</messages>";
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    testing::Values(
        DamagedCase{"Empty", "", {}},
        DamagedCase{"Truncated", truncated(), {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"}},
        DamagedCase{"OtherRoot", "<settings/>", {}},
        DamagedCase{"Binary", std::string("\x00\xFF\x13garbage", 10), {}},
        DamagedCase{"UndeclaredEntity", "<messages>" + chat("fine") + chat("", "&nope;") + "</messages>", {"fine"}},
        DamagedCase{"TrailingGarbage", "<messages unread=\"0\" ver=\"1.0\">" + chat("kept") + "</messages><more/>",
                    {"kept"}},
        DamagedCase{"AnotherEncodingDeclared",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><messages>" + chat("caff\xE8") + chat("s\xEC") +
                        "</messages>",
                    {"caff\xE8", "s\xEC"}},
        DamagedCase{"AnEncodingNotKnown",
                    "<?xml version=\"1.0\" encoding=\"X-NOTHING\"?><messages>" + chat("plain") + "</messages>",
                    {"plain"}},
        DamagedCase{"EntityBomb", entityBomb(), {"before"}}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

TEST_F(ChatHistoryTest, ASecondDamagedFileInTheSameSecondGetsANameOfItsOwn) {
  ChatHistory history = group();
  history.open(false);
  writeFile(history.path(), "broken once");
  history.open(true);
  writeFile(history.path(), "broken twice");
  history.open(true);
  EXPECT_EQ(readFile(history.path() + ".damaged-20130527-120000"), "broken once");
  EXPECT_EQ(readFile(history.path() + ".damaged-20130527-120000-2"), "broken twice");
}

struct OwnLayoutEnd {
  const char* name;
  std::function<std::string(const std::string& whole)> damage;
  bool damaged;
};

void PrintTo(const OwnLayoutEnd& c, std::ostream* out) { *out << c.name; }

class OwnLayoutEndTest : public ChatHistoryTest, public testing::WithParamInterface<OwnLayoutEnd> {};

// A file of this program's layout that is damaged at its end is read as a
// whole one is, a buffer at a time: every message read whole goes on in the
// new history, a long one as the replay shows it, and the copy set aside
// keeps it whole.
TEST_P(OwnLayoutEndTest, IsReadAsAWholeFileIs) {
  const std::string message = longMessage();
  const Document document = withLongMessage(message);
  const std::string bytes = GetParam().damage(ChatHistory::serialize(document));
  writeFile(peerFile("bob", 5), bytes);
  ChatHistory history = single(5, "bob");
  expectReplayedCut(history.open(true), message);
  const std::string aside = peerFile("bob", 5) + ".damaged-20130527-120000";
  if (GetParam().damaged) {
    EXPECT_EQ(notices_, std::vector<std::string>{"damaged " + aside});
    expectSameBytes(readFile(aside), bytes);
    Document salvaged = document;
    salvaged.entries[1].message = message.substr(0, ChatHistory::kReplayedLength);
    expectSameBytes(readFile(peerFile("bob", 5)), ChatHistory::serialize(salvaged));
  } else {
    EXPECT_TRUE(notices_.empty());
    expectSameBytes(readFile(peerFile("bob", 5)), bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, OwnLayoutEndTest,
    testing::Values(OwnLayoutEnd{"JunkAfterTheClosingTag", [](const std::string& whole) { return whole + "<more/>"; }, true},
                    OwnLayoutEnd{"CutInTheClosingTag",
                                 [](const std::string& whole) { return whole.substr(0, whole.size() - 5); }, true},
                    OwnLayoutEnd{"ACommentAndAnInstructionAfterIt",
                                 [](const std::string& whole) { return whole + "<!-- a note -->\r\n<?note x?>\r\n"; },
                                 false},
                    OwnLayoutEnd{"ACommentWithTwoDashes",
                                 [](const std::string& whole) { return whole + "<!-- a -- b -->"; }, true},
                    OwnLayoutEnd{"ASecondDeclaration",
                                 [](const std::string& whole) { return whole + "<?xml version=\"1.0\"?>"; }, true}),
    [](const testing::TestParamInfo<OwnLayoutEnd>& info) { return info.param.name; });

// A file that says by its byte order mark that it is UTF-16 is read as such,
// whatever encoding it declares.
TEST_F(ChatHistoryTest, AUtf16FileIsReadAsWhatItIs) {
  Document document = numbered(20);
  document.entries[7].message = "caff\xE8 \x80";
  const QString text = QString::fromLatin1(ChatHistory::serialize(document));
  std::vector<std::string> expected = {"< 2013/05/27 >"};
  for (const Entry& e : document.entries) expected.push_back(e.message);
  for (const bool little : {true, false}) {
    std::string utf16 = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const QChar c : text) {
      const char low = static_cast<char>(c.unicode() & 0xFF), high = static_cast<char>(c.unicode() >> 8);
      utf16 += little ? std::string{low, high} : std::string{high, low};
    }
    ChatHistory history = single(5, "bob");
    writeFile(peerFile("bob", 5), utf16);
    EXPECT_EQ(texts(history.open(true)), expected) << (little ? "little endian" : "big endian");
  }
  EXPECT_TRUE(notices_.empty());
}

// A run ended after the damaged file got its second name and before the new
// history replaced it: the next opening finds it set aside already.
TEST_F(ChatHistoryTest, ADamagedFileSetAsideBeforeAKillKeepsItsOneName) {
  ChatHistory history = single(5, "bob");
  writeFile(peerFile("bob", 5), truncated());
  const std::string earlier = peerFile("bob", 5) + ".damaged-20130527-110000";
  ASSERT_EQ(::link(peerFile("bob", 5).c_str(), earlier.c_str()), 0);

  EXPECT_EQ(texts(history.open(true)).size(), 11u);  // ten messages and the day's line
  EXPECT_EQ(notices_, std::vector<std::string>{"damaged " + earlier});
  std::vector<std::string> aside;
  for (const fs::directory_entry& entry : fs::directory_iterator(accountFolder()))
    if (entry.path().string().find(".damaged-") != std::string::npos) aside.push_back(entry.path().string());
  EXPECT_EQ(aside, std::vector<std::string>{earlier});
  EXPECT_EQ(readFile(earlier), truncated());
  EXPECT_EQ(readDocument(peerFile("bob", 5)).entries.size(), 10u);
}

// What takes the history's place but is no file of the user's own is neither
// followed, read, written nor waited on; the lines wait.
struct NotAFileCase {
  const char* name;
  std::function<void(const std::string& path, const std::string& elsewhere)> make;
};

void PrintTo(const NotAFileCase& c, std::ostream* out) { *out << c.name; }

class NotAFileTest : public ChatHistoryTest, public testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFileTest, IsRefusedAndTheLinesWait) {
  ChatHistory history = single(5, "bob");
  const std::string path = peerFile("bob", 5);
  const std::string elsewhere = folder_.file("victim.xml");
  const std::string victim = ChatHistory::serialize(numbered(1));
  writeFile(elsewhere, victim);
  fs::create_directories(accountFolder());
  GetParam().make(path, elsewhere);

  history.open(true);
  history.append("Bob", 5, at(9, 0), "waits", true);
  EXPECT_TRUE(history.waiting());
  EXPECT_EQ(notices_, std::vector<std::string>{"unwritable"});
  EXPECT_EQ(readFile(elsewhere), victim);
  ASSERT_FALSE(logged_.empty());
  EXPECT_NE(logged_.front().find("cannot read " + path), std::string::npos) << logged_.front();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotAFileTest,
    testing::Values(
        NotAFileCase{"ALink",
                     [](const std::string& path, const std::string& elsewhere) {
                       ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
                     }},
        NotAFileCase{"APipe", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        NotAFileCase{"AFileInAFolderOthersCanWrite",
                     [](const std::string& path, const std::string& elsewhere) {
                       fs::copy_file(elsewhere, path);
                       fs::permissions(fs::path(path).parent_path(), fs::perms::all);
                     }},
        NotAFileCase{"AnotherUsersFile",
                     [](const std::string& path, const std::string& elsewhere) {
                       fs::copy_file(elsewhere, path);
                       ASSERT_EQ(::chown(path.c_str(), ::geteuid() + 1, ::getegid()), 0);
                     }}),
    [](const testing::TestParamInfo<NotAFileCase>& info) { return info.param.name; });

// --- unread, storing and "Save all" ---------------------------------------------------------

TEST_F(ChatHistoryTest, UnreadCountsThePeersMessagesWhileTheWindowIsBehind) {
  ChatHistory history = single(5, "bob");
  history.open(false);
  history.append("Bob", 5, at(9, 0), "behind", false);
  history.append("Bob", 5, at(9, 1), "behind again", false);
  history.append("Alice", 9, at(9, 2), "my own", false);
  history.append("Bob", 5, at(9, 3), "in front", true);
  EXPECT_EQ(readDocument(history.path()).unread, "2");

  history.resetUnread();
  EXPECT_EQ(readDocument(history.path()).unread, "0");

  ChatHistory shared = group();
  shared.open(false);
  shared.append("Bob", 5, at(9, 0), "never counted", false);
  EXPECT_EQ(readDocument(shared.path()).unread, "0");
}

TEST_F(ChatHistoryTest, LinesShownWhileSavingIsOffWaitForSaveAll) {
  options_.saveChats = false;
  ChatHistory history = group();
  history.store("Ann", 9, at(9, 0), "first", true);
  history.store("Bob", 5, at(9, 1), "second", true);
  EXPECT_FALSE(fs::exists(agentFolder() + "XMLChat")) << "nothing is written while saving is off";

  history.saveAll();
  EXPECT_TRUE(history.forcedSaving());
  EXPECT_TRUE(history.pending().empty());
  history.store("Ann", 9, at(9, 2), "third", true);

  const Document document = readDocument(history.path());
  ASSERT_EQ(document.entries.size(), 3u);
  EXPECT_EQ(document.entries[0].message, "first");
  EXPECT_EQ(document.entries[0].time, "2013/05/27 09.00.00");
  EXPECT_EQ(document.entries[1].senderId, "5");
  EXPECT_EQ(document.entries[1].time, "2013/05/27 09.01.00");
  EXPECT_EQ(document.entries[2].message, "third");

  history.reset();
  EXPECT_FALSE(history.forcedSaving());
  history.store("Ann", 9, at(9, 3), "after the reset", true);
  EXPECT_EQ(history.pending().size(), 1u);
}

TEST_F(ChatHistoryTest, SaveAllWithoutAPeerKeepsTheLines) {
  options_.saveChats = false;
  ChatHistory history = single(-1, "");
  history.store("Bob", 5, at(9, 0), "kept", true);
  history.saveAll();
  EXPECT_EQ(history.pending().size(), 1u);
  history.setPeer(5, "bob");
  history.saveAll();
  EXPECT_TRUE(history.pending().empty());
  EXPECT_EQ(readDocument(peerFile("bob", 5)).entries.size(), 1u);
}

}  // namespace
