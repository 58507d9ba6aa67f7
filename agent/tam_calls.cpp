// Conference replies and invitations.
#include <QLabel>
#include <QTimer>

#include "agent/conferencestate.h"
#include "agent/dialogs/kovecall.h"
#include "agent/forms.h"
#include "agent/loadtestswitch.h"
#include "agent/tam.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"
#include "platform/namedlock.h"

using conference::Inform;
using conference::Warn;

namespace {

// What a reply to a call request or to an invitation into the running
// conference shows: a text id, the server's own text, or for a call request
// only a log line (the server never sends these to a call request).
constexpr int kServerText = -2;
// One row for one nonzero reply code; OnServerCallReply reads callText or inviteText depending on
// what was answered. Code 6 shows the split: for an invitation it warns with text 78, for a call
// request it is only logged.
struct CallReplyRow {
  int result;
  int callText;  // -1: logged only
  // A non-null callLog makes the handler return before it reads callText, so a row with callText
  // -1 must have one; otherwise -1 would reach Warn as a text id.
  const char* callLog;
  int inviteText;
};
// Keep the codes unique: the lookup runs through the whole table without stopping, so the last
// matching row wins. Code 0 is handled before the lookup and has no row.
constexpr CallReplyRow kCallReplies[] = {
    {1, 22, nullptr, 22},
    {2, 23, nullptr, 23},
    {3, 24, nullptr, 24},
    {4, 86, nullptr, 86},
    {5, 137, nullptr, 137},
    {6, -1, "received a POSTINVITE_ALLBUSY for a KOVEAGENT_CALLREQ", 78},
    {7, kServerText, nullptr, kServerText},
    {8, -1, "received a POSTINVITE_ALLBUSY_NOMAIL for a KOVEAGENT_CALLREQ", 289},
    {9, -1, "received a POSTINVITE_NOMAIL for a KOVEAGENT_CALLREQ", 290},
    {10, 294, nullptr, 294},
    {11, 289, nullptr, 289},
    {12, 289, nullptr, 289},
    {13, 290, nullptr, 290},
    {14, 290, nullptr, 290},
};

// A call join that nobody accepted: its text, red unless it says so plainly.
struct JoinRow {
  int result;
  int text;
  bool red;
};
// The order of rows does not matter, but a code entered twice would show two messages, because the
// loop in OnServerCallJoin shows each match. A code without a row still restores the presence,
// silently.
constexpr JoinRow kJoinRefusals[] = {
    {1, 25, false}, {2, 78, true}, {3, 289, true}, {5, 289, true},
    {6, 289, true}, {4, 290, true}, {7, 290, true}, {8, 290, true},
};

}  // namespace

// OnStopCall asks this too: a true result there keeps the call presence instead of restoring the
// earlier one.
bool TAM::QuorvaneExists() {
  try {
    return platform::isNamedLockHeld("Global\\XJQ_SPK");
  } catch (const std::exception&) {
    // A probe that cannot answer counts as a running client: no call then.
    return true;
  }
}

void TAM::OnServerCallReply(int result, const std::string& resultText, const std::string&, int,
                            int isCallRequestReply) {
  if (!_CPortalSlave || !_CPortalSlave1 || !_CPortalSlave2) return;
  const bool callReply = isCallRequestReply == 1;
  if (result == 0) {
    // An accepted invitation only informs; the presence is left alone because the user already is
    // in the conference.
    if (!callReply) return Inform(*this, 304);
    // An accepted call request puts both connected accounts into state 6. OnInvited counts 5 to 7
    // as waiting, so an invitation that arrives meanwhile is answered busy.
    for (TCPortalSlave* session : {_CPortalSlave1.get(), _CPortalSlave2.get()})
      if (session->CoreConnected())
        SetState(session->CoreId(), 6, false, PerSession(session->CoreId()).FMYStateForced);
    return;
  }
  const CallReplyRow* row = nullptr;
  for (const CallReplyRow& r : kCallReplies)
    if (r.result == result) row = &r;
  if (callReply) {
    // Whatever the server answered, the call is over: no session stays waiting.
    RestorePreCallPresence();
    // Tested only after the presence is restored, so an unknown code also ends the waiting.
    if (!row) return;
    if (row->callLog) return LogMsg(std::string("ERROR in TAgentKove.OnServerCallReply(): ") + row->callLog, 5);
    _QV_is_running = false;
  }
  if (!row) return;
  // Code 11 gives text 289 for either kind of reply; code 7 gives kServerText, a marker that must
  // be caught before Warn takes the value as a text id.
  const int text = callReply ? row->callText : row->inviteText;
  if (text == kServerText) return SetWarnMsg(platform::fromCodePage(resultText), conference::kWarningRed);
  Warn(*this, text);
}

