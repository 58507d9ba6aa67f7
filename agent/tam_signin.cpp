// The sign-in of the two sessions and their connection events.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "agent/dialogs/authproxy.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/messagewindow.h"

bool TAM::DefaultLogin(const std::string& user, const std::string& password) {
  return UT_trim(user) == "<USER>" && UT_trim(password).empty();
}

bool TAM::AnotherConnection() const {
  return _CPortalSlave1 && _CPortalSlave2 && (_CPortalSlave1->CoreConnected() || _CPortalSlave2->CoreConnected());
}

bool TAM::AgentKOVELogin() {
  if (!_FHWnd) return false;
  _FHWnd->post(WM_AGENT_LOGIN);
  return true;
}

void TAM::TryLogin() {
  if (!_CPortalSlave1 || !_IniMngKOVE) return;
  if (!((_sendlogin1 && !_tryinglogin1) || (_sendlogin2 && !_tryinglogin2))) return;
  try {
    const TIniMngKOVE& s = *_IniMngKOVE;
    bool go = true;
    if (!_CPortalSlave1->kerberosauthnow()) {
      const auto fill = [&](QLineEdit* name, QLineEdit* password, const std::string& user, const std::string& pass) {
        name->setText(QString::fromStdString(user));
        password->setText(s.auto_login > 0 && !DefaultLogin(user, pass) ? QString::fromStdString(pass) : QString());
      };
      fill(UserloginName, LoginPassword, s.user_name, s.user_pass);
      go = !DefaultLogin(s.user_name, s.user_pass);
      if (s.enabless > 0) {
        fill(UserloginName2, LoginPassword2, s.user_name2, s.user_pass2);
        go = !(DefaultLogin(s.user_name, s.user_pass) && DefaultLogin(s.user_name2, s.user_pass2));
      }
    }
    if (go) btnOKClick(nullptr);
    else if (_firstlogin1 || _firstlogin2) MyShow(false);
  } catch (const std::exception& e) {
    _personaldiscon1 = _personaldiscon2 = true;
    _tryinglogin1 = _tryinglogin2 = false;
    LogException(e);
    LogMsg("ERROR in TAgentKove.TryLogin()", 5);
  }
}

