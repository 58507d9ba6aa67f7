/*
 * Asks for a user name and password and reports the outcome through clickType and the dialog's
 * finished() signal. The OK button and Enter both lead to OKClick(), which checks the two texts
 * before it accepts; Cancel and closing the window reject. Whoever shows the form again must first
 * set clickType back to -1, because the class gives it that value only at construction.
 */
#include "agent/dialogs/authproxy.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "agent/forms.h"
#include "agent/tam.h"
#include "agent/typedtext.h"
#include "foundation/texts.h"

namespace {
constexpr int kMaxCredential = 256;
}

TAUTHPROXY::TAUTHPROXY() : TAgentForm("AUTHPROXY") {
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Modal to the main window it is shown over, without a loop of its own.
  setWindowModality(Qt::WindowModal);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 8);
  std::tie(TitlePanel, Image1, PanelTitle) = AddTitleBand(column);

  Panel1 = Named(new QWidget(this), "Panel1");
  auto* panel = new QVBoxLayout(Panel1);
  ProxyFoundLbl = Named(new QLabel(Panel1), "ProxyFoundLbl");
  ProxyFoundLbl->setWordWrap(true);
  panel->addWidget(ProxyFoundLbl);
  GroupBox1 = Named(new QGroupBox(Panel1), "GroupBox1");
  auto* fields = new QGridLayout(GroupBox1);
  PxyName = Named(new QLabel(GroupBox1), "PxyName");
  PxyUserBox = Named(new QLineEdit(GroupBox1), "PxyUserBox");
  PxyPass = Named(new QLabel(GroupBox1), "PxyPass");
  PxyPassBox = Named(new QLineEdit(GroupBox1), "PxyPassBox");
  PxyPassBox->setEchoMode(QLineEdit::Password);
  for (QLineEdit* box : {PxyUserBox, PxyPassBox}) {
    box->setMaxLength(kMaxCredential);
    // The filter sees a key press before the box does, which lets eventFilter() take Enter away
    // from it.
    box->installEventFilter(this);
  }
  fields->addWidget(PxyName, 0, 0);
  fields->addWidget(PxyUserBox, 0, 1);
  fields->addWidget(PxyPass, 1, 0);
  fields->addWidget(PxyPassBox, 1, 1);
  fields->setColumnStretch(1, 1);
  panel->addWidget(GroupBox1);
  auto* buttons = new QHBoxLayout();
  OK = Named(new QPushButton(Panel1), "OK");
  Cancel = Named(new QPushButton(Panel1), "Cancel");
  buttons->addStretch(1);
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);
  panel->addLayout(buttons);
  column->addWidget(Panel1, 1);
  connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(Cancel, &QPushButton::clicked, this, [this] {
    // Set before reject(), which emits finished(): a directly connected listener reads clickType
    // during that call.
    clickType = 0;
    reject();
  });
  FinishControls();
  // Three separate guards, so an exception in one step does not keep the next from running.
  if (AM) Quietly([this] { Image1->setPixmap(QPixmap(QString::fromStdString(AM->symbolpath))); });
  Quietly([this] { UpdateGuiForSelectedLanguage(Lang); });
  Quietly([this] { SetGUI(); });
}

void TAUTHPROXY::UpdateGuiForSelectedLanguage(int language) {
  // Lang comes first because CaptionOf(320) reads it, while the other texts take `language`
  // directly.
  Lang = language;
  setWindowTitle(CaptionOf(320));
  PanelTitle->setText(MSG_LKoveMsgStr(320, language));
  ProxyFoundLbl->setText(MSG_LKoveMsgStr(317, language));
  PxyName->setText(MSG_LKoveMsgStr(65, language));
  PxyPass->setText(MSG_LKoveMsgStr(66, language));
  OK->setText(MSG_LKoveMsgStr(318, language));
  Cancel->setText(MSG_LKoveMsgStr(319, language));
  setLayoutDirection(language == language::Arabic ? Qt::RightToLeft : Qt::LeftToRight);
}

void TAUTHPROXY::SetGUI() {
  for (QWidget* w : std::initializer_list<QWidget*>{PxyName, PxyPass, OK, Cancel, PxyUserBox, PxyPassBox})
    w->setFont(Verdana(_FontSize));
  // With a base size of 9 the title gets 12 points and the fields and buttons 9.
  PanelTitle->setFont(Verdana(_FontSize + 3));
  ProxyFoundLbl->setFont(Verdana(_FontSize, true));
}

void TAUTHPROXY::showEvent(QShowEvent* event) {
  TAgentForm::showEvent(event);
  if (PxyUserBox->isVisible()) PxyUserBox->setFocus();
}

void TAUTHPROXY::OKClick() {
  // The user name is checked before the password. The first text that Carried() refuses ends the
  // click, with the prompt still open and clickType unchanged.
  for (QLineEdit* box : {PxyUserBox, PxyPassBox})
    if (!typedtext::Carried(box, box->text(), Lang)) return;
  clickType = 1;
  accept();
}

void TAUTHPROXY::closeEvent(QCloseEvent* event) {
  // Closed without a button: the question still gets its answer, as "closed otherwise".
  event->ignore();
  // clickType stays as it was, which is how a listener tells this from Cancel's 0.
  reject();
}

bool TAUTHPROXY::eventFilter(QObject* watched, QEvent* event) {
  // Enter in either box answers OK, also with empty boxes. Taken at the
  // press, it answers once: not a second time through the dialog's default
  // button, nor at its release, which may meet a prompt shown again.
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Key_Return is the main keyboard's key and Key_Enter the keypad's.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OKClick();
      return true;
    }
  }
  return TAgentForm::eventFilter(watched, event);
}
