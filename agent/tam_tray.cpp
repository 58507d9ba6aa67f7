// The tray icon, the hidden message window and the answer mode.
#include <QAction>
#include <QLabel>

#include "agent/tam.h"
#include "foundation/texts.h"

std::int32_t TAM::WndMethod(std::uint32_t message, std::int32_t, std::int32_t) {
  try {
    switch (message) {
      case WM_AGENT_LOGIN:
        WelcomeMsg->hide();
        if (!AnotherConnection()) SetWarnMsg(MSG_LKoveMsgStr(143, lang), 0);
        _QV_is_running = false;
        send_KOVE_AUTH_REQ();
        return 0;
      default:
        return 0;
    }
  } catch (const std::exception& e) {
    LogException(e);
    return 0;
  }
}

void TAM::Icontray(std::int32_t mouseMessage) {
  if (mouseMessage == kTrayDoubleClick || mouseMessage == kTrayLeftUp) {
    if (isActiveWindow() && isVisible()) return;
    RestoreApplication();
  }
}

void TAM::RestoreApplication() {
  if (!_iniispresent) return;
  MyShow(false);
  show();
  raise();
  activateWindow();
}

void TAM::ManualClick() {
  for (const char* name : {"Manual", "ManualA"}) Action(name)->setChecked(true);
  for (const char* name : {"Alwaysno", "AlwaysnoA", "Alwaysyes", "AlwaysyesA"}) Action(name)->setChecked(false);
  try {
    if (!_IniMngKOVE) return;
    _IniMngKOVE->response = 0;
    _IniMngKOVE->SaveResponse();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in _CPortalSlave.ManualClick()", 5);
  }
}

void TAM::AlwaysyesClick() {
  for (const char* name : {"Alwaysyes", "AlwaysyesA"}) Action(name)->setChecked(true);
  for (const char* name : {"Manual", "ManualA", "Alwaysno", "AlwaysnoA"}) Action(name)->setChecked(false);
  try {
    if (!_IniMngKOVE) return;
    _IniMngKOVE->response = 2;
    _IniMngKOVE->SaveResponse();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in _CPortalSlave.AlwaysyesClick()", 5);
  }
}

// Built with their feature; until then each does nothing.
void TAM::InitializeSystemTray(int) {}
void TAM::ShowBalloonTips(const QString&, int, const QString&) {}
void TAM::SysTryMenuClick(int) {}
void TAM::ApplicationEvents1Minimize() {}
void TAM::ApplicationEvents1Restore() {}
