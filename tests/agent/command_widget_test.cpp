// The main window's commands: the call button, links, removal questions,
// the ring switches and the server fields of the sign-in page.
#include "support/agentfixture.h"
#include "support/callpeer.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/texts.h"
#include "platform/process.h"
#include "platform/profile.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::BoxAnswerer;
using agenttest::Warning;
using serverlink::TMessageKOVE_PROFILE_REQ;
using serverlink::TMessageKOVE_STOP_CALL;

// Column 0 is fixed here, so comparisons hold for items shown in that language. For another one a
// test asks MSG_LKoveMsgStr itself, as the ring test does for its Arabic item.
QString Text(int id) { return MSG_LKoveMsgStr(id, 0); }

// The desktop's side recorded for the object's lifetime.
struct RecordedDesktop {
  // The runner is registered by address and taken back in the destructor, whose body runs before
  // the member is destroyed, so no pointer to a dead runner stays behind. Don't nest two of these:
  // the end of the inner one would leave the outer one without recording.
  RecordedDesktop() { platform::setProcessRunner(&runner); }
  ~RecordedDesktop() { platform::setProcessRunner(nullptr); }
  platform::RecordingProcessRunner runner;
};

class Commands : public testing::Test {
 protected:
  // Version and settings have to be in place before Start. A test that wants its own settings
  // fills the member of that name first; left empty, it is passed on as an empty function.
  void SignedIn(const std::string& serverVersion = "20130930") {
    agent.server()->SetVersion(serverVersion);
    agent.WriteSettings(settings);
    agent.Start();
    ASSERT_TRUE(agent.SignIn("alice"));
  }
  std::function<void(TIniMngKOVE&)> settings;
  AgentFixture agent;
};

// The same steps run against two server versions, with Stop between them so that the second
// sign-in meets the new version. For the older one the click must neither mark the call as
// stoppable nor send anything within half a second.
TEST_F(Commands, TheCallButtonStopsAWaitingCallOnlyWhereTheServerCan) {
  SignedIn("20120914");
  AM->ShowCallButton(true);
  AM->KOVE_CALLClick();
  EXPECT_FALSE(AM->_can_stop_call);
  EXPECT_EQ(agent.server()->WaitFor<TMessageKOVE_STOP_CALL>("alice", 500ms), nullptr);
  agent.Stop();
  SignedIn("20130930");
  AM->ShowCallButton(true);
  AM->KOVE_CALLClick();
  EXPECT_NE(agent.server()->WaitFor<TMessageKOVE_STOP_CALL>("alice"), nullptr);
}

TEST_F(Commands, TheCallButtonAsksForProfilesUnlessTheMediaClientRuns) {
  SignedIn();
  ASSERT_TRUE(agenttest::StartMediaClientWithASession(agent));
  AM->KOVE_CALLClick();
  // While the media client runs, the click ends in a warning and no request goes out. The same
  // click after the client's end does send one, which proves that the running client was the
  // reason.
  EXPECT_EQ(Warning(), Text(21));
  EXPECT_TRUE(AM->_QV_is_running);
  EXPECT_EQ(agent.server()->WaitFor<TMessageKOVE_PROFILE_REQ>("alice", 300ms), nullptr);
  ASSERT_TRUE(agenttest::EndMediaClient());
  AM->KOVE_CALLClick();
  EXPECT_NE(agent.server()->WaitFor<TMessageKOVE_PROFILE_REQ>("alice"), nullptr);
}

TEST_F(Commands, LinksOpenOnlyAsWebPages) {
  SignedIn();
  struct Case {
    const char* link;
    bool opened;
  };
  // Blank links and other schemes must open nothing and raise one box each. The last link has
  // spaces around it and is expected without them, so trimming is proved along with the scheme.
  for (const Case& c : {Case{"", false}, Case{"   ", false}, Case{"file:///etc/passwd", false},
                        Case{"mailto:ann@example.com", false}, Case{"javascript:alert(1)", false},
                        Case{" https://scheduler.example.com/login.aspx ", true}}) {
    SCOPED_TRACE(c.link);
    RecordedDesktop desktop;
    BoxAnswerer boxes;
    AM->_realweblink = c.link;
    AM->KOVE_WEBClick();
    EXPECT_EQ(desktop.runner.openedUrls.size(), c.opened ? 1u : 0u);
    EXPECT_EQ(boxes.texts().size(), c.opened ? 0 : 1);
    if (!c.opened) {
      EXPECT_EQ(boxes.texts().value(0).simplified(), Text(191));
    } else {
      EXPECT_EQ(desktop.runner.openedUrls[0], QUrl(QStringLiteral("https://scheduler.example.com/login.aspx")));
    }
  }
}