// Ends an outgoing call: a refusal, a missing media client or an empty room restores the earlier
// presence, and only a join that passes all three starts the client and moves the accounts to
// state 3.
void TAM::OnServerCallJoin(int joinResult, int, const std::string& room, const std::string&) {
  if (!_CPortalSlave) return;
  TCPortalSlave& shown = *_CPortalSlave;
  try {
    ShowCallButton(false);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnServerCallJoin(): Buttons", 5);
    return;
  }
  // Code 1 informs with text 25, code 5 warns in red with text 289.
  if (joinResult != 0) {
    RestorePreCallPresence();
    for (const JoinRow& r : kJoinRefusals)
      if (r.result == joinResult) r.red ? Warn(*this, r.text) : Inform(*this, r.text);
    return;
  }
  const std::string folder = shown.ReadQuorvanePath();
  if (!conference::InstalledProgram(folder, conference::kMediaClient)) {
    Warn(*this, 136);
    RestorePreCallPresence();
    PostBox(MSG_LKoveMsgStr(136, lang), 1, 1);
    return;
  }
  // A join without a room cannot be entered: the call is over.
  if (room.empty()) return RestorePreCallPresence();
  shown.StartQuorvane(room, serverlink::QVRoleSupervisor, folder, false, "");
  shown.SetAmISupervisor(true);
  for (TCPortalSlave* session : {_CPortalSlave1.get(), _CPortalSlave2.get()}) {
    // The entry check covers only the shown session, so either of these pointers may be null here.
    if (!session || !session->CoreConnected()) continue;
    // Both connected accounts go to state 3, whichever one made the call; the local state is set
    // first, then the server is asked for the same change.
    SetState(session->CoreId(), 3, false, PerSession(session->CoreId()).FMYStateForced);
    session->send_KOVE_CHANGE_ST_REQ(3, false);
  }
  shown.BackDoorJoinOK();
  OnBackDoorCall(shown, true, true);
  Inform(*this, 109);
  _QV_is_running = true;
}

