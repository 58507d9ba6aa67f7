/*
 * Announces a conference invitation in a frameless popup, rings, and sends one of four replies:
 * accept, refuse, busy or no answer. Showing it runs FormShow, which either starts the answer
 * timeout and the repeated ring or, when automatic answering is set, accepts at once. FCPSlave,
 * reqid and conf must be set before that, since the replies are built from them. A running chk
 * timer means that the invitation is still unanswered; StopWaiting ends that state and
 * CloseUnanswered tests it. The buttons and the timeout finish through ResponseTimer, which stops
 * the timers and closes the popup.
 */
#include "agent/dialogs/kovecall.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

#include "agent/conferencestate.h"
#include "agent/forms.h"
#include "agent/presencestate.h"
#include "agent/tam.h"
#include "foundation/settings.h"
#include "foundation/systemhelpers.h"
#include "foundation/texts.h"
#include "platform/sound.h"
#include "serverlink/session/tcportalslave.h"

namespace {

// The timeout in force until DefineChkTimeout sets another.
constexpr int kAnswerTimeoutMs = 30000;
constexpr int kRingRepeatMs = 2300;
constexpr int kResponseCloseMs = 1000;
constexpr unsigned kRingLowHz = 480;
constexpr unsigned kRingHighHz = 620;

}  // namespace

