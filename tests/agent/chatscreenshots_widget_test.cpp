// The chat windows as a person sees them, under Xvfb at 96 and 120 dpi and in
// Arabic, filled by a real conversation.
#include "support/agentfixture.h"
#include "support/diskfaults.h"
#include "support/screenshot.h"
#include "support/windowmanager.h"

#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QComboBox>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "agent/dialogs/chatinf.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/chatsingle.h"
#include "agent/dialogs/koveoption.h"
#include "foundation/richediturl.h"
#include "foundation/texts.h"
#include "support/sessionowner.h"

namespace {

using agenttest::AgentFixture;
using testsupport::RunUntil;
using testsupport::SessionOwner;
using testsupport::User;

// The pictures and frames behind the popup's controls.
const QStringList kPopupBackgrounds = {QStringLiteral("Image2"), QStringLiteral("Image3"), QStringLiteral("Shape1")};

// Ids run from 1 to 4, and the list after each name refers to these ids. Alice's holds 2 and 3 but
// not 4, so a message from dave reaches her from outside her list, which is what the stranger
// popup test relies on.
std::vector<conference::UserRecord> Users() {
  return {User(1, "alice", {2, 3}), User(2, "bob", {1}), User(3, "carol", {1}), User(4, "dave", {1})};
}

// alice signed in, bob and carol online beside her, each having written.
struct Conversation {
  // The settings are written before Start so that the agent comes up in the requested language.
  // The checks are EXPECT because ASSERT returns from the function, which a constructor does not
  // allow; after a failure the remaining steps still run.
  explicit Conversation(int language = language::English) : agent(Users()) {
    agent.WriteSettings([language](TIniMngKOVE& s) { s.language = language; });
    agent.Start();
    EXPECT_TRUE(agent.SignIn("alice"));
    EXPECT_TRUE(testsupport::SignedIn(agent.server(), bob, "bob"));
    EXPECT_TRUE(testsupport::SignedIn(agent.server(), carol, "carol"));
    // Waits until both bob and carol are counted, so later pictures don't depend on how fast the
    // sign-ins arrive. The list pointer is tested first because it may still be null while
    // polling.
    EXPECT_TRUE(RunUntil([] {
      auto online = AM->_CPortalSlave1->GetChatPref(false);
      return online && online->GetCount() == 2;
    }));
    bob.session->send_KOVE_SEND_MSG(1, "Good morning! The minutes are on www.example.test/minutes");
    // The line shown and its popup up.
    EXPECT_TRUE(RunUntil([] { return AM->GetChatWindowOrdId(1, 2) >= 0 && ChatInf->isVisible(); }));
  }
  // Looks the slot up again on each call. The window between users 1 and 2 must exist, as a
  // negative slot would index outside the windows; the constructor's last wait establishes that.
  TChatSingle_Kove& window() { return *AM->_chatwndlist[AM->GetChatWindowOrdId(1, 2)]; }

