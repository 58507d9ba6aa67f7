// The contact tree's interaction and status filter.
#include "agent/tam.h"

// Built with their feature; until then each does nothing.
void TAM::AddUserToPrefList(int) {}
void TAM::tree_gestioneDblClick(QObject*) {}
void TAM::tree_gestioneEdited(QTreeWidgetItem*, QString&) {}
void TAM::tree_gestioneCollapsed(QTreeWidgetItem*) {}
void TAM::tree_gestioneExpanded(QTreeWidgetItem*) {}
void TAM::InsertGroupKeyUp(const std::string&) {}
void TAM::ChatTimerTimer() {}
void TAM::StartChatBlinking() {}
void TAM::StopChatBlinking() {}
void TAM::DeleteGrp_PMClick() {}
