// The sign-in of the two sessions, their connection events, the pages shown
// meanwhile and the sign-in requests.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableWidget>

#include "agent/contacthandler.h"
#include "agent/dialogs/authproxy.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/kovecall.h"
#include "agent/dialogs/koveoption.h"
#include "agent/forms.h"
#include "agent/plainhint.h"
#include "agent/tam.h"
#include "agent/typedtext.h"
#include "agent/waitanimation.h"
#include "foundation/systemhelpers.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"
#include "platform/messagewindow.h"

using namespace presence;

namespace {

// The red part is the lowest byte, FF, with 40 for green and for blue.
constexpr std::uint32_t kRed = 0x4040FF;

// Servers before this version do not say themselves whether a refusal is
// final; these results always are.
bool RefusalIsFinal(int result) { return result == 1 || result == 2 || result == 3 || result == 4 || result == 8; }

}  // namespace

// Tells whether an account is still the unfilled default: the stock name with a blank password,
// both trimmed. The stock name with a password counts as a real account, and so does a check that
// throws.
bool TAM::DefaultLogin(const std::string& user, const std::string& password) {
  try {
    return UT_trim(user) == "<USER>" && UT_trim(password).empty();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.DefaultLogin()", 5);
    return false;
  }
}

// True when either session is connected, the caller's own included. To learn about the other
// account, ask while your own session is marked disconnected: OnTCPConnection asks before it sets
// the mark, OnTCPDisConnection after it has cleared it.
bool TAM::AnotherConnection() const {
  return _CPortalSlave1 && _CPortalSlave2 && (_CPortalSlave1->CoreConnected() || _CPortalSlave2->CoreConnected());
}

// The one test both TryLogin and send_KOVE_AUTH_REQ use before a sign-in. A pending attempt holds
// _tryinglogin, so repeated calls do not send a second request; each outcome must clear that flag
// or the account would never be tried again.
bool TAM::SignInDue(int coreId) const {
  const TCPortalSlave* session = coreId == 1 ? _CPortalSlave1.get() : _CPortalSlave2.get();
  const TPerSession& p = PerSession(coreId);
  // An account refused for its data, or signed out by the user, waits for
  // the user's own sign-in, which clears both flags.
  return session && session->CoreEnabled() && !session->CoreConnected() && !p._tryinglogin &&
         !p._loginfailedfordata && !p._personaldiscon;
}

// Only queues the sign-in, so the caller finishes its own work first. Without the message window
// nothing is queued and the result is false.
bool TAM::AgentKOVELogin() {
  if (!_FHWnd) return false;
  _FHWnd->post(WM_AGENT_LOGIN);
  return true;
}

// Needs Fserver, which FillMediaClientCredentials sets once a reply has come. A failed attempt
// therefore builds its account text from the settings instead.
QString TAM::AccountText(const TCPortalSlave& session) const {
  return platform::fromCodePage(session.Fusername + "@" + session.Fserver);
}

QString TAM::SwitchItemText(const TCPortalSlave& session) const {
  return platform::fromCodePage(session.Name() + "@" + session.Fserver);
}

void TAM::SelectSwitchItem(int index) {
  ConnSwitch->setCurrentIndex(index);
  ConnSwitch->setToolTip(PlainHint(ConnSwitch->currentText()));
}

// The automatic sign-in. It goes through the same boxes and the same btnOKClick as the user's own,
// but with a null sender, which leaves the refusal and sign-out flags as they are.
void TAM::TryLogin() {
  if (!_CPortalSlave1 || !_IniMngKOVE) return;
  const TPerSession& one = PerSession(1);
  const TPerSession& two = PerSession(2);
  // One session that is due is enough to go on; send_KOVE_AUTH_REQ later tests each session again
  // by itself.
  if (!((one._sendlogin && SignInDue(1)) || (two._sendlogin && SignInDue(2)))) return;
  try {
    const TIniMngKOVE& s = *_IniMngKOVE;
    bool go = true;
    if (!_CPortalSlave1->kerberosauthnow()) {
      // The boxes have to be filled because btnOKClick reads the account from them. A password is
      // put in only with automatic sign-in on and a real account.
      const auto fill = [&](QLineEdit* name, QLineEdit* password, const std::string& user, const std::string& pass) {
        name->setText(platform::fromCodePage(user));
        password->setText(s.auto_login > 0 && !DefaultLogin(user, pass) ? platform::fromCodePage(pass) : QString());
      };
      fill(UserloginName, LoginPassword, s.user_name, s.user_pass);
      go = !DefaultLogin(s.user_name, s.user_pass);
      if (s.enabless > 0) {
        fill(UserloginName2, LoginPassword2, s.user_name2, s.user_pass2);
        // With two accounts in use, one real account is enough: a default first account and a
        // filled second one still give true.
        go = !(DefaultLogin(s.user_name, s.user_pass) && DefaultLogin(s.user_name2, s.user_pass2));
      }
    }
    if (go) {
      // With nothing but default accounts there is nothing to send. The window is brought up for
      // the user only before the first sign-in, not at each later try.
      btnOKClick(nullptr);
    } else if (one._firstlogin || two._firstlogin) {
      BringBackParked();
      MyShow(false);
    }
  } catch (const std::exception& e) {
    // Marking both sessions as signed out by the user makes SignInDue false, so a failing attempt
    // is not repeated until the user signs in himself.
    for (TPerSession& p : _persession) {
      p._personaldiscon = true;
      p._tryinglogin = false;
    }
    LogException(e);
    LogMsg("ERROR in TAgentKove.TryLogin()", 5);
  }
}

