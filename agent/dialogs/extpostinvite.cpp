/*
 * Builds the e-mail invitation dialog and sends its guest addresses on the shown session. The
 * constructor makes the controls and hands the address edit, the Add button and the table to a
 * TGuestMailList, which calls SendButtonRule back when the list changes. StartConfClick checks the
 * session's state, collects the addresses, sends them, reports the result, then empties the list
 * and closes. FormShow sets both buttons again from the current contents whenever the dialog is
 * shown.
 */
#include "agent/dialogs/extpostinvite.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "agent/conferencestate.h"
#include "agent/dialogs/guestmaillist.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "foundation/texts.h"

TExtPostInvite::TExtPostInvite() : TAgentForm("ExtPostInvite", true) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 6);
  std::tie(TitlePanel, Image1, PanelTitle) = AddTitleBand(column);

  Panel1 = Named(new QWidget(this), "Panel1");
  auto* panel = new QVBoxLayout(Panel1);
  ConferenceLbl = Named(new QLabel(Panel1), "ConferenceLbl");
  ParamBox = Named(new QGroupBox(Panel1), "ParamBox");
  auto* box = new QVBoxLayout(ParamBox);
  ParamPanel = Named(new QWidget(ParamBox), "ParamPanel");
  box->addWidget(ParamPanel);
  auto* grid = new QGridLayout(ParamPanel);
  anonlbl = Named(new QLabel(ParamPanel), "anonlbl");
  anoninfo = Named(new QLabel(ParamPanel), "anoninfo");
  anoninfo->setWordWrap(true);
  NewMail = Named(new QLineEdit(ParamPanel), "NewMail");
  ADD = Named(new QToolButton(ParamPanel), "ADD");
  ADD->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  AnonList = Named(new QTableWidget(1, 2, ParamPanel), "AnonList");
  StartConf = Named(new QToolButton(ParamPanel), "StartConf");
  StartConf->setToolButtonStyle(Qt::ToolButtonIconOnly);
  StartConf->setIconSize(QSize(48, 48));
  StartConf->setAutoRaise(true);
  QVIsOpen = Named(new QLabel(ParamPanel), "QVIsOpen");
  QVIsOpen->setWordWrap(true);
  QVIsOpen->setAlignment(Qt::AlignCenter);
  grid->addWidget(anonlbl, 0, 0, 1, 2);
  grid->addWidget(anoninfo, 1, 0, 1, 2);
  grid->addWidget(NewMail, 2, 0);
  grid->addWidget(ADD, 2, 1);
  grid->addWidget(AnonList, 3, 0, 1, 2);
  grid->addWidget(StartConf, 4, 0, 1, 2, Qt::AlignHCenter);
  grid->addWidget(QVIsOpen, 5, 0, 1, 2);
  grid->setColumnStretch(0, 1);
  panel->addWidget(ConferenceLbl);
  panel->addWidget(ParamBox, 1);
  column->addWidget(Panel1, 1);
  QVIsOpen->hide();

  // The callback reads _guests, which is still null while this constructor call runs. That holds
  // because TGuestMailList's constructor fills the table through Clear, which does not report a
  // change.
  _guests = new TGuestMailList(NewMail, ADD, AnonList, {NewMail}, [this] { SendButtonRule(); });
  ADD->setEnabled(false);
  StartConf->setEnabled(false);
  connect(StartConf, &QToolButton::clicked, this, [this] { StartConfClick(); });
  FinishControls();
  NewMail->setFocus();
  // Texts, fonts and pictures come from here on, and the pictures are read from AM; without it the
  // dialog keeps its bare controls.
  if (!AM) return;
  Quietly([this] {
    TAM::SetLabelColour(QVIsOpen, conference::kWarningRed);
    Image1->setPixmap(SkinPicture(AM->symbolcallpath));
    if (AM->Is120Dpi()) {
      QVIsOpen->setMinimumSize(480, 37);
      ParamBox->setMinimumWidth(505);
    } else {
      QVIsOpen->setMinimumSize(380, 37);
    }
    UpdateGuiForSelectedLanguage(Lang);
    SetGUI();
    StartConf->setIcon(SkinIcon(AM->makecallenabledpath, AM->makecalldisabledpath, AM->makecallrolloverpath));
    ADD->setIcon(SkinIcon(AM->addanonimousenpath, AM->addanonimousdispath));
    _guests->SetRemovePicture(AM->deleteext);
  });
}

