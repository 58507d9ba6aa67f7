/*
 * Checks the rule by which files are opened: who must own a file, its folder and a link at its
 * name, and what is said when one is refused. A table of cases plants something at a name, opens
 * it and compares the refusal text, the content and a neighbouring file. The other tests cover the
 * mode of new files, truncation, exclusive creation, missing files, and the loops that read and
 * write a descriptor to the end. An open has three outcomes here: an open file, a refusal with a
 * reason, or a plain system error with an empty refusal.
 */
#include "platform/ownfile.h"

#include "support/otheruser.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::FilePlace;
using platform::openOwnFile;
using testsupport::giveToOtherUser;
using testsupport::kOtherUser;
using testsupport::ScopedUmask;
using testsupport::TempFolder;

// Refusals name users by number, so the expected texts are put together from these two.
const std::string kUser = std::to_string(::geteuid());
const std::string kOther = std::to_string(kOtherUser);

// Uses EXPECT because ASSERT needs a function that returns void; after a failed read the caller
// still gets the bytes collected so far.
std::string contentOf(const platform::OwnFile& file) {
  std::string bytes;
  EXPECT_TRUE(platform::readAll(file.descriptor(), bytes));
  return bytes;
}

// The umask trims the mode given to mkdir, so chmod sets the exact one, including the sticky bit
// of 01777.
void makeFolder(const std::string& path, mode_t mode) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The first argument is the text stored in the link, and a relative one is resolved from the
// folder the link stands in. A failed ASSERT leaves only this helper, and the caller goes on.
void link(const std::string& to, const std::string& at) { ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0) << at; }

// What may stand at a file's name, in a folder "data" of the user's own
// (0700) beside a folder "elsewhere" (0755) holding the file "notes" of the
// user's own, and what the rule makes of it.
struct NameCase {
  const char* what;
  FilePlace place;
  std::function<void(const TempFolder& dir)> plant;  // makes data/name, or another name it returns below
  const char* name;                                  // the name opened, under the temporary folder
  // May contain <dir>, which the test replaces with the path of the temporary folder, known only
  // at run time.
  std::string refusal;                               // empty: it opens
  const char* bytes;                                 // what it reads when it opens
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.what; }

class OwnFileRule : public testing::TestWithParam<NameCase> {};

