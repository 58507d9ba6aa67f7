/*
 * Composes a contact request: it fills a memo from a translated template, holds the typed text
 * within its limits and passes the confirmation to the main window's search grid. Every showing
 * runs FormShow, which reads the name labels the caller has set, so those must be filled before
 * the window is shown. While the user types, eventFilter stops surplus line breaks before they
 * reach the memo and KeepWithinLimit cuts surplus characters afterwards. InviteBtnClick checks the
 * text, reports the row in InvRow and closes; Message gives the memo in its transmitted form.
 */
#include "agent/dialogs/invconta.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include "agent/forms.h"
#include "agent/italicfont.h"
#include "agent/tam.h"
#include "agent/typedtext.h"
#include "foundation/texts.h"
#include "platform/codepage.h"
#include "serverlink/session/tcportalslave.h"

TInvConta::TInvConta() : TAgentForm("InvConta", true) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* column = new QVBoxLayout(this);
  SendReqLbl = Named(new QLabel(this), "SendReqLbl");
  SendReqLbl->setWordWrap(true);
  column->addWidget(SendReqLbl);
  auto* names = new QVBoxLayout();
  names->setSpacing(2);
  names->setContentsMargins(12, 4, 0, 8);
  NameC = Named(new QLabel(this), "NameC");
  NameA = Named(new QLabel(this), "NameA");
  NameR = Named(new QLabel(this), "NameR");
  for (QLabel* l : {NameC, NameA, NameR}) names->addWidget(l);
  column->addLayout(names);
  DbIdInv = Named(new QLabel(this), "DbIdInv");
  DbIdInv->hide();
  MsgLbl = Named(new QTextEdit(this), "MsgLbl");
  MsgLbl->setAcceptRichText(false);
  MsgLbl->setTabChangesFocus(false);
  MsgLbl->setMinimumSize(320, 120);
  MsgLbl->installEventFilter(this);
  column->addWidget(MsgLbl, 1);
  ChangeMsg = Named(new QLabel(this), "ChangeMsg");
  column->addWidget(ChangeMsg);
  auto* buttons = new QHBoxLayout();
  InviteBtn = Named(new QPushButton(this), "InviteBtn");
  AnnullaBtn = Named(new QPushButton(this), "AnnullaBtn");
  buttons->addStretch(1);
  buttons->addWidget(InviteBtn);
  buttons->addWidget(AnnullaBtn);
  column->addLayout(buttons);
  connect(MsgLbl, &QTextEdit::textChanged, this, [this] { KeepWithinLimit(); });
  connect(InviteBtn, &QPushButton::clicked, this, [this] { InviteBtnClick(); });
  connect(AnnullaBtn, &QPushButton::clicked, this, [this] { close(); });
  FinishControls();
  // Icons, texts and fonts are all applied below this check, so without a main window the controls
  // exist but stay bare.
  if (!AM) return;
  Quietly([this] {
    InviteBtn->setIcon(SkinIcon(AM->invsendpath, {}));
    AnnullaBtn->setIcon(SkinIcon(AM->invcancpath, {}));
  });
  Quietly([this] { UpdateGuiForSelectedLanguage(Lang); });
  Quietly([this] { SetGUI(); });
}

void TInvConta::UpdateGuiForSelectedLanguage(int language) {
  Lang = language;
  setWindowTitle(CaptionOf(346));
  ChangeMsg->setText(MSG_LKoveMsgStr(347, language));
  InviteBtn->setText(MSG_LKoveMsgStr(348, language));
  AnnullaBtn->setText(MSG_LKoveMsgStr(319, language));
  SendReqLbl->setText(MSG_LKoveMsgStr(350, language));
  InviteBtn->setToolTip(InviteBtn->text());
  AnnullaBtn->setToolTip(AnnullaBtn->text());
  setLayoutDirection(language == language::Arabic ? Qt::RightToLeft : Qt::LeftToRight);
  SetItalics();
}