TKOVECALL::TKOVECALL() : TAgentForm("KOVECALL", true) {
  setWindowFlag(Qt::FramelessWindowHint);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  Shape1 = Named(new QFrame(this), "Shape1");
  Shape1->setFrameShape(QFrame::Box);
  Shape1->setLineWidth(1);
  outer->addWidget(Shape1);
  auto* column = new QVBoxLayout(Shape1);
  column->setContentsMargins(1, 1, 1, 8);
  AdvPanel1 = Named(new QFrame(Shape1), "AdvPanel1");
  AdvPanel1->setAutoFillBackground(true);
  AdvPanel1->setBackgroundRole(QPalette::Midlight);
  auto* heading = new QHBoxLayout(AdvPanel1);
  Image1 = Named(new QLabel(AdvPanel1), "Image1");
  title_lbl = Named(new QLabel(AdvPanel1), "title_lbl");
  heading->addWidget(Image1);
  heading->addWidget(title_lbl, 1);
  column->addWidget(AdvPanel1);
  auto* facts = new QGridLayout();
  facts->setContentsMargins(10, 6, 10, 0);
  from_lbl = Named(new QLabel(Shape1), "from_lbl");
  Who = Named(new QLabel(Shape1), "Who");
  TopicLbl = Named(new QLabel(Shape1), "TopicLbl");
  whatabout = Named(new QLabel(Shape1), "whatabout");
  DurationLbl = Named(new QLabel(Shape1), "DurationLbl");
  confLen = Named(new QLabel(Shape1), "confLen");
  facts->addWidget(from_lbl, 0, 0);
  facts->addWidget(Who, 0, 1);
  facts->addWidget(TopicLbl, 1, 0);
  facts->addWidget(whatabout, 1, 1);
  facts->addWidget(DurationLbl, 2, 0);
  facts->addWidget(confLen, 2, 1);
  facts->setColumnStretch(1, 1);
  column->addLayout(facts);
  // The duration row has its place in the grid and its translated label, but starts hidden.
  DurationLbl->hide();
  confLen->hide();
  auto* buttons = new QHBoxLayout();
  Call = Named(new QToolButton(Shape1), "Call");
  Refuse = Named(new QToolButton(Shape1), "Refuse");
  for (QToolButton* b : {Call, Refuse}) {
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    b->setIconSize(QSize(40, 40));
    buttons->addStretch(1);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  column->addLayout(buttons);

  // The timers repeat, since none is made single-shot: Ring depends on that, while chk and
  // Response are stopped by the handlers that end the call.
  const auto timer = [this](QTimer*& t, const char* name, int interval, void (TKOVECALL::*handler)()) {
    t = Named(new QTimer(this), name);
    t->setInterval(interval);
    connect(t, &QTimer::timeout, this, [this, handler] { (this->*handler)(); });
  };
  timer(chk, "chk", kAnswerTimeoutMs, &TKOVECALL::chkTimer);
  timer(Ring, "Ring", kRingRepeatMs, &TKOVECALL::RingTimer);
  timer(Response, "Response", kResponseCloseMs, &TKOVECALL::ResponseTimer);
  connect(Call, &QToolButton::clicked, this, [this] { CallClick(); });
  connect(Refuse, &QToolButton::clicked, this, [this] { EndCallClick(); });
  FinishControls();
  if (!AM) return;
  Quietly([this] {
    Image1->setPixmap(SkinPicture(AM->symbolmsgpath));
    // The pictures at their own size: the skin's buttons are wide and flat.
    for (auto [button, normal, hot] : {std::tuple{Call, AM->acceptenabledpath, AM->acceptrolloverpath},
                                       std::tuple{Refuse, AM->refuseenabledpath, AM->refuserolloverpath}}) {
      const QIcon icon = SkinIcon(normal, {}, hot);
      button->setIcon(icon);
      // If the skin supplied no picture there is no available size, and the button keeps the 40 by
      // 40 set above.
      button->setIconSize(icon.availableSizes().value(0, button->iconSize()));
    }
  });
  Quietly([this] { UpdateGuiForSelectedLanguage(Lang); });
  Quietly([this] { SetGUI(); });
}

void TKOVECALL::UpdateGuiForSelectedLanguage(int language) {
  Lang = language;
  title_lbl->setText(MSG_LKoveMsgStr(40, language));
  TopicLbl->setText(MSG_LKoveMsgStr(37, language) + QLatin1Char(':'));
  from_lbl->setText(MSG_LKoveMsgStr(41, language) + QStringLiteral(": "));
  DurationLbl->setText(MSG_LKoveMsgStr(38, language) + QStringLiteral(": "));
  Call->setToolTip(MSG_KoveButtHintStr(10, language));
  Refuse->setToolTip(MSG_KoveButtHintStr(11, language));
  setLayoutDirection(language == language::Arabic ? Qt::RightToLeft : Qt::LeftToRight);
}

void TKOVECALL::SetGUI() {
  setWindowTitle(CaptionOf(99));
  QFont italic = Verdana(_FontSize - 1);
  italic.setItalic(true);
  for (QLabel* l : {Who, whatabout, confLen}) l->setFont(italic);
  for (QLabel* l : {title_lbl, from_lbl, DurationLbl, TopicLbl}) l->setFont(Verdana(_FontSize, true));
}

// A running wait begins again at its full new length: with 45 it lasts 45000 ms from now, whatever
// had already passed. A stopped timer stays stopped, and the next FormShow uses the new interval.
void TKOVECALL::DefineChkTimeout(int seconds) {
  Quietly([&] {
    const bool running = chk->isActive();
    chk->stop();
    chk->setInterval(seconds * 1000);
    if (running) chk->start();
  });
}

void TKOVECALL::showEvent(QShowEvent* event) {
  TAgentForm::showEvent(event);
  // Spontaneous show events come from the window system, for instance when a window is restored;
  // they must not place the popup, ring or answer a second time.
  if (!event->spontaneous()) Quietly([this] { FormShow(); });
}

void TKOVECALL::FormShow() {
  PlaceNearTaskBar();
  // Only the setting 2 answers by itself. Then neither the timeout nor the ring repetition starts,
  // a single ring sounds if ringing is enabled, and the popup stays for one second after the
  // answer.
  const bool automatic = AM && AM->_IniMngKOVE && AM->_IniMngKOVE->response == 2;
  if (!automatic) chk->start();
  if (AM && AM->GetRingEnabled()) {
    RingOnce();
    if (!automatic) Ring->start();
  }
  if (automatic) {
    ResponseYes();
    Response->start();
  }
}

void TKOVECALL::PlaceNearTaskBar() {
  // The position is computed from width() and height(), so the popup must have its final size
  // first.
  adjustSize();
  const ScreenLayout screens = ScreenLayout::fromDesktop();
  // The monitor with the taskbar is preferred, then the primary one; with no monitors reported the
  // rectangle is empty.
  QRect monitor = screens.monitors.empty() ? QRect(0, 0, 0, 0)
                  : screens.taskbar >= 0   ? screens.monitors[screens.taskbar]
                                           : screens.monitors[screens.primary];
  QRect taskbar;
  const int edge = UT_FindTaskBar(taskbar);
  if (edge == TaskBarBottom) {
    // On a 1920 by 1080 monitor at the origin with a taskbar 40 high, a popup of 300 by 150 goes
    // to 1620, 890.
    move(monitor.left() + monitor.width() - width(), monitor.top() + monitor.height() - taskbar.height() - height());
  } else {
    // Beside a taskbar on another edge the popup keeps clear of the bottom;
    // on a monitor that is not the first one it stays on that monitor.
    move(monitor.left() + monitor.width() - width(), monitor.top() + monitor.height() - height() - 45);
  }
}

void TKOVECALL::RingTimer() {
  if (FCPSlave && AM) RingOnce();
}

void TKOVECALL::RingOnce() {
  // The beeps of a ring take 840 ms; a ring due before they end is dropped.
  const platform::Tick now = platform::tickNow();
  // _ringing tells whether _ringStart holds a valid time. A ring asked for 500 ms after the last
  // began is dropped, while the timer's next one at 2300 ms sounds.
  if (_ringing && platform::tickElapsed(_ringStart, now) < 2 * kRingBeepPairs * kRingBeepMs) return;
  _ringing = true;
  _ringStart = now;
  Quietly([] {
    platform::SoundPlayer& player = platform::soundPlayer();
    for (int i = 0; i < kRingBeepPairs; ++i) {
      player.Beep(kRingLowHz, kRingBeepMs);
      player.Beep(kRingHighHz, kRingBeepMs);
    }
    if (AM) player.PlaySound(QString::fromStdString(AM->pellicorringpath));
  });
}

// Clearing _ringing lets the next invitation ring at once, however soon it comes. Response is left
// alone, because it closes the popup after an answer and is no part of the waiting.
void TKOVECALL::StopWaiting() {
  chk->stop();
  Ring->stop();
  _ringing = false;
}

// Sends exactly one reply on each path: refuse if the program is not installed or conf is empty,
// busy if a conference is already running, accept otherwise. Closing the popup is left to the
// caller or to the Response timer.
void TKOVECALL::ResponseYes() {
  if (!FCPSlave) return;
  Quietly([this] {
    serverlink::TCPortalSlave& session = *FCPSlave;
    // Waiting ends before the outcome is known, so a slow start of the conference can neither ring
    // on nor run into the timeout.
    StopWaiting();
    const std::string folder = session.ReadQuorvanePath();
    const bool installed = conference::InstalledProgram(folder, conference::kMediaClient).has_value();
    if (!installed || conf.empty()) {
      // The inviter hears that nobody comes; the user's presence goes back.
      session.send_KOVE_INVITE_REPLY(serverlink::TCPortalSlave::KoveInviteRefuse, reqid);
      if (!AM) return;
      AM->RestorePreCallPresence();
      AM->SetQVIsRunning(false);
      // The warnings concern the missing program; an empty conf is refused without one.
      if (installed) return;
      conference::Warn(*AM, 136);
      // An automatic answer comes from within the invitation's own event.
      AM->PostBox(MSG_LKoveMsgStr(136, AM->lang), 1, 1);
      return;
    }
    // The presence is not restored here, because the running conference still determines it.
    if (AM && AM->QuorvaneExists()) {
      session.send_KOVE_INVITE_REPLY(serverlink::TCPortalSlave::KoveInviteBusy, reqid);
      return;
    }
    session.send_KOVE_INVITE_REPLY(serverlink::TCPortalSlave::KoveInviteAccept, reqid);
    session.StartQuorvane(conf, serverlink::QVRoleParticipant, folder, false, "");
    if (!AM) return;
    session.SetAmISupervisor(false);
    // The callback is optional, so an unset one is passed over.
    if (FOnStartConf) FOnStartConf();
    session.BackDoorInviteOK();
    AM->OnBackDoorCall(session, false, false);
    AM->SetQVIsRunning(true);
  });
}

// Shared by refusal and timeout. With the main window or one of its three sessions missing nothing
// is sent and the timers run on; the callers stop them through ResponseTimer.
void TKOVECALL::Answer(int result) {
  if (!FCPSlave || !AM || !AM->_CPortalSlave || !AM->_CPortalSlave1 || !AM->_CPortalSlave2) return;
  FCPSlave->send_KOVE_INVITE_REPLY(result, reqid);
  // During a conference the presence belongs to that conference, so the one from before the call
  // is put back only when none is running.
  if (!AM->QuorvaneExists()) AM->RestorePreCallPresence();
  StopWaiting();
}

void TKOVECALL::ResponseNo() {
  Quietly([this] { Answer(serverlink::TCPortalSlave::KoveInviteRefuse); });
}

// The reply has to go out before ResponseTimer closes the popup, as closing sends nothing by
// itself.
void TKOVECALL::chkTimer() {
  if (!FCPSlave || !AM || !AM->_CPortalSlave || !AM->_CPortalSlave1 || !AM->_CPortalSlave2) return;
  Quietly([this] { Answer(serverlink::TCPortalSlave::KoveInviteNoAnswer); });
  ResponseTimer();
}

void TKOVECALL::ResponseTimer() {
  Quietly([this] {
    // Closing a hidden popup stops its timers all the same.
    Response->stop();
    StopWaiting();
    close();
  });
}

// A click closes the popup straight after the answer; the one-second delay of Response belongs to
// automatic answering.
void TKOVECALL::CallClick() {
  ResponseYes();
  ResponseTimer();
}

void TKOVECALL::EndCallClick() {
  ResponseNo();
  ResponseTimer();
}

void TKOVECALL::CloseUnanswered() {
  if (!isVisible()) return;
  // An inactive chk means that the reply has gone out, by hand or automatically, so closing is
  // enough and a second reply is avoided.
  if (!chk->isActive()) return ResponseTimer();
  // After a reconnection the server still waits for this answer, but the new
  // session waits for none and would not send it: it waits again first.
  if (FCPSlave && FCPSlave->GetStatus() != presence::kWaitInviteReply) FCPSlave->SetStatus(presence::kWaitInviteReply);
  EndCallClick();
}

// Covers closing by other routes than ResponseTimer. A surviving Ring would sound without a popup,
// chk would still send a reply, and Response could close the popup of the next invitation.
void TKOVECALL::closeEvent(QCloseEvent* event) {
  chk->stop();
  Ring->stop();
  Response->stop();
  _ringing = false;
  TAgentForm::closeEvent(event);
}
