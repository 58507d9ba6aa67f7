// The presence state machine of the two sessions and what the window shows
// for each presence.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>

#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/confkove.h"
#include "agent/dialogs/extpostinvite.h"
#include "agent/dialogs/koveclient.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "foundation/rgnbutton.h"
#include "foundation/systemhelpers.h"
#include "foundation/texts.h"

using namespace presence;
using foundation::TEzRgnBtn;

namespace {

// The menu items of one presence: the main menu's, the tray menu's and the
// status-bar menu's.
struct PresenceItems {
  // Compared with the presence being shown, to find the entry to check and disable.
  int state;
  const char* main;
  const char* tray;
  const char* statusBar;
};

// These are object names handed to ItemAndTwin(), which derives the second item's name from them,
// so their spelling and case matter. Conference and waiting presences have no entry, as the user
// does not pick them from a menu.
constexpr PresenceItems kItems[] = {
    {kOnline, "OnlineSt", "Online_P", "StatusBarOnline"},
    {kDoNotDisturb, "DonotDisturbSt", "DND_p", "StatusBarDnD"},
    {kNotPresent, "NotPresentSt", "NotPresent_P", "StatusBarNotPres"},
    {kNotAvailable, "NotAvailableSt", "NotAvailable_P", "StatusBarNotAvail"},
};

QPixmap Picture(const std::string& path) { return QPixmap(QString::fromStdString(path)); }

QIcon StatusIcon(const std::string& picture, const std::string& disabledPicture) {
  QIcon icon(Picture(picture));
  // With a disabled picture of its own, the icon is not left to Qt's generated grey version when
  // the button is switched off.
  icon.addPixmap(Picture(disabledPicture), QIcon::Disabled);
  return icon;
}

}  // namespace

// Changes one session's presence: Apply() updates the record, the session is told if the state is
// one that reaches it, and the window follows only when this is the shown session. Sending
// send_KOVE_CHANGE_ST_REQ() is left to the caller. Exceptions end here, so a caller goes on after
// a failed update.
void TAM::SetState(int coreId, int state, bool restore, bool forced) {
  try {
    TPerSession& p = PerSession(coreId);
    Apply(p, state, restore, forced);
    TCPortalSlave* session = SessionByCoreId(coreId);
    // The value comes from the record and not from the argument, so the session gets what Apply()
    // made of the request.
    if (ReachesSession(state) && session && session->CoreConnected()) session->SetStatus(p.FMYState);
    if (!_CPortalSlave || _CPortalSlave->CoreId() != coreId) return;
    const int shown = ShownState();
    ShowPresence(shown);
    // Runs after ShowPresence() because both switch the call button and the menu items, and the
    // contact selection must have the last word on them.
    UpdateMenuonSelection();
    if (Chat_Kove) Chat_Kove->SetState(shown);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.SetState()", 5);
  }
}

// Picks the look for a presence and leaves the record alone. The signed-out look is drawn by
// UpdatePanelsOnState().
void TAM::ShowPresence(int state) {
  switch (state) {
    case kOnline: return SetStateOnline();
    case kDoNotDisturb: return SetStateDnD();
    case kInConference: return SetStateInConf();
    case kInOtherConference: return SetStateInNoKoveConf();
    case kWaitCallReply: return SetStateWaitCallRepConf();
    case kWaitCallJoin: return SetStateWaitCallJoinConf();
    case kWaitInviteReply: return SetStateWaitInvRepConf();
    case kNotPresent: return SetStateNotPresent();
    case kNotAvailable: return SetStateNotAvailable();
    default: return;  // offline shows nothing new
  }
}

// Takes each connected session back to the presence it had before a call. PreCallPresence()
// decides which one that is, and the result is stored again before it is applied.
void TAM::RestorePreCallPresence(bool sendWhenForced) {
  for (TCPortalSlave* session : {_CPortalSlave1.get(), _CPortalSlave2.get()}) {
    if (!session || !session->CoreConnected()) continue;
    TPerSession& p = PerSession(session->CoreId());
    p.FMYStateBeforeCall = PreCallPresence(p);
    // Flag and state are copied because p refers to the record that SetState() is about to change.
    const bool forced = p.FMYStateForced;
    const int state = p.FMYStateBeforeCall;
    SetState(session->CoreId(), state, true, forced);
    // A session with a forced presence is restored locally, but its request goes out only if the
    // caller asks for it. With forced true and sendWhenForced false, nothing is sent.
    if (!forced || sendWhenForced) session->send_KOVE_CHANGE_ST_REQ(state, false);
  }
}