TEST_F(Commands, HelpOpensTheConfiguredPageOrTheManualOfTheLanguage) {
  SignedIn();
  RecordedDesktop desktop;
  // With an empty help_path the language decides which manual opens; once the path is set it wins.
  // Both menu items are used to show that they lead to the same place.
  AM->_IniMngKOVE->help_path.clear();
  AM->Action("HelpOL1")->trigger();
  AM->lang = language::Italian;
  AM->Action("HelpOL1")->trigger();
  AM->lang = language::English;
  AM->_IniMngKOVE->help_path = "https://intranet.example.com/help";
  AM->Action("HelpOL1A")->trigger();
  ASSERT_EQ(desktop.runner.openedUrls.size(), 3u);
  EXPECT_EQ(desktop.runner.openedUrls[0].toString().toStdString(), agentdefaults::ManualEnglish);
  EXPECT_EQ(desktop.runner.openedUrls[1].toString().toStdString(), agentdefaults::ManualItalian);
  EXPECT_EQ(desktop.runner.openedUrls[2].toString(), QStringLiteral("https://intranet.example.com/help"));

  AM->_reglink = "https://signup.example.com/";
  AM->labRegistry2Click();
  // A link of spaces alone opens nothing, so the count stops at four and not at five.
  AM->_reglink2 = "  ";
  AM->labRegistry22Click();
  ASSERT_EQ(desktop.runner.openedUrls.size(), 4u);
  EXPECT_EQ(desktop.runner.openedUrls[3].toString(), QStringLiteral("https://signup.example.com/"));
}

TEST_F(Commands, RemovingContactsAsksByTheirNumber) {
  SignedIn();
  // One name and three names are listed under different questions, while five give just their
  // number. The wording for four is not settled here.
  EXPECT_EQ(AM->RemovalQuestion({"Ann"}), Text(263) + QStringLiteral("\n\nAnn"));
  EXPECT_EQ(AM->RemovalQuestion({"Ann", "Bob", "Carl"}), Text(255) + QStringLiteral("\n\nAnn\nBob\nCarl"));
  EXPECT_EQ(AM->RemovalQuestion({"a", "b", "c", "d", "e"}), QStringLiteral("Remove 5 contacts?"));
}

TEST_F(Commands, TheRingSwitchesTurnTheSettingAndBothItems) {
  settings = [](TIniMngKOVE& s) {
    s.ring = 1;
    s.ring_chat = 0;
  };
  SignedIn();
  // Ring starts at 1, so the first trigger must store 0; reading with -1 as the default tells a
  // stored 0 from a missing key. Each trigger through one item has to relabel the other as well.
  AM->Action("callalarm")->trigger();
  EXPECT_FALSE(AM->GetRingEnabled());
  EXPECT_EQ(AM->Action("callalarm")->text(), Text(309));
  EXPECT_EQ(AM->Action("callalarmA")->text(), MSG_LKoveMsgStr(309, language::Arabic));
  EXPECT_EQ(platform::Profile(agent.settingsPath()).readInteger("general", "ring", -1), 0);
  AM->Action("callalarmA")->trigger();
  EXPECT_TRUE(AM->GetRingEnabled());
  EXPECT_EQ(AM->Action("callalarm")->text(), Text(310));

  AM->Action("msgalarm")->trigger();
  EXPECT_TRUE(AM->GetRingChatEnabled());
  EXPECT_EQ(AM->Action("msgalarm")->text(), Text(312));
  EXPECT_EQ(platform::Profile(agent.settingsPath()).readInteger("general", "ring_chat", -1), 1);
}

TEST_F(Commands, TheExpandersShowTheServerFields) {
  agent.WriteSettings();
  agent.Start();
  AM->show();
  // Qt gives the keyboard focus only inside the active window, so the focus check below needs this
  // step and the wait after it.
  AM->activateWindow();  // as the user's click on the window would
  ASSERT_TRUE(QTest::qWaitForWindowActive(AM));
  AM->More1->click();
  EXPECT_EQ(AM->More1->text(), QStringLiteral("-"));
  EXPECT_TRUE(AM->SrvEdit1->isVisible());
  EXPECT_TRUE(AM->SrvEdit11->isVisible());
  EXPECT_TRUE(AM->SrvEdit1->hasFocus());
  AM->More1->click();
  EXPECT_EQ(AM->More1->text(), QStringLiteral("+"));
  EXPECT_FALSE(AM->SrvLbl1->isVisible());
}

}  // namespace
