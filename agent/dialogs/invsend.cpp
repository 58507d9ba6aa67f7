/*
 * Lists the requests the user has sent and lets each be withdrawn. It runs on the shared grid
 * logic with a single button column: a click sends the withdrawal to the server, and the row
 * disappears when ModifyList later receives the delete. Records are stored unlocked and nothing
 * here changes that, so rows keep the normal text colour.
 */
#include "agent/dialogs/invsend.h"

#include <QLabel>
#include <QTableWidget>

#include "agent/forms.h"
#include "agent/tam.h"
#include "foundation/texts.h"
#include "platform/codepage.h"
#include "serverlink/session/tcportalslave.h"

TInvSend::TInvSend() : TInviteListForm("InvSend", "InvSendLbl", 4, QSize(524, 324)) {
  InvSendLbl = EmptyLbl;
  if (!AM) return;
  Quietly([this] { AM->LoadGridLayout(grid_invite, AM->invsendtxtpath, AM->invsendtxt120path, "grid_invite"); });
  grid_invite->setColumnHidden(_idColumn, true);
  Quietly([this] { UpdateGuiForSelectedLanguage(Lang); });
  Quietly([this] { SetGUI(); });
}

void TInvSend::UpdateGuiForSelectedLanguage(int language) {
  Lang = language;
  setWindowTitle(CaptionOf(351));
  IntroLbl->setText(MSG_LKoveMsgStr(352, language));
  InvSendLbl->setText(MSG_LKoveMsgStr(353, language));
  _cancel = MSG_LKoveMsgStr(319, language);
  _hintmsg = MSG_LKoveMsgStr(364, language);
  setLayoutDirection(language == language::Arabic ? Qt::RightToLeft : Qt::LeftToRight);
  // The buttons are made anew because each keeps the caption it was created with; _cancel must
  // already hold the new text.
  for (int row = 0; row < _rows.size(); ++row) ShowButtons(row);
}

void TInvSend::ModifyList(int dbId, const std::string& name, const std::string& text, TDateTime time,
                          int operation) {
  if (!AM || dbId == -1) return;
  if (operation == 0) {
    if (_rows.add({dbId, name, Reduced(text), time, false})) ShowRow(_rows.size() - 1);
  } else if (operation == 1) {
    const int row = _rows.remove(dbId);
    // remove gives the row the record had, or -1 for an id not listed; the grid drops that same
    // row so that both stay aligned.
    if (row != -1) grid_invite->removeRow(row);
  }
  FormShow();
}

// There is no check for a record here, so the row must be below _rows.size(), as it is in ShowRow
// and in the language loop.
void TInvSend::ShowButtons(int row) { PutButton(row, kCancelColumn, _cancel, palette().color(QPalette::ButtonText)); }

void TInvSend::AnswerCell(int row, int column) {
  if (column != kCancelColumn || !AM || !AM->_CPortalSlave) return;
  TCPortalSlave& session = *AM->_CPortalSlave;
  // The own id stands first, as the sender of the request, and the addressee's second; the answer
  // code 0 marks the withdrawal.
  session.send_KOVE_RESPONSE_NEW_CONTACT(session.PortSlaveDbId(), _rows.at(row)->id, 0, "");
}

QString TInvSend::BalloonOf(const invitelist::TInviteRow& row) const {
  return invitelist::BalloonText(BalloonPicture(), MSG_LKoveMsgStr(361, Lang) + QStringLiteral(": "),
                                 platform::fromCodePage(row.user), QString(),
                                 platform::fromCodePage(row.message));
}

QString TInvSend::ButtonHint(const invitelist::TInviteRow&, int column) const {
  return column == kCancelColumn ? _cancel : QString();
}
