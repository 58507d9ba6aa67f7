// The agent's data folders and settings as an earlier version, or another
// local user, may have left them: the start makes the user's own folders
// private, and trusts nothing another user could have put there.
#include "support/agentfixture.h"
#include "support/otheruser.h"
#include "support/screenshot.h"
#include "support/windowmanager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/application.h"
#include "foundation/messagebox.h"
#include "foundation/texts.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using agenttest::AgentFixture;
using agenttest::BoxAnswerer;
using testing::HasSubstr;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A box's text as one line: the box breaks long lines where it likes.
std::string oneLine(const QString& text) { return text.simplified().remove(QLatin1Char(' ')).toStdString(); }
std::string oneLine(const std::string& text) { return oneLine(QString::fromStdString(text)); }

std::string withoutSlash(std::string folder) {
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

TEST(AgentDataFolders, FoldersLeftOpenAreMadePrivateAtStart) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.WriteClientConfig("[KRWBconfigHDW]\r\nwspIPportTalk=8010\r\n");
  const std::string vendor = agent.dataRoot() + "/quorvane";
  const std::string history = agent.agentFolder() + "XMLChat";
  ASSERT_EQ(::mkdir(history.c_str(), 0700), 0);
  for (const std::string& folder : {vendor, withoutSlash(agent.agentFolder()), history, withoutSlash(agent.clientFolder())})
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  BoxAnswerer boxes;
  agent.Start();
  EXPECT_FALSE(agentapp::Terminated());
  EXPECT_THAT(boxes.texts(), testing::IsEmpty());
  for (const std::string& folder : {vendor, withoutSlash(agent.agentFolder()), history, withoutSlash(agent.clientFolder())})
    EXPECT_EQ(modeOf(folder), 0700u) << folder;
}

// Another user's settings in the place of the agent's, pointing at its own
// listener: the agent reads none of it, says why, and writes nothing there.
TEST(AgentDataFolders, AnotherUsersSettingsFileStopsTheStart) {
  if (const std::string why = testsupport::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  AgentFixture agent;
  agent.WriteSettings([](TIniMngKOVE& s) { s.auto_login = 1; });
  const std::string planted = bytesOf(agent.settingsPath());
  testsupport::giveToOtherUser(agent.settingsPath());
  BoxAnswerer boxes;
  agent.Start();
  EXPECT_TRUE(agentapp::Terminated());
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_THAT(oneLine(boxes.texts()[0]),
              HasSubstr(oneLine("AgentKove.ini belongs to user " + std::to_string(testsupport::kOtherUser))));
  EXPECT_EQ(bytesOf(agent.settingsPath()), planted);
  EXPECT_EQ(agent.server()->Connections("alice"), 0) << "nothing of the file was used";
}

// A data folder that belongs to another user: nothing in it can be trusted,
// so the agent does not start, and says so in the box and the fatal log.
TEST(AgentDataFolders, AnotherUsersDataFolderStopsTheStart) {
  if (const std::string why = testsupport::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  AgentFixture agent;
  agent.WriteSettings();
  const std::string folder = withoutSlash(agent.agentFolder());
  testsupport::giveToOtherUser(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  BoxAnswerer boxes;
  agent.Start();
  EXPECT_TRUE(agentapp::Terminated());
  const std::string why =
      folder + " belongs to user " + std::to_string(testsupport::kOtherUser) + ", not to user " + std::to_string(::geteuid());
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(oneLine(boxes.texts()[0]),
            oneLine("A data folder of the agent cannot be trusted: " + why +
                    ". Another user could have changed the settings or the files kept there, so the agent does not start."));
  EXPECT_THAT(agent.FatalLog(), HasSubstr("a data folder cannot be trusted: " + why));
  EXPECT_EQ(modeOf(folder), 0777u) << "another user's folder is left as it is";
}

// The box that ends such a start, as a user sees it, in English and Italian.
class UntrustedFolderBox : public testing::TestWithParam<int> {};

TEST_P(UntrustedFolderBox, SaysWhichFolderAndWhy) {
  const int column = GetParam();
  if (!testsupport::runsUnderXvfb({96})) return;
  std::optional<testsupport::WindowManager> openbox;
  ASSERT_TRUE(openbox.emplace().runs()) << openbox->problem();
  AgentFixture agent;
  agent.WriteSettings([column](TIniMngKOVE& s) { s.language = column; });
  agent.Start();
  const QString text = MSG_LKoveMsgStr(399, column)
                           .replace(QStringLiteral("%s"), QStringLiteral("/home/alice/.local/share/quorvane/ConferenceHovrel "
                                                                         "belongs to user 1001, not to user 1000"));
  auto* box = foundation::TKOVEMSGBOX::Create(AM, 1, text, 1, column, false);
  box->setWindowTitle(QStringLiteral("quorvaneHovrel"));
  const QString name = QStringLiteral("agent-untrusted-folder-") + (column == language::Italian ? "it" : "en");
  EXPECT_EQ(testsupport::screenshotProblems(*box, name, {QStringLiteral("TitlePicture"), QStringLiteral("Title")})
                .join("\n")
                .toStdString(),
            "");
  delete box;
}

INSTANTIATE_TEST_SUITE_P(Languages, UntrustedFolderBox, testing::Values(language::English, language::Italian));

}  // namespace
