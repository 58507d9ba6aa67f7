/*
 * Puts the session's checks, log lines and events around the list in _KOVEAgentLostCalls. Entries
 * arrive through UpdateLostCallEvent, or through AppendLostCallFromBackDoor, which reads the
 * _backdoor fields that one of three setters has filled before; both ways meet in AppendLostCall.
 * OnUpdateCallLost goes out when entries were added, ended, removed or marked. The getters answer
 * null or 0 when there is no list and log nothing.
 */
#include "serverlink/session/lostcalllist.h"
#include "serverlink/session/tcportalslave.h"

namespace serverlink {

// The started check comes first, so the nil list is logged only for a session that has started.
bool TCPortalSlave::RequireLostCalls(const char* operation) {
  if (!RequireStarted(operation)) return false;
  if (_KOVEAgentLostCalls) return true;
  LogCritical(std::string("ERROR in TCPortalSlave.") + operation + "(): _KOVEAgentLostCalls is nil");
  return false;
}

// The list changes only after all checks have passed: a refused call leaves the entries and
// _backdoorinlostcall as they were and raises neither event.
void TCPortalSlave::AppendLostCall(int dbidcalling, const std::string& namecalling, const std::string& nameconf,
                                   const std::string& titleconf, int lengthMinutes, bool personal, bool backDoor,
                                   bool notify) {
  if (!RequireStarted("AppendLostCall")) return;
  if (!_par) {
    LogCritical("ERROR in TCPortalSlave.AppendLostCall(): _par is nil");
    return;
  }
  if (!RequireLostCalls("AppendLostCall")) return;
  // -1 is also the caller id a Conference has by default, so it stands for no caller.
  if (dbidcalling == -1) {
    LogMsg("ERROR in TCPortalSlave.AppendLostCall(): dbidcalling is invalid", 5);
    return;
  }
  if (lengthMinutes <= 0) {
    LogMsg("ERROR in TCPortalSlave.AppendLostCall(): endtimeconf is invalid", 5);
    return;
  }
  // A new sign-in empties the list but leaves the flag: only an entry still
  // there makes this one a second entry of the same conference.
  if (personal && _backdoorinlostcall && lostcalls::Personal(*_KOVEAgentLostCalls)) {
    // A personal entry that has ended counts too: it blocks the next one until it leaves the list.
    LogMsg("ERROR in TCPortalSlave.AppendLostCall(): the conference is already present in the call list", 5);
    return;
  }
  // The braces fill Conference by position: caller id, caller name, room, title, minutes. The
  // three strings are adjacent, so a swapped pair would still compile.
  lostcalls::Add(
      *_KOVEAgentLostCalls,
      lostcalls::NewEntry({dbidcalling, namecalling, nameconf, titleconf, lengthMinutes}, personal, backDoor));
  if (personal) _backdoorinlostcall = true;
  // Both events go out for each entry added, whether or not it is a back-door one, and only after
  // the list holds it.
  RaiseFrom("AppendLostCall", "OnUpdateCallLost", FOnUpdateCallLost);
  RaiseFrom("AppendLostCall", "OnBackDoorLostCall", FOnBackDoorLostCall, personal, namecalling, notify);
}

// These entries are not personal, so adding one also deprecates the caller's oldest entry that is
// not deprecated yet.
void TCPortalSlave::UpdateLostCallEvent(int dbidcalling, const std::string& namecalling, const std::string& nameconf,
                                        const std::string& titleconf, int lengthMinutes) {
  Guarded("ERROR in TCPortalSlave.UpdateLostCallEvent(): impossible to update the call list", [&] {
    LogMsg("Append the call in the list", 0);
    AppendLostCall(dbidcalling, namecalling, nameconf, titleconf, lengthMinutes, false, false, true);
  });
}

// Needs the _backdoor fields filled first by BackDoorSrvMessage, BackDoorJoinOK or
// BackDoorInviteOK. The last of them to run decides which conference is added.
void TCPortalSlave::AppendLostCallFromBackDoor(bool personal, bool notify) {
  Guarded("ERROR in TCPortalSlave.AppendLostCallFromBackDoor(): impossible to update the call list", [&] {
    AppendLostCall(_backdoorfromdbid, _backdoorfromname, _backdoorconfname, _backdoorconftitle, _backdoorconflen,
                   personal, true, notify);
  });
}

// A null record leaves the former conference in place. The record's end time is used as a length
// in minutes: it reaches NewEntry as lengthMinutes and becomes ticks there, so 60 is stored as
// 359.
void TCPortalSlave::BackDoorSrvMessage(const TKOVEAgentBackDoorConf* record) {
  if (!record) return;
  _backdoorfromdbid = record->GetDbidCalling();
  _backdoorfromname = record->GetNameCalling();
  _backdoorconfname = record->GetNameConf();
  _backdoorconftitle = record->GetTitleConf();
  _backdoorconflen = record->GetEndTimeConf();
}

// The caller here is the user's own id, with an empty name. While _dbid is -1, AppendLostCall
// refuses the entry.
void TCPortalSlave::BackDoorJoinOK() {
  _backdoorfromdbid = _dbid;
  _backdoorfromname.clear();
  _backdoorconfname = _confname;
  _backdoorconftitle = _conftitle;
  _backdoorconflen = _conflen;
}

void TCPortalSlave::BackDoorInviteOK() {
  _backdoorfromdbid = _invitefromdbid;
  _backdoorfromname = _invitefromname;
  _backdoorconfname = _inviteconfname;
  _backdoorconftitle = _inviteconftitle;
  _backdoorconflen = _inviteconflen;
}

// The event is raised only when this tick ended an entry; counts that merely moved on are not
// announced.
void TCPortalSlave::CheckCallLost() {
  if (!_KOVEAgentLostCalls) return;
  if (lostcalls::Tick(*_KOVEAgentLostCalls)) RaiseFrom("CheckCallLost", "OnUpdateCallLost", FOnUpdateCallLost);
}

void TCPortalSlave::RemoveAllLostCallSubstAndEnd() {
  if (!RequireLostCalls("RemoveAllLostCallSubstAndEnd")) return;
  if (lostcalls::RemoveDeprecatedAndEnded(*_KOVEAgentLostCalls))
    RaiseFrom("RemoveAllLostCallSubstAndEnd", "OnUpdateCallLost", FOnUpdateCallLost);
}

// Marks the list's own entry, not a copy, so later views show the change. A negative or unknown
// row changes nothing and raises no event.
void TCPortalSlave::FromLostCallToBackBoor(int row) {
  if (!RequireLostCalls("FromLostCallToBackBoor")) return;
  TKOVEAgentCallLost* entry = lostcalls::ByRow(*_KOVEAgentLostCalls, row);
  if (!entry) return;
  entry->SetBackDoor(true);
  RaiseFrom("FromLostCallToBackBoor", "OnUpdateCallLost", FOnUpdateCallLost);
}

// Reset the rows before handing out new ones: ByRow takes the first match, so an entry with an old
// number could be found in place of the one now shown there.
void TCPortalSlave::ResetRowInList() {
  if (_KOVEAgentLostCalls) lostcalls::ResetRows(*_KOVEAgentLostCalls);
}

// The entry still belongs to the list. Do not delete it, or keep the pointer past a removal, which
// an append to a full list also causes.
TKOVEAgentCallLost* TCPortalSlave::GetLostCallAllByRowOrdId(int row) const {
  return _KOVEAgentLostCalls ? lostcalls::ByRow(*_KOVEAgentLostCalls, row) : nullptr;
}

int TCPortalSlave::GetTotalLostCall() const { return _KOVEAgentLostCalls ? _KOVEAgentLostCalls->GetCount() : 0; }

// Null means no list or no entries, so a returned view is not empty. It does not own its entries,
// so drop it before any of them leaves the list.
std::unique_ptr<TKOVEAgentCallLostPool> TCPortalSlave::GetLostCallAll() const {
  return _KOVEAgentLostCalls ? lostcalls::All(*_KOVEAgentLostCalls) : nullptr;
}

std::unique_ptr<TKOVEAgentCallLostPool> TCPortalSlave::GetLostCallPers() const {
  return _KOVEAgentLostCalls ? lostcalls::Personal(*_KOVEAgentLostCalls) : nullptr;
}

std::unique_ptr<TKOVEAgentCallLostPool> TCPortalSlave::GetLostCallNotPers() const {
  return _KOVEAgentLostCalls ? lostcalls::NotPersonal(*_KOVEAgentLostCalls) : nullptr;
}

// Deprecated entries are included, even those whose time is not up: the same set that
// RemoveAllLostCallSubstAndEnd takes out.
std::unique_ptr<TKOVEAgentCallLostPool> TCPortalSlave::GetLostCallEnd() const {
  return _KOVEAgentLostCalls ? lostcalls::EndedOrDeprecated(*_KOVEAgentLostCalls) : nullptr;
}

void TCPortalSlave::manage_KOVE_INVITE_REFUSED_TIMEOUT(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_INVITE_REFUSED_TIMEOUT message", 1);
  if (!RequireStarted("manage_KOVE_INVITE_REFUSED_TIMEOUT")) return;
  const auto lost = DecodeFrame<TMessageKOVE_INVITE_REFUSED_TIMEOUT>(frame, "manage_KOVE_INVITE_REFUSED_TIMEOUT");
  if (!lost) return;
  const TKOVEAgentCallLost* call = lost->CallLost();
  if (!call) return;
  Guarded("ERROR in TCPortalSlave.manage_KOVE_INVITE_REFUSED_TIMEOUT(): impossible to update the call or event list",
          [&] {
            // As in BackDoorSrvMessage, the end time in the message is passed on as a length in
            // minutes, not as ticks.
            UpdateLostCallEvent(call->GetDbidCalling(), call->GetNameCalling(), call->GetNameConf(),
                                call->GetTitleConf(), call->GetEndTimeConf());
          });
}

void TCPortalSlave::manage_KOVE_ENTER_BY_BACKDOOR(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_ENTER_BY_BACKDOOR message", 1);
  if (!RequireStarted("manage_KOVE_ENTER_BY_BACKDOOR")) return;
  const auto offer = DecodeFrame<TMessageKOVE_ENTER_BY_BACKDOOR>(frame, "manage_KOVE_ENTER_BY_BACKDOOR");
  if (!offer || !offer->BackDoorConf()) return;
  Guarded("ERROR in TCPortalSlave.manage_KOVE_ENTER_BY_BACKDOOR(): impossible to update the backdoor conference", [&] {
    // The fields are filled before the event, so an AppendLostCallFromBackDoor that follows it
    // adds this conference and not the one before.
    BackDoorSrvMessage(offer->BackDoorConf());
    RaiseFrom("manage_KOVE_ENTER_BY_BACKDOOR", "OnBackDoor", FOnBackDoor, *this, true, false);
    SetAmISupervisor(true);
  });
}

}  // namespace serverlink
