// The media-client watchdog, the reconnection countdown, the sign-out and
// the small session events around them.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

#include "agent/dialogs/kovecall.h"
#include "agent/dialogs/koveclient.h"
#include "agent/forms.h"
#include "agent/desktopshell.h"
#include "agent/tam.h"
#include "foundation/rgnbutton.h"
#include "foundation/texts.h"
#include "platform/messagewindow.h"
#include "platform/windowmessage.h"

using namespace presence;

namespace {

// Red only when read in blue-green-red order: blue 40, green 40, red FF.
constexpr std::uint32_t kRed = 0x4040FF;

}  // namespace

// Whatever the pass throws ends here, so a failure costs the rest of that pass and not the ones
// after it.
void TAM::CheckQuorvaneTimer() {
  try {
    CheckQuorvaneRun();
  } catch (...) {
  }
}

// One pass has three parts in a fixed order: the media client's effect on presence while
// FKOVE_STATE holds, the tray icon, then the automatic sign-in. Without both sessions and the
// settings it does nothing.
void TAM::CheckQuorvaneRun() {
  if (!_CPortalSlave || !_CPortalSlave1 || !_CPortalSlave2 || !_IniMngKOVE) return;
  // Taken before the sessions' states are changed below, so a tray icon set up in this pass gets
  // the state from its start.
  const int shown = ShownState();
  TCPortalSlave* const sessions[] = {_CPortalSlave1.get(), _CPortalSlave2.get()};

  if (FKOVE_STATE) {
    ActiveMainPage();
    if (QuorvaneExists()) {
      // The media client runs on its own: every session is busy in it.
      _waitingforclientzt = 0;
      if (KOVECALL && KOVECALL->isVisible()) KOVECALL->chkTimer();
      for (const char* name : {"EnterInCnf", "EnterInCnfA"}) Action(name)->setEnabled(false);
      if (KOVEClient) KOVEClient->MakeACall(false);
      for (TCPortalSlave* s : sessions) {
        // A session already in a conference state keeps it; the other connected ones are set
        // locally and then reported to the server.
        if (!s->CoreConnected() || KindOf(s->GetStatus()) == Kind::Conference) continue;
        SetState(s->CoreId(), kInOtherConference, false, PerSession(s->CoreId()).FMYStateForced);
        s->send_KOVE_CHANGE_ST_REQ(kInOtherConference, false);
      }
    } else {
      for (const char* name : {"EnterInCnf", "EnterInCnfA"}) Action(name)->setEnabled(true);
      if (KOVEClient) KOVEClient->MakeACall(true);
      bool waiting = false;
      for (TCPortalSlave* s : sessions) {
        const TPerSession& p = PerSession(s->CoreId());
        if (!s->CoreConnected()) continue;
        // A conference of its own ends with the media client at once.
        if (p.FMYState == kInOtherConference) _waitingforclientzt = 4;
        // A forced state never counts as waiting, so the media client's absence does not undo it.
        waiting = waiting || (!p.FMYStateForced && KindOf(p.FMYState) == Kind::Conference);
      }
      // From zero, three passes only count and the fourth restores the presence. A counter set to
      // 4 above becomes 5 here, so it restores in this same pass.
      if (waiting) {
        // A conference of this service waits a while for the media client to start.
        if (++_waitingforclientzt >= 4) {
          _waitingforclientzt = 0;
          RestorePreCallPresence(false);
          if (_QV_is_running) {
            SetWarnMsg({}, WarnMsgColour());
            _QV_is_running = false;
          }
        }
      } else {
        // Passes must follow each other to add up: one pass with no session waiting starts the
        // count afresh.
        _waitingforclientzt = 0;
      }
    }
    for (TCPortalSlave* s : sessions)
      if (s->CoreConnected()) s->CheckCallLost();
  }

  if (_showicon) {
    // The icon is tested on every third pass by modifying it. A failed test, or no _shell, leads
    // to deleting it and setting it up again at once.
    if (++_traymodifyiconcnt >= 3) {
      _traymodifyiconcnt = 0;
      _showmodifyicon = _shell && _shell->modifyIcon(_trayicon);
      if (!_showmodifyicon) {
        LogMsg("ERROR in TAgentKove.CheckQuorvaneRun(): impossible to modify the tray icon", 5);
        // Cleared before the new setup, so that if this fails the next pass takes the other branch
        // and tries again without waiting for three passes.
        _showicon = false;
        try {
          if (_shell) _shell->deleteIcon();
        } catch (const std::exception& e) {
          LogException(e);
          LogMsg("ERROR in TAgentKove.CheckQuorvaneRun(): impossible to delete the tray icon", 5);
        }
        // Has its own try, so a failed delete does not keep the icon from being set up again.
        try {
          InitializeSystemTray(shown);
        } catch (const std::exception& e) {
          LogException(e);
          LogMsg("ERROR in TAgentKove.CheckQuorvaneRun(): impossible to initialize the tray icon (2)", 5);
        }
      }
    }
  } else {
    try {
      InitializeSystemTray(shown);
    } catch (const std::exception& e) {
      _showicon = false;
      LogException(e);
      LogMsg("ERROR in TAgentKove.CheckQuorvaneRun(): impossible to initialize the tray icon (1)", 5);
    }
  }

  TPerSession& one = PerSession(1);
  TPerSession& two = PerSession(2);
  // A session is due for sign-in when it is down, its data was not refused, the user did not sign
  // it out and no attempt is running. Session 2 must also be enabled.
  one._sendlogin = !_CPortalSlave1->CoreConnected() && !one._loginfailedfordata && !one._personaldiscon &&
                   !one._tryinglogin;
  two._sendlogin = _CPortalSlave2->CoreEnabled() && !_CPortalSlave2->CoreConnected() && !two._loginfailedfordata &&
                   !two._personaldiscon && !two._tryinglogin;
  const bool due = one._sendlogin || two._sendlogin;
  // The first due pass starts the countdown at 9, later ones leave it to CheckWaitTimer, and the
  // first pass to find it at zero or below stops it and signs in.
  if (due && _IniMngKOVE->auto_login > 0) {
    if (!CheckWait->isActive()) {
      _tryconnwithin = 9;
      CheckWait->start();
    } else if (_tryconnwithin <= 0) {
      CheckWait->stop();
      TryLogin();
    }
  } else if (!FKOVE_STATE && CheckQuorvane->isActive()) {
    // Nobody is signed in and no automatic sign-in is to come, so the watchdog stops itself.
    // Ending (3) means a session was due but auto_login is off, (4) that none was due.
    LogMsg(due ? "CheckQuorvane.Enabled := FALSE (3)" : "CheckQuorvane.Enabled := FALSE (4)", 2);
    CheckQuorvane->stop();
  }
}

