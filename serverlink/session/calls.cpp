/*
 * Carries the portal session through outgoing calls, invitations into a running conference and
 * incoming invites, with _status deciding which step is allowed. An outgoing call sets 5 for the
 * request, 6 when the reply accepts it and 3 when the join reports success; a refused call or one
 * that nobody joins returns to 1. An incoming invite moves 1 to 7, and accepting it sets 3. The
 * _conf fields describe the current conference: the request fills them, the reply adds room and
 * request id, and the join must match both. Received frames are decoded, checked against this
 * state and reported through events.
 */
#include <cmath>

#include "serverlink/integertext.h"
#include "serverlink/session/tcportalslave.h"

namespace serverlink {

namespace {

// Lowest server version that gets the contact id together with the terminal code. A version equal
// to it already gets the newer form.
constexpr char kH323CodeSince[] = "20130930";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A null list and a list without entries mean the same to the senders, so callers may pass either.
bool Empty(const std::unique_ptr<StringList>& list) { return !list || list->empty(); }

}  // namespace

// Leaves _confreqid alone: that id comes from the server's reply, and only ResetCurrentConf clears
// it together with the rest.
void TCPortalSlave::SetCurrentConf(const std::string& room, int length, TDateTime startTime, const std::string& title,
                                   const std::string& profile) {
  _confname = room;
  _conflen = length;
  _confstarttime = startTime;
  _conftitle = title;
  _confprofile = profile;
}

void TCPortalSlave::ResetCurrentConf() {
  // With -1 as request id and as length, leftovers of the old call cannot be used: the join check
  // rejects the id, and a post invite rejects a length of 0 or less.
  _confreqid = -1;
  SetCurrentConf({}, -1, Now(), {}, "medio.");
}

// Sorts contact ids by the route that can reach them. A null list gives three empty groups, an
// entry that is not a number is logged and skipped, and an id that is not in the contact list is
// dropped silently. Duplicates are kept. The callRequest flag changes only the wording of the log.
TCPortalSlave::SplitInvitees TCPortalSlave::SplitInviteList(const StringList* invitees, bool callRequest) {
  SplitInvitees split;
  if (!invitees) return split;
  const char* sender = callRequest ? "send_KOVE_CALL_REQ" : "send_KOVE_POST_INVITE";
  for (const std::string& entry : *invitees) {
    const std::optional<std::int32_t> dbId = ParseInteger(entry);
    if (!dbId) {
      LogMsg(std::string("ERROR in TCPortalSlave.") + sender + "(): " + InvalidIntegerText(entry), 5);
      continue;
    }
    const TKOVEAgentPref* contact = _KOVEAgentPrefList->GetKOVEAgentPrefByDbId(*dbId);
    if (!contact) continue;
    const std::string id = std::to_string(*dbId);
    // This is the contact's status, not the session's _status, and its numbers have their own
    // meaning. The terminal route is tried before audio, so a contact with status 0 that has a
    // code goes to audio only when the gateway is disabled.
    const int status = contact->GetStatus();
    if (status == 1) {
      split.online.push_back(id);
    } else if (status == 0 && contact->HasSiglaH323() && _enable_comp_use_H323GW) {
      // Newer servers take the terminal with its contact, "#" in the code kept apart.
      split.h323.push_back(_server_ver >= kH323CodeSince
                               ? id + "#" + UT_replace(contact->GetSiglaH323(), "#", "__C.C__")
                               : contact->GetSiglaH323());
    } else if (status == 0 && _use_audio_call) {
      split.audio.push_back(id);
    } else {
      LogMsg("WARNING: KOVE Agent " + Quoted(contact->GetName()) +
                 (callRequest ? " is not available for a call" : " is not available") + CoreTag(),
             4);
    }
  }
  return split;
}

void TCPortalSlave::LogInviteeCounts(const SplitInvitees& split) {
  LogMsg("There are " + std::to_string(split.online.size()) + " KOVE Agents invited" + CoreTag(), 2);
  LogMsg("There are " + std::to_string(split.audio.size()) + " KOVE Audio Agents invited" + CoreTag(), 2);
  LogMsg("There are " + std::to_string(split.h323.size()) + " KOVE Terminal Agents invited" + CoreTag(), 2);
}

// Starts a new conference. The lists belong to the caller until the request has gone out; only
// then are they released, so after any other result they can be corrected and used again.
int TCPortalSlave::send_KOVE_CALL_REQ(int length, const std::string& title, std::unique_ptr<StringList>& invitees,
                                      std::unique_ptr<StringList>& mailGuests, const std::string& profile) {
  // Stands for every exit below that sets no more precise result, including a missing connection,
  // a wrong status and a failed send.
  int result = KoveCallRequestImpossible;
  Guarded("ERROR in TCPortalSlave.send_KOVE_CALL_REQ()", [&] {
    LogMsg("Send a KOVE_CALL_REQ message", 1);
    if (!RequireConnected("send_KOVE_CALL_REQ")) return;
    if (!_KOVEAgentPrefList) {
      LogCritical("ERROR in TCPortalSlave.send_KOVE_CALL_REQ(): _KOVEAgentPrefList is nil");
      return;
    }
    // The shortened title is used both in the request and in _conftitle, so the session shows the
    // same title that the server received.
    const std::string shortTitle = title.substr(0, kTitleLimit);
    // Mail guests alone are enough to start a call. This test is about what the caller passed in;
    // the later one is about who is left once unavailable contacts have been sorted out.
    if (Empty(invitees) && Empty(mailGuests)) {
      LogMsg("WARNING: trying to start a conference without call any people" + CoreTag(), 4);
      result = KoveCallRequestNobody;
      return;
    }
    if (_status == 0 || _status == 3) {
      LogMsg("WARNING: Impossible to handle the call request because the status is " +
                 UT_KOVE_AgentStatus2Str(_status) + CoreTag(),
             4);
      return;
    }
    SplitInvitees split = SplitInviteList(invitees.get(), true);
    if (length <= 0) {
      LogMsg("ERROR in TCPortalSlave.send_KOVE_CALL_REQ(): the conference length is not valid" + CoreTag(), 5);
      result = KoveCallRequestBadLength;
      return;
    }
    if (UT_trim(profile).empty()) {
      LogMsg("ERROR in TCPortalSlave.send_KOVE_CALL_REQ(): the conference profile is not valid", 5);
      result = KoveCallRequestBadProfile;
      return;
    }
    if (split.online.empty() && split.audio.empty() && split.h323.empty() && Empty(mailGuests)) {
      LogMsg("WARNING: The CALL_REQ is not sent because there are no KOVE Agents available" + CoreTag(), 4);
      result = KoveCallRequestNobodyReachable;
      return;
    }
    // The counts must be logged before the groups are moved into the request, since a moved-from
    // list no longer has a dependable size.
    LogInviteeCounts(split);
    // What a request that does not go out must leave as it was.
    const int status = _status;
    const bool inLostCalls = _backdoorinlostcall;
    const std::string room = _confname;
    const int conflen = _conflen;
    const TDateTime start = _confstarttime;
    const std::string conftitle = _conftitle;
    const std::string confprofile = _confprofile;

    _backdoorinlostcall = false;
    // The room stays empty until the reply names it. Now() is only the start of the call attempt
    // here, and send_KOVE_POST_INVITE later measures elapsed time from it.
    SetCurrentConf({}, length, Now(), shortTitle, profile);
    // The reply handler accepts an answer to a call only in status 5, so the status has to be in
    // place before the request leaves.
    SetStatus(5);
    TMessageKOVE_CALL_REQ request;
    request.SetCookie(_cookie);
    request.SetDbId(_dbid);
    request.SetLength(length);
    request.SetTitle(shortTitle);
    request.SetProfile(profile);
    request.SetInvList(std::move(split.online));
    request.SetInvAudioList(std::move(split.audio));
    request.SetInvAnonList(mailGuests ? *mailGuests : StringList{});
    request.SetInvH323List(std::move(split.h323));
    if (!SendBody(request, "send_KOVE_CALL_REQ")) {
      // Nobody was called: the session is not waiting for a reply.
      SetStatus(status);
      _backdoorinlostcall = inLostCalls;
      SetCurrentConf(room, conflen, start, conftitle, confprofile);
      return;
    }
    invitees.reset();
    mailGuests.reset();
    result = KoveCallRequestSent;
  });
  return result;
}

// Adds people to the running conference, using its stored title, profile and room. Nothing in the
// session changes, so a failed send needs no restoring.
int TCPortalSlave::send_KOVE_POST_INVITE(std::unique_ptr<StringList>& invitees, std::unique_ptr<StringList>& mailGuests,
                                         bool mailOnly) {
  int result = KoveCallRequestImpossible;
  Guarded("ERROR in TCPortalSlave.send_KOVE_POST_INVITE()", [&] {
    LogMsg("Send a KOVE_POST_INVITE message", 1);
    if (!RequireConnected("send_KOVE_POST_INVITE")) return;
    if (!_KOVEAgentPrefList) {
      LogCritical("ERROR in TCPortalSlave.send_KOVE_POST_INVITE(): _KOVEAgentPrefList is nil");
      return;
    }
    // Each mode looks at its own list: mail guests do not make up for missing invitees unless
    // mailOnly is set.
    if (mailOnly ? Empty(mailGuests) : Empty(invitees)) {
      LogMsg("WARNING: the invite does not contain any participants" + CoreTag(), 4);
      result = KoveCallRequestNobody;
      return;
    }
    if (_status != 3) {
      LogMsg("WARNING: Impossible to handle the post invite because the status is " + UT_KOVE_AgentStatus2Str(_status) +
                 CoreTag(),
             4);
      return;
    }
    SplitInvitees split = mailOnly ? SplitInvitees{} : SplitInviteList(invitees.get(), false);
    // What is left of the conference may be nothing or less; it goes as it is.
    const int elapsedMinutes = static_cast<int>(std::lround((Now() - _confstarttime) / (1.0 / 1440)));
    // TDateTime counts in days, so dividing by 1/1440 gives minutes, which are then rounded. A
    // 60-minute conference that began 20 minutes and 40 seconds ago has 21 elapsed and 39
    // remaining; after 90 minutes the result is -30.
    const int remaining = _conflen - elapsedMinutes;
    // Tests the stored length, not the remaining one, so an overrun conference still passes while
    // one that was reset to -1 does not.
    if (_conflen <= 0) {
      LogMsg("ERROR in TCPortalSlave.send_KOVE_POST_INVITE(): the conference length is not valid", 5);
      result = KoveCallRequestBadLength;
      return;
    }
    if (UT_trim(_confprofile).empty()) {
      LogMsg("ERROR in TCPortalSlave.send_KOVE_POST_INVITE(): the conference profile is not valid", 5);
      result = KoveCallRequestBadProfile;
      return;
    }
    // In mailOnly mode the three groups are empty on purpose, so this test must not apply to it.
    if (!mailOnly && split.online.empty() && split.audio.empty() && split.h323.empty()) {
      LogMsg("WARNING: The POST_INVITE is not sent because there are no KOVE Agents available" + CoreTag(), 4);
      result = KoveCallRequestNobodyReachable;
      return;
    }
    LogInviteeCounts(split);
    TMessageKOVE_POST_INVITE request;
    request.SetDbId(_dbid);
    request.SetCookie(_cookie);
    request.SetLength(remaining);
    request.SetTitle(_conftitle);
    request.SetProfile(_confprofile);
    request.SetInvList(std::move(split.online));
    request.SetInvAudioList(std::move(split.audio));
    // Mail guests go along in both modes, whenever the caller supplied them.
    request.SetInvAnonList(mailGuests ? *mailGuests : StringList{});
    request.SetInvH323List(std::move(split.h323));
    request.SetAgentConfName(_confname);
    if (!SendBody(request, "send_KOVE_POST_INVITE")) return;
    invitees.reset();
    mailGuests.reset();
    result = KoveCallRequestSent;
  });
  return result;
}

// Answers an invite, either for the user or from CheckInviteReq when it refuses by itself. The
// request id comes from the caller because the session's stored invite fields do not include it.
bool TCPortalSlave::send_KOVE_INVITE_REPLY(int result, int reqId) {
  bool sent = false;
  Guarded("ERROR in TCPortalSlave.send_KOVE_INVITE_REPLY()", [&] {
    LogMsg("Send a KOVE_INVITE_REPLY message", 1);
    if (!RequireConnected("send_KOVE_INVITE_REPLY")) return;
    if (reqId == -1) {
      LogCritical("ERROR in TCPortalSlave.send_KOVE_INVITE_REPLY(): reqid is not valid");
      return;
    }
    // Status 1 is not accepted, since a ringing invite has already moved the session to 7. The
    // busy and refusing states are let through because automatic refusals are sent from them.
    switch (_status) {
      case 2:
      case 3:
      case 4:
      case 5:
      case 6:
      case 7: break;
      default:
        LogMsg("WARNING: Impossible to handle the invite reply because the status is " +
                   UT_KOVE_AgentStatus2Str(_status) + CoreTag(),
               4);
        return;
    }
    if (result == KoveInviteAccept) {
      SetStatus(3);
      LogMsg("Append the call in the lost call list", 0);
    } else {
      SetStatusAfterStopCall();
    }
    TMessageKOVE_INVITE_REPLY reply;
    reply.SetDbId(_dbid);
    reply.SetCookie(_cookie);
    reply.SetReqId(reqId);
    reply.SetResult(result);
    sent = SendBody(reply, "send_KOVE_INVITE_REPLY");
  });
  return sent;
}

bool TCPortalSlave::send_KOVE_STOP_CALL() { return SendSignedOnly<TMessageKOVE_STOP_CALL>("send_KOVE_STOP_CALL"); }

bool TCPortalSlave::send_KOVE_KILL_CLIENTZT() {
  return SendSignedOnly<TMessageKOVE_KILL_CLIENTZT>("send_KOVE_KILL_CLIENTZT");
}

// Handles the reply to both kinds of request. IsCallReqResp tells them apart: 1 answers a new call
// and needs status 5, anything else answers a post invite and needs status 3.
void TCPortalSlave::manage_KOVE_CALL_REPLY(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_CALL_REPLY message", 1);
  if (!RequireStarted("manage_KOVE_CALL_REPLY")) return;
  const auto reply = DecodeFrame<TMessageKOVE_CALL_REPLY>(frame, "manage_KOVE_CALL_REPLY");
  if (!reply) return;
  const bool callRequest = reply->IsCallReqResp() == 1;
  if (_status != (callRequest ? 5 : 3)) {
    LogMsg("WARNING: Impossible to handle the call reply because the status is " + UT_KOVE_AgentStatus2Str(_status) +
               CoreTag(),
           4);
    return;
  }
  const char* what = callRequest ? "The CALL_REQ" : "The POST_INVITE";
  // Passes on the values from the reply itself, so the event stays correct even after
  // ResetCurrentConf has cleared the session's copy.
  const auto raise = [&] {
    RaiseFrom("manage_KOVE_CALL_REPLY", "OnCallReply", FOnCallReply, reply->Result(), reply->ResultMsg(), reply->Room(),
              reply->ReqId(), reply->IsCallReqResp());
  };
  if (reply->Result() != 0) {
    LogMsg(std::string(what) + " is not accepted: " + UT_KOVE_AgentCallReq(reply->Result()) + CoreTag(), 2);
    if (callRequest) {
      LogMsg("Reset the conference parameters" + CoreTag(), 2);
      ResetCurrentConf();
      SetStatus(1);
    }
    // A refused invitation into the running conference leaves that conference as it is.
    raise();
    return;
  }
  LogMsg(std::string(what) + " is accepted with reqid=" + std::to_string(reply->ReqId()) +
             " and conference=" + reply->Room() + CoreTag(),
         2);
  // An accepted reply without a room or request id stops here: no field is stored and no event is
  // raised, because the join could not be matched against it.
  if (reply->Room().empty()) {
    LogMsg("ERROR in TCPortalSlave.manage_KOVE_CALL_REPLY(): conference is empty", 5);
    return;
  }
  if (reply->ReqId() == -1) {
    LogMsg("ERROR in TCPortalSlave.manage_KOVE_CALL_REPLY(): reqid is invalid", 5);
    return;
  }
  if (callRequest) {
    // Only the call itself names the running conference; the call join must match it.
    _confreqid = reply->ReqId();
    _confname = reply->Room();
    // Set before the event, so a handler that asks for the status already sees the accepted call.
    SetStatus(6);
  }
  raise();
}

void TCPortalSlave::manage_KOVE_CALL_JOIN(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_CALL_JOIN message", 1);
  if (!RequireStarted("manage_KOVE_CALL_JOIN")) return;
  const auto join = DecodeFrame<TMessageKOVE_CALL_JOIN>(frame, "manage_KOVE_CALL_JOIN");
  if (!join) return;
  CheckCallJoin(join->CallJoin());
}

// Decides whether a join belongs to the call in progress and then completes or abandons that call.
// Status 6 and equality of both request id and room are needed, so a late join from an earlier
// call changes nothing.
void TCPortalSlave::CheckCallJoin(const TKOVEAgentCallJoin* join) {
  if (!join) {
    LogMsg("ERROR in TCPortalSlave.CheckCallJoin(): CallJoinObj is nil", 5);
    return;
  }
  if (_status != 6) {
    LogMsg("WARNING: Impossible to handle the call join because the status is " + UT_KOVE_AgentStatus2Str(_status) +
               CoreTag(),
           4);
    return;
  }
  LogMsg("Received a CallJoin with reqid=" + std::to_string(join->GetReqId()) + " and conference=" + join->GetRoom() +
             CoreTag(),
         2);
  if (join->GetReqId() != _confreqid) {
    LogMsg("ERROR: The reqid of the CALL_REQ (" + std::to_string(_confreqid) +
               ") does not match the reqid of the CALL_JOIN (" + std::to_string(join->GetReqId()) + ")",
           5);
    return;
  }
  if (join->GetRoom() != _confname) {
    LogMsg("ERROR: The conference of the CALL_REQ (" + _confname +
               ") does not match the conference of the CALL_JOIN (" + join->GetRoom() + ")",
           5);
    return;
  }
  const auto raise = [&] {
    RaiseFrom("CheckCallJoin", "OnCallJoin", FOnCallJoin, join->GetJoinResult(), _confreqid, _confname, _conftitle);
  };
  if (join->GetJoinResult() != 0) {
    LogMsg("Nobody has accepted your invite for the conference " + Quoted(_conftitle) + CoreTag(), 2);
    LogMsg("Reset the conference parameters" + CoreTag(), 2);
    SetStatus(1);
    raise();
    // The reset comes after the event, because the event reports _confreqid, _confname and
    // _conftitle, which the reset overwrites.
    ResetCurrentConf();
    return;
  }
  LogMsg("One or more KOVE Agents has accepted your invite in conference=" + _confname +
             " (reqid=" + std::to_string(_confreqid) + ")" + CoreTag(),
         2);
  // Equality above is not enough on its own: an empty room matches an empty room, and -1 matches
  // -1. Both values are therefore checked again before the conference counts as running.
  if (_confname.empty()) {
    LogCritical("ERROR in TCPortalSlave.CheckCallJoin(): Conference name is not valid");
    return;
  }
  if (_confreqid == -1) {
    LogCritical("ERROR in TCPortalSlave.CheckCallJoin(): ReqId is not valid");
    return;
  }
  SetStatus(3);
  raise();
}

void TCPortalSlave::manage_KOVE_INVITE_REQ(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_INVITE_REQ message", 1);
  if (!RequireStarted("manage_KOVE_INVITE_REQ")) return;
  const auto invite = DecodeFrame<TMessageKOVE_INVITE_REQ>(frame, "manage_KOVE_INVITE_REQ");
  if (!invite) return;
  CheckInviteReq(invite->Invite());
}

// Rings for an invite when the session is free and otherwise answers or ignores it by status. The
// record is only borrowed and has to stay alive for the length of this call.
void TCPortalSlave::CheckInviteReq(const TKOVEAgentInvite* invite) {
  if (!invite) {
    LogMsg("ERROR in TCPortalSlave.CheckInviteReq(): InviteReqObj is nil", 5);
    return;
  }
  const int fromDbid = invite->GetFrom_dbid();
  // GetRoom returns by value; binding the result to a const reference keeps that string alive
  // until the method ends.
  const std::string& room = invite->GetRoom();
  const int length = invite->GetLen();
  const int reqId = invite->GetReqId();
  LogMsg("Received an invite from " + Quoted(invite->GetFrom_name()) + " in the conference " +
             Quoted(invite->GetTitle()) + " (reqid=" + std::to_string(reqId) + " conference=" + room + ")" + CoreTag(),
         2);
  // These values are the defaults of a record that was never filled. A length of 0 is let through,
  // as only -1 counts as missing.
  if (fromDbid == -1) return LogCritical("ERROR in TCPortalSlave.CheckInviteReq(): From_dbid is not valid");
  if (reqId == -1) return LogCritical("ERROR in TCPortalSlave.CheckInviteReq(): ReqId is not valid");
  if (room.empty()) return LogCritical("ERROR in TCPortalSlave.CheckInviteReq(): Conference name is not valid");
  if (length == -1) return LogCritical("ERROR in TCPortalSlave.CheckInviteReq(): Length is not valid");

  const auto refuse = [&](int answer) {
    LogMsg(
        "WARNING: Received an invite to refuse because the status is " + UT_KOVE_AgentStatus2Str(_status) + CoreTag(),
        4);
    send_KOVE_INVITE_REPLY(answer, reqId);
  };
  // Status 1 rings, 5 and 6 answer busy, and 2 answers with a refusal. In the remaining states,
  // such as 3 or 7, the invite is only logged and the caller gets no reply from here.
  switch (_status) {
    case 1:
      // Kept only for the invitation that rings: one that comes meanwhile must
      // not change whose call, and which room, the user then takes.
      _invitefromdbid = fromDbid;
      _invitefromname = invite->GetFrom_name();
      _inviteconfname = room;
      _inviteconftitle = invite->GetTitle();
      _inviteconflen = length;
      // Must precede the event: a handler that answers at once calls send_KOVE_INVITE_REPLY, which
      // turns down status 1.
      SetStatus(7);
      RaiseFrom("CheckInviteReq", "OnInviteReq", FOnInviteReq, *this, _invitefromdbid, _invitefromname,
                _inviteconftitle, _inviteconfname, _inviteconflen, reqId);
      return;
    case 5:
    case 6: return refuse(KoveInviteBusy);
    case 2: return refuse(KoveInviteRefuse);
    default:
      LogMsg("WARNING: Impossible to handle the invite request because the status is " +
                 UT_KOVE_AgentStatus2Str(_status) + CoreTag(),
             4);
  }
}

void TCPortalSlave::manage_KOVE_STOP_CALL(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_STOP_CALL message", 1);
  if (!RequireCore("manage_KOVE_STOP_CALL") || !RequireStarted("manage_KOVE_STOP_CALL")) return;
  const auto stop = DecodeFrame<TMessageKOVE_STOP_CALL>(frame, "manage_KOVE_STOP_CALL");
  if (!stop) return;
  // Only reports the stop; neither the status nor the conference fields change here, so that is
  // left to whoever handles the event.
  RaiseFrom("manage_KOVE_STOP_CALL", "OnStopCall", FOnStopCall, *this, stop->DbId(), stop->InvRes());
}

void TCPortalSlave::manage_KOVE_KILL_CLIENTZT(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_KILL_CLIENTZT message", 1);
  if (!RequireCore("manage_KOVE_KILL_CLIENTZT") || !RequireStarted("manage_KOVE_KILL_CLIENTZT")) return;
  // Decoded only to reject a malformed frame, as the event carries none of its content.
  if (!DecodeFrame<TMessageKOVE_KILL_CLIENTZT>(frame, "manage_KOVE_KILL_CLIENTZT")) return;
  RaiseFrom("manage_KOVE_KILL_CLIENTZT", "OnKillClientZT", FOnKillClientZT);
}

}  // namespace serverlink
