/*
 * Checks how a program is registered to start with the desktop, through a .desktop entry in the
 * autostart folder. Tests that touch the disk first point XDG_CONFIG_HOME at a temporary folder,
 * because the platform functions take only an entry name and find the folder from the environment.
 * They then write with setAutostartProgram and compare the raw file, its mode, or what
 * autostartProgram reads back.
 */
#include "platform/autostart.h"

#include "platform/profile.h"
#include "support/otheruser.h"
#include "support/tempfolder.h"

#include <QDir>
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ScopedEnv;
using testsupport::TempFolder;

TEST(Autostart, EntryQuotesEveryCharacterThatWouldActOnTheCommandLine) {
  TempFolder config;
  ScopedEnv env("XDG_CONFIG_HOME", config.path());
  const std::string program = "/opt/my apps/a\"b$c\\d%e`f";
  platform::setAutostartProgram("Agent", program);
  // Two layers of escaping stack up in the file. The quoted argument puts a backslash before a
  // quote, dollar, backtick or backslash, then the string value doubles each backslash. So a quote
  // arrives as two backslashes and a quote, and the single backslash as four. A percent sign is
  // doubled instead, since it would otherwise start a field code.
  EXPECT_EQ(config.read("autostart/Agent.desktop"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Agent\n"
            "Exec=\"/opt/my apps/a\\\\\"b\\\\$c\\\\\\\\d%%e\\\\`f\"\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(platform::autostartProgram("Agent"), program);
}

TEST(Autostart, ReadsPlainAndMissingEntries) {
  TempFolder config;
  ScopedEnv env("XDG_CONFIG_HOME", config.path());
  EXPECT_EQ(platform::autostartProgram("Agent"), "");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(config.file("autostart"))));
  // The wrong Exec stands first, so a reader that ignored the group headers would return /wrong.
  // The argument --tray must be dropped from the result.
  config.write("autostart/Agent.desktop", "[Other]\nExec=/wrong\n[Desktop Entry]\nExec=/usr/bin/agent --tray\n");
  EXPECT_EQ(platform::autostartProgram("Agent"), "/usr/bin/agent");
  platform::removeAutostart("Agent");
  EXPECT_EQ(platform::autostartProgram("Agent"), "");
  // The entry is already gone here: removing a missing one is no error.
  EXPECT_NO_THROW(platform::removeAutostart("Agent"));
}

TEST(Autostart, FolderFollowsTheDesktopConfiguration) {
  {
    ScopedEnv env("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(platform::autostartFolder(), "/cfg/autostart/");
  }
  // A relative XDG_CONFIG_HOME is ignored, and the folder falls back to .config under HOME.
  ScopedEnv relative("XDG_CONFIG_HOME", "relative/path");
  ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(platform::autostartFolder(), "/home/u/.config/autostart/");
}

TEST(Autostart, RefusesAProgramPathWithALineBreak) {
  TempFolder config;
  ScopedEnv env("XDG_CONFIG_HOME", config.path());
  // Written as it is, the line break would end the Exec value and turn the rest into a second Exec
  // key.
  EXPECT_THROW(platform::setAutostartProgram("Agent", "/bin/a\nExec=/bin/evil"), platform::ProfileError);
  EXPECT_EQ(config.read("autostart/Agent.desktop"), "");
}

// Returns the permission bits without the file type. A failed stat is reported and gives 0, since
// st starts zeroed.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The desktop starts what the entry says: whatever the umask, only its owner
// may change it, and an entry others could write is replaced by one they
// cannot, in a folder others may look into.
TEST(Autostart, OnlyItsOwnerCanChangeTheEntryWhateverTheUmask) {
  if (const std::string why = testsupport::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const struct {
    mode_t umask;
    mode_t before;  // 0: no entry yet
    mode_t after;
  } cases[] = {{000, 0, 0644}, {022, 0, 0644}, {077, 0, 0644}, {000, 0666, 0644}, {022, 0620, 0600}, {022, 0600, 0600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "umask " << c.umask << ", entry before " << c.before);
    TempFolder config;
    ScopedEnv env("XDG_CONFIG_HOME", config.path());
    // The other user must be able to pass through the folders, or the read check below would fail
    // for a reason other than the entry's mode.
    ASSERT_EQ(::chmod(config.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(config.file("autostart").c_str(), 0755), 0);
    const std::string entry = config.file("autostart/Agent.desktop");
    if (c.before) {
      config.write("autostart/Agent.desktop", "[Desktop Entry]\nExec=/bin/old\n");
      // chmod is not subject to the umask, so the entry starts with exactly the mode of the case.
      ASSERT_EQ(::chmod(entry.c_str(), c.before), 0);
    }
    {
      const testsupport::ScopedUmask mask(c.umask);
      platform::setAutostartProgram("Agent", "/usr/bin/agent");
    }
    EXPECT_EQ(modeOf(entry), c.after);
    EXPECT_FALSE(testsupport::otherUserCanWrite(entry));
    EXPECT_EQ(testsupport::otherUserCanRead(entry), (c.after & 0004) != 0);
    EXPECT_EQ(platform::autostartProgram("Agent"), "/usr/bin/agent");
  }
}

// A dotfile manager keeps the entry elsewhere and links it into place: the
// entry it links to is written, and the link stays.
TEST(Autostart, ADotfileManagersLinkIsWrittenThrough) {
  TempFolder config;
  ScopedEnv env("XDG_CONFIG_HOME", config.path());
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(config.file("autostart"))));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(config.file("dotfiles"))));
  config.write("dotfiles/Agent.desktop", "[Desktop Entry]\nExec=/bin/old\n");
  const std::string link = config.file("autostart/Agent.desktop");
  // The target is relative, so it is resolved from the autostart folder that holds the link.
  ASSERT_EQ(::symlink("../dotfiles/Agent.desktop", link.c_str()), 0);
  EXPECT_EQ(platform::autostartProgram("Agent"), "/bin/old");
  platform::setAutostartProgram("Agent", "/usr/bin/agent");
  // Renaming a new file over the link would leave a regular file here, and read_symlink would
  // throw.
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), "../dotfiles/Agent.desktop");
  EXPECT_EQ(config.read("dotfiles/Agent.desktop").find("Exec=\"/usr/bin/agent\"\n") != std::string::npos, true)
      << config.read("dotfiles/Agent.desktop");
  EXPECT_EQ(platform::autostartProgram("Agent"), "/usr/bin/agent");
}

}  // namespace
