#include "platform/profile.h"

#include "platform/filestamp.h"
#include "support/limitedfs.h"
#include "support/otheruser.h"
#include "support/tempfolder.h"
#include "support/wholesecondfs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

using platform::Profile;
using platform::ProfileAccess;
using platform::ProfileError;
using testsupport::TempFolder;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

const std::string kSample =
    "; written by hand\r\n"
    "stray line before any section\r\n"
    "[General]\r\n"
    "  Name = Alice  \r\n"
    "quoted=\"  spaced  \"\r\n"
    "single='x'\r\n"
    "half=\"open\r\n"
    "name=second copy\r\n"
    ";hidden=1\r\n"
    "no equals sign here\r\n"
    "\r\n"
    "[ \xC9quipe ]\r\n"
    "empty=\r\n"
    "long=0123456789\r\n";

TEST(Profile, ReadsValuesAsWindowsDoes) {
  TempFolder dir;
  dir.write("a.ini", kSample);
  const Profile ini(dir.file("a.ini"));
  struct Case {
    const char* section;
    const char* key;
    std::size_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {"general", "NAME", Profile::kWhole, "Alice"},     // names ignore case, values lose blanks
      {"General", "quoted", Profile::kWhole, "  spaced  "},  // one pair of quotes goes
      {"General", "single", Profile::kWhole, "x"},
      {"General", "half", Profile::kWhole, "\"open"},     // unmatched quote stays
      {"General", "hidden", Profile::kWhole, "<none>"},   // comment
      {";hidden", "x", Profile::kWhole, "<none>"},
      {"\xE9QUIPE", "empty", Profile::kWhole, ""},        // Latin-1 capitals fold too
      {"\xC9quipe", "long", 4, "0123"},                   // the caller's length limit
      {"\xC9quipe", "Name", Profile::kWhole, "<none>"},   // keys belong to their section
      {"Missing", "Name", Profile::kWhole, "<none>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.readString(c.section, c.key, "<none>", c.limit), c.expected)
        << c.section << "/" << c.key;
  EXPECT_EQ(ini.keys("general"), (std::vector<std::string>{"Name", "quoted", "single", "half", "name"}));
  EXPECT_TRUE(ini.hasKey("GENERAL", "name"));
  EXPECT_FALSE(ini.hasKey("General", "no equals sign here"));
}

TEST(Profile, ReadsIntegersAsTheClassLibraryDoes) {
  TempFolder dir;
  dir.write("a.ini", "[n]\n");
  Profile ini(dir.file("a.ini"));
  const std::pair<std::string, int> cases[] = {
      {"12", 12},          {"-5", -5},           {"+7", 7},         {"0x1F", 31},
      {"$ff", 255},        {"0XFFFFFFFF", -1},   {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},          {"2147483648", 99}, {"0x100000000", 99},
      {"12a", 99},         {"", 99},             {"0x", 99},        {"$", 99},
      {"1 2", 99},         {"\"42\"", 42},
  };
  for (const auto& [stored, expected] : cases) {
    ini.writeString("n", "v", stored);
    EXPECT_EQ(ini.readInteger("n", "v", 99), expected) << stored;
  }
  EXPECT_EQ(ini.readInteger("n", "missing", -4), -4);
}

TEST(Profile, MissingFileReadsEmptyAndFirstWriteCreatesItForItsOwnerOnly) {
  TempFolder dir;
  Profile ini(dir.file("new.ini"));
  EXPECT_FALSE(ini.fileExists());
  EXPECT_EQ(ini.readString("s", "k", "dflt"), "dflt");
  EXPECT_FALSE(ini.hasSection("s"));
  ini.deleteKey("s", "k");
  ini.eraseSection("s");
  EXPECT_FALSE(ini.fileExists());  // removing from nothing creates nothing

  ini.writeString("s", "k", "v");
  ini.writeInteger("t", "n", -3);
  EXPECT_EQ(dir.read("new.ini"), "[s]\r\nk=v\r\n[t]\r\nn=-3\r\n");
  EXPECT_EQ(modeOf(ini.path()), 0600u);
}

TEST(Profile, SharedFilesFollowTheUmaskAndExistingOnesKeepTheirModeWhereOwnerOnlyOnesArePrivate) {
  TempFolder dir;
  const mode_t old = ::umask(022);
  Profile shared(dir.file("shared.ini"), ProfileAccess::Shared);
  shared.writeString("s", "k", "v");
  ::umask(old);
  EXPECT_EQ(modeOf(shared.path()), 0644u);

  for (const auto& [access, after] : {std::pair{ProfileAccess::Shared, 0640u}, {ProfileAccess::OwnerOnly, 0600u}}) {
    dir.write("kept.ini", "[s]\r\n");
    ASSERT_EQ(::chmod(dir.file("kept.ini").c_str(), 0640), 0);
    Profile kept(dir.file("kept.ini"), access);
    kept.writeString("s", "k", "v");
    EXPECT_EQ(modeOf(kept.path()), after);
  }
}

TEST(Profile, WriteChangesOneKeyAndKeepsEverythingElse) {
  TempFolder dir;
  dir.write("a.ini",
            "; comment\n"
            "[One]\n"
            "  Alpha = 1\n"
            "junk without equals\n"
            "\n"
            "[Two]\n"
            "beta=2\n");
  Profile ini(dir.file("a.ini"));
  ini.writeString("ONE", "alpha", "10");   // replaced in place, stored spelling kept
  ini.writeString("one", "gamma", "3");    // new key before the blank separator
  ini.writeString("Three", "delta", "4");  // new section at the end
  EXPECT_EQ(dir.read("a.ini"),
            "; comment\n"
            "[One]\n"
            "Alpha=10\n"
            "junk without equals\n"
            "gamma=3\n"
            "\n"
            "[Two]\n"
            "beta=2\n"
            "[Three]\n"
            "delta=4\n");
}

TEST(Profile, CarriageReturnsEndingALineBelongToItsBreak) {
  TempFolder dir;
  dir.write("a.ini", "[s]\nk=1\nv=2\r\r");  // line feeds, and CRs ending the last line
  Profile ini(dir.file("a.ini"));
  EXPECT_EQ(ini.readString("s", "v", "missing"), "2");
  ini.writeString("s", "k", "9");
  EXPECT_EQ(ini.readString("s", "v", "missing"), "2");
  EXPECT_EQ(dir.read("a.ini"), "[s]\nk=9\nv=2\n");
}

TEST(Profile, DeleteKeyAndEraseSectionRemoveOnlyTheirLines) {
  TempFolder dir;
  dir.write("a.ini", "[A]\r\nx=1\r\ny=2\r\n[B]\r\n;note\r\nz=3\r\n[C]\r\nw=4\r\n");
  Profile ini(dir.file("a.ini"));
  ini.deleteKey("a", "X");
  ini.deleteKey("a", "nothing");
  ini.eraseSection("b");
  EXPECT_EQ(dir.read("a.ini"), "[A]\r\ny=2\r\n[C]\r\nw=4\r\n");
  EXPECT_TRUE(ini.hasSection("c"));
  ini.deleteKey("C", "w");
  EXPECT_FALSE(ini.hasSection("c"));  // a header alone holds no keys
}

// An edit is one write: its changes land in their order, all together, and
// one it refuses stops them all before the file is touched.
TEST(ProfileEdit, ChangesLandInOrderAsOneWriteOrNotAtAll) {
  TempFolder dir;
  dir.write("a.ini", "[A]\r\nx=1\r\n[B]\r\nz=3\r\n");
  Profile ini(dir.file("a.ini"));
  struct stat before {};
  ASSERT_EQ(::stat(ini.path().c_str(), &before), 0);

  platform::ProfileEdit edit(ini);
  edit.writeString("a", "x", "2").writeInteger("A", "y", 5).deleteKey("A", "x").eraseSection("B").writeString(
      "C", "w", "new");
  EXPECT_EQ(dir.read("a.ini"), "[A]\r\nx=1\r\n[B]\r\nz=3\r\n");  // nothing before the commit
  EXPECT_TRUE(edit.commit().replaced);
  EXPECT_EQ(dir.read("a.ini"), "[A]\r\ny=5\r\n[C]\r\nw=new\r\n");
  EXPECT_TRUE(edit.empty());

  platform::ProfileEdit refused(ini);
  refused.writeString("A", "y", "6");
  EXPECT_THROW(refused.writeString("A", "bad\nkey", "1"), ProfileError);
  EXPECT_EQ(dir.read("a.ini"), "[A]\r\ny=5\r\n[C]\r\nw=new\r\n");

  // Writing what the file holds already leaves the file itself alone.
  struct stat written {};
  ASSERT_EQ(::stat(ini.path().c_str(), &written), 0);
  EXPECT_NE(written.st_ino, before.st_ino);
  EXPECT_FALSE(platform::ProfileEdit(ini).writeString("a", "Y", "5").deleteKey("A", "gone").commit().replaced);
  struct stat after {};
  ASSERT_EQ(::stat(ini.path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, written.st_ino);
}

// A default added back goes in only where the file, at the commit, has no
// value: one another writer stored after the edit began stays.
TEST(ProfileEdit, AnAddedKeyNeverOverwritesAStoredOne) {
  TempFolder dir;
  dir.write("a.ini", "[A]\r\nheld=1\r\n");
  Profile ini(dir.file("a.ini"));
  platform::ProfileEdit edit(ini);
  edit.addString("a", "HELD", "default").addString("A", "late", "default").addString("A", "new", "default");
  Profile(dir.file("a.ini")).writeString("A", "late", "other writer");
  edit.commit();
  EXPECT_EQ(dir.read("a.ini"), "[A]\r\nheld=1\r\nlate=other writer\r\nnew=default\r\n");
}

// Writers take an exclusive lock on a file beside the settings file, so a home
// folder that refuses locks on folders still serialises them.
TEST(Profile, WritersWaitForTheLockOnTheSideFile) {
  TempFolder dir;
  dir.write("a.ini", "[s]\r\nk=1\r\n");
  Profile ini(dir.file("a.ini"));
  const int holder = ::open(dir.file("a.ini.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &whole), 0);

  std::atomic<bool> written{false};
  platform::ProfileCommit commit;
  std::thread writer([&] {
    commit = platform::ProfileEdit(ini).writeString("s", "k", "2").commit();
    written = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(written) << "the write did not wait for the lock";
  EXPECT_EQ(dir.read("a.ini"), "[s]\r\nk=1\r\n");

  ::close(holder);  // lets go of the lock
  writer.join();
  EXPECT_EQ(dir.read("a.ini"), "[s]\r\nk=2\r\n");
  EXPECT_EQ(commit.withoutLock, "");
}

// NFS without its lock service refuses every lock: the settings are still
// written, and the write says it went without the lock.
TEST(Profile, AFileSystemThatRefusesLocksIsWrittenWithoutThem) {
  for (const int refusal : {ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(std::strerror(refusal));
    TempFolder dir;
    ASSERT_EQ(::mkdir(dir.file("nfs").c_str(), 0700), 0);
    testsupport::LimitedFileSystem nfs(dir.file("nfs"), {.locks = true, .lockError = refusal});
    if (!nfs.mounted()) GTEST_SKIP() << nfs.reason();
    dir.write("nfs/a.ini", "[s]\r\nk=1\r\n");
    Profile ini(dir.file("nfs/a.ini"));
    const platform::ProfileCommit commit = platform::ProfileEdit(ini).writeString("s", "k", "0").commit();
    EXPECT_TRUE(commit.replaced);
    EXPECT_EQ(commit.withoutLock, std::strerror(refusal));
    EXPECT_EQ(dir.read("nfs/a.ini"), "[s]\r\nk=0\r\n");
    ini.writeString("s", "j", "2");
    EXPECT_EQ(Profile(dir.file("nfs/a.ini")).readString("s", "j", ""), "2");
  }
}

TEST(Profile, ALockThatCannotBeTakenIsAWriteError) {
  TempFolder dir;
  dir.write("a.ini", "[s]\r\nk=1\r\n");
  ASSERT_EQ(::mkdir(dir.file("a.ini.lock").c_str(), 0700), 0);  // no file can be opened there
  Profile ini(dir.file("a.ini"));
  EXPECT_THROW(ini.writeString("s", "k", "2"), ProfileError);
  EXPECT_THROW(platform::ProfileEdit(ini).deleteKey("s", "k").commit(), ProfileError);
  EXPECT_EQ(ini.readString("s", "k", ""), "1");
}

TEST(Profile, RefusesTextThatWouldInjectKeysOrSections) {
  TempFolder dir;
  const std::string before = "[s]\r\nk=v\r\n";
  dir.write("a.ini", before);
  Profile ini(dir.file("a.ini"));
  struct Case {
    std::string section, key, value;
  };
  const Case cases[] = {
      {"s", "k", "v\r\n[admin]\r\nx=1"}, {"s", "k", "v\nx=1"}, {"s", "k", "v\r"},
      {"s\nx", "k", "v"},                {"s]x", "k", "v"},    {" ", "k", "v"},
      {"s", "a\nb", "v"},                {"s", "a=b", "v"},    {"s", "[t]", "v"},
      {"s", " ;k", "v"},                 {"s", "", "v"},
  };
  for (const auto& c : cases)
    EXPECT_THROW(ini.writeString(c.section, c.key, c.value), ProfileError) << c.section << "/" << c.key;
  EXPECT_EQ(dir.read("a.ini"), before);
}

// Another user's settings in the agent's place, as it could put them where a
// folder was left open: none of its keys is read, a write is refused with the
// reason and leaves its file alone; a link of the user's own is read and
// written through.
TEST(Profile, OnlyTheUsersOwnFileIsReadOrWritten) {
  if (const std::string why = testsupport::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const std::string other = std::to_string(testsupport::kOtherUser);
  const std::string planted = "[ht]\r\ntalk_port=4444\r\n";
  struct Case {
    const char* what;
    std::function<void(const TempFolder& dir)> plant;  // makes data/AgentKove.ini
    std::string refusal;                               // empty: the user's file, read and written
  };
  const Case cases[] = {
      {"another user's file",
       [&](const TempFolder& dir) {
         dir.write("data/AgentKove.ini", planted);
         testsupport::giveToOtherUser(dir.file("data/AgentKove.ini"));
       },
       "data/AgentKove.ini belongs to user " + other},
      {"another user's link to its file",
       [&](const TempFolder& dir) {
         dir.write("theirs.ini", planted);
         testsupport::giveToOtherUser(dir.file("theirs.ini"));
         ASSERT_EQ(::symlink("../theirs.ini", dir.file("data/AgentKove.ini").c_str()), 0);
         testsupport::giveToOtherUser(dir.file("data/AgentKove.ini"));
       },
       "data/AgentKove.ini is a link of user " + other},
      {"the user's file in a folder left open to all",
       [&](const TempFolder& dir) {
         dir.write("data/AgentKove.ini", planted);
         ASSERT_EQ(::chmod(dir.file("data").c_str(), 0777), 0);
       },
       "which other users can write (mode 0777)"},
      {"the user's link to the user's file elsewhere",
       [&](const TempFolder& dir) {
         ASSERT_EQ(::mkdir(dir.file("dotfiles").c_str(), 0700), 0);
         dir.write("dotfiles/AgentKove.ini", planted);
         ASSERT_EQ(::symlink("../dotfiles/AgentKove.ini", dir.file("data/AgentKove.ini").c_str()), 0);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    ASSERT_EQ(::mkdir(dir.file("data").c_str(), 0700), 0);
    c.plant(dir);
    const std::string path = dir.file("data/AgentKove.ini");
    Profile ini(path, platform::kAgentSettings);
    std::string writeError;
    try {
      ini.writeString("user", "user_name", "alice");
    } catch (const ProfileError& e) {
      writeError = e.what();
    }
    if (c.refusal.empty()) {
      EXPECT_EQ(ini.readInteger("ht", "talk_port", 0), 4444);
      EXPECT_EQ(ini.readProblem(), "");
      EXPECT_EQ(writeError, "");
      EXPECT_EQ(dir.read("dotfiles/AgentKove.ini"), planted + "[user]\r\nuser_name=alice\r\n");
      continue;
    }
    EXPECT_EQ(ini.readInteger("ht", "talk_port", 0), 0) << "nothing of it is read";
    EXPECT_NE(ini.readProblem().find(c.refusal), std::string::npos) << ini.readProblem();
    EXPECT_NE(writeError.find(c.refusal), std::string::npos) << writeError;
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), std::string(c.what).find("link") != std::string::npos) << "left as it was";
    EXPECT_EQ(dir.read("data/AgentKove.ini"), planted);
  }
}

TEST(Profile, WriteIntoAMissingFolderFails) {
  TempFolder dir;
  Profile ini(dir.file("no/such/folder/a.ini"));
  EXPECT_THROW(ini.writeString("s", "k", "v"), ProfileError);
}

TEST(Profile, ConcurrentWritersOfOneFileLoseNoKey) {
  TempFolder dir;
  const std::string path = dir.file("shared.ini");
  constexpr int kPerWriter = 150;
  auto writer = [&](const std::string& prefix) {
    Profile ini(path);  // each writer has its own object, as separate stores do
    for (int i = 0; i < kPerWriter; ++i) ini.writeInteger(i % 2 ? "odd" : "even", prefix + std::to_string(i), i);
  };
  std::thread a(writer, "a");
  std::thread b(writer, "b");
  a.join();
  b.join();
  const Profile ini(path);
  for (const char* prefix : {"a", "b"})
    for (int i = 0; i < kPerWriter; ++i)
      EXPECT_EQ(ini.readInteger(i % 2 ? "odd" : "even", prefix + std::to_string(i), -1), i) << prefix << i;
  EXPECT_EQ(ini.keys("odd").size() + ini.keys("even").size(), 2u * kPerWriter);
}

// ---- a file read again only when it changed --------------------------------

// Sets the file's modification time `ago` before now (negative: later).
void stampAgo(const std::string& path, std::chrono::milliseconds ago) {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long ns = now.tv_sec * 1'000'000'000LL + now.tv_nsec -
                       std::chrono::duration_cast<std::chrono::nanoseconds>(ago).count();
  const timespec times[2] = {{0, UTIME_OMIT}, {ns / 1'000'000'000LL, ns % 1'000'000'000LL}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec modifiedOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mtim;
}

void setModified(const std::string& path, timespec modified) {
  const timespec times[2] = {{0, UTIME_OMIT}, modified};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Until a stamp of the file as it is now can prove it unchanged: a change of
// the file, even of its times alone, is stamped with the time it is made.
void letTheStampSettle() {
  std::this_thread::sleep_for(std::chrono::nanoseconds(platform::FileStamp::kCoarsestTickNs) +
                              std::chrono::milliseconds(100));
}

// Writes into the file itself, as an editor or a program of its own may.
void overwriteInPlace(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(std::fclose(f), 0);
}

// Each change keeps the size and leaves one part of the file's stamp as the
// reader last saw it; the reader sees the new value all the same, and its next
// write of another key keeps it.
TEST(ProfileCache, AFileChangedBehindTheReaderIsReadAgainAndKept) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const TempFolder& dir)> change;
  };
  const Case cases[] = {
      {"rewritten in place, a new time",
       [](const std::string& path, const TempFolder&) {
         overwriteInPlace(path, "[s]\r\nk=2\r\n");
         stampAgo(path, std::chrono::seconds(5));
       }},
      {"rewritten in place, its time put back (cp -p, a restore)",
       [](const std::string& path, const TempFolder&) {
         const timespec old = modifiedOf(path);
         overwriteInPlace(path, "[s]\r\nk=2\r\n");
         setModified(path, old);
       }},
      {"replaced by a rename, the same time",
       [](const std::string& path, const TempFolder& dir) {
         const timespec old = modifiedOf(path);
         dir.write("new.ini", "[s]\r\nk=2\r\n");
         setModified(dir.file("new.ini"), old);
         ASSERT_EQ(::rename(dir.file("new.ini").c_str(), path.c_str()), 0);
       }},
      {"replaced through another store",
       [](const std::string& path, const TempFolder&) { Profile(path).writeString("s", "k", "2"); }},
  };
  std::vector<TempFolder> dirs(std::size(cases));
  for (const TempFolder& dir : dirs) {
    dir.write("a.ini", "[s]\r\nk=1\r\n");
    stampAgo(dir.file("a.ini"), std::chrono::seconds(10));
  }
  letTheStampSettle();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string path = dirs[i].file("a.ini");
    Profile ini(path);
    ASSERT_EQ(ini.readString("s", "k", ""), "1") << c.name;
    c.change(path, dirs[i]);
    EXPECT_EQ(ini.readString("s", "k", ""), "2") << c.name;
    EXPECT_EQ(ini.keys("s"), std::vector<std::string>{"k"}) << c.name;
    ini.writeString("s", "other", "x");
    EXPECT_EQ(dirs[i].read("a.ini"), "[s]\r\nk=2\r\nother=x\r\n") << c.name;
  }
}

// Two writes within one tick of the file system's clock share their time: a
// file stamped now (or later) proves nothing and is read again each time.
TEST(ProfileCache, AFileStampedJustNowIsReadAgainEvenWithItsStampUnchanged) {
  TempFolder dir;
  dir.write("a.ini", "[s]\r\nk=1\r\n");
  const std::string path = dir.file("a.ini");
  stampAgo(path, -std::chrono::seconds(1));
  const timespec stamp = modifiedOf(path);
  const Profile ini(path);
  ASSERT_EQ(ini.readString("s", "k", ""), "1");
  overwriteInPlace(path, "[s]\r\nk=2\r\n");
  setModified(path, stamp);
  EXPECT_EQ(ini.readString("s", "k", ""), "2");
}

// The reads of an unchanged file open it once; a change opens it again.
TEST(ProfileCache, AnUnchangedFileIsNotReadAgain) {
  TempFolder dir;
  dir.write("a.ini", "[s]\r\nk=1\r\nn=7\r\n[t]\r\nx=y\r\n");
  const std::string path = dir.file("a.ini");
  stampAgo(path, std::chrono::seconds(10));
  letTheStampSettle();
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The closes keep the queue from merging one open into the next, as it
  // merges identical events in a row.
  ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE), 0);
  const auto opens = [watch] {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->mask & IN_OPEN) ++count;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count;
  };

  const Profile ini(path);
  for (int round = 0; round < 50; ++round) {
    EXPECT_EQ(ini.readString("s", "k", ""), "1");
    EXPECT_EQ(ini.readInteger("S", "N", 0), 7);
    EXPECT_TRUE(ini.hasKey("t", "x"));
    EXPECT_EQ(ini.entries("t"), (std::vector<std::pair<std::string, std::string>>{{"x", "y"}}));
  }
  EXPECT_EQ(opens(), 1);

  overwriteInPlace(path, "[s]\r\nk=3");
  stampAgo(path, std::chrono::seconds(5));
  letTheStampSettle();
  opens();  // the change's own
  EXPECT_EQ(ini.readString("s", "k", ""), "3");
  EXPECT_EQ(ini.readString("s", "k", ""), "3");
  EXPECT_EQ(opens(), 1);
  ::close(watch);
}

// On a file system of whole-second stamps, Setuvia's Apply writes the file,
// another program rewrites it in place with the same size within that second,
// and the next write of another key must start from the other program's file.
TEST(ProfileCache, ASameSizeRewriteWithinOneSecondIsNeitherServedNorWrittenBack) {
  TempFolder dir;
  const std::string mountPoint = dir.file("coarse");
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
  const testsupport::WholeSecondFileSystem coarse(mountPoint);
  if (!coarse.mounted()) GTEST_SKIP() << coarse.reason();
  const std::string path = mountPoint + "/ConfigZT.ini";
  const auto secondOf = [&path] {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_nsec, 0) << "the file system stamps whole seconds";
    return st.st_mtim.tv_sec;
  };
  // A run that crosses a second boundary between the two writes shows nothing: try again.
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 5) << "no two writes fell within one second";
    ::unlink(path.c_str());
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::this_thread::sleep_for(std::chrono::nanoseconds(1'050'000'000LL - now.tv_nsec));
    Profile setuvia(path, ProfileAccess::Shared);
    setuvia.writeString("Audio", "Volume", "10");
    ASSERT_EQ(setuvia.readString("Audio", "Volume", ""), "10");
    const auto applied = secondOf();
    overwriteInPlace(path, "[Audio]\r\nVolume=99\r\n");
    if (secondOf() != applied) continue;
    EXPECT_EQ(setuvia.readString("Audio", "Volume", ""), "99");
    setuvia.writeString("Video", "Camera", "1");
    EXPECT_EQ(dir.read("coarse/ConfigZT.ini"), "[Audio]\r\nVolume=99\r\n[Video]\r\nCamera=1\r\n");
    break;
  }
}

}  // namespace
