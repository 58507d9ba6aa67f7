// Contact-menu shortcuts and forwarded events.
#include <QLineEdit>

#include "agent/contacthandler.h"
#include "agent/dialogs/chatinf.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "foundation/utility.h"
#include "platform/codepage.h"

// Carries out contact-menu choices and passes a few main-window events on to the session, the
// settings store or the contact list. The two message handlers open a chat first and only then
// close the ChatInf window, if it is showing. The status handler turns a counter into one of the
// contact filters that the Show_PM menu also offers. Several handlers catch exceptions and log
// them, so that a failed action ends there and does not travel up through the signal that started
// it.
void TAM::SendMessageToMany_PMClick() {
  try {
    CHATClick();
    if (ChatInf && ChatInf->isVisible()) ChatInf->close();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.SendMessageToMany_PMClick()", 5);
  }
}

void TAM::SendMessageToOne_PMClick() {
  if (!_ContactHnd || !_CPortalSlave) return;
  int id = -1;
  std::string name;
  try {
    // The main contact of the selection is tried first, and the plain selection only when that
    // gives no id or no name. Non-numeric ids make std::stoi throw, which leaves id at -1.
    if (const auto main = _ContactHnd->GetSelectedMainUserDbIdByGrpType(false);
        main && !main->ids.empty() && !main->names.empty()) {
      id = std::stoi(main->ids.front());
      name = main->names.front();
    } else {
      try {
        const auto selected = _ContactHnd->GetSelectedUserDbIdAndGroup();
        if (!selected.ids.empty() && !selected.names.empty()) {
          id = std::stoi(selected.ids.front());
          name = selected.names.front();
        }
      } catch (const std::exception& e) {
        LogException(e);
        LogMsg("ERROR in TAgentKove.SendMessageToOne_PMClick(): GetSelectedUserDbIdAndGroup()", 5);
      }
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.SendMessageToOne_PMClick()", 5);
  }
  // Zero counts as a real id; a name of blanks only is refused.
  if (id < 0 || UT_trim(name).empty()) return;
  try {
    ShowSingleChatFromChatinfo(_CPortalSlave, id, name, false);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.SendMessageToOne_PMClick(): ShowSingleChatFromChatinfo()", 5);
  }
  // Comparing ids keeps the window open when it shows someone other than the person just written
  // to.
  if (ChatInf && ChatInf->Id == id && ChatInf->isVisible()) ChatInf->close();
}

void TAM::ChangeContactByStatus() {
  if (StatusToShow.isEmpty()) return;
  try {
    if (_StatusContactCnt < 0 || _StatusContactCnt > StatusToShow.size()) _StatusContactCnt = 0;
    // The order differs from the Show_PM menu, where ShowNotConn_PM comes fourth; here it is case
    // 7.
    switch (_StatusContactCnt) {
      case 0: ShowAll_PMClick(); break;
      case 1: ShowConn_PMClick(); break;
      case 2: ShowAva_PMClick(); break;
      case 3: ShowDnd_PMClick(); break;
      case 4: ShowNotPres_PMClick(); break;
      case 5: ShowBusy_PMClick(); break;
      case 6: ShowInConf_PMClick(); break;
      case 7: ShowNotConn_PMClick(); break;
      default: break;
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.ChangeContactByStatus()", 5);
  }
}

void TAM::AgentToFilterChange() { AddUserToPrefList(_showingpref); }

void TAM::AgentToFilterClick() { AgentToFilter->selectAll(); }

void TAM::ChangeGroupStatus(QTreeWidgetItem* item, const std::string& state) {
  const TMyTreeNode* node = TMyTreeNode::From(item);
  if (!_IniMngKOVE || !node || !node->IsAGroupNode()) return;
  // The group's visible text is the key, so it is converted to the code page and escaped before it
  // is written.
  _IniMngKOVE->WriteGroupStatus(UT_QvHovrel_escape(platform::toCodePage(node->text(0))), state);
}

void TAM::OnUserGroup(int operation, int last, const std::string& group, std::unique_ptr<StringList>& contactIds) {
  try {
    if (_CPortalSlave) _CPortalSlave->send_KOVE_MNG_USRGRP(operation, last, group, contactIds);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.OnUserGroup()", 5);
  }
}

void TAM::OnCloseQV() {
  try {
    CloseQV_mClick();
  } catch (...) {
  }
}