TEST_P(OwnFileRule, OpensWhatTheRuleTakesAndSaysWhyNot) {
  // The cases give files away to another user, which an ordinary account may not do, so the test
  // is skipped where that cannot be done.
  if (const std::string why = testsupport::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const NameCase& c = GetParam();
  TempFolder dir;
  makeFolder(dir.file("data"), 0700);
  makeFolder(dir.file("elsewhere"), 0755);
  dir.write("elsewhere/notes", "the user's notes");
  c.plant(dir);
  const platform::OwnFile file = openOwnFile(dir.file(c.name), O_RDONLY, {.place = c.place});
  std::string expected = c.refusal;
  // Replaces every <dir>, since some refusals name two paths: the link's target and the folder it
  // is in. The 5 is the length of the mark.
  for (std::size_t at; (at = expected.find("<dir>")) != std::string::npos;) expected.replace(at, 5, dir.path());
  EXPECT_EQ(file.refusal(), expected);
  EXPECT_EQ(file.isOpen(), expected.empty());
  if (file.isOpen()) EXPECT_EQ(contentOf(file), c.bytes);
  // Whatever the outcome, opening for reading must leave the file behind the links unchanged.
  EXPECT_EQ(dir.read("elsewhere/notes"), "the user's notes");
}

// With Kept, the file, its folder and any link on the way have to pass; with Chosen, a shared
// folder and another owner are accepted, but a link of another user is not. The pipe has no
// writer, so a plain blocking open for reading would wait there forever instead of giving an
// answer.
const NameCase kNames[] = {
    {"a regular file of the user's", FilePlace::Kept, [](const TempFolder& d) { d.write("data/AgentKove.ini", "mine"); },
     "data/AgentKove.ini", "", "mine"},
    {"the user's link to the user's file elsewhere", FilePlace::Kept,
     [](const TempFolder& d) { link("../elsewhere/notes", d.file("data/AgentKove.ini")); }, "data/AgentKove.ini", "",
     "the user's notes"},
    {"a chain of the user's links", FilePlace::Kept,
     [](const TempFolder& d) {
       link("../elsewhere/notes", d.file("data/second"));
       // Both links are resolved from "data", so the chain runs from AgentKove.ini to second and
       // on to ../elsewhere/notes.
       link("second", d.file("data/AgentKove.ini"));
     },
     "data/AgentKove.ini", "", "the user's notes"},
    {"another user's link to the user's file", FilePlace::Kept,
     [](const TempFolder& d) {
       link("../elsewhere/notes", d.file("data/AgentKove.ini"));
       // The new owner has to go to the link itself; if the target changed hands instead, the
       // refusal would be a different one.
       giveToOtherUser(d.file("data/AgentKove.ini"));
     },
     "data/AgentKove.ini", "is a link of user " + kOther, ""},
    {"the user's link to another user's file", FilePlace::Kept,
     [](const TempFolder& d) {
       giveToOtherUser(d.file("elsewhere/notes"));
       link("../elsewhere/notes", d.file("data/AgentKove.ini"));
     },
     "data/AgentKove.ini",
     "is a link to <dir>/data/../elsewhere/notes, which belongs to user " + kOther + ", not to user " + kUser, ""},
    {"the user's link to nothing", FilePlace::Kept,
     [](const TempFolder& d) { link("../elsewhere/gone", d.file("data/AgentKove.ini")); }, "data/AgentKove.ini",
     "is a link to <dir>/data/../elsewhere/gone, which is missing", ""},
    {"the user's link into a folder that does not exist", FilePlace::Kept,
     [](const TempFolder& d) { link("/nonexistent/folder/notes", d.file("data/AgentKove.ini")); }, "data/AgentKove.ini",
     "is a link to /nonexistent/folder/notes, which is missing", ""},
    {"the user's link into a folder others can write", FilePlace::Kept,
     [](const TempFolder& d) {
       // The file and the link are both the user's, so only the mode of the folder the link leads
       // to can cause the refusal.
       makeFolder(d.file("open"), 0777);
       d.write("open/notes", "planted");
       link("../open/notes", d.file("data/AgentKove.ini"));
     },
     "data/AgentKove.ini",
     "is a link to <dir>/data/../open/notes, which is in the folder <dir>/data/../open/, which other users can write "
     "(mode 0777)",
     ""},
    {"links that name each other", FilePlace::Kept,
     [](const TempFolder& d) {
       // Each link leads to the other, so following them has to stop at some limit.
       link("b", d.file("data/a"));
       link("a", d.file("data/b"));
     },
     "data/a", "is a link through too many links", ""},
    {"a second name of the user's file", FilePlace::Kept,
     [](const TempFolder& d) {
       // A hard link is no link to follow: the file simply has a link count of 2, and the refusal
       // rests on that count.
       ASSERT_EQ(::link(d.file("elsewhere/notes").c_str(), d.file("data/AgentKove.ini").c_str()), 0);
     },
     "data/AgentKove.ini", "has 2 names", ""},
    {"another user's file", FilePlace::Kept,
     [](const TempFolder& d) {
       d.write("data/AgentKove.ini", "planted");
       giveToOtherUser(d.file("data/AgentKove.ini"));
     },
     "data/AgentKove.ini", "belongs to user " + kOther + ", not to user " + kUser, ""},
    {"a pipe", FilePlace::Kept, [](const TempFolder& d) { ASSERT_EQ(::mkfifo(d.file("data/log").c_str(), 0600), 0); },
     "data/log", "is not a regular file", ""},
    {"a folder", FilePlace::Kept, [](const TempFolder& d) { makeFolder(d.file("data/log"), 0700); }, "data/log",
     "is not a regular file", ""},
    {"a file in a folder others can write", FilePlace::Kept,
     [](const TempFolder& d) {
       // The sticky bit keeps others from removing the file, yet the folder is refused all the
       // same, because they can still write in it.
       makeFolder(d.file("shared"), 01777);
       d.write("shared/AgentKove.ini", "mine");
     },
     "shared/AgentKove.ini", "is in the folder <dir>/shared/, which other users can write (mode 1777)", ""},
    {"a file in another user's folder", FilePlace::Kept,
     [](const TempFolder& d) {
       makeFolder(d.file("theirs"), 0755);
       d.write("theirs/AgentKove.ini", "mine");
       // The file itself stays the user's, so the refusal comes from the folder's owner alone.
       giveToOtherUser(d.file("theirs"));
     },
     "theirs/AgentKove.ini", "is in the folder <dir>/theirs/, which belongs to user " + kOther + ", not to user " + kUser,
     ""},
    // A file the user chose may be in a shared folder, and another's; a link
    // at its name is held to the rule all the same.
    {"a chosen file in a shared folder", FilePlace::Chosen,
     [](const TempFolder& d) {
       makeFolder(d.file("shared"), 01777);
       d.write("shared/lesson.pptx", "lesson");
       giveToOtherUser(d.file("shared/lesson.pptx"));
     },
     "shared/lesson.pptx", "", "lesson"},
    {"another user's link in a shared folder", FilePlace::Chosen,
     [](const TempFolder& d) {
       makeFolder(d.file("shared"), 01777);
       link("../elsewhere/notes", d.file("shared/lesson.pptx"));
       // The file behind the link is the user's own, so even for a chosen file the link's owner
       // decides.
       giveToOtherUser(d.file("shared/lesson.pptx"));
     },
     "shared/lesson.pptx", "is a link of user " + kOther, ""},
    {"the user's link in a shared folder to the user's file", FilePlace::Chosen,
     [](const TempFolder& d) {
       makeFolder(d.file("shared"), 01777);
       link("../elsewhere/notes", d.file("shared/lesson.pptx"));
     },
     "shared/lesson.pptx", "", "the user's notes"},
};

// The titles hold spaces and apostrophes, which test names do not allow, so the cases are numbered
// from case0 in table order.
INSTANTIATE_TEST_SUITE_P(Names, OwnFileRule, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<NameCase>& info) { return "case" + std::to_string(info.index); });