// The choice of italics depends on the label's current text, so this has to run again after each
// change of text: on a language change, in SetGUI and once FormShow finds the caller's role in
// NameR.
void TInvConta::SetItalics() {
  NameR->setFont(ItalicWhereDrawn(Verdana(_FontSize - 1), NameR->text()));
  ChangeMsg->setFont(ItalicWhereDrawn(Verdana(_FontSize - 2), ChangeMsg->text()));
}

void TInvConta::SetGUI() {
  NameC->setFont(Verdana(_FontSize + 2, true));
  NameA->setFont(Verdana(_FontSize - 1));
  SetItalics();
  QPalette grey = ChangeMsg->palette();
  grey.setColor(QPalette::WindowText, Qt::gray);
  ChangeMsg->setPalette(grey);
  for (QPushButton* b : {InviteBtn, AnnullaBtn}) b->setFont(Verdana(_FontSize));
  MsgLbl->setFont(Verdana(_FontSize - 1));
  SendReqLbl->setFont(Verdana(_FontSize - 1));
}

void TInvConta::showEvent(QShowEvent* event) {
  TAgentForm::showEvent(event);
  Quietly([this] { FormShow(); });
}

void TInvConta::FormShow() {
  // Without a portal session there is no own name to put into the template, and the memo keeps the
  // text it had.
  if (!AM || !AM->_CPortalSlave) return;
  QString message = MSG_LKoveMsgStr(349, Lang);
  message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  message.replace(QStringLiteral("_$_\u00A3_UN_\u00A3_$_"), NameC->text());
  message.replace(QStringLiteral("$_M_N_$"), platform::fromCodePage(AM->_CPortalSlave->Name()));
  // This fires textChanged, so a filled-in template longer than kMaxMessage is cut by
  // KeepWithinLimit just like typed text.
  MsgLbl->setPlainText(message);
  InviteBtn->setFocus();
  // What the caller knows of company and role decides which lines show.
  NameA->setVisible(!NameA->text().isEmpty());
  NameR->setVisible(!NameR->text().isEmpty());
  SetItalics();
}

void TInvConta::InviteBtnClick() {
  // When the check returns false the window stays open with the text intact, and the search grid
  // hears nothing.
  if (!typedtext::Carried(MsgLbl, MsgLbl->toPlainText(), Lang)) return;
  if (AM) AM->grid_search_newClickCell(nullptr, InvRow, 2);
  close();
}

// The length limit applies before this conversion: 146 letters and 4 line breaks make 150
// characters in the memo but 154 here.
std::string TInvConta::Message() const {
  // The memo keeps its lines apart with LF; the request carries CR LF.
  return platform::toCodePage(MsgLbl->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

bool TInvConta::eventFilter(QObject* watched, QEvent* event) {
  if (watched == MsgLbl && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Returning true swallows the key. With five blocks in the memo Enter does nothing; with four
    // it still adds the fifth.
    if (enter && MsgLbl->document()->blockCount() >= kMaxLines) return true;
  }
  return TAgentForm::eventFilter(watched, event);
}

void TInvConta::KeepWithinLimit() {
  const QString text = MsgLbl->toPlainText();
  if (text.size() <= kMaxMessage) return;
  QTextCursor cursor = MsgLbl->textCursor();
  // The cursor is read before the text is replaced, because setPlainText moves it to the start.
  // With 155 characters and the cursor at 153 it ends at 150; a cursor at 40 stays at 40.
  const int at = std::min(cursor.position(), kMaxMessage);
  // Without the blocker, setPlainText would emit textChanged and enter this method again.
  const QSignalBlocker quiet(MsgLbl);
  MsgLbl->setPlainText(text.left(kMaxMessage));
  cursor = MsgLbl->textCursor();
  cursor.setPosition(at);
  MsgLbl->setTextCursor(cursor);
}
