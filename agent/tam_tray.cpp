// The tray icon, the hidden message window, the window's place on the
// desktop, suspend and resume, and the answer mode.
#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>

#include "agent/desktopshell.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/confkove.h"
#include "agent/dialogs/koveclient.h"
#include "agent/dialogs/koveoption.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "foundation/texts.h"
#include "platform/codepage.h"
#include "platform/power.h"

using namespace presence;

namespace {

constexpr std::uint32_t kRed = 0x4040FF;
// These are the wParam values of WM_POWERBROADCAST. ConnectDesktop sends them itself when
// PowerWatch signals, and WndMethod compares with the same constants, so both ends must change
// together.
constexpr std::int32_t kPowerSuspend = 4;
constexpr std::int32_t kPowerResumeAutomatic = 18;
// How long the machine's sleep waits for the sign-outs to reach the servers.
constexpr int kSleepWaitMs = 2000;

// The desktop is every screen together.
bool OnDesktop(const QPoint& point) {
  // Each screen is tested by itself. The bounding rectangle of all screens would not do, because
  // screens of different heights or offsets leave corners in it that no screen shows.
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->geometry().contains(point)) return true;
  return false;
}

long long AreaOnDesktop(const QRect& rect) {
  long long area = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect part = screen->geometry().intersected(rect);
    // A screen that does not touch the rectangle gives an empty intersection and adds 0. A 400 x
    // 700 window with 100 columns on one screen and 300 on the next gives 70000 + 210000 = 280000,
    // its whole area.
    area += static_cast<long long>(part.width()) * part.height();
  }
  return area;
}

// The rectangle moved and, when it is larger, shrunk into the free area of
// the screen it is mostly on, its frame included.
QRect OnScreen(const QRect& rect, const QMargins& frame) {
  const QScreen* screen = QGuiApplication::screenAt(rect.center());
  // screenAt() gives null when the centre lies on no screen, so a lost window goes to the primary
  // one. Without any screen the rectangle comes back unchanged.
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return rect;
  // The frame is taken off the free area, not added to the rectangle, because the result is used
  // as inner geometry: the title bar and borders then still fit around it.
  const QRect free = screen->availableGeometry().marginsRemoved(frame);
  QRect fitted(rect.topLeft(), rect.size().boundedTo(free.size()));
  // QRect::right() is left + width - 1, hence the + 1. With a free area 1920 wide from 0 and a
  // width of 356, left may run from 0 to 1919 + 1 - 356 = 1564. The size was bounded first, so the
  // upper limit never drops below the lower one, which std::clamp requires.
  fitted.moveLeft(std::clamp(fitted.left(), free.left(), free.right() + 1 - fitted.width()));
  fitted.moveTop(std::clamp(fitted.top(), free.top(), free.bottom() + 1 - fitted.height()));
  return fitted;
}

}  // namespace

// Takes the wanted inner geometry, without the frame, as setGeometry() does. The frame's thickness
// is measured from the window as it stands now, one margin per side.
void TAM::PlaceOnScreen(const QRect& rect) {
  const QRect frame = frameGeometry();
  const QRect inner = geometry();
  const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
  setGeometry(OnScreen(rect, margins));
}

bool TAM::TrayAvailable() const { return _shell && _shell->isAvailable(); }

