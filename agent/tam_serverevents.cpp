// The other server events, the update offer and the options command.
#include "agent/tam.h"

// Built with their feature; until then each does nothing.
void TAM::OnServerStartStop(bool) {}
void TAM::OnGUIAfterConnError(TCPortalSlave&, bool) {}
void TAM::OnDisplayErrorMessage(const QString&) {}
void TAM::OnProfileReply(const StringList&, const std::string&) {}
void TAM::OnGroupReply(const StringList&) {}
void TAM::OnReject(TCPortalSlave&) {}
void TAM::OnChatTimeout() {}
void TAM::OnBackDoorLostCall(bool, const std::string&, bool) {}
void TAM::OnUseSurname(TCPortalSlave&, int, bool) {}
void TAM::OnSchedulerLink(TCPortalSlave&, const std::string&, bool) {}
void TAM::OnForceStatus(TCPortalSlave&, int) {}
void TAM::OnMngGroupHandle(TCPortalSlave&, const std::string&, const std::string&, int) {}
void TAM::OnMngGroupUserHandle(TCPortalSlave&, const std::string&, const StringList&, int, int) {}
void TAM::OnInviteNewContact(TCPortalSlave&, int, const std::string&, const std::string&, TDateTime, int, int, int) {}
void TAM::OnUpdateINCLabel(TCPortalSlave&) {}
void TAM::OnProxyLogin(TCPortalSlave&, const std::string&, const std::string&, const std::string&) {}
void TAM::OnCheckForUpdate(bool) {}
void TAM::OnUpdateBox(TCPortalSlave&) {}
void TAM::OnLoading(TCPortalSlave&) {}
void TAM::OnUpdateBoxForTimer() {}
void TAM::OnUpdateBoxYes() {}
void TAM::OnUpdateBoxNo() {}
