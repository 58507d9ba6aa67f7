// Spots on the screen for a one-to-one chat window; the window moves itself.
#include <QGuiApplication>
#include <QScreen>

#include "agent/dialogs/chatsingle.h"
#include "agent/tam.h"

namespace {

chatplacement::Rect RectOf(const QRect& r) { return chatplacement::RectOf(r.x(), r.y(), r.width(), r.height()); }

}  // namespace

// Takes a new snapshot on each call, so a spot is judged against the windows as they stand now.
// Without a primary screen the desktop keeps its default rectangle, and so does a slot that has no
// window or a destroyed one.
chatplacement::Screen TAM::ChatScreen() const {
  chatplacement::Screen screen;
  // The virtual geometry spans all the monitors of the virtual desktop, so a spot beside the
  // primary monitor can still lie on the desktop.
  if (const QScreen* primary = QGuiApplication::primaryScreen()) screen.desktop = RectOf(primary->virtualGeometry());
  screen.main = RectOf(frameGeometry());
  for (int slot = 0; slot < chatplacement::kSlots; ++slot) {
    const TChatSingle_Kove* window = _chatwndlist[slot];
    if (window && !window->IsDestroyed()) screen.windows[slot] = RectOf(window->frameGeometry());
  }
  return screen;
}

bool TAM::SingleChatPositionAvailable(const chatplacement::Rect& rect, const chatplacement::SkipList* skip) {
  try {
    return chatplacement::Available(ChatScreen(), rect, skip);
  } catch (const std::exception& e) {
    // A spot that could not be checked is not offered.
    LogException(e);
    LogMsg("ERROR in TAM.SingleChatPositionAvailable()", 5);
    return false;
  }
}

bool TAM::SingleChatPositionByMain(chatplacement::Rect& rect, const chatplacement::SkipList* skip) {
  try {
    return chatplacement::ByMain(ChatScreen(), rect, skip);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.SingleChatPositionByMain()", 5);
    return false;
  }
}

// Takes the skip list by non-const reference, so a caller must supply one; the two methods above
// accept a null pointer instead.
bool TAM::SingleChatPositionByChat(chatplacement::Rect& rect, chatplacement::SkipList& skip) {
  try {
    return chatplacement::ByChat(ChatScreen(), rect, skip);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.SingleChatPositionByChat()", 5);
    return false;
  }
}
