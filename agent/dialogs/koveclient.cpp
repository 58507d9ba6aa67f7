/*
 * Lets the user join a running conference: it takes a room, a role and an optional PIN and hands
 * them to the session, which starts the media client. The constructor builds the controls and
 * connects them, then adds captions, fonts and pictures once the main window and its session
 * exist. Typing in either field or ticking the PIN box ends in CallButtonRule, which switches the
 * call button. A click on that button, or Return in the room field, goes to StartConfClick, which
 * checks the input again before the start. MakeACall swaps the button for a notice.
 */
#include "agent/dialogs/koveclient.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "agent/conferencestate.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "agent/typedtext.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"

namespace {

// The button rule and the start both read the fields through here, so they judge the same
// converted and trimmed text.
std::string Trimmed(const QLineEdit* edit) { return UT_trim(platform::toCodePage(edit->text())); }

}  // namespace

TKOVEClient::TKOVEClient() : TAgentForm("KOVEClient", true) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 6);
  std::tie(TitlePanel, Image1, PanelTitle) = AddTitleBand(column);

  Panel1 = Named(new QWidget(this), "Panel1");
  auto* panel = new QVBoxLayout(Panel1);
  AdvGroupBox2 = Named(new QGroupBox(Panel1), "AdvGroupBox2");
  auto* room = new QGridLayout(AdvGroupBox2);
  conflbl = Named(new QLabel(AdvGroupBox2), "conflbl");
  ConfName = Named(new QLineEdit(AdvGroupBox2), "ConfName");
  ConfName->setMaxLength(128);
  PIN = Named(new QCheckBox(QStringLiteral("PIN"), AdvGroupBox2), "PIN");
  PINName = Named(new QLineEdit(AdvGroupBox2), "PINName");
  PINName->setMaxLength(128);
  PINName->setEchoMode(QLineEdit::Password);
  room->addWidget(conflbl, 0, 0);
  room->addWidget(ConfName, 0, 1);
  room->addWidget(PIN, 1, 0);
  room->addWidget(PINName, 1, 1);
  room->setColumnStretch(1, 1);
  // Hidden by an explicit call, to match the unticked PIN box. MakeACall later asks isHidden(),
  // which for a child widget tells of such a call and not of the dialog being closed.
  PINName->hide();
  AdvGroupBox1 = Named(new QGroupBox(Panel1), "AdvGroupBox1");
  auto* roles = new QHBoxLayout(AdvGroupBox1);
  Suprb = Named(new QRadioButton(AdvGroupBox1), "Suprb");
  Normrb = Named(new QRadioButton(AdvGroupBox1), "Normrb");
  Passivrb = Named(new QRadioButton(AdvGroupBox1), "Passivrb");
  for (QRadioButton* r : {Suprb, Normrb, Passivrb}) roles->addWidget(r, 1);
  // The three buttons share a parent, so Qt keeps them exclusive; with this one preset, a user who
  // picks nothing joins with role 1.
  Normrb->setChecked(true);
  AdvPanel1 = Named(new QWidget(Panel1), "AdvPanel1");
  auto* call = new QVBoxLayout(AdvPanel1);
  StartConf = Named(new QToolButton(AdvPanel1), "StartConf");
  StartConf->setToolButtonStyle(Qt::ToolButtonIconOnly);
  StartConf->setIconSize(QSize(48, 48));
  StartConf->setAutoRaise(true);
  // No textChanged comes for a field that starts empty, so the button's first state is set by
  // hand.
  StartConf->setEnabled(false);
  QVIsOpen = Named(new QLabel(AdvPanel1), "QVIsOpen");
  QVIsOpen->setWordWrap(true);
  QVIsOpen->setAlignment(Qt::AlignCenter);
  QVIsOpen->setMinimumSize(350, 37);
  QVIsOpen->hide();
  call->addWidget(StartConf, 0, Qt::AlignHCenter);
  call->addWidget(QVIsOpen);
  panel->addWidget(AdvGroupBox2);
  panel->addWidget(AdvGroupBox1);
  panel->addWidget(AdvPanel1);
  column->addWidget(Panel1, 1);

  connect(ConfName, &QLineEdit::textChanged, this, [this] { Quietly([this] { CallButtonRule(); }); });
  connect(PINName, &QLineEdit::textChanged, this, [this] { Quietly([this] { CallButtonRule(); }); });
  // Return obeys the same rule as the button. While MakeACall(false) holds, the button is hidden
  // rather than disabled, but the room field itself is disabled then and receives no keys.
  connect(ConfName, &QLineEdit::returnPressed, this, [this] {
    if (StartConf->isEnabled()) StartConfClick();
  });
  // clicked comes from the user alone; ticking the box from code would not show the PIN field.
  connect(PIN, &QCheckBox::clicked, this, [this] { Quietly([this] { PINClick(); }); });
  PINName->installEventFilter(this);
  connect(StartConf, &QToolButton::clicked, this, [this] { StartConfClick(); });
  FinishControls();
  if (!AM || !AM->_CPortalSlave) return;
  TAM::SetLabelColour(QVIsOpen, conference::kWarningRed);
  Image1->setPixmap(SkinPicture(AM->symbolcallpath));
  Quietly([this] { UpdateGuiForSelectedLanguage(Lang); });
  Quietly([this] { SetGUI(); });
  Quietly([this] {
    StartConf->setIcon(SkinIcon(AM->makecallenabledpath, AM->makecalldisabledpath, AM->makecallrolloverpath));
  });
}