void TExtPostInvite::UpdateGuiForSelectedLanguage(int language) {
  Lang = language;
  setWindowTitle(CaptionOf(102));
  PanelTitle->setText(MSG_LKoveMsgStr(102, language));
  _guests->SetRemoveHint(MSG_KoveButtHintStr(28, language));
  // In Arabic the button takes the English text, while its hint stays in the chosen language.
  ADD->setText(MSG_LKoveMsgStr(34, language == language::Arabic ? language::English : language));
  ADD->setToolTip(MSG_KoveButtHintStr(27, language));
  anonlbl->setText(MSG_LKoveMsgStr(325, language));
  anoninfo->setText(MSG_LKoveMsgStr(324, language) + QLatin1Char(':'));
  StartConf->setText(MSG_LKoveMsgStr(39, language));
  StartConf->setToolTip(MSG_KoveButtHintStr(29, language));
  ConferenceLbl->setText(MSG_LKoveMsgStr(128, language));
  QVIsOpen->setText(MSG_LKoveMsgStr(21, language));
  setLayoutDirection(language == language::Arabic ? Qt::RightToLeft : Qt::LeftToRight);
}

void TExtPostInvite::SetGUI() {
  // Every control inherits it; the ones that differ follow.
  setFont(Verdana(_FontSize));
  // With a _FontSize of 8 the list gets 7 and the title 13. These calls must come after the
  // dialog's own setFont, which sets the size for the rest.
  AnonList->setFont(Verdana(_FontSize - 1));
  PanelTitle->setFont(Verdana(_FontSize + 5));
  for (QLabel* l : {anonlbl, ConferenceLbl, QVIsOpen}) l->setFont(Verdana(_FontSize, true));
}

void TExtPostInvite::MakeACall(bool enable) {
  for (QWidget* w : std::initializer_list<QWidget*>{anoninfo, AnonList, ADD, NewMail}) w->setEnabled(enable);
  // The loop has just enabled ADD whatever the edit holds, so the address is judged again and ADD
  // goes off if it is not valid. StartConf is only shown or hidden here; whether it is enabled
  // stays with SendButtonRule.
  if (enable) _guests->NewMailChange();
  StartConf->setVisible(enable);
  QVIsOpen->setVisible(!enable);
}

void TExtPostInvite::SendButtonRule() { StartConf->setEnabled(_guests->GuestListed()); }

void TExtPostInvite::showEvent(QShowEvent* event) {
  TAgentForm::showEvent(event);
  FormShow();
}

void TExtPostInvite::FormShow() {
  if (!AM) return;
  try {
    if (NewMail->isVisible() && NewMail->isEnabled()) NewMail->setFocus();
    SendButtonRule();
    _guests->NewMailChange();
  } catch (const std::exception& e) {
    AM->LogException(e);
    AM->LogMsg("ERROR in TExtPostInvite.FormShow()", 5);
  }
}

void TExtPostInvite::StartConfClick() {
  if (!AM || !AM->_CPortalSlave || !AM->_CPortalSlave1 || !AM->_CPortalSlave2) return;
  TAM& am = *AM;
  TCPortalSlave& shown = *am._CPortalSlave;
  // The state is looked up by the shown session's core id. In any state but 3 the user gets a
  // warning, both invitation actions go off, and the dialog stays open with its list untouched.
  if (!am.QuorvaneExists() || am.PerSession(shown.CoreId()).FMYState != 3) {
    conference::Warn(am, 212);
    for (const char* name : {"PostInvite_PM", "CCSel_PM"}) am.Action(name)->setEnabled(false);
    return;
  }
  std::unique_ptr<StringList> addresses = _guests->Addresses();
  try {
    // Stays null: this request carries e-mail guests and no contacts.
    std::unique_ptr<StringList> noContacts;
    const int result = shown.send_KOVE_POST_INVITE(noContacts, addresses, true);
    conference::ShowCallRequestResult(am, result, -1, 213);
  } catch (const std::exception& e) {
    am.LogException(e);
    am.LogMsg("ERROR in TExtPostInvite.StartConfClick()", 5);
  }
  // Reached after an exception too, since the catch only logs it, so the list is emptied either
  // way. Clear reports no change; the send button is brought in line by FormShow at the next
  // showing.
  _guests->Clear();
  close();
}