void TAM::CheckWaitTimer() {
  try {
    if (_tryconnwithin > 0) {
      WelcomeMsg->hide();
      // The text takes message 242 for counts above 1 and 243 for exactly 1. Its colour 0 is what
      // SineOut_mClick looks for when it clears the countdown.
      if (!AnotherConnection())
        SetWarnMsg(TLanguageText::Message(244) + TLanguageText(QStringLiteral(" %1 ").arg(_tryconnwithin)) +
                       TLanguageText::Message(_tryconnwithin > 1 ? 242 : 243),
                   0);
    }
    // Counts on below zero if the watchdog has not yet come round, which is why that tests for
    // zero or less.
    --_tryconnwithin;
  } catch (const std::exception&) {
  }
}

// One command with two roles, chosen by _disconnfunct: when false it leads to the login page, when
// true it signs out the current session, and resets the window only if the other session is down
// too.
void TAM::SineOut_mClick() {
  if (!_CPortalSlave || !_CPortalSlave1 || !_CPortalSlave2) return;
  const QString notConnected = MSG_LKoveMsgStr(303, lang);
  if (!_disconnfunct) {
    // "Login page": nobody is signed in; no automatic sign-in follows, so a
    // countdown's text goes with it.
    WelcomeMsg->show();
    // Only text in the countdown's colour goes; a message in another colour, such as HttpError's,
    // stays readable.
    if (WarnMsgColour() == 0) SetWarnMsg({}, WarnMsgColour());
    if (CheckQuorvane->isActive()) {
      LogMsg("CheckQuorvane.Enabled := FALSE (2)", 2);
      CheckQuorvane->stop();
    }
    CheckWait->stop();
    // Marking both sessions as signed out by the user keeps CheckQuorvaneRun from finding them
    // due.
    for (TPerSession& p : _persession) {
      p._tryinglogin = p._loginfailedfordata = false;
      p._personaldiscon = true;
    }
    ActiveLoginPage();
    return;
  }
  TCPortalSlave& current = *_CPortalSlave;
  TPerSession& mine = PerSession(current.CoreId());
  try {
    mine._realweblink = agentdefaults::DefaultSchedulerLink;
    mine._useweblink = false;
    // Set before the connection goes down, or the watchdog could take the loss for a fault and
    // sign in again.
    mine._personaldiscon = true;
    TCPortalSlave& other = &current == _CPortalSlave1.get() ? *_CPortalSlave2 : *_CPortalSlave1;
    // With the other session still connected only this one ends, and the shared state below stays
    // as it is.
    if (other.CoreConnected()) {
      current.send_KOVE_QUIT();
      OnTCPDisConnection(current, notConnected, true, false);
      return;
    }
    PerSession(other.CoreId())._personaldiscon = true;
    _realweblink = agentdefaults::DefaultSchedulerLink;
    if (_IniMngKOVE && _IniMngKOVE->use_mail <= 0 && _IniMngKOVE->use_link <= 0)
      InitMailWebHint(agentdefaults::DefaultSchedulerLink);
    _showpopup = true;
    _firstitemvscoreid = -1;
    WelcomeMsg->show();
    // From here the command has its login-page role, and both captions change to match.
    _disconnfunct = false;
    Action("SineOut_m")->setText(MSG_LKoveMsgStr(306, lang));
    Action("SineOut_mA")->setText(MSG_LKoveMsgStr(306, language::Arabic));
    ClearAllGrid();
    ResetSearchBox();
    AgentToFilter->clear();
    if (FKOVE_STATE) {
      // An open call is answered before the quit goes out on the same session.
      if (KOVECALL && KOVECALL->isVisible()) KOVECALL->ResponseNo();
      current.send_KOVE_QUIT();
    } else {
      MsgPanelClick();
    }
    // The disconnection is handled here directly, without waiting for the server to answer the
    // quit.
    OnTCPDisConnection(current, notConnected, true, false);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.SineOut_mClick()", 5);
    // Repeated because the exception may have come before the flag was set above.
    mine._personaldiscon = true;
  }
}