void TKOVEClient::UpdateGuiForSelectedLanguage(int language) {
  Lang = language;
  // In Arabic the title band and the window caption read the English column, while the labels read
  // the Arabic one and the layout turns right to left.
  const int titleColumn = language == language::Arabic ? language::English : language;
  setWindowTitle(CaptionOf(265, titleColumn));
  PanelTitle->setText(MSG_LKoveMsgStr(265, titleColumn));
  conflbl->setText(MSG_LKoveMsgStr(266, language));
  Suprb->setText(MSG_LKoveMsgStr(267, language));
  Normrb->setText(MSG_LKoveMsgStr(268, language));
  Passivrb->setText(MSG_LKoveMsgStr(269, language));
  StartConf->setText(MSG_LKoveMsgStr(39, language));
  StartConf->setToolTip(MSG_KoveButtHintStr(24, language));
  QVIsOpen->setText(MSG_LKoveMsgStr(278, language));
  setLayoutDirection(language == language::Arabic ? Qt::RightToLeft : Qt::LeftToRight);
}

void TKOVEClient::SetGUI() {
  PanelTitle->setFont(Verdana(_FontSize + 5));
  for (QWidget* w : std::initializer_list<QWidget*>{conflbl, Suprb, Normrb, Passivrb, StartConf, PIN, ConfName, PINName})
    w->setFont(Verdana(_FontSize));
  QVIsOpen->setFont(Verdana(_FontSize, true));
}

// Without the PIN box a room is enough; with it both fields need text. Room "100" with the box
// ticked and no PIN leaves the button off, and typing "7" as the PIN switches it on.
void TKOVEClient::CallButtonRule() {
  const bool room = !Trimmed(ConfName).empty();
  StartConf->setEnabled(PIN->isChecked() ? room && !Trimmed(PINName).empty() : room);
}

// The rule runs again because ticking the box with an empty PIN must switch the button off at
// once. Unticking only hides the PIN: its text stays in the field, and StartConfClick leaves it
// out.
void TKOVEClient::PINClick() {
  PINName->setVisible(PIN->isChecked());
  if (PIN->isChecked() && PINName->isEnabled()) PINName->setFocus();
  CallButtonRule();
}

void TKOVEClient::MakeACall(bool enable) {
  for (QWidget* w : std::initializer_list<QWidget*>{conflbl, ConfName, Suprb, Normrb, Passivrb, PIN})
    w->setEnabled(enable);
  // Shown with the ticked box, whether or not the dialog is on screen now.
  if (!PINName->isHidden()) PINName->setEnabled(enable);
  // Hiding keeps the enabled state that CallButtonRule set last, so the button comes back as the
  // fields require.
  StartConf->setVisible(enable);
  QVIsOpen->setVisible(!enable);
}

// The dialog stays open only for input the user can correct: no room, no role, or text that cannot
// be carried over. It closes after a start, after the message that the media client is not
// installed, and after an exception, which ends here.
void TKOVEClient::StartConfClick() {
  if (!AM || !AM->_CPortalSlave) return;
  TAM& am = *AM;
  bool closes = true;
  try {
    TCPortalSlave& session = *am._CPortalSlave;
    const std::string folder = session.ReadQuorvanePath();
    if (!conference::InstalledProgram(folder, conference::kMediaClient)) {
      conference::Warn(am, 136);
      am.ShowQVMessage(this, MSG_LKoveMsgStr(136, Lang), 1, 1);
    } else {
      const std::string room = Trimmed(ConfName);
      // Zero stands for no role chosen. When both room and role are missing, the message about the
      // room (270) wins over the one about the role (271).
      const int role = Suprb->isChecked() ? 2 : Normrb->isChecked() ? 1 : Passivrb->isChecked() ? 3 : 0;
      if (room.empty() || role == 0) {
        closes = false;
        am.ShowQVMessage(this, MSG_LKoveMsgStr(room.empty() ? 270 : 271, Lang), 1, 1);
      } else if (!typedtext::Carried(ConfName, ConfName->text(), Lang) ||
                 (PIN->isChecked() && !typedtext::Carried(PINName, PINName->text(), Lang))) {
        // The media client would be given another room or PIN than the one typed.
        closes = false;
      } else {
        // The PIN is passed only while its box is ticked; a PIN typed earlier and then unticked
        // goes as an empty string.
        session.StartQuorvane(room, role, folder, false, PIN->isChecked() ? Trimmed(PINName) : std::string());
      }
    }
  } catch (const std::exception&) {
  }
  if (closes) close();
}

bool TKOVEClient::eventFilter(QObject* watched, QEvent* event) {
  // A click in the PIN selects the whole of it: a PIN is typed anew.
  if (watched == PINName && event->type() == QEvent::MouseButtonRelease) PINName->selectAll();
  // The release is handed on after the selection, not swallowed, so normal handling continues.
  return TAgentForm::eventFilter(watched, event);
}
