// Recipient lists of the dialogs: the main window fills them from the shown
// session's contacts, carrying over the tree's or the list's own selection.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>

#include <unordered_set>

#include "agent/contacthandler.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/chatsingle.h"
#include "agent/dialogs/confkove.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "foundation/utility.h"
#include "platform/codepage.h"

using serverlink::TKOVEAgentPref;
using serverlink::TKOVEAgentPrefPool;

namespace {

// Paints column 0's picture centred in its cell, over the row's own
// background, so that a contact row costs no widget.
class CentredPictureDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Paints in two steps: the style draws the cell without text or picture, which keeps selection
  // and hover colours, and then the picture is drawn on top.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem background(option);
    initStyleOption(&background, index);
    // With this feature left on, the style would still lay out a decoration at the side of the
    // cell.
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    background.icon = QIcon();
    background.text.clear();
    const QWidget* view = background.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);
    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    if (picture.isNull()) return;
    // The size is in logical pixels: a 32 pixel picture with a device ratio of 2 takes 16. In a
    // cell 40 wide it then starts 12 from the edge.
    const QSize size = picture.deviceIndependentSize().toSize();
    painter->drawPixmap(QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect), picture);
  }
};

// A recipient list refilled: at most `rows` rows, the chosen ones selected
// in one step at the end.
class GridFill {
 public:
  // Clears the list and its selection, so a caller that wants to keep the selection must read it
  // before creating a GridFill.
  GridFill(QTableWidget& grid, int rows) : grid_(grid) {
    // The view does not own its delegate, the grid does as parent. Without this test each refill
    // would leave one more delegate behind until the grid is deleted.
    if (!dynamic_cast<CentredPictureDelegate*>(grid.itemDelegateForColumn(0)))
      grid.setItemDelegateForColumn(0, new CentredPictureDelegate(&grid));
    grid.clearSelection();
    grid.setRowCount(0);
    // The rows are made in one step, so that adding a contact does not insert a row each time.
    // Finish() cuts off what was not used.
    grid.setRowCount(rows);
  }

  // The picture (none leaves column 0 blank), the name and the id of the next row.
  void Add(const QPixmap* picture, const QString& name, const std::string& id, bool chosen) {
    // The item is created even without a picture, and setItem() hands it to the table. The pixmap
    // is copied into it, so the pointer need only last for this call.
    auto* cell = new QTableWidgetItem;
    if (picture) cell->setData(Qt::DecorationRole, *picture);
    grid_.setItem(row_, 0, cell);
    grid_.setItem(row_, 1, new QTableWidgetItem(name));
    // GetSelectedUserID() reads the id back from this column, so its place must not change on one
    // side alone.
    grid_.setItem(row_, 2, new QTableWidgetItem(QString::fromStdString(id)));
    // The range spans the whole row because GetSelectedUserID() asks isRowSelected(), which is
    // false when a column is left out.
    if (chosen) selected_.select(grid_.model()->index(row_, 0), grid_.model()->index(row_, grid_.columnCount() - 1));
    ++row_;
  }
  // Drops the rows not filled and selects the chosen ones; the row count.
  int Finish() {
    // Ten contacts of which four were skipped leave six rows.
    grid_.setRowCount(row_);
    // One select() for all chosen rows raises one selection change instead of one per contact.
    if (!selected_.isEmpty()) grid_.selectionModel()->select(selected_, QItemSelectionModel::Select);
    return row_;
  }

 private:
  QTableWidget& grid_;
  // Both the next row to fill and the number of rows filled so far.
  int row_ = 0;
  QItemSelection selected_;
};

void Empty(QTableWidget& grid) {
  grid.clearSelection();
  grid.setRowCount(0);
}

// A set makes the test for each contact a single lookup instead of a walk through the selected
// ids.
std::unordered_set<std::string> AsSet(const StringList& ids) { return {ids.begin(), ids.end()}; }

}  // namespace

