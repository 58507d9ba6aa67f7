// The commands of the main window's menus and buttons.
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

#include "agent/tam.h"

void TAM::MsgPanelClick() {
  if (!_CPortalSlave1 || !_CPortalSlave2) return;
  if (FKOVE_STATE) {
    ActiveMainPage();
    if (MainPager->currentWidget() != SessionPager) MainPager->setCurrentWidget(UserPager);
    const bool allSignedIn =
        _CPortalSlave1->CoreConnected() && (!_CPortalSlave2->CoreEnabled() || _CPortalSlave2->CoreConnected());
    if (allSignedIn || WarnMsgColour() == 0) WarnMsg->clear();
    LogoPanel->show();
    return;
  }
  const TIniMngKOVE* s = _IniMngKOVE.get();
  const bool secondOn = s && s->enabless > 0;
  const bool placeholder = s && DefaultLogin(s->user_name, s->user_pass) &&
                           (!secondOn || DefaultLogin(s->user_name2, s->user_pass2));
  const auto stopped = [this](int coreId) {
    const TPerSession& p = PerSession(coreId);
    return p._loginfailedfordata || p._personaldiscon;
  };
  // The waiting page only while an automatic sign-in is still due.
  if (!s || s->auto_login <= 0 || placeholder || (stopped(1) && (!secondOn || stopped(2)))) {
    ActiveLoginPage();
    CheckWait->stop();
  } else {
    ActiveWaitPage();
  }
}

// Built with their feature; until then each does nothing.
void TAM::KOVE_CALLClick() {}
void TAM::KOVE_CHAT2Click() {}
void TAM::KOVE_WEBClick() {}
void TAM::KOVE_EICClick() {}
void TAM::CCSel_PMClick() {}
void TAM::CCExt_PMClick() {}
void TAM::SendEmail_PMClick() {}
void TAM::RemoveFromContact_PMClick() {}
void TAM::CreateGrp_PMClick() {}
void TAM::RenameGrp_PMClick() {}
void TAM::MoveTo_PMClick(QAction*) {}
void TAM::callalarmClick() {}
void TAM::msgalarmClick() {}
void TAM::CALL_KOVEClick() {}
void TAM::KOVE_SEARCHClick() {}
void TAM::ISendClick() {}
void TAM::IRecvClick() {}
void TAM::labRegistry2Click() {}
void TAM::labRegistry22Click() {}
void TAM::More1Click() {}
void TAM::More2Click() {}
void TAM::HelpOL1Click() {}
void TAM::About1Click() {}
