// The media-client watchdog, the reconnection countdown and the sign-out.
#include "agent/tam.h"

// Built with their feature; until then each does nothing.
void TAM::CheckQuorvaneTimer() {}
void TAM::CheckQuorvaneRun() {}
void TAM::CheckWaitTimer() {}
void TAM::SineOut_mClick() {}
void TAM::EnterInCnfClick() {}
void TAM::CloseQV_mClick() {}
void TAM::CloseOtherQV_mClick() {}
void TAM::QVclose() {}
void TAM::TalkRespSlave(TCPortalSlave&, serverlink::TwspCommHand) {}
void TAM::HttpError(const QString&) {}
void TAM::ReadIni(TCPortalSlave&) {}