// Keeps the two status buttons alike. An empty picture path leaves the present icon in place,
// which ShowWaiting() uses; without dropDown the menu is taken off the button.
void TAM::SetStatusPictures(const std::string& picture, const std::string& disabledPicture, bool dropDown,
                            bool enabled) {
  QMenu* menu = lang == language::Arabic ? StatusBarMenuA : StatusBarMenu;
  for (QToolButton* button : {StatusBarBtn, StatusMainPanelBtn}) {
    if (!picture.empty()) button->setIcon(StatusIcon(picture, disabledPicture));
    button->setMenu(dropDown ? menu : nullptr);
    button->setEnabled(enabled);
  }
}

// Sets the menus for one of the presences in kItems. The current one is checked and disabled, so
// it cannot be chosen again, and the others are unchecked and enabled.
void TAM::SetStatusMenus(int state) {
  const auto both = [this](const char* name, auto&& change) {
    for (QAction* a : ItemAndTwin(name)) change(a);
  };
  EnableItems({"ChangeOnlineStatus_m", "ChangeStatus_P"}, true);
  // Going offline stays possible from each of these presences, so this item is enabled apart from
  // the table.
  both("StatusBarOffline", [](QAction* a) {
    a->setEnabled(true);
    a->setChecked(false);
  });
  for (const PresenceItems& items : kItems) {
    const bool mine = items.state == state;
    for (const char* name : {items.main, items.tray}) both(name, [mine](QAction* a) {
        a->setChecked(mine);
        a->setEnabled(!mine);
      });
    both(items.statusBar, [mine](QAction* a) {
      a->setEnabled(!mine);
      a->setChecked(mine);
    });
  }
}

// The common look of the four presences the user can choose. It undoes what ShowConference() and
// ShowWaiting() switch off: the session grid, the join inputs, the connection switch and the
// status menus.
void TAM::ShowAvailable(int state, int textId, const std::string& picture, const std::string& disabledPicture) {
  FindFiles(UT_GetCommonAppClientFolder() + "Session/", "*.tpq", true);
  grid_sessions->setEnabled(true);
  EnableItems({"CloseQV_m"}, false);
  EnableItems({"EnterInCnf"}, true);
  SetJoinInputs(true);
  ConnSwitch->setEnabled(true);
  SetStatusPictures(picture, disabledPicture, true, true);
  // UpdatePanelsOnState() hides this button at sign-out, so it has to be shown again here.
  StatusMainPanelBtn->show();
  StatusBarLbl->setText(MSG_LKoveMsgStr(textId, lang));
  StatusBarLbl->setEnabled(true);
  ModifyTrayIcon(state);
  SetStatusMenus(state);
}

void TAM::SetStateOnline() { ShowAvailable(kOnline, 70, onlinepath, onlinedispath); }
void TAM::SetStateDnD() { ShowAvailable(kDoNotDisturb, 71, dndpath, dnddispath); }
void TAM::SetStateNotPresent() { ShowAvailable(kNotPresent, 123, notpresentpath, notpresentdispath); }
void TAM::SetStateNotAvailable() { ShowAvailable(kNotAvailable, 124, notavailablepath, notavailabledispath); }

// The common look of both conference presences. The presence menus and status buttons are off,
// while the connection switch stays usable, unlike in ShowWaiting().
void TAM::ShowConference(int state) {
  const bool running = QuorvaneExists();
  FindFiles(UT_GetCommonAppClientFolder() + "Session/", "*.tpq", false);
  grid_sessions->setEnabled(false);
  EnableItems({"EnterInCnf"}, false);
  if (ConfKove) ConfKove->MakeACall(false, _CPortalSlave && _CPortalSlave->EnableAnonimous());
  // This dialog's input is closed only while the media client really runs; a conference state
  // alone leaves it as it was.
  if (KOVEClient && running) KOVEClient->MakeACall(false);
  // E-mail invitations go out only into a conference of this service.
  if (ExtPostInvite) ExtPostInvite->MakeACall(state == kInConference);
  // The item is on for a conference of this service even before the client is found running. For
  // another conference it depends on the running client alone.
  EnableItems({"CloseQV_m"}, state == kInConference || running);
  ConnSwitch->setEnabled(true);
  SetStatusPictures(inconfpath, inconfdispath, false, false);
  StatusMainPanelBtn->show();
  StatusBarLbl->setText(MSG_LKoveMsgStr(111, lang));
  StatusBarLbl->setEnabled(true);
  ModifyTrayIcon(state);
  EnableItems({"ChangeOnlineStatus_m", "ChangeStatus_P"}, false);
}

void TAM::SetStateInConf() { ShowConference(kInConference); }
void TAM::SetStateInNoKoveConf() { ShowConference(kInOtherConference); }