// The checks run in a fixed order: a running media client answers busy, a waiting account answers
// busy, an own state of 2 or a fake one refuses, and only then the popup opens. With states 7 and
// 1 the invitation is answered busy, even if it came to the account in state 1.
void TAM::OnInvited(TCPortalSlave& session, int, const std::string& callerName, const std::string& title,
                    const std::string& room, int minutes, int requestId) {
  if (!_CPortalSlave || !_CPortalSlave1 || !_CPortalSlave2) return;
  try {
    TCPortalSlave* const sessions[] = {_CPortalSlave1.get(), _CPortalSlave2.get()};
    const auto waits = [](int state) { return state >= 5 && state <= 7; };
    const auto rememberPresence = [&] {
      for (TCPortalSlave* s : sessions) {
        auto&& p = PerSession(s->CoreId());
        // A waiting state is not remembered, or restoring would lead back into waiting. An account
        // in 1 stores 1; once it is in 7, a further invitation leaves that 1 in place.
        if (!waits(p.FMYState)) p.FMYStateBeforeCall = p.FMYState;
      }
    };
    // Read before any SetState below, so the decisions rest on the states at arrival.
    const int own = PerSession(session.CoreId()).FMYState;
    const int one = PerSession(1).FMYState;
    const int two = PerSession(2).FMYState;
    rememberPresence();

    if (QuorvaneExists()) {
      Warn(*this, 21);
      _QV_is_running = true;
      session.send_KOVE_INVITE_REPLY(TCPortalSlave::KoveInviteBusy, requestId);
      // State 3 wins over 4: with 4 and 3 both accounts end up in 3, with 4 and 1 in 4. If neither
      // account has one of them, the reply is all that is sent.
      const int busy = one == 3 || two == 3 ? 3 : one == 4 || two == 4 ? 4 : 0;
      if (busy == 0) return;
      for (TCPortalSlave* s : sessions) {
        if (!s->CoreConnected()) continue;
        SetState(s->CoreId(), busy, false, PerSession(s->CoreId()).FMYStateForced);
        s->send_KOVE_CHANGE_ST_REQ(busy, false);
      }
      return;
    }
    if (waits(one) || waits(two)) return void(session.send_KOVE_INVITE_REPLY(TCPortalSlave::KoveInviteBusy, requestId));
    if (own == 2 || UT_KOVE_IsFakeStatus(own))
      return void(session.send_KOVE_INVITE_REPLY(TCPortalSlave::KoveInviteRefuse, requestId));
    if (!KOVECALL) return;

    TKOVECALL& popup = *KOVECALL;
    popup.SetOnStartConf([this] { OnStartConfFromKoveCall(); });
    // The popup keeps a plain pointer to the session; CloseAllWindow compares it to close the
    // popup along with its account.
    popup.FCPSlave = &session;
    popup.fromwho = callerName;
    popup.Who->setText(platform::fromCodePage(UT_dump(callerName, 20)));
    popup.conftitle = title;
    popup.whatabout->setText(platform::fromCodePage(UT_dump2(title, 20)));
    popup.reqid = requestId;
    popup.conf = room;
    popup.confLen->setText(QString::number(minutes) + QStringLiteral(" min"));
    popup.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    rememberPresence();
    // State 7 lies in the waiting range, so a second invitation cannot take over the popup while
    // this one is open.
    for (TCPortalSlave* s : sessions)
      if (s->CoreConnected()) SetState(s->CoreId(), 7, false, PerSession(s->CoreId()).FMYStateForced);
    popup.show();
    popup.raise();

    // The popup is complete at this point. The rest arms RespLoop from the Test2 setting, and an
    // interval of 0 leaves the timer alone.
    if (!_IniMngKOVE) return;
    const loadtest::TSwitch answers = loadtest::ReadSwitch(_IniMngKOVE->Test2);
    if (answers.malformed) LogMsg(loadtest::MalformedWarning("Test2", _IniMngKOVE->Test2), 4);
    if (answers.intervalMs == 0) return;
    RespLoop->setInterval(answers.intervalMs);
    RespLoop->start();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnInvited()", 5);
  }
}

// A contactId of -1 stands for a received invitation, with result 0 recorded as a call; other ids
// take the lower path, which ends the outgoing call.
void TAM::OnStopCall(TCPortalSlave& session, int contactId, int invitationResult) {
  if (contactId == -1) {
    if (invitationResult != 0) {
      session.SetStatusAfterStopCall();
    } else {
      session.BackDoorInviteOK();
      OnBackDoorCall(session, false, false);
    }
    // The invitation is over here either way; only a running media client
    // keeps the presence, which its watchdog then follows.
    if (!QuorvaneExists()) RestorePreCallPresence();
    if (KOVECALL && KOVECALL->isVisible()) KOVECALL->close();
    return;
  }
  if (_can_stop_call) Inform(*this, 338);
  ShowCallButton(false);
  RestorePreCallPresence();
  _QV_is_running = false;
}

// Exceptions stop here, so a call list that cannot be updated does not keep OnServerCallJoin from
// setting _QV_is_running.
void TAM::OnBackDoorCall(TCPortalSlave& session, bool myConference, bool notify) {
  try {
    try {
      session.AppendLostCallFromBackDoor(myConference, notify);
    } catch (const std::exception& e) {
      LogException(e);
      LogMsg("ERROR in TCPortalSlave.AppendLostCallFromBackDoor(): impossible to update the call list", 5);
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnBackDoorCall()", 5);
  }
}

void TAM::OnKillClientZT() { CloseQV_mClick(); }

void TAM::OnInviteTimeout() {
  if (!_CPortalSlave || !KOVECALL || !_IniMngKOVE) return;
  if (PerSession(_CPortalSlave->CoreId()).FMYState == 1) KOVECALL->DefineChkTimeout(_CPortalSlave->TimeoutInvite());
}

void TAM::OnStartQV(TCPortalSlave& session) {
  _CPStartQV = session.CoreId();
  // Clears the line only if it still shows the outcome of a call; other warnings stay.
  if (_warnMsgIsCallOutcome) SetWarnMsg({}, _warnMsgColour);
}