void TAM::EnterInCnfClick() {
  if (!KOVEClient) return;
  try {
    // A minimized window needs showNormal(); show() alone would leave it minimized.
    if (KOVEClient->isMinimized()) KOVEClient->showNormal();
    else KOVEClient->show();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.EnterInCnfClick()", 5);
  }
}

void TAM::CloseQV_mClick() {
  try {
    // The media client closes itself on the request and the watchdog sees it
    // go: the request is only posted, so a hung media client holds nothing up.
    platform::postWindowMessage("TFormSpk", {WM_AGENT_TRAY, 0, 0});
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.CloseQV_mClick()", 5);
  }
}

void TAM::CloseOtherQV_mClick() {
  if (!_CPortalSlave) return;
  _CPortalSlave->send_KOVE_KILL_CLIENTZT();
  // Disabled once the request is sent, so it cannot be repeated from these actions until they are
  // enabled again.
  for (const char* name : {"CloseOtherQV_m", "CloseOtherQV_mA"}) Action(name)->setEnabled(false);
}

void TAM::QVclose() {
  if (!_CPortalSlave1 || !_CPortalSlave2) return;
  MsgPanelClick();
  _QV_is_running = false;
  try {
    ShowCallButton(false);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.QVclose(): Buttons", 5);
    // A failure at the call button ends the method here, leaving the presence as it was.
    return;
  }
  if (FKOVE_STATE) RestorePreCallPresence(true);
}

// Passes each result on as a posted message, then strikes the session off the list the sleep waits
// for. With 1 and 2 listed, the answer for 1 leaves 2, and the answer for 2 calls ReadyForSleep.
void TAM::TalkRespSlave(TCPortalSlave& session, serverlink::TwspCommHand kind) {
  if (_FHWnd) _FHWnd->post(WM_AGENT_LINK_RESULT, kind, session.CoreId());
  // A sign-out the machine's sleep waits for has reached its server.
  if (kind == serverlink::wspCommHandNIL || _quitbeforesleep.empty()) return;
  const auto at = std::find(_quitbeforesleep.begin(), _quitbeforesleep.end(), session.CoreId());
  if (at == _quitbeforesleep.end()) return;
  _quitbeforesleep.erase(at);
  if (_quitbeforesleep.empty()) ReadyForSleep();
}

void TAM::HttpError(const QString& text) {
  try {
    SetWarnMsg(TLanguageText::Recognised(text, lang), kRed);
    _QV_is_running = false;
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.HttpError()", 5);
  }
  // Outside the try, so the login page comes up even when the message could not be shown.
  ActiveLoginPage();
}

void TAM::ReadIni(TCPortalSlave&) {
  if (!_IniMngKOVE || !_CPortalSlave1 || !_CPortalSlave2) return;
  const ScreenLayout screen = ScreenLayout::fromDesktop();
  // Load must come first, since the sessions are then initialised from the same settings object.
  _IniMngKOVE->Load(&screen, false, _realweblink, _reglink, _reglink2);
  _CPortalSlave1->SoftInit(_IniMngKOVE.get());
  if (_CPortalSlave2->CoreEnabled()) _CPortalSlave2->SoftInit(_IniMngKOVE.get());
}
