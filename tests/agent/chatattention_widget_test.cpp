// An unread chat message as the desktop shows it, under Xvfb with openbox:
// the blinking picture of the status bar and the window's demand for
// attention that the window manager reads (_NET_WM_STATE_DEMANDS_ATTENTION).
#include "support/agentfixture.h"
#include "support/screenshot.h"
#include "support/windowmanager.h"

#include <QApplication>
#include <QLabel>

#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "agent/desktopshell.h"
#include "agent/dialogs/chatinf.h"
#include "agent/dialogs/chatsingle.h"
#include "agent/statuspanel.h"
#include "foundation/texts.h"
#include "support/sessionowner.h"

namespace {

using agenttest::AgentFixture;
using testsupport::RunUntil;
using testsupport::SessionOwner;
using testsupport::User;

// alice and carol are the agent's accounts. bob is alice's contact; dave has
// alice among his, but she has not him.
std::vector<conference::UserRecord> Users() {
  return {User(1, "alice", {2}), User(2, "bob", {1}), User(3, "carol"), User(4, "dave", {1})};
}

// The states the window manager keeps for the window, by atom name.
QStringList NetWmState(QWidget& window) {
  QStringList states;
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) {
    xcb_disconnect(x);
    return states;
  }
  const auto atom = [x](const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(qstrlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return found;
  };
  xcb_get_property_reply_t* state = xcb_get_property_reply(
      x, xcb_get_property(x, 0, static_cast<xcb_window_t>(window.winId()), atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
      nullptr);
  if (state) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(state));
    for (int i = 0; i < xcb_get_property_value_length(state) / int(sizeof(xcb_atom_t)); ++i) {
      xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(x, xcb_get_atom_name(x, atoms[i]), nullptr);
      if (name)
        states << QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
      free(name);
    }
    free(state);
  }
  xcb_disconnect(x);
  return states;
}

bool DemandsAttention(QWidget& window) {
  return RunUntil([&] { return NetWmState(window).contains(QStringLiteral("_NET_WM_STATE_DEMANDS_ATTENTION")); });
}

class ChatAttention : public testing::TestWithParam<int> {};

TEST_P(ChatAttention, AnUnreadMessageBlinksAndTheWindowAsksForAttention) {
  if (!testsupport::runsUnderXvfb({96})) return;
  std::optional<testsupport::WindowManager> openbox;
  ASSERT_TRUE(openbox.emplace().runs()) << openbox->problem();
  const int chosen = GetParam();
  AgentFixture agent(Users());
  ASSERT_TRUE(agent.StartSignedInToBoth("alice", "carol", [chosen](TIniMngKOVE& s) { s.language = chosen; }));
  agent.ShowAccount(1);
  const std::unique_ptr<DesktopShell> desktop = makeDesktopShell();
  DesktopShell* recording = AM->_shell;
  AM->_shell = desktop.get();
  AM->show();
  // The user works in another window.
  QWidget elsewhere;
  elsewhere.setWindowTitle(QStringLiteral("Elsewhere"));
  elsewhere.setGeometry(700, 100, 300, 200);
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(RunUntil([&] { return elsewhere.isActiveWindow(); }));

  SessionOwner dave, bob;
  ASSERT_TRUE(testsupport::SignedIn(agent.server(), dave, "dave"));
  dave.session->send_KOVE_SEND_MSG(1, "Hello, we met at the fair");
  ASSERT_TRUE(RunUntil([] { return ChatInf->isVisible(); }));
  EXPECT_TRUE(DemandsAttention(*AM)) << NetWmState(*AM).join(QLatin1Char(' ')).toStdString();
  TStatusPanel& indicator = *AM->StatusPanel(1);
  EXPECT_TRUE(AM->ChatTimer->isActive());
  EXPECT_EQ(indicator.Text(), MSG_LKoveMsgStr(49, chosen) + QStringLiteral(" \"dave Test...\""));
  // Picture 1 at once; the blinking starts in the phase that shows 1 again.
  // Each step is seen: the panel draws its picture beside the text.
  std::vector<int> pictures{indicator.ImageIndex()};
  std::vector<QImage> looks{indicator.grab().toImage()};
  for (int tick = 0; tick < 4; ++tick) {
    AM->ChatTimerTimer();
    pictures.push_back(indicator.ImageIndex());
    looks.push_back(indicator.grab().toImage());
  }
  EXPECT_EQ(pictures, (std::vector<int>{1, 1, 2, 1, 2}));
  EXPECT_EQ(looks[0], looks[1]);
  EXPECT_NE(looks[1], looks[2]);
  EXPECT_EQ(looks[1], looks[3]);
  EXPECT_EQ(looks[2], looks[4]);
  EXPECT_EQ(testsupport::drawnTexts(*AM, {&indicator}), QStringList{indicator.Text()});
  // The popup's pictures lie behind its texts.
  const QStringList behindThePopup{QStringLiteral("Image2"), QStringLiteral("Image3"), QStringLiteral("Shape1")};
  EXPECT_EQ(testsupport::screenshotProblems(*AM, QStringLiteral("chat-attention-%1").arg(chosen), behindThePopup)
                .join("\n")
                .toStdString(),
            "");

  // A contact's message: his window comes minimised and asks for itself.
  ASSERT_TRUE(testsupport::SignedIn(agent.server(), bob, "bob"));
  bob.session->send_KOVE_SEND_MSG(1, "Are you there?");
  ASSERT_TRUE(RunUntil([] { return AM->GetChatWindowOrdId(1, 2) >= 0; }));
  TChatSingle_Kove& window = *AM->_chatwndlist[AM->GetChatWindowOrdId(1, 2)];
  EXPECT_TRUE(RunUntil([&] { return window.isMinimized(); }));
  EXPECT_TRUE(DemandsAttention(window)) << NetWmState(window).join(QLatin1Char(' ')).toStdString();

  AM->_shell = recording;
}

INSTANTIATE_TEST_SUITE_P(Languages, ChatAttention, testing::Values(language::English, language::Italian),
                         [](const auto& info) { return info.param == language::English ? "English" : "Italian"; });

}  // namespace