// The presence bitmap of a contact's presence; none for an unknown one.
static const QPixmap* PresencePicture(const TAM& am, int status) {
  // The pointers lead to the window's own pixmaps, so they stay valid as long as the window does
  // and must not be deleted.
  switch (status) {
    case 0: return &am.offline;
    case 1: return &am.online;
    case 2: return &am.dnd;
    case 3: return &am.inconf;
    case 101: return &am.notpresent;
    case 102: return &am.notavailable;
    default: return nullptr;
  }
}

// Refills the group chat's list and decides which rows are selected. With keepSelection false no
// row is; otherwise the tree's selection counts if fromTree is set or the window is hidden, and
// the list's own in the other cases.
void TAM::AddUserToChatList(bool keepSelection, bool fromTree) {
  if (!_ContactHnd || !_CPortalSlave || !Chat_Kove) return;
  try {
    // The name the user writes under is the account's whose contacts are listed.
    Chat_Kove->Fname = _CPortalSlave->Name();
    Chat_Kove->MyName->setText(MainNameLbl->text().left(22));
    Chat_Kove->FollowShownAccount();
    QTableWidget& grid = *Chat_Kove->PrefList;
    const std::unique_ptr<TKOVEAgentPrefPool> contacts = _CPortalSlave->GetChatPref(false);
    // Without contacts, rows of an earlier account must not stay, and there is nobody to send to.
    if (!contacts) {
      Empty(grid);
      Chat_Kove->send_btn->setEnabled(false);
      return;
    }
    const StringList tree = _ContactHnd->GetSelectedUserDbIdAndGroup().ids;
    // Has to be read before GridFill is created below, since its constructor clears the selection.
    const std::unique_ptr<StringList> before = GetSelectedUserID(&grid);
    // An open window keeps what the user chose in it; a hidden one follows the tree.
    const std::unordered_set<std::string> chosen =
        AsSet(fromTree || !Chat_Kove->isVisible() || !before ? tree : *before);
    GridFill fill(grid, contacts->GetCount());
    for (int i = 0; i < contacts->GetCount(); ++i) {
      const TKOVEAgentPref* contact = contacts->GetKOVEAgentPrefByOrdId(i);
      // A gap in the pool ends the filling. The rows added so far are kept and Finish() drops the
      // rest.
      if (!contact) {
        LogMsg("ERROR in TAgentKove.AddUserToChatList(): KOVEAgentPref.GetDbId()", 5);
        break;
      }
      const std::string id = std::to_string(contact->GetDbId());
      const std::string name = UT_username(contact->GetName(), _usesurname ? contact->GetSurname() : "", true);
      fill.Add(PresencePicture(*this, contact->GetStatus()), platform::fromCodePage(name), id,
               keepSelection && chosen.count(id));
    }
    const int row = fill.Finish();
    // Text made up of blanks does not count as typed. Sending needs a row, a selection and some
    // text, so the button is worked out after Finish() has restored the selection.
    const bool typed = !UT_trim(Chat_Kove->SendText->toPlainText().toStdString()).empty();
    Chat_Kove->send_btn->setEnabled(row > 0 && grid.selectionModel()->hasSelection() && typed);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.AddUserToChatList()", 5);
  }
}

// Hidden windows are skipped. Both visible lists are refilled with the selection the user made in
// them, not the tree's.
void TAM::RefreshShownRecipientLists() {
  if (Chat_Kove && Chat_Kove->isVisible()) AddUserToChatList(true, false);
  if (ConfKove && ConfKove->isVisible()) AddUserToGuestList(false);
}