  // Declared before the sessions because members are destroyed in reverse order: carol and bob go
  // first, while the agent and the server they signed in to still exist.
  AgentFixture agent;
  SessionOwner bob, carol;
};

// Joins the problems into one string and compares it with an empty one, so a failure prints them
// all. Being an EXPECT, it lets a test go on to its next picture.
void Expect(QWidget& window, const char* name, const QStringList& backgrounds = {}) {
  EXPECT_EQ(testsupport::screenshotProblems(window, QString::fromLatin1(name), backgrounds).join("\n").toStdString(),
            "");
}

TEST(ChatScreenshots, OneToOneWindow) {
  // Returning here makes the test pass without looking at any picture; it is not reported as
  // skipped.
  if (!testsupport::runsUnderXvfb()) return;
  Conversation chat;
  TChatSingle_Kove& window = chat.window();
  window.showNormal();
  QTest::keyClicks(window.SendText, QStringLiteral("Thanks, I will read them before the call"));
  QTest::keyClick(window.SendText, Qt::Key_Return);
  // No Return follows this text, so it is still in the input when the picture is taken.
  QTest::keyClicks(window.SendText, QStringLiteral("and a long reply that needs more than one line of the input "
                                                   "band to show"));
  Expect(window, "chat-single");
}

TEST(ChatScreenshots, OneToOneWindowOfAnOfflinePeer) {
  if (!testsupport::runsUnderXvfb({96})) return;
  Conversation chat;
  TChatSingle_Kove& window = chat.window();
  // Called directly while bob's session stays signed in, so no sign-out has to travel through the
  // server first.
  window.ConvertToOffline();
  Expect(window, "chat-single-offline");
}

TEST(ChatScreenshots, MultiRecipientWindow) {
  if (!testsupport::runsUnderXvfb()) return;
  Conversation chat;
  AM->CHATClick();
  Chat_Kove->PrefList->selectRow(0);
  QTest::keyClicks(Chat_Kove->SendText, QStringLiteral("Meeting moved to three o'clock"));
  Expect(*Chat_Kove, "chat-multi");
}

TEST(ChatScreenshots, PopupForAStranger) {
  if (!testsupport::runsUnderXvfb()) return;
  // Conversation is not used here because its message from bob would raise the popup too; with
  // dave as the only writer, a visible popup can only be his.
  AgentFixture agent(Users());
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  SessionOwner dave;
  ASSERT_TRUE(testsupport::SignedIn(agent.server(), dave, "dave"));
  dave.session->send_KOVE_SEND_MSG(1, "Hello, we met at the fair last week, do you remember?");
  ASSERT_TRUE(RunUntil([] { return ChatInf->isVisible(); }));
  Expect(*ChatInf, "chat-popup-stranger", kPopupBackgrounds);
}

TEST(ChatScreenshots, PopupForAContact) {
  if (!testsupport::runsUnderXvfb()) return;
  Conversation chat;
  // The constructor's wait only records a failure, so this stops the test before a hidden popup is
  // pictured.
  ASSERT_TRUE(ChatInf->isVisible());
  Expect(*ChatInf, "chat-popup", kPopupBackgrounds);
}

// The windows a change of language finds open or kept, under a window
// manager: the group window signed out by Options, then the one-to-one window
// kept for bob, brought back by his next message in the language chosen.
class LanguageChangeScreenshots : public testing::TestWithParam<int> {};

TEST_P(LanguageChangeScreenshots, KeptWindowsReadTheNewLanguage) {
  if (!testsupport::runsUnderXvfb({96})) return;
  // Held outside the assertion so that the window manager lasts for the whole test and its problem
  // can be printed. Declared before the conversation, it is also destroyed after it.
  std::optional<testsupport::WindowManager> openbox;
  ASSERT_TRUE(openbox.emplace().runs()) << openbox->problem();
  const int chosen = GetParam();
  // Starts in the opposite direction to the chosen one: Arabic is reached from English, and
  // English from Arabic, so each run really changes the layout.
  Conversation chat(chosen == language::Arabic ? language::English : language::Arabic);
  AM->CHATClick();
  QTest::keyClicks(Chat_Kove->SendText, QStringLiteral("Back in five minutes"));
  chat.window().close();
  AM->Option1Click();
  ASSERT_TRUE(RunUntil([] { return KOVEOPTION->isVisible(); }));
  const std::string suffix = chosen == language::Arabic ? "-to-rtl" : "-to-ltr";
  // Options stays on top: the group window is looked at beside it.
  Chat_Kove->move(0, 0);
  KOVEOPTION->move(Chat_Kove->frameGeometry().right() + 20, 0);
  Expect(*Chat_Kove, ("chat-multi-signedout" + suffix).c_str());
  // The language constant serves as the combo box index, so the entries must stay in the order of
  // those constants.
  KOVEOPTION->G_L->setCurrentIndex(chosen);
  KOVEOPTION->SAVE_INI->click();
  ASSERT_TRUE(chat.agent.SignIn("alice"));
  chat.bob.session->send_KOVE_SEND_MSG(1, "Are you back?");
  TChatSingle_Kove* window = nullptr;
  // The slot is looked up anew on every poll, since it can be negative until bob's message brings
  // the window back. Waiting for the text as well keeps the picture from being taken before the
  // new line is shown.
  ASSERT_TRUE(RunUntil([&] {
    const int slot = AM->GetChatWindowOrdId(1, 2);
    window = slot < 0 ? nullptr : AM->_chatwndlist[slot].data();
    return window && window->allmsg->toPlainText().contains(QStringLiteral("Are you back?"));
  }));
  window->showNormal();
  Expect(*window, ("chat-single-kept" + suffix).c_str());
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageChangeScreenshots, testing::Values(language::English, language::Arabic));

// bob's window when his history cannot be written and the state folder cannot
// keep the lines: its red line says they are kept only until logout.
class WaitingLinesScreenshots : public testing::TestWithParam<int> {};

TEST_P(WaitingLinesScreenshots, SayTheLinesAreKeptOnlyUntilLogout) {
  if (!testsupport::runsUnderXvfb({96})) return;
  Conversation chat(GetParam());
  TChatSingle_Kove& window = chat.window();
  window.showNormal();
  // Puts a plain file where the folder for kept lines belongs, so no folder can be created there.
  // The parent is created first because the file could not be opened without it.
  const std::string lasting = chat.agent.dataRoot() + "/state/quorvane/chatlines";
  std::filesystem::remove_all(lasting);
  std::filesystem::create_directories(std::filesystem::path(lasting).parent_path());
  std::ofstream(lasting) << "not a folder";
  // Set up only after the conversation's first message has arrived. Declared after the
  // conversation, it is destroyed before the agent is.
  testsupport::ReadOnlyBind readOnly(chat.agent.agentFolder() + "XMLChat");
  if (!readOnly.mounted()) GTEST_SKIP() << readOnly.reason();
  chat.bob.session->send_KOVE_SEND_MSG(1, "Is this line saved?");
  // The failure shows only once a line has to be stored, so bob's message must be sent before this
  // wait.
  ASSERT_TRUE(RunUntil([&] { return window.History().cannotWrite(); }));
  EXPECT_TRUE(window.allmsg->toPlainText().contains(MSG_LKoveMsgStr(396, GetParam())));
  Expect(window, GetParam() == language::English ? "chat-single-kept-until-logout"
                                                 : "chat-single-kept-until-logout-fr");
}

INSTANTIATE_TEST_SUITE_P(Languages, WaitingLinesScreenshots, testing::Values(language::English, language::French));

TEST(ChatScreenshots, RightToLeft) {
  if (!testsupport::runsUnderXvfb({96})) return;
  Conversation chat(language::Arabic);
  TChatSingle_Kove& window = chat.window();
  EXPECT_EQ(window.layoutDirection(), Qt::RightToLeft);
  window.showNormal();
  Expect(window, "chat-single-rtl");
  AM->CHATClick();
  // Selects the second row, where the left-to-right picture has the first.
  Chat_Kove->PrefList->selectRow(1);
  Expect(*Chat_Kove, "chat-multi-rtl");
  Expect(*ChatInf, "chat-popup-rtl", kPopupBackgrounds);
}

}  // namespace
