#include "agent/dialogs/koveinfo.h"

#include "agent/forms.h"
#include "platform/windowmessage.h"

TKOVEINFO::TKOVEINFO() : TAgentForm("KOVEINFO") {
  setWindowTitle(CaptionOf(145));
  FinishControls();
  _listener = std::make_unique<platform::WindowMessageListener>(
      kWindowClass, [](const platform::WindowMessage& message) -> std::int32_t {
        // Only the tray icon's double click of another copy restores the window.
        if (message.message == TAM::WM_AGENT_TRAY && message.lParam == TAM::kTrayDoubleClick && AM)
          AM->Icontray(message.lParam);
        return 0;
      });
}

TKOVEINFO::~TKOVEINFO() = default;

bool TKOVEINFO::ListensForOtherCopies() const { return _listener && _listener->isListening(); }