void TAM::send_KOVE_AUTH_REQ() {
  if (!_log) return;
  if (!_CPortalSlave1) return LogCritical("ERROR in TAgentKove.send_KOVE_AUTH_REQ(): _CPortalSlave1 is nil");
  if (!_CPortalSlave2) return LogCritical("ERROR in TAgentKove.send_KOVE_AUTH_REQ(): _CPortalSlave2 is nil");
  if (!_CPortalSlave1->IsStarted())
    return LogCritical("ERROR in TAgentKove.send_KOVE_AUTH_REQ(): _CPortalSlave1 is not started");
  if (_CPortalSlave2->CoreEnabled() && !_CPortalSlave2->IsStarted())
    return LogCritical("ERROR in TAgentKove.send_KOVE_AUTH_REQ(): _CPortalSlave2 is not started");
  if (!_IniMngKOVE) return;
  if (AUTHPROXY && AUTHPROXY->isVisible()) return;
  try {
    _cancel_pressed = false;
    TIniMngKOVE& s = *_IniMngKOVE;
    TCPortalSlave& one = *_CPortalSlave1;
    if (!one.CoreConnected() && !_tryinglogin1) {
      _tryinglogin1 = true;
      if (one.kerberosauthnow()) {
        LogMsg("Send first Kerberos credentials (1)", 0);
        one.send_KOVE_KERB_AUTH(s.talk_server_address, s.talk_port, one.currentuser(), one.kerberostoken(),
                                one.kerberostoklen());
      } else {
        one.send_KOVE_AUTH_REQ(s.talk_server_address, s.talk_port, s.user_name, s.user_pass, 0);
      }
    }
    TCPortalSlave& two = *_CPortalSlave2;
    const bool sameAccount = s.talk_server_address == s.talk_server_address2 && s.talk_port == s.talk_port2 &&
                             s.user_name == s.user_name2;
    if (!two.CoreEnabled() || two.CoreConnected() || _tryinglogin2 || sameAccount) return;
    if (s.newlogin == 0) {
      s.user_name2 = s.user_name;
      s.user_pass2 = s.user_pass;
    }
    _tryinglogin2 = true;
    if (one.kerberosauthnow()) {
      LogMsg("Send first Kerberos credentials (2)", 0);
      two.send_KOVE_KERB_AUTH(s.talk_server_address2, s.talk_port2, one.currentuser(), one.kerberostoken(),
                              one.kerberostoklen());
    } else {
      two.send_KOVE_AUTH_REQ(s.talk_server_address2, s.talk_port2, s.user_name2, s.user_pass2, 0);
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.send_KOVE_AUTH_REQ()", 5);
  }
}

void TAM::OnTCPConnection(TCPortalSlave& session, int connected, int, const QString&, int) {
  if (!_CPortalSlave || !_IniMngKOVE) return;
  if (connected != 0 && session.CoreConnected()) return;
  try {
    const TIniMngKOVE& s = *_IniMngKOVE;
    // What the session hands to the media client it starts.
    if (session.CoreId() == 1) {
      _tryinglogin1 = false;
      _sendlogin1 = true;
      session.Fusername = session.kerberosauthnow() ? session.currentuser() : s.user_name;
      session.Fpassword = s.user_pass;
      session.Fserver = s.talk_server_address;
    } else {
      _tryinglogin2 = false;
      _sendlogin2 = true;
      session.Fusername = s.newlogin > 0 ? s.user_name2 : s.user_name;
      session.Fpassword = s.newlogin > 0 ? s.user_pass2 : s.user_pass;
      session.Fserver = s.talk_server_address2;
    }
    const bool another = AnotherConnection();
    session.SetCoreConnected(connected != 0);
    if (!another) _CPortalSlave = &session;
    if (connected != 0) {
      LogMsg("User \"" + session.Name() + "\" is connected to the server " + session.Fserver + " (#" +
                 std::to_string(session.CoreId()) + ")",
             2);
      FKOVE_STATE = AnotherConnection();
      WarnMsg->clear();
      ActiveMainPage();
      if (!another) {
        // The shown user's contact groups.
        _IniMngKOVE->GroupSect = "GROUP" + std::to_string(session.PortSlaveDbId());
        _IniMngKOVE->LoadAndCheckGroupList();
      }
    }
    // Without a tray icon yet, the window is how the user finds the agent.
    bool& first = session.CoreId() == 1 ? _firstlogin1 : _firstlogin2;
    if (first && !_shell) show();
    first = false;
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnTCPConnection()", 5);
    (session.CoreId() == 1 ? _tryinglogin1 : _tryinglogin2) = false;
  }
}

void TAM::OnTCPDisConnection(TCPortalSlave& session, const QString&, bool, bool) {
  if (!_CPortalSlave1 || !_CPortalSlave2) return;
  session.SetCoreConnected(false);
  FKOVE_STATE = AnotherConnection();
  (session.CoreId() == 1 ? _tryinglogin1 : _tryinglogin2) = false;
  (session.CoreId() == 1 ? _sendlogin1 : _sendlogin2) = true;
}

void TAM::ActiveLoginPage() {
  LogoPanel->hide();
  MainPager->hide();
  WaitGBX->hide();
  LoadPnl->hide();
  LoginPager->show();
  LoginPager->setCurrentWidget(LoginTab);
  LoginBtn->setEnabled(true);
  for (const char* name : {"setup", "setupA"})
    if (QAction* a = Action(name)) a->setEnabled(true);
}

void TAM::ActiveMainPage() {
  MainPager->show();
  for (const char* name : {"setup", "setupA"})
    if (QAction* a = Action(name)) a->setEnabled(true);
  LoginPager->hide();
  WaitGBX->hide();
  LoadPnl->hide();
  LogoPanel->show();
}

void TAM::ActiveWaitPage() {
  LoginPager->hide();
  MainPager->hide();
  LoadPnl->hide();
  LogoPanel->hide();
  WaitGBX->show();
  AutoRec->setText(MSG_LKoveMsgStr(245, lang));
}

void TAM::btnOKClick(QObject* sender) {
  if (!_IniMngKOVE || !_CPortalSlave1) return;
  try {
    TIniMngKOVE& s = *_IniMngKOVE;
    if (!_CPortalSlave1->kerberosauthnow()) {
      s.user_name = UserloginName->text().toStdString();
      s.user_pass = LoginPassword->text().toStdString();
      if (s.enabless > 0) {
        s.user_name2 = UserloginName2->text().toStdString();
        s.user_pass2 = LoginPassword2->text().toStdString();
      }
    }
    if (sender == LoginBtn) {
      _personaldiscon1 = _personaldiscon2 = false;
      const std::string server1 = UT_trim(SrvEdit1->text().toLower().toStdString());
      if (!server1.empty() && server1 != UT_trim(s.talk_server_address)) {
        GroupBox1->setTitle(QString::fromStdString(server1));
        s.talk_server_address = server1;
        s.SaveServer1();
        _CPortalSlave1->SoftInit(&s);
      }
    }
    WarnMsg->clear();
    _QV_is_running = false;
    AgentKOVELogin();
  } catch (const std::exception& e) {
    _personaldiscon1 = _personaldiscon2 = true;
    _tryinglogin1 = _tryinglogin2 = false;
    LogException(e);
    LogMsg("ERROR in TAM.btnOKClick()", 5);
  }
}

// Built with their feature; until then each does nothing.
void TAM::SetupTabShow() {}
void TAM::AutoLoginClick() {}
void TAM::AutoStartClick() {}
void TAM::send_KOVE_PROFILE_REQ() {}
void TAM::send_KOVE_GROUP_REQ() {}
void TAM::LoginPasswordKeyUp(QObject*, int) {}
void TAM::LoginTabShow() {}
void TAM::LoginLoopTimer() {}
void TAM::RespLoopTimer() {}
