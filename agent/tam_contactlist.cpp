// Contact list updates, search results, the session switch and sorting.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

#include "agent/contacthandler.h"
#include "agent/dialogs/confkove.h"
#include "agent/dialogs/extpostinvite.h"
#include "agent/dialogs/invconta.h"
#include "agent/dialogs/invrecv.h"
#include "agent/dialogs/invsend.h"
#include "agent/forms.h"
#include "agent/tam.h"

void TAM::ConnSwitchChange() {
  if (!_CPortalSlave1 || !_CPortalSlave2 || ConnSwitch->currentIndex() == _CPSelected) return;
  try {
    TCPortalSlave& target = _CPortalSlave == _CPortalSlave1.get() ? *_CPortalSlave2 : *_CPortalSlave1;
    const bool ready = target.CoreConnected() && (target.CoreId() == 1 || target.CoreEnabled());
    if (!ready) {
      ConnSwitch->setCurrentIndex(_CPSelected);
      LogMsg("ERROR in TAgentKove.ConnSwitchChange(): destination core #" + std::to_string(target.CoreId()) +
                 " is not in a correct state",
             5);
      return;
    }
    _CPortalSlave = &target;
    const TPerSession& p = PerSession(target.CoreId());
    SetState(target.CoreId(), p.FMYState, false, p.FMYStateForced);
    _CPSelected = ConnSwitch->currentIndex();
    ConnSwitch->setToolTip(ConnSwitch->currentText());
    EnableItems({"CloseOtherQV_m"}, p.FMYStateForced);
    OnUseSurname(target, 0, false);
    OnSchedulerLink(target, agentdefaults::DefaultSchedulerLink, false);
    MainNameLbl->setText(QString::fromStdString(target.Name()).left(38));
    if (_ContactHnd) _ContactHnd->ClearAll(false);
    TuoiContact->hide();
    QVContact->hide();
    Action("ClearSearchBtn")->setEnabled(false);
    grid_search_old->setRowCount(0);
    grid_search_new->setRowCount(0);
    ResetSearchBox();
    if (_IniMngKOVE) {
      _IniMngKOVE->GroupSect = "GROUP" + std::to_string(target.PortSlaveDbId());
      _IniMngKOVE->LoadAndCheckGroupList();
    }
    MainPager->setCurrentWidget(UserPager);
    if (ConfKove) {
      const bool stored = _IniMngKOVE && _IniMngKOVE->apply_to_conf > 0;
      ConfKove->ConfName->setText(stored ? QString::fromStdString(_IniMngKOVE->topic) : QString());
      ConfKove->Length->setText(stored ? QString::number(_IniMngKOVE->duration) : QStringLiteral("2880"));
      ConfKove->close();
    }
    if (ExtPostInvite) ExtPostInvite->close();
    if (serverlink::TKOVEAgentPrefPool* contacts = target.KOVEAgentPrefList()) OnUpdatePref(target, *contacts, false);
    ISend->hide();
    IRecv->hide();
    if (InvSend) InvSend->ClearAll();
    if (InvRecv) InvRecv->ClearAll();
    for (QWidget* window : std::initializer_list<QWidget*>{InvSend, InvRecv, InvConta})
      if (window) window->close();
    if (target.ContactMode() != 0) target.RefreshInviteList();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.ConnSwitchChange()", 5);
  }
}

// Built with their feature; until then each does nothing.
void TAM::OnUpdatePref(TCPortalSlave&, serverlink::TKOVEAgentPrefPool&, bool) {}
void TAM::OnUpdatePref2(TCPortalSlave&, serverlink::TKOVEAgentPrefPool&, bool) {}
void TAM::OnUpdateCallLost() {}
void TAM::OnServerSearchReply(serverlink::TKOVEAgentPrefPool*, int, bool) {}
void TAM::OrdByNClick() {}
void TAM::OrdByNAClick() {}
void TAM::OrdBySClick() {}
void TAM::OrdBySAClick() {}
