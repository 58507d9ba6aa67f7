// The lost-call list and the saved sessions.
#include "agent/tam.h"

// Built with their feature; until then each does nothing.
void TAM::grid_lostcallClickCell(int, int) {}
void TAM::grid_lostcallGridHint(int, int) {}
void TAM::LostCall_SAllClick() {}
void TAM::LostCall_SPersClick() {}
void TAM::LostCall_SNotPersClick() {}
void TAM::LostCall_SEndClick() {}
void TAM::LostCall_RemoveClick() {}
void TAM::LostCall2Click() {}
void TAM::CallTimerTimer() {}
void TAM::FindFiles(const std::string&, const std::string&, bool) {}
void TAM::SessionTimerTimer() {}
void TAM::grid_sessionsAnchorClick(int, const QString&) {}
void TAM::Session2Click() {}
void TAM::APFClick() {}
void TAM::ConfClientBtnClick() {}
