/*
 * Shows one new chat message at a time in a small frameless popup that closes itself after a
 * time-out. ShowSoon parks a message in _waiting and queues ShowWaiting, which copies it into the
 * public fields and calls show(); showEvent then runs FormShow, which reads those fields to choose
 * size, place and controls, starts chk and rings. The fields therefore have to be set before
 * show(). closeEvent stops chk, whichever control asked for the closing. _activeBefore links
 * showEvent with changeEvent, so that an activation the popup receives can be handed back.
 */
#include "agent/dialogs/chatinf.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "agent/chatplacement.h"
#include "agent/dialogs/invconta.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "foundation/systemhelpers.h"
#include "foundation/texts.h"
#include "platform/codepage.h"
#include "platform/sound.h"

namespace {

constexpr int kWidth = 190;
constexpr int kHeightForContact = 130;
// The extra 30 pixels hold whatabout and, where it is offered, the Add_pref button.
constexpr int kHeightForStranger = 160;
constexpr int kTitleHeight = 23;
constexpr int kMsgHeight = 55;

// Bottom is also the answer for a value that names no edge, so FormShow gets a place for the popup
// in that case too.
chatplacement::TaskBarEdge EdgeOf(int edge) {
  switch (edge) {
    case TaskBarLeft: return chatplacement::TaskBarEdge::Left;
    case TaskBarTop: return chatplacement::TaskBarEdge::Top;
    case TaskBarRight: return chatplacement::TaskBarEdge::Right;
    default: return chatplacement::TaskBarEdge::Bottom;
  }
}

}  // namespace

TChatInf::TChatInf() : TAgentForm("ChatInf", true) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  // A message must not take the keyboard from the window the user types in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  resize(kWidth, kHeightForContact);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  AdvPanel1 = Named(new QWidget(this), "AdvPanel1");
  AdvPanel1->setFixedHeight(kTitleHeight);
  AdvPanel1->setAutoFillBackground(true);
  auto* band = new QGridLayout(AdvPanel1);
  band->setContentsMargins(0, 0, 0, 0);
  Image3 = Named(new QLabel(AdvPanel1), "Image3");
  // Image3 shares cell (0, 0) with the title row and lies behind it. Siblings stack in order of
  // creation, so Image3 has to be created before the controls drawn over it; Shape1 and Image2 in
  // the body depend on the same order.
  band->addWidget(Image3, 0, 0);
  auto* title = new QHBoxLayout;
  title->setContentsMargins(1, 0, 3, 0);
  title->setSpacing(3);
  Image1 = Named(new QLabel(AdvPanel1), "Image1");
  Image1->setFixedSize(22, 22);
  Image1->setScaledContents(true);
  TitleLbl = Named(new QLabel(AdvPanel1), "TitleLbl");
  CloseBtn = Named(new QToolButton(AdvPanel1), "CloseBtn");
  CloseBtn->setFixedSize(17, 15);
  CloseBtn->setAutoRaise(true);
  CloseBtn->setFocusPolicy(Qt::NoFocus);
  title->addWidget(Image1);
  title->addWidget(TitleLbl, 1);
  title->addWidget(CloseBtn);
  band->addLayout(title, 0, 0);
  root->addWidget(AdvPanel1);

  auto* bodyPanel = new QWidget(this);
  auto* body = new QGridLayout(bodyPanel);
  body->setContentsMargins(0, 0, 0, 0);
  Shape1 = Named(new QFrame(bodyPanel), "Shape1");
  Shape1->setFrameShape(QFrame::Box);
  Image2 = Named(new QLabel(bodyPanel), "Image2");
  body->addWidget(Shape1, 0, 0);
  body->addWidget(Image2, 0, 0);
  auto* content = new QVBoxLayout;
  content->setContentsMargins(6, 4, 6, 6);
  content->setSpacing(2);
  from_lbl = Named(new QLabel(bodyPanel), "from_lbl");
  Msg = Named(new QLabel(bodyPanel), "Msg");
  Msg->setWordWrap(true);
  // Fixed, so a long message is cut off instead of pushing the controls below it out of a popup
  // whose height FormShow also fixes.
  Msg->setFixedHeight(kMsgHeight);
  Msg->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  whatabout = Named(new QLabel(bodyPanel), "whatabout");
  whatabout->setWordWrap(true);
  Add_pref = Named(new QToolButton(bodyPanel), "Add_pref");
  Add_pref->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  Add_pref->setFocusPolicy(Qt::NoFocus);
  OK = Named(new QToolButton(bodyPanel), "OK");
  OK->hide();
  content->addWidget(from_lbl);
  content->addWidget(Msg);
  content->addWidget(whatabout);
  content->addWidget(Add_pref, 0, Qt::AlignHCenter);
  content->addStretch();
  body->addLayout(content, 0, 0);
  root->addWidget(bodyPanel, 1);

  chk = Named(new QTimer(this), "chk");
  chk->setSingleShot(true);

  if (AM) {
    Image1->setPixmap(SkinPicture(AM->symbolmsgpath));
    QIcon close(SkinPicture(AM->closedownpath));
    close.addPixmap(SkinPicture(AM->closeuppath), QIcon::Active);
    CloseBtn->setIcon(close);
    Add_pref->setIcon(QIcon(SkinPicture(AM->msgaddprefrolloverpath)));
  }
  SetGUI();
  UpdateGuiForSelectedLanguage(Lang);
  chk->stop();
  // Thirty seconds hold until DefineChkTimeout sets another time. Setting the interval of a
  // stopped timer does not start it; FormShow does.
  chk->setInterval(30000);

  connect(chk, &QTimer::timeout, this, [this] { chkTimer(); });
  connect(CloseBtn, &QToolButton::clicked, this, [this] { CloseBtnClick(); });
  connect(Add_pref, &QToolButton::clicked, this, [this] { Add_prefClick(); });
  connect(OK, &QToolButton::clicked, this, [this] { OKClick(); });
  FinishControls();
}

