// A settings file that cannot be written (the file alone read-only, its folder
// read-only, its disk full): the contacts page still shows what the server
// sent and what the file held, the window says once why nothing is saved,
// within its width, until a write goes through again, and the file keeps
// every byte it had.
#include <QApplication>
#include <QFontMetrics>

#include <fstream>
#include <iterator>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/elidedlabel.h"
#include "agent/mytreenode.h"
#include "foundation/texts.h"
#include "support/contacttreepage.h"
#include "support/screenshot.h"
#include "support/shownhint.h"
#include "support/windowmanager.h"
#include "support/diskfaults.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::ContactPage;
using testing::HasSubstr;
using testsupport::RunUntil;

const std::string kGroups =
    "[GROUP1]\r\n"
    "QVGroupList=(All contacts)$Work$Empty\r\n"
    "(All contacts)=M$O$2$3\r\n"
    "Work=N$O$4$2\r\n"
    "Empty=N$C\r\n";

std::string Bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One fault made over the settings once they are written, undone when it goes.
struct Fault {
  const char* name;
  std::function<std::shared_ptr<void>(AgentFixture&)> make;
  const char* reason;  // the system's, as the window names it
  bool logged;         // the log folder is still writable
};

// The agent ran on its folder before the fault: its lock file is there.
constexpr const char* kLockFile = "AgentKove.lock";

std::shared_ptr<void> ReadOnly(const std::string& path) {
  auto bind = std::make_shared<testsupport::ReadOnlyBind>(path);
  EXPECT_TRUE(bind->mounted()) << bind->reason();
  return bind;
}

// The agent's folder on a small disk of its own, filled once the settings
// are back on it.
std::shared_ptr<void> FullFolder(AgentFixture& agent) {
  const std::string settings = Bytes(agent.settingsPath());
  auto disk = std::make_shared<testsupport::SmallFileSystem>(agent.agentFolder(), 256 * 1024);
  EXPECT_TRUE(disk->mounted()) << disk->reason();
  std::ofstream(agent.settingsPath(), std::ios::binary) << settings;
  std::ofstream(agent.agentFolder() + kLockFile);
  disk->fill();
  return disk;
}

const Fault kFaults[] = {
    {"the file read-only", [](AgentFixture& a) { return ReadOnly(a.settingsPath()); }, "busy", true},
    {"the folder read-only", [](AgentFixture& a) { return ReadOnly(a.agentFolder()); }, "Read-only file system",
     false},
    {"the folder full", FullFolder, "No space left on device", false},
};

void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

struct ServerKeeps {
  const char* version;
  std::vector<conference::UserRecord> users;
  std::string groups;  // the file's before the sign-in
};

std::vector<conference::UserRecord> WithServerGroups() {
  auto users = agenttest::ContactTreeUsers();
  users[0].groups = {{"A", {2, 3}}, {"B", {}}};
  return users;
}

const std::string kEveryone = "(All contacts)*+[anna Zeta, Bob Baker, Carla Adams, Dan Cole, Eve Moss]";

class UnwritableSettings : public testing::TestWithParam<Fault> {
 protected:
  // Signs alice in over the fault; the page is made once the main group
  // shows its contacts.
  void SignIn(const ServerKeeps& keeps) {
    page_ = std::make_unique<ContactPage>(keeps.groups, keeps.version, keeps.users, [&](AgentFixture& agent) {
      before_ = Bytes(agent.settingsPath());
      std::ofstream(agent.agentFolder() + kLockFile);
      fault_ = GetParam().make(agent);
    });
    ASSERT_FALSE(testing::Test::HasFailure());
  }
  // The agent ends on the fault, its folder goes once the fault is undone.
  void TearDown() override {
    if (page_) page_->agent().Stop();
    fault_.reset();
    page_.reset();
  }
  TElidedLabel* Notice() const { return page_->am().findChild<TElidedLabel*>("SettingsNotSavedLbl"); }
  bool NoticeShown() const { return Notice() && Notice()->isVisibleTo(&page_->am()); }
  int NotSavedLogged() const {
    int n = 0;
    for (const auto& line : page_->agent().Logged()) n += line.text.starts_with("ERROR: the settings cannot be saved: ");
    return n;
  }
  std::shared_ptr<void> fault_;
  std::unique_ptr<ContactPage> page_;
  std::string before_;
  agenttest::BoxAnswerer boxes_;
};

TEST_P(UnwritableSettings, TheTreeShowsTheFilesGroupsAndTheServersContacts) {
  ASSERT_NO_FATAL_FAILURE(SignIn({"20120515", agenttest::ContactTreeUsers(), kGroups}));
  EXPECT_EQ(page_->Tree(), kEveryone + " Empty-[] Work+[anna Zeta, Bob Baker]");

  // Said once in the window, in its language, with the system's reason.
  ASSERT_TRUE(NoticeShown());
  const QString told = Notice()->fullText();
  EXPECT_TRUE(told.startsWith(MSG_LKoveMsgStr(388, 0).section(QLatin1Char('%'), 0, 0))) << told.toStdString();
  EXPECT_THAT(told.toStdString(), HasSubstr(GetParam().reason));
  EXPECT_EQ(agenttest::ShownHint(Notice()->toolTip()), told);
  EXPECT_TRUE(boxes_.texts().isEmpty()) << boxes_.texts().join(" | ").toStdString();

  // A later change that cannot be saved is kept as meant, logged, and not
  // told again.
  const int loggedBefore = NotSavedLogged();
  TMyTreeNode* work = page_->Group("Work");
  ASSERT_NE(work, nullptr);
  work->setExpanded(false);
  EXPECT_TRUE(page_->am()._IniMngKOVE->IsGroupClosed("Work"));
  EXPECT_EQ(Notice()->fullText(), told);
  if (GetParam().logged) {
    EXPECT_GT(NotSavedLogged(), loggedBefore);
  }
  EXPECT_EQ(Bytes(page_->agent().settingsPath()), before_);
}