// Turns desktop events into the messages the window already handles: tray clicks go to Icontray,
// while the tray's appearance, the session's end, suspend and resume go to WndMethod. The
// factories in _options, when set, replace the standard shell and power watch.
void TAM::ConnectDesktop() {
  std::unique_ptr<DesktopShell> shell = _options.makeShell ? _options.makeShell(this) : makeDesktopShell(this);
  // Ownership passes from the unique_ptr to the Qt parent on the next line, so the shell is
  // deleted with the window and must not be deleted by hand.
  _shell = shell.release();
  _shell->setParent(this);
  connect(_shell, &DesktopShell::contextRequested, this, [this](const QPoint& at) {
    // Must be set before the call, since Icontray reads the position to place the menu and then
    // clears it.
    _traycursor = at;
    Icontray(kTrayRightUp);
  });
  connect(_shell, &DesktopShell::activated, this, [this](DesktopShell::Activation how) {
    Icontray(how == DesktopShell::Activation::DoubleClick ? kTrayDoubleClick : kTrayLeftUp);
  });
  connect(_shell, &DesktopShell::trayAvailable, this, [this] { WndMethod(WM_TASKBARCREATED, 0, 0); });
  // The end of the desktop session asks the window to keep its place.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(gui, &QGuiApplication::commitDataRequest, this, [this] { WndMethod(WM_QUERYENDSESSION, 0, 0); });

  // Created before the power watch and whether or not there is one, because SignOutForSleep and
  // ReadyForSleep use the timer without testing it for null.
  _sleepwait = new QTimer(this);
  _sleepwait->setObjectName(QStringLiteral("SleepWait"));
  _sleepwait->setSingleShot(true);
  _sleepwait->setInterval(kSleepWaitMs);
  connect(_sleepwait, &QTimer::timeout, this, [this] { ReadyForSleep(); });
  std::unique_ptr<platform::PowerWatch> watch =
      _options.makePowerWatch ? _options.makePowerWatch(this)
                              : std::make_unique<platform::PowerWatch>(QLatin1String(kCaption));
  // A factory may return no watch. _power is then not set here, and ReadyForSleep tests it before
  // answering.
  if (!watch) return;
  _power = watch.release();
  _power->setParent(this);
  connect(_power, &platform::PowerWatch::suspending, this, [this] { WndMethod(WM_POWERBROADCAST, kPowerSuspend, 0); });
  connect(_power, &platform::PowerWatch::resumed, this,
          [this] { WndMethod(WM_POWERBROADCAST, kPowerResumeAutomatic, 0); });
  connect(_power, &platform::PowerWatch::unavailable, this, [this](const QString& reason) {
    LogMsg("WARNING: suspend and resume are not watched: " + reason.toStdString(), 4);
  });
  connect(_power, &platform::PowerWatch::inhibitorRefused, this, [this](const QString& reason) {
    LogMsg("WARNING: the machine may sleep before the sign-out: " + reason.toStdString(), 4);
  });
  // Started only after all four signals are connected, so that one emitted during the start
  // already finds its handler.
  _power->start();
}

// Gives no value for a presence outside the switch, which tells the callers to leave the tray as
// it is. That differs from an empty icon, which is a value and is passed on to the shell.
std::optional<QIcon> TAM::TrayIconOf(int presence) const {
  const auto of = [](const QString& path, const QPixmap& loaded) {
    QIcon icon(path);
    // A QIcon made from a missing file does not report it, so a 16 x 16 pixmap is asked for as a
    // test. If that is null, the picture already loaded takes its place.
    if (icon.pixmap(16, 16).isNull()) icon = loaded.isNull() ? QIcon() : QIcon(loaded);
    return icon;
  };
  switch (presence) {
    case kOffline: return of(tbofflinepathuc, TbOffline);
    case kOnline: return of(tbonlinepathuc, TbOnline);
    case kDoNotDisturb: return of(tbdndpathuc, Tbdnd);
    case kInConference:
    case kInOtherConference: return of(tbinconfpathuc, Tbinconf);
    case kNotPresent: return of(tbnotpresentpathuc, Tbnotpresent);
    case kNotAvailable: return of(tbnotavailablepathuc, Tbnotavailable);
    default: return std::nullopt;
  }
}

// May be called repeatedly: once _showicon is set, only the counter is reset. While no icon exists
// each call tries again, which is how the icon appears when a tray turns up later.
void TAM::InitializeSystemTray(int presence) {
  if (!_showicon && _shell) {
    const std::optional<QIcon> icon = TrayIconOf(presence);
    if (!icon) {
      _traymodifyiconcnt = 0;
      return;
    }
    if (!_shell->isAvailable()) {
      // Without a tray the window itself stays on the desktop.
      if (!_notraylogged) {
        _notraylogged = true;
        LogMsg("WARNING: there is no system tray: the main window stays on the desktop", 4);
        // Waits for the next turn of the event loop and tests visibility there, because the caller
        // may still be about to show the window. _notraylogged limits both the warning and this
        // step to one time.
        QTimer::singleShot(0, this, [this] {
          if (!isVisible() && _iniispresent) MyShow(false);
        });
      }
    } else {
      try {
        _trayicon = *icon;
        _showicon = _shell->addIcon(_trayicon, QLatin1String(kCaption));
        if (_showicon) _showmodifyicon = true;
        else LogMsg("ERROR in TAgentKove.InitializeSystemTray(): impossible to create the tray icon", 5);
      } catch (const std::exception& e) {
        _showicon = false;
        LogException(e);
      }
    }
  }
  _traymodifyiconcnt = 0;
}

