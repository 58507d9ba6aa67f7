// Conference replies and invitations.
#include "agent/tam.h"
#include "platform/namedlock.h"

bool TAM::QuorvaneExists() { return platform::isNamedLockHeld("Global\\XJQ_SPK"); }

// Built with their feature; until then each does nothing.
void TAM::OnServerCallReply(int, const std::string&, const std::string&, int, int) {}
void TAM::OnServerCallJoin(int, int, const std::string&, const std::string&) {}
void TAM::OnInvited(TCPortalSlave&, int, const std::string&, const std::string&, const std::string&, int, int) {}
void TAM::OnStopCall(TCPortalSlave&, int, int) {}
void TAM::OnBackDoorCall(TCPortalSlave&, bool, bool) {}
void TAM::OnKillClientZT() {}
void TAM::OnInviteTimeout() {}
void TAM::OnStartQV(TCPortalSlave&) {}
