// Contact-menu shortcuts and forwarded events.
#include "agent/tam.h"

// Built with their feature; until then each does nothing.
void TAM::SendMessageToMany_PMClick() {}
void TAM::SendMessageToOne_PMClick() {}
void TAM::ChangeContactByStatus() {}
void TAM::AgentToFilterChange() {}
void TAM::AgentToFilterClick() {}
void TAM::ChangeGroupStatus(QTreeWidgetItem*, const std::string&) {}
void TAM::OnUserGroup(int, int, const std::string&, std::unique_ptr<StringList>&) {}
void TAM::OnCloseQV() {}
