// The presence state machine of the two sessions.
#include <QAction>

#include "agent/tam.h"
#include "foundation/rgnbutton.h"
#include "foundation/texts.h"

using foundation::TEzRgnBtn;

void TAM::RestorePreCallPresence(bool sendWhenForced) {
  for (TCPortalSlave* session : {_CPortalSlave1.get(), _CPortalSlave2.get()}) {
    if (!session || !session->CoreConnected()) continue;
    auto&& p = PerSession(session->CoreId());
    // A signed-in session never stays in a wait, nor offline.
    const int remembered = p.FMYStateBeforeCall;
    if (remembered == 0 || (remembered >= 5 && remembered <= 7)) p.FMYStateBeforeCall = 1;
    const bool forced = p.FMYStateForced;
    const int state = p.FMYStateBeforeCall;
    SetState(session->CoreId(), state, true, forced);
    if (!forced || sendWhenForced) session->send_KOVE_CHANGE_ST_REQ(state, false);
  }
}

void TAM::ShowCallButton(bool stopsCall) {
  Action("StartCall_PM")->setText(MSG_LKoveMsgStr(stopsCall ? 337 : 72, lang));
  KOVE_CALL->setToolTip(MSG_KoveButtHintStr(stopsCall ? 30 : 4, lang));
  const auto picture = [](const std::string& path) { return QPixmap(QString::fromStdString(path)); };
  const QPixmap up = picture(stopsCall ? callstopenabledpath : callenabledpath);
  const QPixmap disabled = picture(stopsCall ? callstopdisabledpath : calldisabledpath);
  const QPixmap rollOver = picture(stopsCall ? callstoprolloverpath : callrolloverpath);
  KOVE_CALL->SetPicture(TEzRgnBtn::PicUp, up);
  KOVE_CALL->SetPicture(TEzRgnBtn::PicDown, up);
  KOVE_CALL->SetPicture(TEzRgnBtn::PicDsbld, disabled);
  KOVE_CALL->SetPicture(TEzRgnBtn::PicRollDsbld, disabled);
  KOVE_CALL->SetPicture(TEzRgnBtn::PicRollUp, rollOver);
  KOVE_CALL->SetPicture(TEzRgnBtn::PicRollDown, rollOver);
  _can_stop_call = stopsCall;
}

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
