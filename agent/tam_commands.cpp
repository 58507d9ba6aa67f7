// The commands of the main window's menus and buttons.
#include "agent/tam.h"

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
void TAM::RenameGrp_PMClick() {}
void TAM::MoveTo_PMClick(QAction*) {}
void TAM::callalarmClick() {}
void TAM::msgalarmClick() {}
void TAM::MsgPanelClick() {}
void TAM::CALL_KOVEClick() {}
void TAM::KOVE_SEARCHClick() {}
void TAM::ISendClick() {}
void TAM::IRecvClick() {}
void TAM::labRegistry2Click() {}
void TAM::labRegistry22Click() {}
void TAM::More1Click() {}
void TAM::More2Click() {}
void TAM::HelpOL1Click() {}
void TAM::About1Click() {}
