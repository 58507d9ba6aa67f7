// Recipient lists of the dialogs.
#include "agent/tam.h"

// Built with their feature; until then each does nothing.
void TAM::AddUserToChatList(bool, bool) {}
void TAM::AddUserToGuestList(bool) {}
void TAM::AddUserToSingleChatList(TCPortalSlave*, int, const std::string&, TChatSingle_Kove*) {}