// Tells a single chat window whom it talks to. For someone on the contact list, the names come
// from the list and not from the name argument.
void TAM::AddUserToSingleChatList(TCPortalSlave* session, int contactId, const std::string& name,
                                  TChatSingle_Kove* window) {
  if (!_ContactHnd || !_CPortalSlave || !window || !session || contactId < 0 || !_IniMngKOVE) return;
  try {
    const std::unique_ptr<TKOVEAgentPrefPool> contacts = session->GetChatPref(true);
    const bool save = _IniMngKOVE->enable_save_chat > 0;
    if (session->IsPreferred(contactId)) {
      // A listed contact without a pool clears the partner, with -1 as the id. If the pool exists
      // but lacks the contact, the window keeps what it had.
      if (!contacts) {
        window->_todbid = -1;
        window->_tousername.clear();
      } else if (const TKOVEAgentPref* contact = contacts->GetKOVEAgentPrefByDbId(contactId)) {
        window->_todbid = contact->GetDbId();
        window->_tologinname = contact->GetUser();
        window->_tousername = UT_username(contact->GetName(), _usesurname ? contact->GetSurname() : "", true);
        // Called after the id and names are set, so the window already knows its partner by then.
        if (save) window->CreateLoadXMLFile(true);
      }
    } else {
      // Someone outside the list: his login name is not known.
      window->_todbid = contactId;
      window->_tousername = UT_username(name, "", true);
      if (save) window->CreateLoadXMLFile(true);
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.AddUserToSingleChatList()", 5);
  }
}

// Refills the guest list of the conference dialog. True selects what the tree has selected, false
// what was selected in the list itself.
void TAM::AddUserToGuestList(bool keepTreeSelection) {
  if (!_ContactHnd || !_CPortalSlave || !ConfKove) return;
  try {
    QTableWidget& grid = *ConfKove->PrefList;
    // The conference can start with a selected contact or with an anonymous guest. It reads the
    // grid's rows and selection, so it is run after each change of them.
    auto startRule = [&] {
      bool enable = grid.rowCount() > 0 && grid.selectionModel()->hasSelection();
      if (!enable) {
        const QTableWidget& anonymous = *ConfKove->AnonList;
        // A single row with an empty column 1 does not count as a guest. One row with text there,
        // or two rows, enables the start.
        const bool placeholderOnly = anonymous.rowCount() == 1 &&
                                     (!anonymous.item(0, 1) || anonymous.item(0, 1)->text().isEmpty());
        enable = anonymous.rowCount() > 0 && !placeholderOnly;
      }
      ConfKove->StartConf->setEnabled(enable);
    };
    const std::unique_ptr<TKOVEAgentPrefPool> contacts = _CPortalSlave->GetOffOnLinePref();
    if (!contacts) {
      Empty(grid);
      startRule();
      return;
    }
    const StringList tree = _ContactHnd->GetSelectedUserDbIdAndGroup().ids;
    const std::unique_ptr<StringList> before = GetSelectedUserID(&grid);
    const std::unordered_set<std::string> chosen = AsSet(keepTreeSelection || !before ? tree : *before);
    GridFill fill(grid, contacts->GetCount());
    for (int i = 0; i < contacts->GetCount(); ++i) {
      const TKOVEAgentPref* contact = contacts->GetKOVEAgentPrefByOrdId(i);
      if (!contact) {
        LogMsg("ERROR in TAgentKove.AddUserToGuestList(): KOVEAgentPref.GetDbId()", 5);
        break;
      }
      // The picture also decides who is listed. Online comes first, then a contact with an H323
      // code while the gateway is in use, then the rest if audio calls are allowed; a contact with
      // none of these is left out.
      const QPixmap* picture = nullptr;
      if (contact->GetStatus() == 1) picture = &online;
      else if (contact->HasSiglaH323() && _CPortalSlave->EnableCompUseH323GW()) picture = &terminal;
      else if (_CPortalSlave->UseAudioCall()) picture = &offline;
      // Skipping leaves no empty row, since the row advances in Add() alone. The row number can
      // therefore differ from i.
      if (!picture) continue;
      const std::string id = std::to_string(contact->GetDbId());
      const std::string name = UT_username(contact->GetName(), _usesurname ? contact->GetSurname() : "", true);
      fill.Add(picture, platform::fromCodePage(name), id, chosen.count(id));
    }
    fill.Finish();
    startRule();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.AddUserToGuestList()", 5);
  }
}
