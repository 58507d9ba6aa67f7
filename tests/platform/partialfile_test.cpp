/*
 * Checks how a file is replaced through a temporary beside it and how temporaries of dead writers
 * are swept away. A PartialFile collects the bytes under a name of its own, and commit puts it in
 * the target's place; dropped without a commit, it vanishes and the old file stays.
 * removeInterruptedWrites deletes a leftover only when its name, its writer's process number and
 * the file itself all show that it is abandoned. Other tests cover modes, secrets, links at the
 * target's name and what another user can open meanwhile. PeerWriter supplies writers in separate
 * processes that can be killed midway.
 */
#include "platform/atomicfile.h"
#include "platform/partialfile.h"

#include "support/otheruser.h"
#include "support/peerwriter.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fcntl.h>
#include <regex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::FileContent;
using platform::FilePlace;
using platform::PartialFile;
using platform::removeInterruptedWrites;
using testsupport::giveToOtherUser;
using testsupport::kOtherUser;
using testsupport::otherUserCanRead;
using testsupport::otherUserCanWrite;
using testsupport::PeerWriter;
using testsupport::ScopedUmask;
using testsupport::TempFolder;

// Uses lstat, so a link counts as present even when its target is missing.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Follows links, and gives 0 when there is no file.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Lists hidden names too, so comparing the whole set reveals a temporary left behind.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(PartialFileTest, KilledWritersLeftoverGoesWhileALiveWritersStays) {
  TempFolder dir;
  dir.write("talk.ini", "old");
  PeerWriter killed(dir.file("talk.ini"));
  PeerWriter alive(dir.file("talk.ini"));
  ASSERT_TRUE(exists(killed.partial)) << killed.partial;
  ASSERT_TRUE(exists(alive.partial)) << alive.partial;
  // The temporary has to be in the target's folder, because a rename replaces a file in one step
  // only within one file system.
  EXPECT_EQ(fs::path(killed.partial).parent_path(), fs::path(dir.path()));

  removeInterruptedWrites(dir.path());
  EXPECT_TRUE(exists(killed.partial)) << "its writer is still at work";

  // Two writers worked on the same target, and only one is killed, so the sweep has to judge each
  // temporary by its own writer.
  killed.peer.kill();
  removeInterruptedWrites(dir.path());
  EXPECT_FALSE(exists(killed.partial));
  EXPECT_TRUE(exists(alive.partial));
  EXPECT_EQ(dir.read("talk.ini"), "old");
}

TEST(PartialFileTest, SweepLeavesEveryFileItCannotProveAbandoned) {
  TempFolder dir;
  PeerWriter gone(dir.file("x"));
  // This yields the number of a process known to have ended; its own temporary is removed below so
  // that the folder starts out empty.
  gone.peer.kill();
  const std::string deadPid = std::to_string(gone.peer.pid());
  ASSERT_TRUE(exists(gone.partial));
  ASSERT_EQ(::unlink(gone.partial.c_str()), 0);
  // The one name in this test that the sweep should delete: leading dot, file name, mark, a dead
  // writer's number and a final number.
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
  // A flock belongs to the open descriptor and not to the process, so it stands in the sweep's way
  // although this same process holds it. The descriptor is closed only after the sweep.
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  dir.write(pattern, "abandoned");

  removeInterruptedWrites(dir.path());
  ::close(holder);

  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert({link, hardLink, folder, locked});
  // Comparing the whole folder shows both that the abandoned file is gone and that nothing else
  // is.
  EXPECT_EQ(namesIn(dir.path()), expected);
  EXPECT_EQ(dir.read("talk.ini"), "mine");
}

TEST(PartialFileTest, SweepGoesAsDeepAsAsked) {
  TempFolder dir;
  PeerWriter gone(dir.file("x"));
  gone.peer.kill();
  const std::string name = ".x.quorvane-partial-" + std::to_string(gone.peer.pid()) + "-0";
  fs::create_directories(dir.file("a/b/c"));
  // If the sweep followed this link, "linked" would be level one and "linked/c" level two, and the
  // file in a/b/c would be deleted. So its survival below also shows that linked folders are not
  // entered.
  fs::create_directory_symlink(dir.file("a/b"), dir.file("linked"));
  const std::vector<std::string> levels = {name, "a/" + name, "a/b/" + name, "a/b/c/" + name};
  for (const std::string& at : levels) dir.write(at, "left");

  // The folder itself is level 0, so a depth of 2 takes in "a" and "a/b" but not "a/b/c".
  removeInterruptedWrites(dir.path(), 2);
  EXPECT_FALSE(exists(dir.file(levels[0])));
  EXPECT_FALSE(exists(dir.file(levels[1])));
  EXPECT_FALSE(exists(dir.file(levels[2])));
  EXPECT_TRUE(exists(dir.file(levels[3]))) << "three levels down";
  EXPECT_TRUE(exists(dir.file("linked")));
}

