/*
 * Lists the requests received from others and sends the user's answer to each. ModifyList applies
 * a server event to _rows first and to the grid after it, so that both keep the same order.
 * AnswerOf maps a row's lock state and the clicked column to an answer code, and both AnswerCell
 * and ButtonHint use it, so hints appear over exactly the button cells that answer. A click sends
 * a message and leaves the row as it is; the changed look comes with a later ModifyList.
 */
#include "agent/dialogs/invrecv.h"

#include <QLabel>
#include <QTableWidget>

#include "agent/forms.h"
#include "agent/tam.h"
#include "foundation/texts.h"
#include "platform/codepage.h"
#include "serverlink/session/tcportalslave.h"

TInvRecv::TInvRecv() : TInviteListForm("InvRecv", "InvRecvLbl", 6, QSize(694, 324)) {
  InvRecvLbl = EmptyLbl;
  if (!AM) return;
  Quietly([this] { AM->LoadGridLayout(grid_invite, AM->invrecvtxtpath, AM->invrecvtxt120path, "grid_invite"); });
  // Column 6 holds the id as data and not for reading; it is hidden after the stored layout has
  // been applied.
  grid_invite->setColumnHidden(_idColumn, true);
  Quietly([this] { UpdateGuiForSelectedLanguage(Lang); });
  Quietly([this] { SetGUI(); });
}

void TInvRecv::UpdateGuiForSelectedLanguage(int language) {
  Lang = language;
  setWindowTitle(CaptionOf(359));
  IntroLbl->setText(MSG_LKoveMsgStr(362, language));
  InvRecvLbl->setText(MSG_LKoveMsgStr(363, language));
  _accept = MSG_LKoveMsgStr(354, language);
  _refuse = MSG_LKoveMsgStr(355, language);
  _unlock = MSG_LKoveMsgStr(356, language);
  _reflock = MSG_LKoveMsgStr(357, language);
  _hintmsg = MSG_LKoveMsgStr(364, language);
  setLayoutDirection(language == language::Arabic ? Qt::RightToLeft : Qt::LeftToRight);
  // Buttons keep the caption they were made with, so listed rows get new ones; the four captions
  // must be set before this loop.
  for (int row = 0; row < _rows.size(); ++row) ShowButtons(row);
}

void TInvRecv::ModifyList(int dbId, const std::string& name, const std::string& text, TDateTime time, int status,
                          int operation) {
  if (!AM || dbId == -1) return;
  if (operation == 0) {
    // A new record goes to the end, hence the last index. When add returns false the grid is left
    // untouched.
    if (_rows.add({dbId, name, Reduced(text), time, status != 0})) ShowRow(_rows.size() - 1);
  } else if (operation == 1) {
    const int row = _rows.remove(dbId);
    // The grid row must go together with the record, or every row below it would show and answer
    // for the wrong request.
    if (row != -1) grid_invite->removeRow(row);
  } else if (operation == 3) {
    const int row = _rows.find(dbId);
    invitelist::TInviteRow* record = _rows.at(row);
    // Back to normal, the request also takes the event's text; locking it, below, keeps the stored
    // message. An id that is not listed gives no record, and both cases are passed over.
    if (record && status == 0) {
      record->locked = false;
      record->message = Reduced(text);
      ShowRow(row);
    } else if (record && status == 3) {
      record->locked = true;
      ShowRow(row);
    }
  }
  FormShow();
}

void TInvRecv::ShowButtons(int row) {
  const invitelist::TInviteRow* record = _rows.at(row);
  if (!record) return;
  const QColor normal = palette().color(QPalette::ButtonText);
  if (record->locked) {
    // A row that was normal until now still holds these two widgets, and they would stay beside
    // Unlock. The third column needs no removal, as PutButton replaces its widget.
    grid_invite->removeCellWidget(row, kAcceptColumn);
    grid_invite->removeCellWidget(row, kRefuseColumn);
    PutButton(row, kLockColumn, _unlock, Qt::red);
    return;
  }
  PutButton(row, kAcceptColumn, _accept, normal);
  PutButton(row, kRefuseColumn, _refuse, normal);
  PutButton(row, kLockColumn, _reflock, normal);
}

namespace {
// The answer a click sends: 1 accept, 2 refuse, 3 lock, 4 unlock; 0 none.
int AnswerOf(bool locked, int column) {
  // On a locked row column 5 gives 4 and columns 3 and 4 give 0; on a normal row columns 3, 4 and
  // 5 give 1, 2 and 3.
  if (locked) return column == TInvRecv::kLockColumn ? 4 : 0;
  switch (column) {
    case TInvRecv::kAcceptColumn: return 1;
    case TInvRecv::kRefuseColumn: return 2;
    case TInvRecv::kLockColumn: return 3;
    default: return 0;
  }
}
}  // namespace

void TInvRecv::AnswerCell(int row, int column) {
  const int answer = AnswerOf(_rows.at(row)->locked, column);
  if (answer == 0 || !AM || !AM->_CPortalSlave) return;
  TCPortalSlave& session = *AM->_CPortalSlave;
  // The other user's id comes first and the own id second; TInvSend passes them the other way
  // round.
  session.send_KOVE_RESPONSE_NEW_CONTACT(_rows.at(row)->id, session.PortSlaveDbId(), answer, "");
}

// The fixed words follow the name here, so the leading part is empty and the space belongs to the
// trailing one.
QString TInvRecv::BalloonOf(const invitelist::TInviteRow& row) const {
  return invitelist::BalloonText(BalloonPicture(), QString(),
                                 platform::fromCodePage(row.user), QStringLiteral(" ") + MSG_LKoveMsgStr(360, Lang),
                                 platform::fromCodePage(row.message));
}

QString TInvRecv::ButtonHint(const invitelist::TInviteRow& row, int column) const {
  switch (AnswerOf(row.locked, column)) {
    case 1: return _accept;
    case 2: return _refuse;
    case 3: return _reflock;
    case 4: return _unlock;
    default: return QString();
  }
}