// The notice, a path and the system's words long, is cut to the window's
// width rather than widening it; once the file takes a write again it goes.
TEST_P(UnwritableSettings, TheNoticeStaysWithinTheWindowAndGoesOnceASaveGoesThrough) {
  ASSERT_NO_FATAL_FAILURE(SignIn({"20120515", agenttest::ContactTreeUsers(), kGroups}));
  TAM& am = page_->am();
  am.show();
  QApplication::processEvents();
  // The width the settings keep for the window.
  const int width = am._IniMngKOVE->WidthClient;
  ASSERT_TRUE(NoticeShown());
  QApplication::processEvents();
  EXPECT_EQ(am.width(), width);
  EXPECT_LE(am.minimumSizeHint().width(), width);
  const QRect place(Notice()->mapTo(&am, QPoint(0, 0)), Notice()->size());
  EXPECT_TRUE(am.rect().contains(place)) << place.x() << "+" << place.width() << " in " << width;
  EXPECT_LE(Notice()->fontMetrics().horizontalAdvance(Notice()->text()), Notice()->contentsRect().width());
  EXPECT_GT(Notice()->fontMetrics().horizontalAdvance(Notice()->fullText()), Notice()->width());

  fault_.reset();
  TMyTreeNode* work = page_->Group("Work");
  ASSERT_NE(work, nullptr);
  work->setExpanded(false);
  EXPECT_FALSE(NoticeShown());
  EXPECT_NE(Bytes(page_->agent().settingsPath()), before_);
  EXPECT_THAT(page_->Stored(), HasSubstr("Work=N$C$4$2"));

  // Refused again: told again, with the reason of now.
  fault_ = GetParam().make(page_->agent());
  work->setExpanded(true);
  EXPECT_TRUE(NoticeShown());
  EXPECT_THAT(Notice()->fullText().toStdString(), HasSubstr(GetParam().reason));
}

// A first sign-in: the main group the store makes shows every contact.
TEST_P(UnwritableSettings, AFirstSignInShowsEveryContactInTheMainGroup) {
  ASSERT_NO_FATAL_FAILURE(SignIn({"20120515", agenttest::ContactTreeUsers(), ""}));
  EXPECT_EQ(page_->Tree(), "(All contacts)*-[anna Zeta, Bob Baker, Carla Adams, Dan Cole, Eve Moss]");
  EXPECT_TRUE(NoticeShown());
  EXPECT_EQ(Bytes(page_->agent().settingsPath()), before_);
}

// The server keeps the groups: the file's own are moved aside as far as the
// tree goes, and the server's show with their members.
TEST_P(UnwritableSettings, TheServersGroupsShowInPlaceOfTheFilesOwn) {
  ASSERT_NO_FATAL_FAILURE(SignIn({"20120914", WithServerGroups(), kGroups}));
  const std::string tree = "(All contacts)*-[anna Zeta, Bob Baker, Carla Adams, Dan Cole, Eve Moss] "
                           "A+[Bob Baker, Carla Adams] B+[]";
  EXPECT_TRUE(RunUntil([&] { return page_->Tree() == tree; }, 30s)) << page_->Tree();
  EXPECT_TRUE(NoticeShown());
  EXPECT_EQ(Bytes(page_->agent().settingsPath()), before_);
}

// As a user sees it under a window manager, in English and in French: the
// notice cut within the window, the window as wide as before.
TEST(UnwritableSettingsScreenshots, TheNoticeWithinTheWindow) {
  if (!testsupport::runsUnderXvfb()) return;
  testsupport::WindowManager openbox;
  ASSERT_TRUE(openbox.runs()) << openbox.problem();
  for (const int language : {language::English, language::French}) {
    SCOPED_TRACE(testing::Message() << "language " << language);
    std::shared_ptr<void> fault;
    ContactPage page(kGroups, "20120515", agenttest::ContactTreeUsers(), [&](AgentFixture& agent) {
      std::ofstream(agent.agentFolder() + kLockFile);
      fault = ReadOnly(agent.agentFolder());
    });
    TAM& am = page.am();
    am.UpdateGuiForSelectedLanguage(language);
    const QStringList backgrounds = {QStringLiteral("ContactView"), QStringLiteral("MainPanelPager"),
                                     QStringLiteral("ButtonPanel"), QStringLiteral("MsgPanel")};
    EXPECT_EQ(testsupport::screenshotProblems(am, QStringLiteral("settings-notice-%1").arg(language), backgrounds)
                  .join("\n")
                  .toStdString(),
              "");
    EXPECT_EQ(am.width(), am._IniMngKOVE->WidthClient);
    page.agent().Stop();
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, UnwritableSettings, testing::ValuesIn(kFaults),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
