// The other server events, the update offer and the options command.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "agent/dialogs/invrecv.h"
#include "agent/dialogs/invsend.h"
#include "agent/forms.h"
#include "agent/tam.h"

void TAM::OnGUIAfterConnError(TCPortalSlave& session, bool reinit) {
  if (!_CPortalSlave || !_IniMngKOVE || AnotherConnection()) return;
  TPerSession& p = PerSession(session.CoreId());
  try {
    TIniMngKOVE& s = *_IniMngKOVE;
    FKOVE_STATE = false;
    PerSession(_CPortalSlave->CoreId()).FMYState = presence::kOffline;
    p._tryinglogin = false;
    _QV_is_running = false;
    const auto stored = [&](const std::string& user, const std::string& pass) {
      return s.auto_login > 0 && !DefaultLogin(user, pass) ? QString::fromStdString(pass) : QString();
    };
    LoginPassword->setText(stored(s.user_name, s.user_pass));
    if (s.enabless > 0) LoginPassword2->setText(stored(s.user_name2, s.user_pass2));
    ClearAllGrid();
    ResetSearchBox();
    AgentToFilter->clear();
    // A proxy that refused the credentials refuses them again.
    if (session.DllConnError() == -31) p._loginfailedfordata = true;
    MsgPanelClick();
    ConfClientBtn->setEnabled(true);
    ConfQHRBtn->setEnabled(true);
    if (reinit) {
      _CPortalSlave1->Init(&s);
      if (_CPortalSlave2->CoreEnabled()) _CPortalSlave2->Init(&s);
    }
    ISend->hide();
    IRecv->hide();
    if (InvSend) InvSend->ClearAll();
    if (InvRecv) InvRecv->ClearAll();
    CloseAllWindow(&session);
    UpdateGUIonState(false);
    setWindowTitle(QLatin1String(kCaption));
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnGUIAfterConnError()", 5);
    p._tryinglogin = false;
    ActiveLoginPage();
  }
}

// Built with their feature; until then each does nothing.
void TAM::OnServerStartStop(bool) {}
void TAM::OnDisplayErrorMessage(const QString&) {}
void TAM::OnProfileReply(const StringList&, const std::string&) {}
void TAM::OnGroupReply(const StringList&) {}
void TAM::OnReject(TCPortalSlave&) {}
void TAM::OnChatTimeout() {}
void TAM::OnBackDoorLostCall(bool, const std::string&, bool) {}
void TAM::OnUseSurname(TCPortalSlave&, int, bool) {}
void TAM::OnSchedulerLink(TCPortalSlave&, const std::string&, bool) {}
void TAM::OnForceStatus(TCPortalSlave&, int) {}
void TAM::OnMngGroupHandle(TCPortalSlave&, const std::string&, const std::string&, int) {}
void TAM::OnMngGroupUserHandle(TCPortalSlave&, const std::string&, const StringList&, int, int) {}
void TAM::OnInviteNewContact(TCPortalSlave&, int, const std::string&, const std::string&, TDateTime, int, int, int) {}
void TAM::OnUpdateINCLabel(TCPortalSlave&) {}
void TAM::OnProxyLogin(TCPortalSlave&, const std::string&, const std::string&, const std::string&) {}
void TAM::OnCheckForUpdate(bool) {}
void TAM::OnUpdateBox(TCPortalSlave&) {}
void TAM::OnLoading(TCPortalSlave&) {}
void TAM::OnUpdateBoxForTimer() {}
void TAM::OnUpdateBoxYes() {}
void TAM::OnUpdateBoxNo() {}
