// The presence state machine of the two sessions.
#include "agent/tam.h"

// Built with their feature; until then each does nothing.
void TAM::SetState(int, int, bool, bool) {}
void TAM::SetStateOnline() {}
void TAM::SetStateDnD() {}
void TAM::SetStateNotPresent() {}
void TAM::SetStateNotAvailable() {}
void TAM::SetStateInConf() {}
void TAM::SetStateInNoKoveConf() {}
void TAM::SetStateWaitCallRepConf() {}
void TAM::SetStateWaitCallJoinConf() {}
void TAM::SetStateWaitInvRepConf() {}
void TAM::OnlineStClick() {}
void TAM::DonotDisturbStClick() {}
void TAM::NotPresentStClick() {}
void TAM::NotAvailableStClick() {}
void TAM::OnStartConfFromKoveCall() {}