TEST(PartialFileTest, ModeAfterTheWrite) {
  // With this umask a new plain file asked for as 0666 ends as 0666 & ~022 = 0644.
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
    // An existing plain file keeps its mode and the one asked for is ignored; a secret ends as
    // 0600 whatever was there or was asked.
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
                     // These bytes reach only the temporary; the exception then has to pass
                     // through to the caller, with the temporary removed on the way.
                     sink("half");
                     throw platform::FileWriteError("given up");
                   },
                   0600),
               platform::FileWriteError);
  {
    // The second way to give up: the object is destroyed without a commit.
    PartialFile dropped(dir.file("h.xml"), 0600);
    dropped.write("never committed");
  }
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"h.xml"});
  EXPECT_EQ(dir.read("h.xml"), "old");
}

TEST(PartialFileTest, LongestNameStillGetsAPartialBesideIt) {
  TempFolder dir;
  // The name already has the greatest length allowed, so the dot, the mark and the numbers fit
  // only if the temporary's name keeps less of it.
  const std::string name(NAME_MAX, 'n');
  platform::replaceFileAtomically(dir.file(name), "bytes", 0600);
  EXPECT_EQ(dir.read(name), "bytes");
  PartialFile open(dir.file(name), 0600);
  EXPECT_EQ(fs::path(open.partialPath()).filename().string().size(), std::size_t{NAME_MAX});
}

// Another user watching the folder, in the situations of a presentation
// saved beside others: whatever the umask and the folder, the temporary is
// its owner's alone until it takes the file's place, and only then gets the
// file's own mode.
TEST(PartialFileTest, NoOneElseCanOpenTheTemporaryWhileItIsWritten) {
  // The test has to act as a second user and is skipped where the system does not allow that.
  if (const std::string why = testsupport::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const struct {
    const char* what;
    mode_t umask;
    mode_t folder;  // with the folder's group the other user's
    mode_t before;  // 0: a new file
    FileContent content;
    mode_t after;
  } cases[] = {
      {"a private presentation, umask 022", 022, 0755, 0600, FileContent::Plain, 0600},
      {"a new presentation, umask 022", 022, 0755, 0, FileContent::Plain, 0644},
      {"a presentation others read, umask 000", 000, 0755, 0644, FileContent::Plain, 0644},
      {"a new file, umask 000", 000, 0755, 0, FileContent::Plain, 0666},
      {"a group's presentation in its folder, umask 002", 002, 02775, 0664, FileContent::Plain, 0664},
      {"a new secret, umask 000", 000, 0755, 0, FileContent::Secret, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // others may look in
    const std::string folder = dir.file("lessons");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The folder's group becomes the other user's. In the 02775 case files made inside take that
    // group, so any group permission on the temporary would let that user in.
    ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), kOtherUser), 0);
    // Set by chmod, because mkdir's mode would be trimmed by the umask.
    ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
    const std::string target = folder + "/lesson.pptx";
    if (c.before) {
      dir.write("lessons/lesson.pptx", "old");
      ASSERT_EQ(::chown(target.c_str(), ::geteuid(), kOtherUser), 0);
      ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
    }
    // Comes after the preparations, so it affects only the temporary and the commit.
    const ScopedUmask mask(c.umask);
    PartialFile file(target, 0666, c.content, FilePlace::Chosen);
    file.write("the whole presentation");
    // Asked between the write and the commit, when the temporary already holds the full content.
    EXPECT_FALSE(otherUserCanRead(file.partialPath()));
    EXPECT_FALSE(otherUserCanWrite(file.partialPath()));
    file.commit();
    // A replaced file gets its old mode back, and a new one gets 0666 less the umask: 0644 with
    // 022 and 0666 with 000. A secret stays at 0600.
    EXPECT_EQ(modeOf(target), c.after);
    EXPECT_EQ(dir.read("lessons/lesson.pptx"), "the whole presentation");
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"lesson.pptx"});
  }
}

// Names of the pattern made in advance for this process, as another user
// could: a write still finds a name of its own, and none of theirs is used.
TEST(PartialFileTest, NamesTakenInAdvanceDoNotStopAWrite) {
  TempFolder dir;
  dir.write("victim", "keep");
  const std::string pid = std::to_string(::getpid());
  // Takes the first thousand counter names for this process, each a link to "victim". A write that
  // opened one of them would overwrite that file.
  for (int n = 0; n < 1000; ++n) {
    const std::string name = dir.file(".lesson.pptx.quorvane-partial-" + pid + "-" + std::to_string(n));
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), name.c_str()), 0);
  }
  PartialFile file(dir.file("lesson.pptx"), 0666);
  // With the counter names taken, the name ends in 16 hexadecimal digits, which none of the
  // planted names has.
  EXPECT_TRUE(std::regex_match(fs::path(file.partialPath()).filename().string(),
                               std::regex("\\.lesson\\.pptx\\.quorvane-partial-" + pid + "-[0-9a-f]{16}")))
      << file.partialPath();
  file.write("new");
  file.commit();
  EXPECT_EQ(dir.read("lesson.pptx"), "new");
  EXPECT_EQ(dir.read("victim"), "keep");
}

