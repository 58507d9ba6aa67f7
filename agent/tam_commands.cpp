// The commands of the main window's menus and buttons.
#include <QAction>

#include "agent/contacthandler.h"
#include "agent/tam.h"
#include "platform/codepage.h"

namespace {

// A menu caption without its hot-key marker: "&&" is an "&", a single "&" none.
QString WithoutHotkey(const QString& caption) {
  QString text;
  for (int i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&') && ++i == caption.size()) break;
    text += caption[i];
  }
  return text;
}

}  // namespace

void TAM::RenameGrp_PMClick() {
  if (_ContactHnd) _editmode = _ContactHnd->RenameGroup();
}

void TAM::MoveTo_PMClick(QAction* item) {
  if (!_ContactHnd || !_CPortalSlave || !item) return;
  TMyTreeNode* group = _ContactHnd->ExistGroup(platform::toCodePage(WithoutHotkey(item->text())));
  if (!group) return;
  if (_CPortalSlave->GroupOnServer()) _ContactHnd->MoveSelectedNodeToServer(group);
  else _ContactHnd->MoveSelectedNodeToTarget(group, nullptr);
}

// Built with their feature; until then each does nothing.
void TAM::KOVE_CALLClick() {}
void TAM::KOVE_CHAT2Click() {}
void TAM::KOVE_WEBClick() {}
void TAM::KOVE_EICClick() {}
void TAM::CCSel_PMClick() {}
void TAM::CCExt_PMClick() {}
void TAM::SendEmail_PMClick() {}
void TAM::RemoveFromContact_PMClick() {}
void TAM::CreateGrp_PMClick() {}
void TAM::callalarmClick() {}
void TAM::msgalarmClick() {}
void TAM::MsgPanelClick() {}
void TAM::CALL_KOVEClick() {}
void TAM::KOVE_SEARCHClick() {}
void TAM::ISendClick() {}
void TAM::labRegistry2Click() {}
void TAM::labRegistry22Click() {}
void TAM::More1Click() {}
void TAM::More2Click() {}
void TAM::HelpOL1Click() {}
void TAM::About1Click() {}
