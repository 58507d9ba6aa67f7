/*
 * Offers an update and passes the answer on to the main window. Yes and No each call their handler
 * in the main window and then close the form, which TAgentForm turns into hiding. Closing it by
 * the title bar or through the "never" box calls neither handler. The "never" box works on the
 * main window's settings object and needs both a confirmation and a successful save.
 */
#include "agent/dialogs/boxupdate.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "agent/forms.h"
#include "agent/tam.h"
#include "foundation/settings.h"
#include "foundation/texts.h"

TBOXUPDATE::TBOXUPDATE() : TAgentForm("BOXUPDATE", true) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 8);
  std::tie(TitlePanel, Image2, PanelTitle) = AddTitleBand(column, "Image2");

  Panel1 = Named(new QWidget(this), "Panel1");
  auto* panel = new QVBoxLayout(Panel1);
  mMsg_ = Named(new QLabel(Panel1), "mMsg_");
  mMsg_->setWordWrap(true);
  mMsg_->setMinimumWidth(320);
  panel->addWidget(mMsg_);
  NeverUpdate = Named(new QCheckBox(Panel1), "NeverUpdate");
  panel->addWidget(NeverUpdate);
  auto* buttons = new QHBoxLayout();
  ConYes = Named(new QPushButton(Panel1), "ConYes");
  ConNO = Named(new QPushButton(Panel1), "ConNO");
  buttons->addStretch(1);
  buttons->addWidget(ConYes);
  buttons->addWidget(ConNO);
  panel->addLayout(buttons);
  column->addWidget(Panel1, 1);
  connect(ConYes, &QPushButton::clicked, this, [this] { ConYesClick(); });
  connect(ConNO, &QPushButton::clicked, this, [this] { ConNOClick(); });
  // clicked() is not emitted by setChecked(), so NeverUpdateClick() can untick the box without
  // calling itself again.
  connect(NeverUpdate, &QCheckBox::clicked, this, [this] { Quietly([this] { NeverUpdateClick(); }); });
  FinishControls();
  if (AM) Quietly([this] { Image2->setPixmap(QPixmap(QString::fromStdString(AM->symbolupdatepath))); });
  Quietly([this] { UpdateGuiForSelectedLanguage(Lang); });
  Quietly([this] { SetGUI(); });
}

void TBOXUPDATE::UpdateGuiForSelectedLanguage(int language) {
  // Lang must be set before CaptionOf(323), which reads it.
  Lang = language;
  setWindowTitle(CaptionOf(323));
  PanelTitle->setText(MSG_LKoveMsgStr(323, language));
  ConYes->setText(MSG_LKoveMsgStr(47, language));
  ConNO->setText(MSG_LKoveMsgStr(48, language));
  NeverUpdate->setText(MSG_LKoveMsgStr(321, language));
  mMsg_->setText(MSG_LKoveMsgStr(322, language));
  setLayoutDirection(language == language::Arabic ? Qt::RightToLeft : Qt::LeftToRight);
}

void TBOXUPDATE::SetGUI() {
  PanelTitle->setFont(Verdana(_FontSize + 3));
  mMsg_->setFont(Verdana(_FontSize));
  // One point below the base size: with 9, the buttons and the check box get 8, the message 9 and
  // the title 12.
  for (QWidget* w : std::initializer_list<QWidget*>{ConYes, ConNO, NeverUpdate}) w->setFont(Verdana(_FontSize - 1));
}

void TBOXUPDATE::showEvent(QShowEvent* event) {
  TAgentForm::showEvent(event);
  ConYes->setFocus();
}

void TBOXUPDATE::ConYesClick() {
  if (AM) AM->OnUpdateBoxYes();
  close();
}

void TBOXUPDATE::ConNOClick() {
  if (AM) AM->OnUpdateBoxNo();
  close();
}

void TBOXUPDATE::NeverUpdateClick() {
  // A click that clears the tick ends here and saves nothing.
  if (!NeverUpdate->isChecked() || !AM || !AM->_IniMngKOVE) return;
  // Only the answer 1 counts as yes; another result takes the tick back.
  const bool sure = AM->ShowQVConfirmation(this, MSG_LKoveMsgStr(335, AM->lang), 3, 2, true) == 1;
  if (!sure) {
    NeverUpdate->setChecked(false);
    return;
  }
  TIniMngKOVE& settings = *AM->_IniMngKOVE;
  // Kept so that a failed save can restore the value in memory, which would otherwise say 0 while
  // the save had not succeeded.
  const int before = settings.wantupdate;
  settings.wantupdate = 0;
  if (!settings.SaveWantUpdate()) {
    // Not kept: the user may answer again.
    settings.wantupdate = before;
    NeverUpdate->setChecked(false);
    return;
  }
  close();
}
