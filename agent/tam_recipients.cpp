// Recipient lists of the dialogs: the main window fills them from the shown
// session's contacts, carrying over the tree's or the list's own selection.
#include <QLabel>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QPushButton>

#include <algorithm>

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

bool Holds(const StringList& ids, const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The picture of column 0, centred in its cell; clicks go through to the row.
void SetPicture(QTableWidget& grid, int row, const QPixmap* picture) {
  if (!picture) return;
  auto* cell = new QLabel;
  cell->setPixmap(*picture);
  cell->setAlignment(Qt::AlignCenter);
  cell->setAttribute(Qt::WA_TransparentForMouseEvents);
  grid.setCellWidget(row, 0, cell);
}

void Empty(QTableWidget& grid) {
  grid.clearSelection();
  grid.setRowCount(0);
}

void SelectRow(QTableWidget& grid, int row) {
  grid.selectionModel()->select(grid.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace

// The presence bitmap of a contact's presence; none for an unknown one.
static const QPixmap* PresencePicture(const TAM& am, int status) {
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

void TAM::AddUserToChatList(bool keepSelection, bool fromTree) {
  if (!_ContactHnd || !_CPortalSlave || !Chat_Kove) return;
  try {
    QTableWidget& grid = *Chat_Kove->PrefList;
    const std::unique_ptr<TKOVEAgentPrefPool> contacts = _CPortalSlave->GetChatPref(false);
    if (!contacts) {
      Empty(grid);
      Chat_Kove->send_btn->setEnabled(false);
      return;
    }
    const StringList tree = _ContactHnd->GetSelectedUserDbIdAndGroup().ids;
    const std::unique_ptr<StringList> before = GetSelectedUserID(&grid);
    // An open window keeps what the user chose in it; a hidden one follows the tree.
    const StringList& chosen = fromTree || !Chat_Kove->isVisible() || !before ? tree : *before;
    Empty(grid);
    grid.setRowCount(contacts->GetCount());
    int row = 0;
    for (int i = 0; i < contacts->GetCount(); ++i) {
      const TKOVEAgentPref* contact = contacts->GetKOVEAgentPrefByOrdId(i);
      if (!contact) {
        LogMsg("ERROR in TAgentKove.AddUserToChatList(): KOVEAgentPref.GetDbId()", 5);
        break;
      }
      const std::string id = std::to_string(contact->GetDbId());
      const std::string name = UT_username(contact->GetName(), _usesurname ? contact->GetSurname() : "", true);
      grid.setItem(row, 1, new QTableWidgetItem(platform::fromCodePage(name)));
      grid.setItem(row, 2, new QTableWidgetItem(QString::fromStdString(id)));
      SetPicture(grid, row, PresencePicture(*this, contact->GetStatus()));
      if (keepSelection && Holds(chosen, id)) SelectRow(grid, row);
      ++row;
    }
    grid.setRowCount(row);
    const bool typed = !UT_trim(Chat_Kove->SendText->toPlainText().toStdString()).empty();
    Chat_Kove->send_btn->setEnabled(row > 0 && grid.selectionModel()->hasSelection() && typed);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.AddUserToChatList()", 5);
  }
}

void TAM::AddUserToSingleChatList(TCPortalSlave* session, int contactId, const std::string& name,
                                  TChatSingle_Kove* window) {
  if (!_ContactHnd || !_CPortalSlave || !window || !session || contactId < 0 || !_IniMngKOVE) return;
  try {
    const std::unique_ptr<TKOVEAgentPrefPool> contacts = session->GetChatPref(true);
    const bool save = _IniMngKOVE->enable_save_chat > 0;
    if (session->IsPreferred(contactId)) {
      if (!contacts) {
        window->_todbid = -1;
        window->_tousername.clear();
      } else if (const TKOVEAgentPref* contact = contacts->GetKOVEAgentPrefByDbId(contactId)) {
        window->_todbid = contact->GetDbId();
        window->_tologinname = contact->GetUser();
        window->_tousername = UT_username(contact->GetName(), _usesurname ? contact->GetSurname() : "", true);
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

void TAM::AddUserToGuestList(bool keepTreeSelection) {
  if (!_ContactHnd || !_CPortalSlave || !ConfKove) return;
  try {
    QTableWidget& grid = *ConfKove->PrefList;
    auto startRule = [&] {
      bool enable = grid.rowCount() > 0 && grid.selectionModel()->hasSelection();
      if (!enable) {
        const QTableWidget& anonymous = *ConfKove->AnonList;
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
    const StringList& chosen = keepTreeSelection || !before ? tree : *before;
    Empty(grid);
    grid.setRowCount(contacts->GetCount());
    int row = 0;
    for (int i = 0; i < contacts->GetCount(); ++i) {
      const TKOVEAgentPref* contact = contacts->GetKOVEAgentPrefByOrdId(i);
      if (!contact) {
        LogMsg("ERROR in TAgentKove.AddUserToGuestList(): KOVEAgentPref.GetDbId()", 5);
        break;
      }
      const QPixmap* picture = nullptr;
      if (contact->GetStatus() == 1) picture = &online;
      else if (contact->HasSiglaH323() && _CPortalSlave->EnableCompUseH323GW()) picture = &terminal;
      else if (_CPortalSlave->UseAudioCall()) picture = &offline;
      if (!picture) continue;
      const std::string id = std::to_string(contact->GetDbId());
      const std::string name = UT_username(contact->GetName(), _usesurname ? contact->GetSurname() : "", true);
      SetPicture(grid, row, picture);
      grid.setItem(row, 1, new QTableWidgetItem(platform::fromCodePage(name)));
      grid.setItem(row, 2, new QTableWidgetItem(QString::fromStdString(id)));
      if (Holds(chosen, id)) SelectRow(grid, row);
      ++row;
    }
    grid.setRowCount(row);
    startRule();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.AddUserToGuestList()", 5);
  }
}
