#include "platform/atomicfile.h"
#include "platform/partialfile.h"

#include "support/peerwriter.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::FileContent;
using platform::PartialFile;
using platform::removeInterruptedWrites;
using testsupport::PeerWriter;
using testsupport::TempFolder;

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(PartialFileTest, KilledWritersLeftoverGoesWhileALiveWritersStays) {
  TempFolder dir;
  dir.write("talk.ini", "old");
  PeerWriter killed(dir.file("talk.ini"));
  PeerWriter alive(dir.file("talk.ini"));
  ASSERT_TRUE(exists(killed.partial)) << killed.partial;
  ASSERT_TRUE(exists(alive.partial)) << alive.partial;
  EXPECT_EQ(fs::path(killed.partial).parent_path(), fs::path(dir.path()));

  removeInterruptedWrites(dir.path());
  EXPECT_TRUE(exists(killed.partial)) << "its writer is still at work";

  killed.peer.kill();
  removeInterruptedWrites(dir.path());
  EXPECT_FALSE(exists(killed.partial));
  EXPECT_TRUE(exists(alive.partial));
  EXPECT_EQ(dir.read("talk.ini"), "old");
}

TEST(PartialFileTest, SweepLeavesEveryFileItCannotProveAbandoned) {
  TempFolder dir;
  PeerWriter gone(dir.file("x"));
  gone.peer.kill();
  const std::string deadPid = std::to_string(gone.peer.pid());
  ASSERT_TRUE(exists(gone.partial));
  ASSERT_EQ(::unlink(gone.partial.c_str()), 0);
  const std::string pattern = ".talk.ini.quorvane-partial-" + deadPid + "-7";

  // The user's own files, and names that only look like ours.
  const std::vector<std::string> kept = {
      "talk.ini",
      "talk.ini.tmp" + deadPid + ".0",  // the old writer's temporary name: not provably ours
      "talk.pptx.backup",
      ".tagger-copy.a1b2c3",
      ".quorvane-partial-" + deadPid + "-1",     // no name before the mark
      "talk.ini.quorvane-partial-" + deadPid + "-1",  // no leading dot
      ".talk.ini.quorvane-partial-" + deadPid + "-x",
      ".talk.ini.quorvane-partial-" + deadPid + "-1.bak",
      ".talk.ini.quorvane-partial-1-0",  // a live process's number
  };
  for (const std::string& name : kept) dir.write(name, "mine");
  // Our pattern, but a link, a second name of a user's file, a folder, a locked file.
  const std::string link = ".a.quorvane-partial-" + deadPid + "-1";
  const std::string hardLink = ".b.quorvane-partial-" + deadPid + "-1";
  const std::string folder = ".c.quorvane-partial-" + deadPid + "-1";
  const std::string locked = ".d.quorvane-partial-" + deadPid + "-1";
  ASSERT_EQ(::symlink(dir.file("talk.ini").c_str(), dir.file(link).c_str()), 0);
  ASSERT_EQ(::link(dir.file("talk.pptx.backup").c_str(), dir.file(hardLink).c_str()), 0);
  ASSERT_EQ(::mkdir(dir.file(folder).c_str(), 0700), 0);
  dir.write(locked, "held");
  const int holder = ::open(dir.file(locked).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  dir.write(pattern, "abandoned");

  removeInterruptedWrites(dir.path());
  ::close(holder);

  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert({link, hardLink, folder, locked});
  EXPECT_EQ(namesIn(dir.path()), expected);
  EXPECT_EQ(dir.read("talk.ini"), "mine");
}

TEST(PartialFileTest, SweepGoesAsDeepAsAsked) {
  TempFolder dir;
  PeerWriter gone(dir.file("x"));
  gone.peer.kill();
  const std::string name = ".x.quorvane-partial-" + std::to_string(gone.peer.pid()) + "-0";
  fs::create_directories(dir.file("a/b/c"));
  fs::create_directory_symlink(dir.file("a/b"), dir.file("linked"));
  const std::vector<std::string> levels = {name, "a/" + name, "a/b/" + name, "a/b/c/" + name};
  for (const std::string& at : levels) dir.write(at, "left");

  removeInterruptedWrites(dir.path(), 2);
  EXPECT_FALSE(exists(dir.file(levels[0])));
  EXPECT_FALSE(exists(dir.file(levels[1])));
  EXPECT_FALSE(exists(dir.file(levels[2])));
  EXPECT_TRUE(exists(dir.file(levels[3]))) << "three levels down";
  EXPECT_TRUE(exists(dir.file("linked")));
}

TEST(PartialFileTest, ModeAfterTheWrite) {
  const ScopedUmask mask(022);
  const struct {
    const char* what;
    mode_t before;  // 0: no file yet
    mode_t asked;
    FileContent content;
    mode_t after;
  } cases[] = {
      {"new plain file", 0, 0666, FileContent::Plain, 0644},
      {"new private file", 0, 0600, FileContent::Plain, 0600},
      {"plain file keeps its mode", 0640, 0600, FileContent::Plain, 0640},
      {"new secret", 0, 0666, FileContent::Secret, 0600},
      {"secret copied from a backup", 0644, 0600, FileContent::Secret, 0600},
      {"secret left readable to all", 0666, 0600, FileContent::Secret, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string path = dir.file("AgentKove.ini");
    if (c.before) {
      dir.write("AgentKove.ini", "old");
      ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    }
    platform::replaceFileAtomically(path, "Password=x\r\n", c.asked, nullptr, c.content);
    EXPECT_EQ(modeOf(path), c.after);
    EXPECT_EQ(dir.read("AgentKove.ini"), "Password=x\r\n");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"AgentKove.ini"});
  }
}

TEST(PartialFileTest, WriteThatFailsLeavesTheFileAndNoPartial) {
  TempFolder dir;
  dir.write("h.xml", "old");
  EXPECT_THROW(platform::replaceFileAtomically(
                   dir.file("h.xml"),
                   [](const platform::ByteSink& sink) {
                     sink("half");
                     throw platform::FileWriteError("given up");
                   },
                   0600),
               platform::FileWriteError);
  {
    PartialFile dropped(dir.file("h.xml"), 0600);
    dropped.write("never committed");
  }
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"h.xml"});
  EXPECT_EQ(dir.read("h.xml"), "old");
}

TEST(PartialFileTest, LongestNameStillGetsAPartialBesideIt) {
  TempFolder dir;
  const std::string name(NAME_MAX, 'n');
  platform::replaceFileAtomically(dir.file(name), "bytes", 0600);
  EXPECT_EQ(dir.read(name), "bytes");
  PartialFile open(dir.file(name), 0600);
  EXPECT_EQ(fs::path(open.partialPath()).filename().string().size(), std::size_t{NAME_MAX});
}

}  // namespace