void TChatInf::SetGUI() {
  TitleLbl->setFont(Verdana(_FontSize - 1, true));
  Msg->setFont(Verdana(_FontSize - 1, false));
  from_lbl->setFont(Verdana(_FontSize - 1, true));
  Add_pref->setFont(Verdana(_FontSize, false));
  whatabout->setFont(Verdana(_FontSize - 1, false));
  OK->setFont(Verdana(_FontSize, false));
}

// Also puts the plain offer text back into whatabout; the text for an already invited sender
// returns with the next FormShow, which reads the Lang stored here.
void TChatInf::UpdateGuiForSelectedLanguage(int language) {
  Lang = language;
  const bool arabic = language::column(language) == language::Arabic;
  setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
  setWindowTitle(MSG_LKoveMsgStr(101, language));
  whatabout->setText(MSG_LKoveMsgStr(50, language));
  TitleLbl->setText(MSG_LKoveMsgStr(121, language));
  Add_pref->setText(MSG_LKoveMsgStr(34, arabic ? language::English : language));
  Add_pref->setToolTip(MSG_KoveButtHintStr(19, language));
}

// With 20 seconds a running countdown starts over at 20000 ms from now. A stopped timer just keeps
// the new interval for the next FormShow.
void TChatInf::DefineChkTimeout(int seconds) {
  Quietly([&] {
    const bool running = chk->isActive();
    chk->setInterval(seconds * 1000);
    if (running) chk->start();
  });
}

void TChatInf::ShowSoon(Message message) {
  // Read before _waiting is overwritten, so that one call is queued however many messages come in.
  // Of three messages in one turn, the first queues ShowWaiting and the other two replace what it
  // will find.
  const bool asked = _waiting.has_value();
  _waiting = std::move(message);
  if (!asked) QMetaObject::invokeMethod(this, [this] { ShowWaiting(); }, Qt::QueuedConnection);
}

void TChatInf::ForgetSession(const serverlink::TCPortalSlave* session) {
  // The queued ShowWaiting still runs after this; it finds _waiting empty and returns.
  if (_waiting && _waiting->session == session) _waiting.reset();
}

void TChatInf::ShowWaiting() {
  if (!_waiting) return;
  Message message = std::move(*_waiting);
  _waiting.reset();
  // show() on a visible widget sends no show event, so without this close FormShow would not run
  // for the new message: no new layout, countdown or ring.
  if (isVisible()) close();
  // The fields are taken over even if message.shows is false; the earlier popup is then closed and
  // no new one appears.
  FCPSlave = message.session;
  myname = message.myname;
  mystate = message.mystate;
  ChatInfo = message.chatInfo;
  AlreadyInvited = message.alreadyInvited;
  Id = message.id;
  ContactMode = message.contactMode;
  EntireFromName = message.entireFromName;
  Msg->setText(message.text);
  from_lbl->setText(message.from);
  // The popup hands the activation back to the window the user is in.
  if (message.shows) show();
}

void TChatInf::showEvent(QShowEvent* event) {
  // Taken before the popup can become active itself. It is null while the user works in another
  // program, and changeEvent then hands nothing back.
  _activeBefore = QApplication::activeWindow();
  TAgentForm::showEvent(event);
  FormShow();
}

