/*
 * Checks which folders the platform library picks from environment variables, and what it creates
 * or refuses on disk. The string tests set variables and compare results. The disk tests mostly
 * point QUORVANE_DATA_ROOT or XDG_RUNTIME_DIR at a temporary folder, call the library, then read
 * back modes, owners and contents. A variable has to be set before the call it steers, and a link
 * or folder that is to be refused has to be in place before the library looks at it.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/otheruser.h"
#include "support/tempfolder.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempFolder;

// An empty value stands for an unset variable, as the XDG rules read it.
struct RootCase {
  const char* quorvaneRoot;
  const char* xdgDataHome;
  const char* home;
  std::string expected;
};

// Reads the home folder of the effective user from the account database, the expected fallback
// when all three variables are empty. A missing entry gives an empty string, since std::string
// cannot be built from a null pointer.
std::string passwdHome() {
  const passwd* entry = getpwuid(geteuid());
  return entry ? entry->pw_dir : "";
}

// The rows fix the order of choice: the program's own variable, then an absolute XDG_DATA_HOME,
// then HOME, then the account's home. A relative XDG value is passed over, and trailing slashes
// are cut, so "/xdg/data//" gives "/xdg/data".
TEST(Paths, DataRootPrecedence) {
  const RootCase cases[] = {
      {"/srv/q", "/xdg/data", "/home/u", "/srv/q"},
      {"", "/xdg/data", "/home/u", "/xdg/data"},
      {"", "", "/home/u", "/home/u/.local/share"},
      {"", "relative/data", "/home/u", "/home/u/.local/share"},
      {"/srv/q/", "", "", "/srv/q"},
      {"", "/xdg/data//", "", "/xdg/data"},
      {"", "", "/home/u/", "/home/u/.local/share"},
      {"", "", "", passwdHome() + "/.local/share"},
  };
  for (const RootCase& c : cases) {
    SCOPED_TRACE(std::string(c.quorvaneRoot) + " | " + c.xdgDataHome + " | " + c.home);
    ScopedEnv root("QUORVANE_DATA_ROOT", c.quorvaneRoot);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(platform::dataRoot(), c.expected);
  }
}

TEST(Paths, FoldersShareOneVendorFolder) {
  ScopedEnv root("QUORVANE_DATA_ROOT", "/srv/q");
  EXPECT_EQ(platform::vendorFolder(), "/srv/q/quorvane/");
  EXPECT_EQ(platform::agentDataFolder(), "/srv/q/quorvane/ConferenceHovrel/");
  EXPECT_EQ(platform::clientDataFolder(), "/srv/q/quorvane/Client/");
  EXPECT_EQ(platform::fatalLogPath(), "/srv/q/quorvane/quorvane_service_fatal.txt");
}

// Uses lstat so that a link is measured itself, not its target. The mask 07777 drops the file type
// but keeps the setuid, setgid and sticky bits, so a comparison with 0700 also fails on those. If
// lstat fails, the zeroed struct yields mode 0.
mode_t modeOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(Paths, FatalLogIsCreatedPrivateAndAppended) {
  TempFolder temp;
  const std::string root = temp.file("data");  // does not exist yet
  ScopedEnv env("QUORVANE_DATA_ROOT", root);
  // With no umask the modes checked below are the ones the library asked for. A umask of 077 would
  // turn a careless 0666 into 0600 and hide the mistake.
  const mode_t oldMask = umask(0);
  {
    platform::AppendFile log = platform::openFatalLog();
    ASSERT_TRUE(log.isOpen());
    EXPECT_TRUE(log.append("first\r\n"));
  }
  {
    // The first log object is gone by now, so this is a fresh open of an existing file and must
    // neither truncate it nor fail.
    platform::AppendFile log = platform::openFatalLog();
    ASSERT_TRUE(log.isOpen());
    // The explicit length keeps the zero byte and the x after it: 1 + 6 + 1 + 1 = 9 bytes. With
    // the 7 bytes of the first line the file holds 16.
    EXPECT_TRUE(log.append(std::string("\xA7second\0x", 9)));
  }
  umask(oldMask);
  EXPECT_EQ(temp.read("data/quorvane/quorvane_service_fatal.txt"),
            std::string("first\r\n\xA7second\0x", 16));
  EXPECT_EQ(modeOf(platform::fatalLogPath()), 0600u);
  EXPECT_EQ(modeOf(root + "/quorvane"), 0700u);
}

// Another user's link to a file of the user's, or a link to nothing.
TEST(Paths, FatalLogRefusesASymbolicLink) {
  for (bool victimExists : {true, false}) {
    SCOPED_TRACE(victimExists ? "another user's link to a file" : "dangling link");
    TempFolder temp;
    ScopedEnv env("QUORVANE_DATA_ROOT", temp.path());
    ASSERT_EQ(mkdir(temp.file("quorvane").c_str(), 0700), 0);
    if (victimExists) temp.write("victim", "keep");
    ASSERT_EQ(symlink(temp.file("victim").c_str(), platform::fatalLogPath().c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and change the victim.
    if (victimExists) ASSERT_EQ(lchown(platform::fatalLogPath().c_str(), 4242, 4242), 0) << "the tests run as root";

    platform::AppendFile log = platform::openFatalLog();
    EXPECT_FALSE(log.isOpen());
    EXPECT_FALSE(log.append("overwrite"));
    struct stat st{};
    // stat follows the link, so in the dangling round it would succeed if opening the log had
    // created the target.
    EXPECT_EQ(stat(temp.file("victim").c_str(), &st) == 0, victimExists);
    if (victimExists) {
      EXPECT_EQ(temp.read("victim"), "keep");
    }
  }
}

TEST(Paths, RuntimeFolderIsCreatedPrivate) {
  TempFolder temp;
  // The added slash checks that the result joins with one slash, not two.
  ScopedEnv env("XDG_RUNTIME_DIR", temp.path() + "/");
  const mode_t oldMask = umask(0);
  const std::string folder = platform::runtimeFolder();
  umask(oldMask);
  EXPECT_EQ(folder, temp.path() + "/quorvane/");
  EXPECT_EQ(modeOf(temp.file("quorvane")), 0700u);
  EXPECT_EQ(platform::runtimeFolder(), folder) << "an existing private folder is used again";
}

// Root may open any folder, so a user of no privilege shows what the umask
// does: even one that takes the owner's read right leaves a folder it makes
// private and usable.
TEST(Paths, AnotherUsersRuntimeFolderIsMadePrivateWhateverTheUmask) {
  if (const std::string why = testsupport::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  // A folder made with 0700 comes out as 0700, 0500, 0300 and 0 under these masks, so a correct
  // mode at the end cannot come from mkdir alone.
  for (const mode_t mask : {0022, 0277, 0477, 0777}) {
    TempFolder temp;
    // The other user must be able to pass through the temporary folder to reach its own folder
    // inside.
    ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
    const std::string base = temp.file("run");
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    testsupport::giveToOtherUser(base);
    std::string said;
    EXPECT_EQ(testsupport::runAsOtherUser({"/usr/bin/env", "XDG_RUNTIME_DIR=" + base, PLATFORM_PEER_PATH, "runtime-folder"},
                                          mask, &said),
              0);
    // The peer prints the problem text and a newline, so a lone newline means that no problem was
    // found.
    EXPECT_EQ(said, "\n") << "under umask " << std::oct << mask;
    struct stat st {};
    ASSERT_EQ(lstat((base + "/quorvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "under umask " << std::oct << mask;
    EXPECT_EQ(st.st_uid, testsupport::kOtherUser);
  }
}

TEST(Paths, RuntimeFolderRefusesWhatOthersCouldUse) {
  enum Setup { Link, OpenToGroup, AFile };
  const std::pair<Setup, const char*> setups[] = {
      {Link, " is a link"}, {OpenToGroup, " is open to other users (mode 0770)"}, {AFile, " is not a folder"}};
  for (const auto& [setup, problem] : setups) {
    SCOPED_TRACE(setup);
    TempFolder temp;
    ScopedEnv env("XDG_RUNTIME_DIR", temp.path());
    const std::string place = temp.file("quorvane");
    switch (setup) {
      case Link:
        // The target is itself a private folder, which leaves the link as the only reason to
        // refuse.
        ASSERT_EQ(mkdir(temp.file("elsewhere").c_str(), 0700), 0);
        ASSERT_EQ(symlink(temp.file("elsewhere").c_str(), place.c_str()), 0);
        break;
      case OpenToGroup:
        ASSERT_EQ(mkdir(place.c_str(), 0700), 0);
        // mkdir's mode is cut by the umask, 0770 becoming 0750 under 022; chmod sets it exactly,
        // as the expected text needs.
        ASSERT_EQ(chmod(place.c_str(), 0770), 0);
        break;
      case AFile:
        temp.write("quorvane", "");
        break;
    }
    EXPECT_EQ(platform::runtimeFolder(), "");
    // This looks at the place a second time, so it also shows that the refused call did not
    // replace or repair what it found.
    EXPECT_EQ(platform::checkRuntimeFolder().problem, place + problem);
  }
}

TEST(Paths, RuntimeFolderRefusesAnotherUsersFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  TempFolder temp;
  ScopedEnv env("XDG_RUNTIME_DIR", temp.path());
  const std::string place = temp.file("quorvane");
  ASSERT_EQ(mkdir(place.c_str(), 0700), 0);
  ASSERT_EQ(chown(place.c_str(), 65534, 65534), 0);
  EXPECT_EQ(platform::runtimeFolder(), "");
  // The mode is a proper 0700, so only the owner is wrong. User 0 can be written out because the
  // test is skipped for anyone but root.
  EXPECT_EQ(platform::checkRuntimeFolder().problem, place + " belongs to user 65534, not to user 0");
}

TEST(Paths, RuntimeFolderFallsBackToTmp) {
  // Both values count as no usable folder. The fallback is in the real /tmp, so the second round
  // meets the folder that the first one used.
  for (const char* unusable : {"", "relative/run"}) {
    ScopedEnv env("XDG_RUNTIME_DIR", unusable);
    const std::string expected = "/tmp/quorvane-" + std::to_string(geteuid()) + "/";
    EXPECT_EQ(platform::runtimeFolder(), expected);
    EXPECT_EQ(modeOf(expected), 0700u);
  }
}

TEST(Paths, ProgramFolderIsTheExecutablesFolder) {
  EXPECT_EQ(platform::programFolder(), QCoreApplication::applicationDirPath().toStdString() + "/");
}

// Backslashes become slashes, and a final ".exe" goes in either case. The suffix needs its dot and
// must end the whole path: "old.exe" as a folder and "ClientZTexe" stay as they are.
TEST(Paths, WindowsRelativePathsBecomeLinuxPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"Client\\ClientZT.exe", "Client/ClientZT"},
      {"Client\\Setuvia.EXE", "Client/Setuvia"},
      {"\\Client\\ClientZT.exe", "/Client/ClientZT"},
      {"Client\\ConfigZT.ini", "Client/ConfigZT.ini"},
      {"old.exe\\ClientZT", "old.exe/ClientZT"},
      {"Client\\ClientZTexe", "Client/ClientZTexe"},
      {"Client/ClientZT", "Client/ClientZT"},
  };
  for (const auto& [windows, expected] : cases)
    EXPECT_EQ(platform::toLinuxPath(windows), expected) << windows;
}

}  // namespace
