// Contact list updates, search results, the session switch and sorting.
#include "agent/tam.h"

// Built with their feature; until then each does nothing.
void TAM::OnUpdatePref(TCPortalSlave&, serverlink::TKOVEAgentPrefPool&, bool) {}
void TAM::OnUpdatePref2(TCPortalSlave&, serverlink::TKOVEAgentPrefPool&, bool) {}
void TAM::OnUpdateCallLost() {}
void TAM::OnServerSearchReply(serverlink::TKOVEAgentPrefPool*, int, bool) {}
void TAM::ConnSwitchChange() {}
void TAM::OrdByNClick() {}
void TAM::OrdByNAClick() {}
void TAM::OrdBySClick() {}
void TAM::OrdBySAClick() {}
