// Chat routing, the table of one-to-one chat windows and the accessors the
// dialogs read.
#include "agent/tam.h"

TCPortalSlave* TAM::SessionByCoreId(int coreId) const {
  return SessionIndex(coreId) == 1 ? _CPortalSlave1.get() : _CPortalSlave2.get();
}

// Built with their feature; until then each does nothing.
int TAM::GetChatWindowOrdId(int, int) const { return -1; }
int TAM::CreateChatWindow(TCPortalSlave*, int, const std::string&, bool) { return -1; }
void TAM::ShowChatWindow(int) {}
void TAM::RemoveChatWindow(int) {}
void TAM::CloseAllChatWindow(TCPortalSlave*, bool) {}
void TAM::ChangeChatWinState(TCPortalSlave*, serverlink::TKOVEAgentPrefPool*) {}
void TAM::WriteMyMessageTOChatWindow(bool, int, const QString&, const QString&, int, bool) {}
void TAM::ShowSingleChatFromChatinfo(TCPortalSlave*, int, const std::string&, bool) {}
void TAM::OnServerChatMsg(TCPortalSlave&, int, const std::string&, const std::string&, int, int) {}
void TAM::CHATClick() {}
void TAM::Handle_KOVE_CHATClick(QObject*, TCPortalSlave*) {}
void TAM::CloseAllWindow(TCPortalSlave*) {}
void TAM::SingleChatPositionByMain(int) {}
void TAM::SingleChatPositionAvailable(int) {}
void TAM::SingleChatPositionByChat(int) {}