void TAM::ModifyTrayIcon(int presence) {
  const std::optional<QIcon> icon = TrayIconOf(presence);
  if (!_shell || !icon) return;
  try {
    _trayicon = *icon;
    // _showmodifyicon holds whether the last change succeeded; an exception counts as a failure
    // and is not logged.
    _showmodifyicon = _shell->modifyIcon(_trayicon);
  } catch (const std::exception&) {
    _showmodifyicon = false;
  }
}

// In mode 1 the account is the body and text 302 the title. In other modes the text is the body
// and the title is the account, a colon and text 303. The marker "_Undefined_", in any letter
// case, suppresses the balloon in every mode.
void TAM::ShowBalloonTips(const QString& account, int mode, const QString& text) {
  if (!_shell || text.compare(QLatin1String("_Undefined_"), Qt::CaseInsensitive) == 0) return;
  const QString body = (mode == 1 ? account : text).left(255);
  // The cut comes after the parts are joined, so a long account name pushes the message out: with
  // 70 characters of account, the title is just the first 63 of them.
  const QString title =
      (mode == 1 ? MSG_LKoveMsgStr(302, lang) : account + QStringLiteral(": ") + MSG_LKoveMsgStr(303, lang)).left(63);
  try {
    _shell->setTip(QString());
    _shell->showBalloon(title, body);
  } catch (const std::exception&) {
  }
  // A separate try, so that the caption returns as the tip even when the balloon threw after the
  // tip was emptied.
  try {
    _shell->setTip(QLatin1String(kCaption));
  } catch (const std::exception&) {
  }
}

void TAM::Icontray(std::int32_t mouseMessage) {
  switch (mouseMessage) {
    case kTrayRightUp: {
      QMenu* menu = lang == language::Arabic ? SysTrayMenuA : SysTrayMenu;
      // popup() returns at once, so clearing the position below does not wait for the menu to
      // close. Without a stored position the menu opens at the mouse pointer; QPoint(0, 0) counts
      // as none.
      menu->popup(_traycursor.isNull() ? QCursor::pos() : _traycursor);
      _traycursor = {};
      return;
    }
    case kTrayDoubleClick:
    case kTrayLeftUp:
      // A click on the icon of a window already in front changes nothing, not even its place.
      if (isVisible() && isActiveWindow()) return;
      RestoreApplication();
      BringBackParked();
      return;
    default:
      return;
  }
}

// Acts only when the window's top left corner is on no screen. The remembered place is used if it
// is on a screen, otherwise the fixed default of 356 x 700 at (330, 114); PlaceOnScreen then fits
// either to the screen.
void TAM::BringBackParked() {
  if (OnDesktop(geometry().topLeft())) return;
  if (!OnDesktop(QPoint(_leftmf, _topmf))) {
    _leftmf = 330;
    _topmf = 114;
    _widthmf = 356;
    _heightmf = 700;
  }
  PlaceOnScreen(QRect(_leftmf, _topmf, _widthmf, _heightmf));
}

void TAM::SysTryMenuClick(int tag) {
  if (_IniMngKOVE) {
    const TIniMngKOVE& s = *_IniMngKOVE;
    const auto fill = [&](QLineEdit* name, QLineEdit* password, const std::string& user, const std::string& pass) {
      name->setText(platform::fromCodePage(user));
      // The password is filled in only with auto_login above 0 and a login that DefaultLogin does
      // not recognise. In the other cases the field is emptied, so nothing typed earlier stays in
      // it.
      password->setText(s.auto_login > 0 && !DefaultLogin(user, pass) ? platform::fromCodePage(pass) : QString());
    };
    fill(UserloginName, LoginPassword, s.user_name, s.user_pass);
    if (s.enabless > 0) fill(UserloginName2, LoginPassword2, s.user_name2, s.user_pass2);
  }
  if (tag == 22) RestoreApplication();
  else if (tag == 33) QuitAll(false);
}

void TAM::RestoreApplication() {
  if (!_iniispresent) return;
  // Done before the window is shown, so that it does not first appear off the screens.
  BringBackParked();
  MyShow(false);
  for (QWidget* dialog : std::initializer_list<QWidget*>{Chat_Kove, ConfKove, KOVEClient})
    if (dialog && dialog->isVisible()) dialog->raise();
  if (isMinimized()) showNormal();
  ApplicationEvents1Restore();
  raise();
  activateWindow();
  // Raised after the main window, which would otherwise cover the open options dialog.
  if (KOVEOPTION && KOVEOPTION->isVisible()) KOVEOPTION->raise();
  if (_IniMngKOVE) {
    LoginPassword->setText(platform::fromCodePage(_IniMngKOVE->user_pass));
    if (_IniMngKOVE->enabless > 0) LoginPassword2->setText(platform::fromCodePage(_IniMngKOVE->user_pass2));
  }
}