TEST(OwnFile, AFileItMakesIsTheOwnersAloneWhateverTheUmask) {
  // A mode passed to open() is trimmed by the umask: with 0277, 0600 would shrink to 0400, and
  // with 0777 to nothing. The file must come out as 0600 each time.
  for (const mode_t mask : {0000, 0022, 0277, 0777}) {
    TempFolder dir;
    {
      // Lives only in this block, so the old umask is back, and the file closed, before the checks
      // by name.
      const ScopedUmask umask(mask);
      const platform::OwnFile made = openOwnFile(dir.file("log.txt"), O_WRONLY | O_APPEND | O_CREAT);
      ASSERT_TRUE(made.isOpen()) << made.problem();
      EXPECT_TRUE(platform::writeAll(made.descriptor(), "line\r\n"));
      EXPECT_EQ(made.status().st_mode & 07777, 0600u) << std::oct << mask;
    }
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("log.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << mask;
    EXPECT_EQ(dir.read("log.txt"), "line\r\n");
  }
  // A file that was there keeps its mode.
  TempFolder dir;
  dir.write("log.txt", "");
  ASSERT_EQ(::chmod(dir.file("log.txt").c_str(), 0640), 0);
  EXPECT_EQ(openOwnFile(dir.file("log.txt"), O_WRONLY | O_CREAT).status().st_mode & 07777, 0640u);
}

// Opened to be written anew, a file the rule refuses keeps every byte.
TEST(OwnFile, ARefusedFileIsNotCutShort) {
  TempFolder dir;
  dir.write("AgentKove.ini", "theirs");
  giveToOtherUser(dir.file("AgentKove.ini"));
  // Truncating as part of the open would empty the file before its owner could be checked, so the
  // cut has to come after the rule has accepted it.
  const platform::OwnFile file = openOwnFile(dir.file("AgentKove.ini"), O_WRONLY | O_TRUNC);
  EXPECT_EQ(file.refusal(), "belongs to user " + kOther + ", not to user " + kUser);
  EXPECT_EQ(dir.read("AgentKove.ini"), "theirs");
  dir.write("mine.ini", "old");
  const platform::OwnFile mine = openOwnFile(dir.file("mine.ini"), O_WRONLY | O_TRUNC);
  ASSERT_TRUE(mine.isOpen()) << mine.problem();
  // The status must describe the file after the cut: it held three bytes before.
  EXPECT_EQ(mine.status().st_size, 0);
  EXPECT_EQ(dir.read("mine.ini"), "");
}

// O_EXCL takes only a file the call makes: one that was there stays as it was.
TEST(OwnFile, AnExclusiveOpenMakesTheFileOrRefusesOneThatWasThere) {
  TempFolder dir;
  dir.write("owner.lock", "4242\n");
  // O_TRUNC is passed as well, to show that an existing file is not emptied on the way to EEXIST.
  const platform::OwnFile there = openOwnFile(dir.file("owner.lock"), O_RDWR | O_CREAT | O_EXCL | O_TRUNC);
  EXPECT_FALSE(there.isOpen());
  EXPECT_EQ(there.error(), EEXIST);
  EXPECT_EQ(dir.read("owner.lock"), "4242\n");
  const platform::OwnFile made = openOwnFile(dir.file("new.lock"), O_RDWR | O_CREAT | O_EXCL);
  ASSERT_TRUE(made.isOpen()) << made.problem();
  EXPECT_EQ(made.status().st_mode & 07777, 0600u);
}

// A missing file is told apart from a refused one by an empty refusal together with ENOENT.
// O_CREAT makes only the file, so a missing folder gives the same answer.
TEST(OwnFile, NothingThereIsNoRefusal) {
  TempFolder dir;
  const platform::OwnFile missing = openOwnFile(dir.file("missing.ini"), O_RDONLY);
  EXPECT_FALSE(missing.isOpen());
  EXPECT_EQ(missing.refusal(), "");
  EXPECT_EQ(missing.error(), ENOENT);
  const platform::OwnFile noFolder = openOwnFile(dir.file("no/such/log.txt"), O_WRONLY | O_CREAT);
  EXPECT_FALSE(noFolder.isOpen());
  EXPECT_EQ(noFolder.refusal(), "");
  EXPECT_EQ(noFolder.error(), ENOENT);
}

// Every byte arrives, in order, while signals cut the writes short and
// interrupt them, and a slow reader leaves the pipe full.
TEST(OwnFile, WriteAllContinuesShortAndInterruptedWrites) {
  struct sigaction interrupt {};
  // The handler does nothing but has to exist, since the default action of SIGUSR1 ends the
  // process.
  interrupt.sa_handler = [](int) {};
  sigemptyset(&interrupt.sa_mask);
  interrupt.sa_flags = 0;  // no SA_RESTART: the write returns early
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGUSR1, &interrupt, &before), 0);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  std::string bytes;
  // One mebibyte is far more than a pipe holds by default, so the write has to block and go on
  // many times. Counting numbers make a lost or repeated stretch show up in the comparison.
  for (int i = 0; bytes.size() < (1u << 20); ++i) bytes += std::to_string(i) + ",";
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    // A failed read gives a negative count and is simply tried again; only 0, the end of the pipe,
    // stops the loop.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  std::atomic<bool> writing{true};
  // Taken here, in the thread that will write, so that the signals hit that thread and not the
  // reader.
  const pthread_t writer = ::pthread_self();
  std::thread interrupter([&] {
    while (writing) {
      ::pthread_kill(writer, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  EXPECT_TRUE(platform::writeAll(pipe[1], bytes));
  // The interrupter has to be stopped and joined before the old signal action returns; a late
  // SIGUSR1 would otherwise meet whatever action was there before.
  writing = false;
  interrupter.join();
  ::close(pipe[1]);
  // The reader ends only when the writing end is closed, so joining it before that close would
  // wait forever.
  reader.join();
  ::close(pipe[0]);
  ::sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(received.size(), bytes.size());
  // With EXPECT_EQ a failure would print both long strings.
  EXPECT_TRUE(received == bytes);
}

TEST(OwnFile, ReadsFromWhereItIsAskedToTheEnd) {
  TempFolder dir;
  std::string bytes;
  for (int i = 0; bytes.size() < 200000; ++i) bytes += std::to_string(i) + "\n";
  dir.write("history.xml", bytes);
  const platform::OwnFile file = openOwnFile(dir.file("history.xml"), O_RDONLY);
  ASSERT_TRUE(file.isOpen()) << file.problem();
  // Text already in the string has to stay: readAll appends what it finds from offset 70001
  // onward.
  std::string tail = "kept|";
  ASSERT_TRUE(platform::readAll(file.descriptor(), tail, 70001));
  EXPECT_TRUE(tail == "kept|" + bytes.substr(70001));
  std::string first;
  // Returning false stops the reading after the first piece, and that still counts as success. The
  // size of a piece is not fixed, so the check asks only that it is not empty and matches the
  // bytes from offset 10.
  ASSERT_TRUE(platform::readPieces(file.descriptor(), 10, [&](std::string_view piece) {
    first = piece;
    return false;
  }));
  EXPECT_TRUE(!first.empty() && bytes.compare(10, first.size(), first) == 0);

  // The loop writes at a place too.
  ASSERT_TRUE(platform::writeAllAt(openOwnFile(dir.file("history.xml"), O_RDWR).descriptor(), "XY", 3));
  // The content starts with 0, 1 and 2 on lines of their own, so XY replaces the line break at
  // offset 3 and the digit 2 at offset 4, and the byte at offset 5 stays.
  EXPECT_EQ(dir.read("history.xml").substr(0, 6), bytes.substr(0, 3) + "XY" + bytes.substr(5, 1));
}

}  // namespace