// A link at a replaced file's name, and what each writer makes of it: a link
// of the user's own to a file of the user's own is written through and stays
// a link; any other is refused with the reason, and nothing changes.
TEST(PartialFileTest, ALinkIsWrittenThroughOnlyWhenTheRuleTakesIt) {
  if (const std::string why = testsupport::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  // Refusals name users by number.
  const std::string user = std::to_string(::geteuid()), other = std::to_string(kOtherUser);
  const struct {
    const char* what;
    const char* linkTo;  // from the folder "data"
    bool othersLink;
    bool othersTarget;
    FileContent content;
    std::string refusal;  // empty: written through; else the end of the error
  } cases[] = {
      {"the user's link to the user's file", "../elsewhere/AgentKove.ini", false, false, FileContent::Plain, ""},
      {"the user's link to the user's secret", "../elsewhere/AgentKove.ini", false, false, FileContent::Secret, ""},
      {"the user's link to nothing", "../elsewhere/gone.ini", false, false, FileContent::Plain,
       "data/AgentKove.ini is a link to <dir>/data/../elsewhere/gone.ini, which is missing"},
      {"another user's link", "../elsewhere/AgentKove.ini", true, false, FileContent::Plain,
       "data/AgentKove.ini is a link of user " + other},
      {"the user's link to another user's file", "../elsewhere/AgentKove.ini", false, true, FileContent::Plain,
       "data/AgentKove.ini is a link to <dir>/data/../elsewhere/AgentKove.ini, which belongs to user " + other +
           ", not to user " + user},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    ASSERT_EQ(::mkdir(dir.file("data").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0700), 0);
    dir.write("elsewhere/AgentKove.ini", "old");
    const std::string target = dir.file("elsewhere/AgentKove.ini");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    if (c.othersTarget) giveToOtherUser(target);
    // The write is given the link's path, never the path of the file behind it.
    const std::string link = dir.file("data/AgentKove.ini");
    ASSERT_EQ(::symlink(c.linkTo, link.c_str()), 0);
    if (c.othersLink) giveToOtherUser(link);

    std::string error;
    try {
      platform::replaceFileAtomically(link, "new", 0600, nullptr, c.content);
    } catch (const platform::FileWriteError& e) {
      error = e.what();
    }
    std::string refusal = c.refusal;
    // No refusal in this table holds <dir> more than once, so one replacement is enough.
    if (const std::size_t at = refusal.find("<dir>"); at != std::string::npos) refusal.replace(at, 5, dir.path());
    if (refusal.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(dir.read("elsewhere/AgentKove.ini"), "new");
      // The write asks for 0600 and the target had 0640: plain content keeps 0640, and a secret
      // narrows it to 0600.
      EXPECT_EQ(modeOf(target), c.content == FileContent::Secret ? 0600u : 0640u);
    } else {
      // Only the end is compared, as the message begins with the path of the temporary folder.
      EXPECT_TRUE(error.ends_with(refusal)) << error;
      EXPECT_EQ(dir.read("elsewhere/AgentKove.ini"), "old");
    }
    struct stat st {};
    // lstat looks at the link itself. Renaming the temporary over the link's own name would have
    // left a regular file here.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    // With an error code the call does not throw when the name is no link; it gives an empty path,
    // and the comparison fails.
    std::error_code notALink;
    EXPECT_EQ(fs::read_symlink(link, notALink).string(), c.linkTo);
    // Neither folder may keep a temporary, after a success or a refusal.
    EXPECT_EQ(namesIn(dir.file("data")), std::set<std::string>{"AgentKove.ini"});
    EXPECT_EQ(namesIn(dir.file("elsewhere")), std::set<std::string>{"AgentKove.ini"});
  }
}

// A write through a link leaves its temporary beside the file it names: the
// sweep of the folder with the link finds it there once its writer is gone.
TEST(PartialFileTest, AKilledWriteThroughALinkLeavesNothingForGood) {
  TempFolder dir;
  ASSERT_EQ(::mkdir(dir.file("data").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.file("dotfiles").c_str(), 0700), 0);
  dir.write("dotfiles/AgentKove.ini", "old");
  ASSERT_EQ(::symlink("../dotfiles/AgentKove.ini", dir.file("data/AgentKove.ini").c_str()), 0);
  PeerWriter killed(dir.file("data/AgentKove.ini"));
  // Paths are compared part by part without being resolved, so the expected one keeps the ".."
  // that comes from joining the link's folder and its text.
  ASSERT_EQ(fs::path(killed.partial).parent_path(), fs::path(dir.file("data/../dotfiles")));
  killed.peer.kill();
  // Only "data" is named here; the sweep gets to "dotfiles" through the link.
  removeInterruptedWrites(dir.file("data"));
  EXPECT_FALSE(exists(killed.partial));
  EXPECT_EQ(namesIn(dir.file("dotfiles")), std::set<std::string>{"AgentKove.ini"});
  EXPECT_EQ(dir.read("dotfiles/AgentKove.ini"), "old");
}

}  // namespace
