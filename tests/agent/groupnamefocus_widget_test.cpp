// The group-name box takes the keyboard when it opens, under a window
// manager, even from a chat window the user was typing in: keys pressed on
// the X server land in the box.
#include "support/agentfixture.h"
#include "support/childprocess.h"
#include "support/screenshot.h"

#include <QAction>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "agent/dialogs/chatsingle.h"
#include "agent/dialogs/insertgrp.h"
#include "agent/forms.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using testsupport::RunUntil;

// The X server as a keyboard: keys go where the server has the input focus,
// which is where the window manager put it.
class XKeyboard {
 public:
  // Connects to the display named by DISPLAY. xcb_connect returns an object even on failure, so
  // connected() must be asked before anything else is used.
  XKeyboard() : x_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {}

  bool connected() const { return !xcb_connection_has_error(x_.get()); }

  xcb_window_t Focused() const {
    // xcb allocates replies with malloc and leaves them to the caller, hence free as the deleter.
    // No reply gives XCB_NONE.
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&free)> focus(
        xcb_get_input_focus_reply(x_.get(), xcb_get_input_focus(x_.get()), nullptr), &free);
    return focus ? focus->focus : XCB_NONE;
  }

  // Lower-case letters, each pressed and released on the focused window.
  void Type(const std::string& letters) {
    // Read once, so all letters of one call go to the same window even if the focus moves
    // meanwhile.
    const xcb_window_t focus = Focused();
    for (const char letter : letters) {
      // For these letters the keysym equals the character code, so 'h' can be looked up directly.
      const xcb_keycode_t key = KeyOf(static_cast<xcb_keysym_t>(letter));
      // Press and release events share one layout, so the same struct serves both. Its state stays
      // zero, meaning no modifier is held.
      for (const uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
        xcb_key_press_event_t event{};
        event.response_type = type;
        event.detail = key;
        event.time = XCB_CURRENT_TIME;
        event.root = Root();
        event.event = focus;
        event.child = XCB_NONE;
        event.same_screen = 1;
        xcb_send_event(x_.get(), 1, focus, type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&event));
      }
    }
    // xcb buffers requests; without the flush the keys could stay in this process while the test
    // waits for them.
    xcb_flush(x_.get());
  }

 private:
  xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(x_.get())).data->root; }

  // Searches the server's key table for the key that gives the symbol without modifiers. The table
  // is flat, with keysyms_per_keycode entries for each key, the unshifted one first. With a lowest
  // keycode of 8 and 7 entries per key, index 30 reads entry 210 and stands for keycode 38. An
  // answer of 0 means not found, since real keycodes start at 8.
  xcb_keycode_t KeyOf(xcb_keysym_t symbol) const {
    const xcb_setup_t* setup = xcb_get_setup(x_.get());
    // Both ends are included: 8 to 255 makes 248 keys.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&free)> map(
        xcb_get_keyboard_mapping_reply(x_.get(), xcb_get_keyboard_mapping(x_.get(), setup->min_keycode, count), nullptr),
        &free);
    if (!map) return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
    for (int code = 0; code < count; ++code)
      if (symbols[code * map->keysyms_per_keycode] == symbol) return xcb_keycode_t(setup->min_keycode + code);
    return 0;
  }

  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x_;
};

// A widget has no window handle until its native window is made; under X11 the handle's id is the
// X window itself.
xcb_window_t XWindowOf(const QWidget& window) {
  return window.windowHandle() ? xcb_window_t(window.windowHandle()->winId()) : XCB_NONE;
}

TEST(GroupNameBox, TakesTheKeyboardFromAFocusedChatWindow) {
  if (!testsupport::runsUnderXvfb({96})) return;
  const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
  if (openbox.isEmpty()) GTEST_SKIP() << "openbox is not installed";
  // Lives until the test ends, so the window manager handles the focus throughout. The wait is
  // needed because a started process does not manage windows at once.
  testsupport::ChildProcess manager(openbox.toStdString(), {"--sm-disable"});
  ASSERT_TRUE(testsupport::spinUntil(testsupport::windowManagerRuns, 30s)) << manager.errors();
  XKeyboard keyboard;
  ASSERT_TRUE(keyboard.connected());

  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  AM->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(AM));

  // bob writes; the chat window that opens is made the active one and typed into.
  testsupport::SessionOwner bob;
  ASSERT_TRUE(testsupport::SignedIn(agent.server(), bob, "bob"));
  bob.session->send_KOVE_SEND_MSG(1, "Hello alice");
  TChatSingle_Kove* chat = nullptr;
  // The slot is negative until the chat window exists, so it is tested before it is used as an
  // index. The condition also sets chat for the rest of the test.
  ASSERT_TRUE(RunUntil([&] {
    const int slot = AM->GetChatWindowOrdId(1, 2);
    return slot >= 0 && (chat = AM->_chatwndlist[slot].data()) && chat->isVisible();
  }));
  // A minimized window cannot take the input focus.
  if (chat->isMinimized()) chat->showNormal();
  chat->activateWindow();
  chat->SendText->setFocus();
  // Asks the X server, not Qt, because the window manager moves the focus in its own time and Type
  // sends to whatever the server names.
  ASSERT_TRUE(RunUntil([&] { return keyboard.Focused() == XWindowOf(*chat); }, 10s));
  keyboard.Type("hi");
  ASSERT_TRUE(RunUntil([&] { return chat->SendText->toPlainText() == QStringLiteral("hi"); }))
      << "the keys reach the chat window first";

  AM->Action("CreateGrp_PM")->trigger();
  ASSERT_TRUE(RunUntil([] { return InsertGRP->isVisible(); }));
  EXPECT_TRUE(RunUntil([&] { return keyboard.Focused() == XWindowOf(*InsertGRP); }, 10s))
      << "the X focus stays on window " << keyboard.Focused();
  // These keys follow the real focus: had it stayed with the chat, its text would become "hiteam",
  // which the last check rules out.
  keyboard.Type("team");
  EXPECT_TRUE(RunUntil([] { return InsertGRP->GrpName->text() == QStringLiteral("team"); }))
      << "the box holds \"" << InsertGRP->GrpName->text().toStdString() << "\"";
  EXPECT_EQ(chat->SendText->toPlainText().toStdString(), "hi") << "nothing more typed into the chat";
}

}  // namespace
