#include "platform/autostart.h"

#include "platform/profile.h"
#include "support/tempfolder.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using testsupport::ScopedEnv;
using testsupport::TempFolder;

TEST(Autostart, EntryQuotesEveryCharacterThatWouldActOnTheCommandLine) {
  TempFolder config;
  ScopedEnv env("XDG_CONFIG_HOME", config.path());
  const std::string program = "/opt/my apps/a\"b$c\\d%e`f";
  platform::setAutostartProgram("Agent", program);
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
  config.write("autostart/Agent.desktop", "[Other]\nExec=/wrong\n[Desktop Entry]\nExec=/usr/bin/agent --tray\n");
  EXPECT_EQ(platform::autostartProgram("Agent"), "/usr/bin/agent");
  platform::removeAutostart("Agent");
  EXPECT_EQ(platform::autostartProgram("Agent"), "");
  EXPECT_NO_THROW(platform::removeAutostart("Agent"));
}

TEST(Autostart, FolderFollowsTheDesktopConfiguration) {
  {
    ScopedEnv env("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(platform::autostartFolder(), "/cfg/autostart/");
  }
  ScopedEnv relative("XDG_CONFIG_HOME", "relative/path");
  ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(platform::autostartFolder(), "/home/u/.config/autostart/");
}

TEST(Autostart, RefusesAProgramPathWithALineBreak) {
  TempFolder config;
  ScopedEnv env("XDG_CONFIG_HOME", config.path());
  EXPECT_THROW(platform::setAutostartProgram("Agent", "/bin/a\nExec=/bin/evil"), platform::ProfileError);
  EXPECT_EQ(config.read("autostart/Agent.desktop"), "");
}

}  // namespace
