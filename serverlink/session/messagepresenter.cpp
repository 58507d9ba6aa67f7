/*
 * Supplies the session's message presenter: a function-local message box presenter, built on first
 * use, answers unless a replacement pointer has been set.
 */
#include "serverlink/session/messagepresenter.h"

#include "foundation/messagebox.h"

namespace serverlink {

namespace {

class MessageBoxPresenter : public SessionMessagePresenter {
 public:
  int Show(const SessionMessage& message) override {
    // The box frees itself when it closes.
    auto* box = foundation::TKOVEMSGBOX::Create(nullptr, message.kind, message.text, message.buttons,
                                                message.language, false);
    box->setWindowTitle(message.caption);
    return box->exec();
  }
};

SessionMessagePresenter* current = nullptr;

}  // namespace

SessionMessagePresenter& sessionMessagePresenter() {
  static MessageBoxPresenter messageBox;
  // The pointer is borrowed and not freed here, so a replacement must be reset with nullptr before
  // it is destroyed.
  return current ? *current : messageBox;
}

void setSessionMessagePresenter(SessionMessagePresenter* presenter) { current = presenter; }

}  // namespace serverlink