void TAM::ApplicationEvents1Minimize() {
  try {
    const QRect r = geometry();
    const bool rememberedOnDesktop = OnDesktop(QPoint(_leftmf, _topmf));
    // A remembered place on the desktop is replaced only by one whose top left and bottom right
    // corners are both on it. On one 1920-wide screen, a window 356 wide at x = 1800 ends at 2155,
    // so the old place is kept. A remembered place off the desktop gives way to any other.
    if (!rememberedOnDesktop || (OnDesktop(r.topLeft()) && OnDesktop(r.bottomRight()))) {
      _leftmf = r.left();
      _topmf = r.top();
      _widthmf = r.width();
      _heightmf = r.height();
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.ApplicationEvents1Minimize()", 5);
  }
}

void TAM::ApplicationEvents1Restore() {
  try {
    // The current place is remembered first, so a window that is fully visible updates the values
    // that the step below may go back to.
    ApplicationEvents1Minimize();
    if (isMaximized()) return;
    // At 356 x 700 the area is 249200. With 178 columns visible, 124600 doubled equals it and the
    // window is moved back; with 179 it stays.
    const QRect r = geometry();
    // A window mostly off the desktop goes back to where it was last seen.
    if (AreaOnDesktop(r) * 2 <= static_cast<long long>(r.width()) * r.height())
      PlaceOnScreen(QRect(_leftmf, _topmf, _widthmf, _heightmf));
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.ApplicationEvents1Restore()", 5);
  }
}

// The one entry for the window's messages. It returns 1 for the session's end and for power
// messages, and 0 for the others, for unknown ones and after an exception, which is logged and
// goes no further.
std::int32_t TAM::WndMethod(std::uint32_t message, std::int32_t wParam, std::int32_t lParam) {
  try {
    if (message == WM_TASKBARCREATED) {
      if (!_showicon) {
        LogMsg("The tray icon is created by windows message", 2);
        try {
          InitializeSystemTray(ShownState());
        } catch (const std::exception& e) {
          LogException(e);
          LogMsg("ERROR in TAgentKove.WndMethod(): TAgentKove.InitializeSystemTray()", 5);
        }
      }
      return 0;
    }
    switch (message) {
      case WM_QUERYENDSESSION:
        WriteWindowGeometry("ERROR in TAgentKove.WndMethod(): _IniMngKOVE.WriteDimensionClient()");
        return 1;
      case WM_POWERBROADCAST:
        if (wParam == kPowerSuspend) {
          SignOutForSleep();
        } else if (wParam == kPowerResumeAutomatic) {
          // Both marks are set for every session before TryLogin runs, so a sign-out made for the
          // sleep does not count as the user's own wish to stay signed out.
          for (TPerSession& p : _persession) {
            p._personaldiscon = false;
            p._sendlogin = true;
          }
          if (!FKOVE_STATE && _IniMngKOVE && _IniMngKOVE->auto_login > 0) {
            try {
              TryLogin();
            } catch (const std::exception& e) {
              LogException(e);
              for (TPerSession& p : _persession) p._personaldiscon = false;
            }
          }
        }
        return 1;
      case WM_AGENT_LOGIN:
        // isVisibleTo() asks whether the page would show if the window did, so the controls are
        // also disabled while the window is hidden in the tray.
        if (LoginPager->isVisibleTo(this)) {
          LoginBtn->setEnabled(false);
          for (const char* name : {"setup", "setupA"}) Action(name)->setEnabled(false);
        }
        WelcomeMsg->hide();
        if (!AnotherConnection()) {
          SetWarnMsg(TLanguageText::Message(143), 0);
          // repaint() draws at once, without waiting for the event loop, so the message is on
          // screen before the request below is made.
          WarnMsg->repaint();
        }
        _QV_is_running = false;
        send_KOVE_AUTH_REQ();
        return 0;
      case WM_AGENT_SHOW_ERROR:
        for (const char* name : {"setup", "setupA"}) Action(name)->setEnabled(true);
        if (!PerSession(1)._personaldiscon && !AnotherConnection()) {
          WelcomeMsg->hide();
          // A text of the tables is shown again in a language chosen later.
          SetWarnMsg(TLanguageText::Recognised(QString::fromStdString(_msg), lang), kRed);
          _QV_is_running = false;
        }
        return 0;
      case WM_AGENT_LINK_RESULT:
        // Only the low byte of wParam is the result code: 0x0307 gives 7. lParam carries the id of
        // the core it belongs to.
        OnLinkResult(wParam & 0xFF, lParam);
        return 0;
      case WM_AGENT_OPEN_OPTIONS:
        if (_configinconnected) Option1Click();
        return 0;
      default:
        return 0;
    }
  } catch (const std::exception& e) {
    LogException(e);
    return 0;
  }
}

void TAM::OnLinkResult(int code, int coreId) {
  struct Failure {
    int code;
    int textId;
    const char* watchdogLine;
  };
  static constexpr Failure kFailures[] = {
      {serverlink::wspCommHandNAK, 7, "CheckQuorvane.Enabled := TRUE (1)"},
      {serverlink::wspCommHandTIM, 19, "CheckQuorvane.Enabled := TRUE (2)"},
      {serverlink::wspConnectTIM, 20, "CheckQuorvane.Enabled := TRUE (3)"},
  };
  const Failure* failure = nullptr;
  for (const Failure& f : kFailures)
    if (f.code == code) failure = &f;
  // A code outside the table, success included, ends here and leaves timers and controls alone.
  if (!failure) return;
  for (const char* name : {"setup", "setupA"}) Action(name)->setEnabled(true);
  if (code == serverlink::wspCommHandNAK)
    for (QWidget* w : std::initializer_list<QWidget*>{labUserName, UserloginName, labPassword, LoginPassword})
      w->setEnabled(true);
  CheckWait->stop();
  // Core id 1 means the first session and any other value the second. A session that does not
  // exist is skipped, but the warning and the watchdog below still follow.
  if (TCPortalSlave* session = coreId == 1 ? _CPortalSlave1.get() : _CPortalSlave2.get())
    OnGUIAfterConnError(*session, false);
  if (WelcomeMsg->isHidden() && !AnotherConnection()) SetWarnMsg(TLanguageText::State(failure->textId), kRed);
  // A running watchdog is left alone, so repeated failures do not restart its interval. The logged
  // line tells which of the three failures started it.
  if (!CheckQuorvane->isActive()) {
    LogMsg(failure->watchdogLine, 2);
    CheckQuorvane->start();
  }
  // Stopped once more so that it is not running on return, whatever the calls in between did.
  CheckWait->stop();
}

void TAM::SignOutForSleep() {
  _quitbeforesleep.clear();
  try {
    // Twice: with two sessions the first sign-out ends only the shown one.
    for (int i = 0; i < 2; ++i) {
      if (!_CPortalSlave || !_CPortalSlave->CoreConnected()) break;
      // The id is noted before the sign-out, because afterwards _CPortalSlave may point to the
      // other session. If the sign-out throws, the id stays in the list and the sleep still waits
      // for the timer.
      _quitbeforesleep.push_back(_CPortalSlave->CoreId());
      SineOut_mClick();
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.WndMethod(): SineOut_mClick()", 5);
  }
  // With no session connected there is nothing to wait for and the sleep may go on at once.
  // Otherwise _sleepwait ends the wait after kSleepWaitMs at the latest.
  if (_quitbeforesleep.empty()) ReadyForSleep();
  else _sleepwait->start();
}

void TAM::ReadyForSleep() {
  // Stopping the timer keeps its timeout from giving the answer a second time when this is called
  // before it fires.
  _sleepwait->stop();
  _quitbeforesleep.clear();
  if (_power) _power->readyForSleep();
}

void TAM::ManualClick() {
  for (const char* name : {"Manual", "ManualA"}) Action(name)->setChecked(true);
  for (const char* name : {"Alwaysno", "AlwaysnoA", "Alwaysyes", "AlwaysyesA"}) Action(name)->setChecked(false);
  try {
    // The check marks are already changed at this point; without settings the choice is just not
    // stored.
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
    // The stored answer mode is 2 here and 0 in ManualClick. The marks of both copies of each menu
    // item are set by hand so that the two menus agree.
    _IniMngKOVE->response = 2;
    _IniMngKOVE->SaveResponse();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in _CPortalSlave.AlwaysyesClick()", 5);
  }
}