// Sends the requests for whichever sessions are due, the first before the second. The checks come
// first because both sessions and the settings are used below without further tests; the second
// session has to be started only if it is enabled.
void TAM::send_KOVE_AUTH_REQ() {
  if (!_log) return;
  if (!_CPortalSlave1) return LogCritical("ERROR in TAgentKove.send_KOVE_AUTH_REQ(): _CPortalSlave1 is nil");
  if (!_CPortalSlave2) return LogCritical("ERROR in TAgentKove.send_KOVE_AUTH_REQ(): _CPortalSlave2 is nil");
  if (!_CPortalSlave1->IsStarted())
    return LogCritical("ERROR in TAgentKove.send_KOVE_AUTH_REQ(): _CPortalSlave1 is not started");
  if (_CPortalSlave2->CoreEnabled() && !_CPortalSlave2->IsStarted())
    return LogCritical("ERROR in TAgentKove.send_KOVE_AUTH_REQ(): _CPortalSlave2 is not started");
  // Every request below reads the account and the server from the settings.
  if (!_IniMngKOVE) return LogCritical("ERROR in TAgentKove.send_KOVE_AUTH_REQ(): _IniMngKOVE is nil");
  // Nothing is sent while this dialog is open; the sessions stay due, so a later call can send.
  if (AUTHPROXY && AUTHPROXY->isVisible()) return;
  try {
    _cancel_pressed = false;
    TIniMngKOVE& s = *_IniMngKOVE;
    TCPortalSlave& one = *_CPortalSlave1;
    TPerSession& first = PerSession(1);
    if (SignInDue(1)) {
      // Set before the request goes out, so that a further call meanwhile finds the session no
      // longer due.
      first._tryinglogin = true;
      // A reply that names the user with blanks shows him by the login he signed in with.
      one.Fusername = one.kerberosauthnow() ? one.currentuser() : s.user_name;
      if (one.kerberosauthnow()) {
        LogMsg("Send first Kerberos credentials (1)", 0);
        one.send_KOVE_KERB_AUTH(s.talk_server_address, s.talk_port, one.currentuser(), one.kerberostoken(),
                                one.kerberostoklen());
      } else {
        one.send_KOVE_AUTH_REQ(s.talk_server_address, s.talk_port, s.user_name, s.user_pass, 0);
      }
    }
    TCPortalSlave& two = *_CPortalSlave2;
    TPerSession& second = PerSession(2);
    // The same server, port and user would be one account signed in twice, so the second session
    // stays out. The same user on two servers counts as two accounts, and passwords are not
    // compared.
    const bool sameAccount = s.talk_server_address == s.talk_server_address2 && s.talk_port == s.talk_port2 &&
                             s.user_name == s.user_name2;
    if (!SignInDue(2) || sameAccount) return;
    // Without an account of its own the second session takes the first one's name and password,
    // but keeps its own server and port.
    if (s.newlogin == 0) {
      s.user_name2 = s.user_name;
      s.user_pass2 = s.user_pass;
    }
    if (UT_trim(s.user_name2).empty()) {
      // A second account left empty is not used: nothing to send, nothing to
      // try again until the user fills it in.
      second._loginfailedfordata = true;
      return;
    }
    second._tryinglogin = true;
    two.Fusername = one.kerberosauthnow() ? one.currentuser() : s.user_name2;
    // The second session signs in with the user and token that the first session holds, so the
    // first must have its Kerberos credentials by now.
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

// Closes the attempt and copies the account it used into the session. OnTCPConnection calls it for
// success and failure alike, before any text with the account is built. The settings must exist;
// the caller has checked that.
void TAM::FillMediaClientCredentials(TCPortalSlave& session) {
  const TIniMngKOVE& s = *_IniMngKOVE;
  TPerSession& p = PerSession(session.CoreId());
  p._tryinglogin = false;
  p._sendlogin = true;
  if (session.CoreId() == 1) {
    session.Fusername = session.kerberosauthnow() ? session.currentuser() : s.user_name;
    session.Fpassword = s.user_pass;
    session.Fserver = s.talk_server_address;
  } else {
    // With newlogin at 0 the first account's name and password go with the second server's
    // address.
    session.Fusername = s.newlogin > 0 ? s.user_name2 : s.user_name;
    session.Fpassword = s.newlogin > 0 ? s.user_pass2 : s.user_pass;
    session.Fserver = s.talk_server_address2;
  }
  // The port the media client reaches the server on is read again from its
  // settings before every start.
}

// Decides whether automatic sign-in may go on. Versions are compared as text, which orders
// eight-digit values correctly: "20110614" takes the fixed list, "20110615" asks the session. On
// the older one, result 4 stops the retries, while result 5 clears the flag and SignInDue lets the
// account try again.
void TAM::RefusedForData(TCPortalSlave& session, int result) {
  PerSession(session.CoreId())._loginfailedfordata =
      session.ServerVer() < "20110615" ? RefusalIsFinal(result) : session.StopAutoConn();
}

// Tells the failure twice: a balloon with the account and the reason, and a red line that stays in
// the window with message 303 above the reason.
void TAM::NotifyNotConnected(TCPortalSlave& session, const QString& reason) {
  const QString account = AccountText(session);
  ShowBalloonTips(account, 0, reason);
  SetWarnMsg(TLanguageText(account + QStringLiteral(": ")) + TLanguageText::Message(303) + TLanguageText(QStringLiteral("\r\n")) +
                 TLanguageText::Recognised(reason, lang),
             kRed);
}

// Puts up the sign-in form for one refused account while the other stays connected. Only the
// refused account's group can be edited; EndSignInForm unlocks both again.
void TAM::OfferSignInForm(TCPortalSlave& refused) {
  const TIniMngKOVE& s = *_IniMngKOVE;
  const bool first = refused.CoreId() == 1;
  // Without an account of its own the second session uses the first one's boxes.
  if (!first && s.newlogin <= 0) return;
  // Holds the core id of the refused account, with 0 for no such form. It is set before the page
  // changes because ActiveMainPage looks at it to leave the form alone.
  _signinformfor = refused.CoreId();
  if (s.enabless > 0 && s.newlogin > 0) {
    // The account signed in keeps its boxes as it signed in with them, for
    // the sign-in to store again unchanged.
    QLineEdit* name = first ? UserloginName2 : UserloginName;
    QLineEdit* password = first ? LoginPassword2 : LoginPassword;
    name->setText(platform::fromCodePage(first ? s.user_name2 : s.user_name));
    password->setText(platform::fromCodePage(first ? s.user_pass2 : s.user_pass));
    (first ? GroupBox3 : GroupBox1)->setEnabled(false);
  }
  (first ? GroupBox1 : GroupBox3)->setEnabled(true);
  QLineEdit* refusedPassword = first ? LoginPassword : LoginPassword2;
  // The refused password must be typed anew; the name stays for the user to correct.
  refusedPassword->clear();
  ShowSignInForm();
  refusedPassword->setFocus();
}

// The order matters: ActiveLoginPage hides the logo panel, so it is shown again only afterwards.
void TAM::ShowSignInForm() {
  ActiveLoginPage();
  // The header of the account signed in stays as it is: its switch and the logo.
  LogoPanel->show();
}

// Asks and tidies up in one: the form is valid only while its account is disconnected and the
// other is connected. If session 2 was refused and has since signed in, the call ends the form,
// unlocks both groups and returns false.
bool TAM::SignInFormUp() {
  if (_signinformfor == 0) return false;
  const TCPortalSlave* refused = _signinformfor == 1 ? _CPortalSlave1.get() : _CPortalSlave2.get();
  if (refused && !refused->CoreConnected() && AnotherConnection()) return true;
  EndSignInForm();
  return false;
}

// Resets the form's state without changing the page, so it can be called from a plain check such
// as SignInFormUp.
void TAM::EndSignInForm() {
  _signinformfor = 0;
  GroupBox1->setEnabled(true);
  GroupBox3->setEnabled(true);
}

void TAM::LeaveSignInForm() {
  if (_signinformfor == 0) return;
  // The form is ended before the page changes, since ActiveMainPage refuses to switch while it is
  // up.
  EndSignInForm();
  MsgPanelClick();
}

// Handles the server's answer to a sign-in. After the common part there are two ways: if the other
// account is signed in, this one only joins or is reported and the shown page stays; otherwise the
// session becomes the shown one and the whole window is set up, or put into its offline state.
void TAM::OnTCPConnection(TCPortalSlave& session, int connected, int result, const QString& reason, int agents) {
  if (!_CPortalSlave || !_IniMngKOVE || !Chat_Kove || !_ContactHnd) return;
  // A repeated success report changes nothing.
  if (connected != 0 && session.CoreConnected()) return;
  TPerSession& p = PerSession(session.CoreId());
  try {
    TIniMngKOVE& s = *_IniMngKOVE;
    WelcomeMsg->hide();
    // LoginTabShow disables these boxes under Kerberos; once that has failed, the user needs them
    // to type an account.
    if (connected == 0 && result == serverlink::KoveLoginKerberosFailed)
      for (QWidget* w : std::initializer_list<QWidget*>{labUserName, UserloginName, labPassword, LoginPassword})
        w->setEnabled(true);
    // Comes before everything that names the account: the log line, the switch entry and the
    // warnings read the fields filled here.
    FillMediaClientCredentials(session);
    if (session.GroupOnServer())
      s.MoveOldGroup(session.PortSlaveDbId(), _CPortalSlave1->PortSlaveDbId(), _CPortalSlave2->PortSlaveDbId());
    const auto signInLine = [&] {
      LogMsg("User \"" + session.Name() + "\" is connected to the server " + session.Fserver + " (#" +
                 std::to_string(session.CoreId()) + ")",
             2);
    };

    // On success this session is not yet marked as connected, so true can only mean the other one.
    if (AnotherConnection()) {
      // A second session: it joins the switch; the shown page stays.
      CheckWait->stop();
      if (connected != 0) {
        signInLine();
        session.SetCoreConnected(true);
        RestoreAfterReconnection(p);
        p._personaldiscon = p._loginfailedfordata = false;
        // The server is told a presence other than online again, but only if agents is at most 1;
        // with 2 nothing is sent. A conference presence is set on the session and not sent.
        if (p.FMYState != kOnline && agents <= 1) {
          session.SetStatus(p.FMYState);
          if (KindOf(p.FMYState) != Kind::Conference) session.send_KOVE_CHANGE_ST_REQ(p.FMYState, false);
        }
        // The new entry goes behind the one already there, at index 1, so _firstitemvscoreid stays
        // right for index 0.
        if (&session != _CPortalSlave) {
          CloseAllWindow(&session);
          ConnSwitch->addItem(SwitchItemText(session));
          ShowBalloonTips(AccountText(session), 1, QString());
        }
        ChatsFollowTheAccount(session);
        OnUpdateCallLost();  // its lost calls kept meanwhile
        LeaveSignInForm();
      } else {
        session.SetCoreConnected(false);
        // Must run before _loginfailedfordata is read below. A refusal that is not final leaves
        // the flag clear and the form closed.
        RefusedForData(session, result);
        // Only a failure of the very first attempt brings the window up; the flag is cleared below
        // whatever the outcome.
        if (p._firstlogin) {
          BringBackParked();
          MyShow(false);
        }
        NotifyNotConnected(session, reason);
        // Nothing signs this account in again by itself: the user gets its
        // form while the other account stays signed in.
        if (p._loginfailedfordata) OfferSignInForm(session);
      }
      p._firstlogin = false;
      s.RefreshMainForLang(session.PortSlaveDbId());
      return;
    }

    MainPager->setCurrentWidget(UserPager);
    // Refreshes the session list at once as usable instead of waiting for the timer, which then
    // applies the presence rule.
    FindFiles(UT_GetCommonAppClientFolder() + "Session/", "*.tpq", true);
    grid_sessions->setEnabled(true);
    // The session becomes the shown one even when it was refused, so what follows has an account
    // to work with.
    _CPortalSlave = &session;
    if (connected != 0) {
      signInLine();
      session.SetCoreConnected(true);
      // The switch starts again with this single entry. _firstitemvscoreid records which core owns
      // index 0; OnTCPDisConnection relies on it to remove the right entry.
      ConnSwitch->clear();
      ConnSwitch->addItem(SwitchItemText(session));
      SelectSwitchItem(0);
      _CPSelected = 0;
      _firstitemvscoreid = session.CoreId();
    } else {
      session.SetCoreConnected(false);
      NotifyNotConnected(session, reason);
    }
    _ring_enabled = s.ring > 0;
    _ringchat_enabled = s.ring_chat > 0;
    // Has its own handler so that a failure to store the user name does not break off the sign-in.
    try {
      s.WriteUsername();
    } catch (const std::exception& e) {
      LogException(e);
      LogMsg("ERROR in _IniMngKOVE.WriteUsername()", 5);
    }
    CheckWait->stop();

    if (connected == 0) {
      ModifyTrayIcon(kOffline);
      RefusedForData(session, result);
      // The second account matters only when it is in use. The welcome text then appears if the
      // server knows no such user and no real account was entered.
      const bool placeholder = DefaultLogin(s.user_name, s.user_pass) &&
                               (s.enabless <= 0 || DefaultLogin(s.user_name2, s.user_pass2));
      if (result == serverlink::KoveLoginNoUser && placeholder && !AnotherConnection()) WelcomeMsg->show();
      OnGUIAfterConnError(session, false);
      if (!CheckQuorvane->isActive()) {
        LogMsg("CheckQuorvane.Enabled := TRUE (5)", 2);
        CheckQuorvane->start();
      }
      CheckWait->stop();
      if (p._firstlogin) {
        BringBackParked();
        MyShow(false);
      }
    } else {
      const bool byName = s.contactsortby == 0;
      for (const char* name : {"OrdByN", "OrdByNA"}) Action(name)->setChecked(byName);
      for (const char* name : {"OrdByS", "OrdBySA"}) Action(name)->setChecked(!byName);
      // Actions whose names end in A are the Arabic twins: their text is always Arabic, while the
      // others follow the chosen language.
      Action("callalarm")->setText(MSG_LKoveMsgStr(s.ring == 1 ? 310 : 309, lang));
      Action("callalarmA")->setText(MSG_LKoveMsgStr(s.ring == 1 ? 310 : 309, language::Arabic));
      Action("msgalarm")->setText(MSG_LKoveMsgStr(s.ring_chat == 1 ? 312 : 311, lang));
      Action("msgalarmA")->setText(MSG_LKoveMsgStr(s.ring_chat == 1 ? 312 : 311, language::Arabic));
      _StatusContactCnt = 0;
      Contactst->setText(StatusToShow.value(0));
      // True at this point, because this session has been marked as connected above.
      // LoginLoopTimer reads it to choose between signing out and signing in.
      FKOVE_STATE = AnotherConnection();
      RestoreAfterReconnection(p);
      p._personaldiscon = p._loginfailedfordata = false;
      // A failure while the main page is set up is caught here: the handler puts the page into a
      // plain state and the session stays signed in.
      try {
        ConfClientBtn->setEnabled(false);
        ConfQHRBtn->setEnabled(false);
        MsgPanelClick();
        if (MainPager->currentWidget() == UserPager) AgentToFilter->setFocus();
        CheckQuorvaneRun();
        // Each account has its own group section, named before the list is loaded: a PortSlaveDbId
        // of 7 gives "GROUP7".
        s.GroupSect = "GROUP" + std::to_string(session.PortSlaveDbId());
        s.LoadAndCheckGroupList();
        UpdateGUIonState(FKOVE_STATE);

        // An online presence needs no message, only the tray icon, and that only when
        // QuorvaneExists says no. Other presences are repeated to the server under the same rule
        // on agents as for a joining session.
        if (p.FMYState == kOnline) {
          if (!QuorvaneExists()) ModifyTrayIcon(kOnline);
        } else if (agents <= 1) {
          session.SetStatus(p.FMYState);
          if (KindOf(p.FMYState) != Kind::Conference) {
            SetState(session.CoreId(), p.FMYState, false, false);
            session.send_KOVE_CHANGE_ST_REQ(p.FMYState, false);
          }
        }

        Chat_Kove->FormActivate(nullptr);
        grid_lostcall->setContextMenuPolicy(Qt::NoContextMenu);
        grid_lostcall->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid_lostcall->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        MessagePanel->hide();
        NoCallPnl->show();
        NoCallPnl->raise();
        // -1 stands for no call on display, in step with the panel raised above.
        _showingcall = -1;
        if (!CheckQuorvane->isActive()) {
          LogMsg("CheckQuorvane.Enabled := TRUE (4)", 2);
          CheckQuorvane->start();
        }
        CheckWait->stop();
        CloseAllWindow(&session);
        ChatsFollowTheAccount(session);
      } catch (const std::exception& e) {
        ConfClientBtn->setEnabled(false);
        ConfQHRBtn->setEnabled(false);
        grid_lostcall->setContextMenuPolicy(Qt::NoContextMenu);
        MessagePanel->hide();
        NoCallPnl->show();
        _showingcall = -1;
        p._personaldiscon = false;
        LogException(e);
        LogMsg("ERROR in TAgentKove.OnTCPConnection()", 5);
      }
    }
    p._firstlogin = false;
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnTCPConnection()", 5);
    // Without this an exception before the credentials were copied would leave the attempt
    // pending, and SignInDue would refuse the account from then on.
    p._tryinglogin = false;
  }
}

// Serves both a lost connection and an attempt that never connected; CoreConnected tells them
// apart. The enableLogin flag says that the account data itself was at fault.
void TAM::OnTCPDisConnection(TCPortalSlave& session, const QString& reason, bool notify, bool enableLogin) {
  if (!_CPortalSlave1 || !_CPortalSlave2) return;
  TPerSession& p = PerSession(session.CoreId());
  p.FMYStateForced = false;
  try {
    // The call is ended while the session still counts as connected; the mark is taken away
    // further down.
    if (_can_stop_call) OnStopCall(session, session.PortSlaveDbId(), 1);
    if (enableLogin)
      for (QWidget* w : std::initializer_list<QWidget*>{labUserName, UserloginName, labPassword, LoginPassword})
        w->setEnabled(true);
    // What belonged to the ended connection goes back to its defaults, and _sendlogin lets
    // TryLogin pick the session up again.
    p._realweblink = agentdefaults::DefaultSchedulerLink;
    p._useweblink = false;
    p._requestsreported = false;
    p._sendlogin = true;
    // A blank user or a bad Kerberos token is refused again until the user
    // changes it.
    if (enableLogin) p._loginfailedfordata = true;
    // Read after the line above may have set the refusal flag. With auto_login at 1 and a refused
    // account, retry is false, so the user reads message 303 and not 245, the text the wait page
    // shows while reconnecting.
    const bool retry = !p._loginfailedfordata && !p._personaldiscon;
    const bool autoReconnect = retry && _IniMngKOVE && _IniMngKOVE->auto_login > 0;
    const QString notConnected = MSG_LKoveMsgStr(303, lang);

    if (session.CoreConnected()) {
      if (session.CoreId() == 1 && _IniMngKOVE)
        session.Fusername = session.kerberosauthnow() ? session.currentuser() : _IniMngKOVE->user_name;
      const QString account = AccountText(session);
      ShowBalloonTips(account, 0, autoReconnect ? MSG_LKoveMsgStr(245, lang) : notConnected);
      SetWarnMsg(TLanguageText(account + QStringLiteral(": ")) + TLanguageText::Message(303), kRed);
      // Must come before AnotherConnection is asked, or this session would count as the other one.
      session.SetCoreConnected(false);
      // Keeps what RestoreAfterReconnection brings back when the account signs in again.
      RememberBeforeDisconnection(p);

      if (AnotherConnection()) {
        const int other = session.CoreId() == 1 ? 2 : 1;
        // Shows the remaining account. _CPSelected is set to -1 first, so that index 0 cannot pass
        // for the entry already shown when ConnSwitchChange runs.
        const auto moveSwitch = [this] {
          SelectSwitchItem(0);
          ConnSwitch->repaint();
          _CPSelected = -1;
          ConnSwitchChange();
        };
        // Say index 0 is core 1 and index 1 is core 2, and core 1 drops. Its entry goes and core 2
        // moves to index 0. If core 2 was shown, only the index is corrected; if core 1 was shown,
        // the window must switch over.
        if (_firstitemvscoreid == session.CoreId()) {
          ConnSwitch->removeItem(0);
          _firstitemvscoreid = other;
          if (_CPSelected != 0) {
            SelectSwitchItem(0);
            _CPSelected = 0;
          } else {
            moveSwitch();
          }
        } else {
          // The lost account was the second entry, so the first keeps its place and a switch is
          // needed only if the lost one was shown.
          ConnSwitch->removeItem(1);
          if (_CPSelected == 1) moveSwitch();
        }
        // The session's chat windows wait for its account to come back; its
        // lost calls leave the grid, which lists signed-in accounts only.
        OnUpdateCallLost();
      } else {
        // With no account signed in, the form for a single refused account has lost its purpose
        // and both groups are unlocked.
        EndSignInForm();
        _realweblink = agentdefaults::DefaultSchedulerLink;
        if (_IniMngKOVE && _IniMngKOVE->use_mail <= 0 && _IniMngKOVE->use_link <= 0)
          InitMailWebHint(agentdefaults::DefaultSchedulerLink);
        ModifyTrayIcon(kOffline);
        try {
          OnGUIAfterConnError(session, true);
        } catch (const std::exception& e) {
          LogException(e);
          LogMsg("ERROR in TAgentKove.OnTCPDisConnection(): OnGUIAfterConnError()", 5);
          // The return skips the end of the method, so the pending flag is cleared here as well.
          _configinconnected = false;
          p._tryinglogin = false;
          return;
        }
        WelcomeMsg->show();
        // Posted and not called, so the options open only after this handler has finished.
        if (_configinconnected && _FHWnd) _FHWnd->post(WM_AGENT_OPEN_OPTIONS);
        // With no user name stored there is nothing to retry, so the user gets the login page
        // directly.
        if (_IniMngKOVE && UT_trim(_IniMngKOVE->user_name).empty()) ActiveLoginPage();
      }
      if (!CheckQuorvane->isActive()) {
        LogMsg("CheckQuorvane.Enabled := TRUE (7)", 2);
        CheckQuorvane->start();
      }
      CheckWait->stop();
    } else {
      // A failed attempt: the account as it was asked for.
      QString account;
      if (_IniMngKOVE) {
        const TIniMngKOVE& s = *_IniMngKOVE;
        account = session.CoreId() == 1
                      ? platform::fromCodePage((session.kerberosauthnow() ? session.currentuser() : s.user_name) + "@" +
                                               s.talk_server_address)
                      : platform::fromCodePage(s.user_name2 + "@" + s.talk_server_address2);
      }
      // After the user's own sign-out a failed attempt is told only if the caller asks for it.
      if (notify || !p._personaldiscon) {
        // Only the first failure of the automatic retries is told.
        const bool tell = !autoReconnect || _showpopup;
        if (tell) {
          ShowBalloonTips(account, 0, autoReconnect ? MSG_LKoveMsgStr(245, lang) : reason);
          // The red line is written only when the session reports no connection error of its own;
          // the balloon comes in either case.
          if (session.DllConnError() == 0) SetWarnMsg(TLanguageText(account + QStringLiteral(": ")) + TLanguageText::Recognised(reason, lang), kRed);
          if (autoReconnect) _showpopup = false;
        }
      }
      // The attempt from the form is over: its button is back.
      if (SignInFormUp() && _signinformfor == session.CoreId()) ShowSignInForm();
      if (!CheckQuorvane->isActive()) {
        LogMsg("CheckQuorvane.Enabled := TRUE (6)", 2);
        CheckQuorvane->start();
      }
      CheckWait->stop();
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnTCPDisConnection()", 5);
  }
  // Stands outside the try block so that it also runs after an exception; a flag left set would
  // block every later sign-in.
  p._tryinglogin = false;
}

void TAM::StopWaitAnimations() {
  WaitGIF->Stop();
  JvGIFAnimator2->Stop();
  WaitGBX->hide();
  LoadPnl->hide();
}

// Also the way back from a running attempt: it stops the wait display and enables the sign-in
// button and the setup actions again.
void TAM::ActiveLoginPage() {
  LogoPanel->hide();
  MainPager->hide();
  StopWaitAnimations();
  LoginPager->show();
  LoginPager->setCurrentWidget(LoginTab);
  // The chosen tab has the image without the 2: here and in LoginTabShow that is the login tab, in
  // SetupTabShow the setup tab.
  LoginPager->setTabIcon(0, QIcon(LoginTabImg));
  LoginPager->setTabIcon(1, QIcon(SetupTabImg2));
  LoginBtn->setEnabled(true);
  for (const char* name : {"setup", "setupA"}) Action(name)->setEnabled(true);
}

// Has no effect while a refused account's form is valid. A form that is no longer valid is ended
// by the check itself, and the page then changes as asked.
void TAM::ActiveMainPage() {
  // A refused account's form stays until the user leaves it.
  if (SignInFormUp()) return;
  MainPager->show();
  for (const char* name : {"setup", "setupA"}) Action(name)->setEnabled(true);
  LoginPager->hide();
  StopWaitAnimations();
  LogoPanel->show();
}

// Stops the loading animation and hides its panel before the other one starts, so only one of the
// two is seen at a time.
void TAM::ActiveWaitPage() {
  LoginPager->hide();
  MainPager->hide();
  JvGIFAnimator2->Stop();
  LoadPnl->hide();
  LogoPanel->hide();
  WaitGBX->show();
  WaitGIF->Start();
  AutoRec->setText(MSG_LKoveMsgStr(245, lang));
}

void TAM::SetupTabShow() {
  if (ConfQHRBtn->isVisible()) ConfQHRBtn->setFocus();
  LoginPager->setTabIcon(0, QIcon(LoginTabImg2));
  LoginPager->setTabIcon(1, QIcon(SetupTabImg));
}

void TAM::LoginTabShow() {
  LoginPagerImgL.Clear();
  LoginPagerImgL.Add(LoginTabImg);
  LoginPagerImgL.Add(SetupTabImg2);
  LoginPager->setTabIcon(0, QIcon(LoginTabImg));
  LoginPager->setTabIcon(1, QIcon(SetupTabImg2));
  // Under Kerberos the first account comes from the system sign-in, so its boxes are locked; the
  // failure paths unlock them.
  const bool kerberos = _CPortalSlave1 && _CPortalSlave1->kerberosauthnow();
  for (QWidget* w : std::initializer_list<QWidget*>{labUserName, labPassword, UserloginName, LoginPassword})
    w->setEnabled(!kerberos);
}

void TAM::AutoLoginClick() {
  if (!_IniMngKOVE) return;
  _IniMngKOVE->auto_login = UT_bool2int(AutoLogin->isChecked());
  _IniMngKOVE->SaveAutoLogin();
}

void TAM::AutoStartClick() {
  if (!_IniMngKOVE) return;
  _IniMngKOVE->auto_start = UT_bool2int(AutoStart->isChecked());
  _IniMngKOVE->SaveAutoStart();
}

// Common frame for requests that concern the shown account only. The member pointer picks the
// request, and the operation name is used just for the log. The request's own result is dropped;
// only an exception is reported.
void TAM::SendToShownSession(const char* operation, bool (TCPortalSlave::*send)()) {
  if (!_log) return;
  const std::string prefix = std::string("ERROR in TAgentKove.") + operation + "()";
  if (!_CPortalSlave) return LogCritical(prefix + ": _CPortalSlave is nil");
  if (!_CPortalSlave->IsStarted()) return LogCritical(prefix + ": _CPortalSlave is not started");
  try {
    (_CPortalSlave->*send)();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg(prefix, 5);
  }
}

void TAM::send_KOVE_PROFILE_REQ() { SendToShownSession("send_KOVE_PROFILE_REQ", &TCPortalSlave::Send_KOVE_PROFILE_REQ); }
void TAM::send_KOVE_GROUP_REQ() { SendToShownSession("send_KOVE_GROUP_REQ", &TCPortalSlave::Send_KOVE_GROUP_REQ); }

void TAM::LoginPasswordKeyUp(QObject* box, int key) {
  // The box is passed as the sender, so Enter counts as the user's own sign-in and clears the
  // refusal flags. Edited server names are taken over only with the button itself.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) btnOKClick(box);
}

// Each tick does the opposite of the last state: signed in, it signs out; otherwise it turns
// automatic sign-in on and shows the window. An account refused for its data keeps its flag and is
// not tried again.
void TAM::LoginLoopTimer() {
  try {
    if (FKOVE_STATE) {
      SineOut_mClick();
    } else if (_IniMngKOVE) {
      _IniMngKOVE->auto_login = 1;
      // The loop signs in again as the user would after signing out.
      for (TPerSession& p : _persession) p._personaldiscon = false;
      MyShow(true);
    }
  } catch (const std::exception&) {
  }
}

void TAM::RespLoopTimer() {
  try {
    if (KOVECALL) {
      // The value runs from 0 to 30: 0 to 9 calls, 21 to 30 ends the call, and the 11 values
      // between do nothing.
      const int r = QRandomGenerator::global()->bounded(31);
      if (r < 10) KOVECALL->CallClick();
      else if (r > 20) KOVECALL->EndCallClick();
    }
    // Stops after one draw; the timer must be started again for the next.
    RespLoop->stop();
  } catch (const std::exception&) {
  }
}

// The single entry for every sign-in. It takes the account from the boxes or from Kerberos, takes
// over changed servers, and then queues the sign-in. A null sender means an automatic attempt; any
// other sender is the user.
void TAM::btnOKClick(QObject* sender) {
  if (!_IniMngKOVE || !_CPortalSlave1) return;
  // Blocks automatic attempts for both sessions and drops pending ones; only a sign-in by the user
  // lifts this.
  const auto stopRetries = [this] {
    for (TPerSession& p : _persession) {
      p._personaldiscon = true;
      p._tryinglogin = false;
    }
  };
  try {
    TIniMngKOVE& s = *_IniMngKOVE;
    TCPortalSlave& one = *_CPortalSlave1;
    const auto enableAccount = [this] {
      for (QWidget* w : std::initializer_list<QWidget*>{labUserName, UserloginName, labPassword, LoginPassword})
        w->setEnabled(true);
    };
    if (!one.kerberosauthnow()) {
      // An account the code page cannot carry is refused before anything is stored or sent.
      std::vector<QLineEdit*> typed{UserloginName, LoginPassword};
      if (s.enabless > 0) typed.insert(typed.end(), {UserloginName2, LoginPassword2});
      // All boxes are tested before the first is stored, so a refused one leaves the settings as
      // they were.
      for (QLineEdit* box : typed)
        if (!typedtext::Carried(box, box->text(), lang)) return;
      s.user_name = platform::toCodePage(UserloginName->text());
      s.user_pass = platform::toCodePage(LoginPassword->text());
      if (s.enabless > 0) {
        s.user_name2 = platform::toCodePage(UserloginName2->text());
        s.user_pass2 = platform::toCodePage(LoginPassword2->text());
      }
    } else if (!one.StartKerberos()) {
      WelcomeMsg->hide();
      SetWarnMsg(TLanguageText::State(25), kRed);
      stopRetries();
      enableAccount();
      LogMsg("ERROR in TAM.btnOKClick(): Integrated authentication failed", 5);
      return;
    } else if (one.KerberosAuth({}) == 0) {
      // No Kerberos credentials could be had, so the form falls back to name and password.
      enableAccount();
      // Switched off for both sessions before the login page appears, because LoginTabShow would
      // lock the boxes again while Kerberos is still on.
      one.Setkerberosauthnow(false);
      if (_CPortalSlave2) {
        _CPortalSlave2->Setkerberostoklen(0);
        _CPortalSlave2->Setkerberosauthnow(false);
      }
      ActiveLoginPage();
      WelcomeMsg->hide();
      SetWarnMsg(TLanguageText::State(25), kRed);
      for (TPerSession& p : _persession) {
        // Holds back the automatic sign-in of both accounts until the user signs in from the form.
        p._loginfailedfordata = true;
        p._tryinglogin = false;
      }
      CheckWait->stop();
      BringBackParked();
      MyShow(false);
      return;
    }

    if (sender) {
      // The user asks again: what stopped the automatic sign-in does not stop this one.
      for (TPerSession& p : _persession) p._personaldiscon = p._loginfailedfordata = false;
    }
    if (sender == LoginBtn) {
      // Server names are compared and stored trimmed and in lower case: " HostA " becomes "hosta".
      // An empty box keeps the stored server.
      const auto typed = [](QLineEdit* box) { return UT_trim(platform::toCodePage(box->text().toLower())); };
      const std::string server1 = typed(SrvEdit1);
      if (!server1.empty() && server1 != UT_trim(s.talk_server_address)) {
        GroupBox1->setTitle(platform::fromCodePage(server1));
        s.talk_server_address = server1;
        // Only a changed address is saved, and the session is set up again after the settings hold
        // the new value.
        s.SaveServer1();
        one.SoftInit(&s);
      }
      if (s.enabless > 0) {
        // The second server is typed in the second account's own group, or in the extra box when
        // both sessions share one account. The group title changes only in the first case.
        QLineEdit* box = s.newlogin > 0 ? SrvEdit2 : SrvEdit11;
        const std::string server2 = typed(box);
        if (!server2.empty() && server2 != UT_trim(s.talk_server_address2)) {
          if (s.newlogin > 0) GroupBox3->setTitle(platform::fromCodePage(server2));
          s.talk_server_address2 = server2;
          s.SaveServer2();
          if (_CPortalSlave2 && _CPortalSlave2->CoreEnabled()) _CPortalSlave2->SoftInit(&s);
        }
      }
    }
    if (KOVEOPTION && KOVEOPTION->isVisible()) KOVEOPTION->close();
    // Removes the warning of the last attempt, so that whatever appears next belongs to this one.
    SetWarnMsg({}, WarnMsgColour());
    _QV_is_running = false;
    try {
      // Everything the queued sign-in reads, settings and flags alike, has to be in place by now.
      AgentKOVELogin();
    } catch (const std::exception& e) {
      stopRetries();
      LogException(e);
      LogMsg("ERROR in TAM.AgentKOVELogin()", 5);
    }
  } catch (const std::exception& e) {
    stopRetries();
    LogException(e);
    LogMsg("ERROR in TAM.btnOKClick()", 5);
  }
}