// The three waits look the same, so the state is not used. Icon, label text and tray icon keep
// showing the presence from before the wait; the controls are merely disabled.
void TAM::ShowWaiting(int) {
  FindFiles(UT_GetCommonAppClientFolder() + "Session/", "*.tpq", false);
  grid_sessions->setEnabled(false);
  EnableItems({"EnterInCnf"}, false);
  SetJoinInputs(false);
  ConnSwitch->setEnabled(false);
  SetStatusPictures({}, {}, false, false);
  StatusBarLbl->setEnabled(false);
  EnableItems({"ChangeOnlineStatus_m", "ChangeStatus_P"}, false);
}

void TAM::SetStateWaitCallRepConf() { ShowWaiting(kWaitCallReply); }
void TAM::SetStateWaitInvRepConf() { ShowWaiting(kWaitInviteReply); }

// Turns the call button into a stop button or back: menu text, hint, pictures and the flag go
// together.
void TAM::ShowCallButton(bool stopsCall) {
  Action("StartCall_PM")->setText(MSG_LKoveMsgStr(stopsCall ? 337 : 72, lang));
  KOVE_CALL->setToolTip(MSG_KoveButtHintStr(stopsCall ? 30 : 4, lang));
  const QPixmap up = skinPicture(stopsCall ? callstopenabledpath : callenabledpath);
  const QPixmap disabled = skinPicture(stopsCall ? callstopdisabledpath : calldisabledpath);
  const QPixmap rollOver = skinPicture(stopsCall ? callstoprolloverpath : callrolloverpath);
  KOVE_CALL->SetPicture(TEzRgnBtn::PicUp, up);
  // The pressed button reuses the picture of the raised one, and the rollover pair below is shared
  // in the same way.
  KOVE_CALL->SetPicture(TEzRgnBtn::PicDown, up);
  KOVE_CALL->SetPicture(TEzRgnBtn::PicDsbld, disabled);
  KOVE_CALL->SetPicture(TEzRgnBtn::PicRollDsbld, disabled);
  KOVE_CALL->SetPicture(TEzRgnBtn::PicRollUp, rollOver);
  KOVE_CALL->SetPicture(TEzRgnBtn::PicRollDown, rollOver);
  // EnableCall() reads this flag and ignores requests to disable while it is set.
  // ShowCallButton(false) must come before the button can be disabled that way again.
  _can_stop_call = stopsCall;
}

void TAM::SetStateWaitCallJoinConf() {
  // Servers from this version on let the caller hang up while it waits.
  if (_CPortalSlave && _CPortalSlave->ServerVer() >= "20130930") {
    try {
      Action("StartCall_PM")->setEnabled(true);
      // Enabled directly and then marked as a stop button, so the menu refresh that follows in
      // SetState() cannot switch it off.
      KOVE_CALL->SetEnabled(true);
      ShowCallButton(true);
    } catch (const std::exception& e) {
      LogException(e);
      LogMsg("ERROR in TAgentKove.SetStateWaitCallJoinConf(): Buttons", 5);
      // If the stop button could not be set up, the waiting look is left out too.
      return;
    }
  }
  ShowWaiting(kWaitCallJoin);
}

// The user's own choice, for the shown session only and not forced. SetState() handles its own
// exceptions, so the request goes out even when the window could not be updated.
void TAM::StatusCommand(int state, const char* failureText) {
  if (!_CPortalSlave) return;
  try {
    SetState(_CPortalSlave->CoreId(), state, false, false);
    _CPortalSlave->send_KOVE_CHANGE_ST_REQ(state, false);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg(failureText, 5);
  }
}

void TAM::OnlineStClick() { StatusCommand(kOnline, "ERROR in TAgentKove.OnlineStClick()"); }
void TAM::DonotDisturbStClick() { StatusCommand(kDoNotDisturb, "ERROR in TAgentKove.DonotDisturbStClick()"); }
void TAM::NotPresentStClick() { StatusCommand(kNotPresent, "ERROR in TAgentKove.NotPresentStClick()"); }
void TAM::NotAvailableStClick() { StatusCommand(kNotAvailable, "ERROR in TAgentKove.NotAvailableStClick()"); }

// Puts both connected sessions in conference when one starts from a call. The local record keeps
// its forced flag, while the request carries false.
void TAM::OnStartConfFromKoveCall() {
  if (!_CPortalSlave1 || !_CPortalSlave2) return;
  try {
    for (TCPortalSlave* session : {_CPortalSlave1.get(), _CPortalSlave2.get()}) {
      if (!session->CoreConnected()) continue;
      SetState(session->CoreId(), kInConference, false, PerSession(session->CoreId()).FMYStateForced);
      session->send_KOVE_CHANGE_ST_REQ(kInConference, false);
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.OnStartConfFromKoveCall()", 5);
  }
}