// Some window managers activate a window that asks for no focus; the window
// the user was in gets the activation back.
void TChatInf::changeEvent(QEvent* event) {
  TAgentForm::changeEvent(event);
  // The event comes on gaining and on losing the activation; just the gain matters here.
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  if (_activeBefore && _activeBefore != this && _activeBefore->isVisible()) _activeBefore->activateWindow();
}

void TChatInf::FormShow() {
  QScreen* monitor = QGuiApplication::primaryScreen();
  if (!monitor) return;
  // Must come before the placement below, which reads width() and height().
  setFixedSize(kWidth, ChatInfo ? kHeightForContact : kHeightForStranger);
  Quietly([&] {
    QRect bar;
    const int edge = UT_FindTaskBar(bar);
    const QRect m = monitor->geometry();
    // The bar's height counts just for a bar at the bottom; for the other edges 0 is passed.
    const chatplacement::Point spot = chatplacement::PopupSpot(
        chatplacement::RectOf(m.x(), m.y(), m.width(), m.height()), EdgeOf(edge),
        edge == TaskBarBottom ? bar.height() : 0, width(), height());
    move(spot.x, spot.y);
  });
  if (ChatInfo) {
    Add_pref->hide();
    whatabout->hide();
  } else if (AlreadyInvited) {
    Add_pref->hide();
    QFont bold = whatabout->font();
    bold.setBold(true);
    whatabout->setFont(bold);
    whatabout->setText(MSG_LKoveMsgStr(365, Lang).replace(QStringLiteral("%s"), platform::fromCodePage(EntireFromName)));
    whatabout->show();
  } else {
    Add_pref->show();
    // Undoes the bold font and the invitation text that an earlier message may have left on the
    // same label.
    whatabout->setFont(Verdana(_FontSize - 1, false));
    whatabout->setText(MSG_LKoveMsgStr(50, Lang));
    whatabout->show();
  }
  chk->start();
  Quietly([&] {
    // Leaves just this lambda; the rest of FormShow still runs.
    if (!AM || !AM->GetRingChatEnabled()) return;
    // Queued on the sound thread: nothing here waits for the sound.
    platform::SoundPlayer& sound = platform::soundPlayer();
    sound.Beep(440, 100);
    sound.Beep(880, 100);
    sound.PlaySound(QString::fromStdString(AM->pellicorringchatpath));
  });
  OK->hide();
}

void TChatInf::chkTimer() {
  chk->stop();
  close();
}

void TChatInf::OKClick() { chkTimer(); }

void TChatInf::closeEvent(QCloseEvent* event) {
  chk->stop();
  TAgentForm::closeEvent(event);
}

// Closing by hand also ends the main window's chat indicator and blinking. The time-out goes
// through chkTimer and leaves both as they are.
void TChatInf::CloseBtnClick() {
  Quietly([&] {
    if (AM) {
      if (AM->ChatIndicatorOn()) AM->ChatIndicatorOff();
      AM->StopChatBlinking();
    }
  });
  close();
}

void TChatInf::mouseDoubleClickEvent(QMouseEvent* event) {
  TAgentForm::mouseDoubleClickEvent(event);
  FormDblClick();
}

void TChatInf::FormDblClick() {
  if (!AM) return;
  Quietly([&] {
    if (AlreadyInvited) {
      CloseBtnClick();
      return;
    }
    // A server line (Id -1) passes without a look at the session, so FCPSlave may be null in the
    // call. For another sender who is not preferred, the double-click does nothing.
    if (Id == -1 || (FCPSlave && FCPSlave->IsPreferred(Id))) AM->Handle_KOVE_CHATClick(this, FCPSlave);
  });
}

void TChatInf::Add_prefClick() {
  if (!FCPSlave || !AM) return;
  Quietly([&] {
    // When contacts must be asked for, the invitation form is filled and shown, and the popup
    // stays with its countdown running. NameA and NameR are cleared because the form may still
    // hold an earlier entry.
    if (ContactMode != 0) {
      if (!InvConta) return;
      InvConta->NameC->setText(platform::fromCodePage(EntireFromName));
      InvConta->NameA->clear();
      InvConta->NameR->clear();
      InvConta->DbIdInv->setText(QString::number(Id));
      InvConta->InvRow = -1;
      InvConta->show();
      return;
    }
    auto ids = std::make_unique<StringList>(StringList{std::to_string(Id)});
    FCPSlave->send_KOVE_SAVE_PREF_REQ(ids, true, "");
    AM->ShowSingleChatFromChatinfo(FCPSlave, Id, "", true);
    chk->stop();
    close();
  });
}
