/*
 * Runs the calls between users: who is invited, who answers and which room they meet in. A request
 * is sorted by how each invitee can be reached, a room is opened or looked up, the caller gets a
 * reply, and one invitation with one timer waits for the agents' answers. An answer from everyone,
 * the timeout or a withdrawal by the caller ends it. Rooms have no timer of their own: PruneRooms
 * drops the expired ones when it is called, so call it before relying on what rooms_ holds.
 */
#include "foundation/datetime.h"
#include "serverlink/integertext.h"
#include "tools/conference-server/conference.h"
#include "tools/conference-server/serverconnection.h"

#include <algorithm>
#include <set>

namespace conference {

using namespace serverlink;

namespace {

constexpr std::size_t kMissedCallsKept = 50;
constexpr std::int32_t kCallBackMinutes = 30;
// The call replies for a call request nobody it names can be reached by: the
// caller's window tells "All the invited users are unreachable". (9 says the
// same of an invitation into a running room.)
constexpr std::int32_t kCallNobodyReachable = 13;
constexpr std::int32_t kInviteNobodyReachable = 9;

// The agent names a terminal as "dbid#code" (newer servers) or by its code.
std::string TerminalCode(const std::string& entry) {
  // The first '#' ends the dbid, and a '#' within the code travels as "__C.C__": "12#55__C.C__7"
  // gives "55#7". An entry without '#' is taken whole.
  const std::size_t hash = entry.find('#');
  return hash == std::string::npos ? entry : UT_replace(entry.substr(hash + 1), "__C.C__", "#");
}

// Serves both the missed-call record and the late-join offer. They differ in the minutes they
// pass: the announced length for a missed call, the minutes left for an offer.
template <class R>
void Fill(R& record, std::int32_t caller, const std::string& callerName, const std::string& room,
          const std::string& title, std::int32_t minutes) {
  record.SetDbidCalling(caller);
  record.SetNameCalling(callerName);
  record.SetNameConf(room);
  record.SetTitleConf(title);
  record.SetEndTimeConf(minutes);
  record.SetElapsedTimeConf(0);
}

}  // namespace

template <class R>
Conference::Invitees Conference::SplitInvitees(const Client& caller, const R& request) const {
  Invitees invitees;
  // Keeps the first mention of each known member other than the caller, in list order. With caller
  // 5 and members 5 and 7, the list 7, 5, 7, x gives just 7 and three warnings. Duplicates are
  // found within one list only, so a user may be in both the agent and the audio list.
  const auto ids = [&](const std::optional<StringList>& list) {
    std::vector<std::int32_t> known;
    for (const std::string& text : list.value_or(StringList{})) {
      const auto id = ParseInteger(text);
      if (id && *id != caller.dbid && FindMember(*id) &&
          std::find(known.begin(), known.end(), *id) == known.end())
        known.push_back(*id);
      else
        Log("WARNING: " + text + " cannot be invited");
    }
    return known;
  };
  // Online also holds for users who answer by themselves, connected or not, so they land among the
  // agents and never among the offline.
  for (const std::int32_t id : ids(request.InvList()))
    (Online(id) ? invitees.agents : invitees.offline).push_back(id);
  invitees.audio = ids(request.InvAudioList());
  const StringList guests = request.InvAnonList().value_or(StringList{});
  if (options_.enableAnonymous)
    invitees.guests = guests;
  else if (!guests.empty())
    Log("WARNING: e-mail invitations are off; " + std::to_string(guests.size()) + " dropped");
  for (const std::string& entry : request.InvH323List().value_or(StringList{})) {
    if (options_.enableH323)
      invitees.terminals.push_back(TerminalCode(entry));
    else
      Log("WARNING: the H.323 gateway is off; terminal " + entry + " dropped");
  }
  return invitees;
}

void Conference::OnCallRequest(Client& client, TMessageKOVE_CALL_REQ& request) {
  PruneRooms();
  if (!FindMember(client.dbid)->record.callEnable)
    return SendCallReply(client, 7, -1, {}, true, "You may not start calls");
  // With zero minutes or fewer, MinutesLeft would be 0 from the start and PruneRooms would drop
  // the room once no invitation held it.
  if (request.Length() <= 0)
    return SendCallReply(client, 7, -1, {}, true, "The conference length is not valid");
  const Invitees invitees = SplitInvitees(client, request);
  if (invitees.agents.empty() && !invitees.anyExternal())
    return SendCallReply(client, kCallNobodyReachable, -1, {}, true);

  Room& room = OpenRoom(client.dbid, request.Title(), request.Length(), request.Profile());
  AddExternals(room, invitees);
  const std::int32_t reqid = nextReqId_++;
  SendCallReply(client, 0, reqid, room.state.name, true);
  for (const std::int32_t id : invitees.offline)
    MissCall(id, client.dbid, room.state.name, room.state.title, room.state.length);
  // The pointer is still good below: StartInvitation leaves the answers of users who answer by
  // themselves to timers, so none of them can finish the invitation before this handler returns.
  Invitation* invitation =
      invitees.agents.empty()
          ? nullptr
          : &StartInvitation(reqid, room, client.dbid, client.id, true, invitees.agents,
                             request.Length());
  // Guests reached elsewhere wait in the room, so the caller goes there at once.
  if (!invitation || invitees.anyExternal()) {
    // Keeps a later acceptance from sending the caller a second join, and FinishInvitation and
    // OnStopCall from erasing the room the caller is in.
    if (invitation) invitation->joined = true;
    SendCallJoin(client, 0, reqid, room.state.name);
    JoinRoom(room.state.name, client.dbid);
  }
}

// Invites more people into a running room, which only a participant may do. This is no call
// request, so the inviter gets no join message and the room stays even if everyone refuses.
void Conference::OnPostInvite(Client& client, TMessageKOVE_POST_INVITE& request) {
  PruneRooms();
  const auto found = rooms_.find(request.AgentConfName());
  if (found == rooms_.end() || !found->second.state.participants.count(client.dbid))
    return SendCallReply(client, 7, -1, request.AgentConfName(), false,
                         "You are not in that conference");
  Room& room = found->second;
  Invitees invitees = SplitInvitees(client, request);
  // Users already in the room are not asked again: with 3 and 5 inside, inviting 5 and 8 asks only
  // 8.
  std::erase_if(invitees.agents,
                [&](std::int32_t id) { return room.state.participants.count(id) > 0; });
  if (invitees.agents.empty() && !invitees.anyExternal())
    return SendCallReply(client, kInviteNobodyReachable, -1, room.state.name, false);
  AddExternals(room, invitees);
  const std::int32_t reqid = nextReqId_++;
  SendCallReply(client, 0, reqid, room.state.name, false);
  for (const std::int32_t id : invitees.offline)
    MissCall(id, client.dbid, room.state.name, room.state.title, room.state.length);
  if (!invitees.agents.empty())
    StartInvitation(reqid, room, client.dbid, client.id, false, invitees.agents,
                    request.Length());
}

Conference::Room& Conference::OpenRoom(std::int32_t owner, const std::string& title,
                                       std::int32_t length, const std::string& profile) {
  const std::string name = "room-" + std::to_string(nextRoom_++);
  Room& room = rooms_[name];
  room.state.name = name;
  room.state.owner = owner;
  room.state.title = title;
  room.state.length = length;
  room.state.profile = profile;
  room.start = std::chrono::steady_clock::now();
  Log("room " + name + " opens for " + std::to_string(length) + " minutes: " + title);
  return room;
}

// Externals are entered in the room's state and logged; they do not become participants, and no
// invitation waits for their answer.
void Conference::AddExternals(Room& room, const Invitees& invitees) {
  for (const std::string& guest : invitees.guests) {
    room.state.guests.push_back(guest);
    Log("e-mail invitation to " + guest + " for room " + room.state.name);
  }
  for (const std::string& terminal : invitees.terminals) {
    room.state.terminals.push_back(terminal);
    Log("H.323 terminal " + terminal + " called into room " + room.state.name);
  }
  for (const std::int32_t id : invitees.audio) {
    room.state.audioOnly.push_back(id);
    Log(DisplayName(id) + " called by phone into room " + room.state.name);
  }
}

// One timer covers all the invitees. callerClient is the connection to tell when someone accepts;
// CallBack passes 0, for a call no agent asked for.
Conference::Invitation& Conference::StartInvitation(std::int32_t reqid, Room& room,
                                                    std::int32_t caller, ClientId callerClient,
                                                    bool callRequest,
                                                    const std::vector<std::int32_t>& invitees,
                                                    std::int32_t length) {
  Invitation& invitation = invitations_[reqid];
  invitation.reqid = reqid;
  invitation.room = room.state.name;
  invitation.caller = caller;
  invitation.callerClient = callerClient;
  invitation.callRequest = callRequest;
  invitation.title = room.state.title;
  invitation.length = length;
  for (const std::int32_t id : invitees) {
    invitation.answers[id] = std::nullopt;
    // Fires from the event loop, so the answer comes after this function has returned. The
    // invitation still goes to the user's agents; if one of them answers first, AnswerInvitation
    // ignores this answer.
    if (AnswersByItself(id))
      QTimer::singleShot(options_.answerDelay, this,
                         [this, reqid, id] { AnswerInvitation(reqid, id, 0, nullptr); });
    TMessageKOVE_INVITE_REQ invite;
    auto record = std::make_unique<TKOVEAgentInvite>();
    record->SetFrom_dbid(caller);
    record->SetFrom_name(DisplayName(caller));
    record->SetTimestamp(Now());
    record->SetTitle(room.state.title);
    record->SetRoom(room.state.name);
    record->SetLen(length);
    record->SetReqId(reqid);
    invite.SetInvite(std::move(record));
    SendToUser(id, invite);
  }
  invitation.timer = new QTimer(this);
  invitation.timer->setSingleShot(true);
  // Captures the id rather than the invitation, so that InvitationExpired can look it up and
  // return if it has gone.
  connect(invitation.timer, &QTimer::timeout, this, [this, reqid] { InvitationExpired(reqid); });
  invitation.timer->start(options_.inviteTimeout);
  return invitation;
}

void Conference::SendCallReply(Client& client, std::int32_t result, std::int32_t reqid,
                               const std::string& room, bool callRequest, const std::string& text) {
  TMessageKOVE_CALL_REPLY reply;
  reply.SetResult(result);
  reply.SetReqId(reqid);
  reply.SetRoom(room);
  reply.SetIsCallReqResp(callRequest ? 1 : 0);
  reply.SetResultMsg(text);
  Send(client, reply);
}

void Conference::SendCallJoin(Client& caller, std::int32_t result, std::int32_t reqid,
                              const std::string& room) {
  auto join = std::make_unique<TKOVEAgentCallJoin>();
  join->SetJoinResult(result);
  join->SetReqId(reqid);
  join->SetRoom(room);
  TMessageKOVE_CALL_JOIN message;
  message.SetCallJoin(std::move(join));
  Send(caller, message);
}

void Conference::OnInviteReply(Client& client, TMessageKOVE_INVITE_REPLY& request) {
  if (!AnswerInvitation(request.ReqId(), client.dbid, request.Result(), &client))
    Log("WARNING: " + Who(client) + " answers no open invitation " +
        std::to_string(request.ReqId()));
}

// Takes the first answer of each invitee; 0 accepts, any other value refuses. Say 5 calls 7 and 8:
// 7 refuses and gets a missed call, 8 accepts, joins the room and brings 5 in, and with both
// answered the invitation is finished. False means nothing was open for this invitee.
bool Conference::AnswerInvitation(std::int32_t reqid, std::int32_t invitee, std::int32_t result,
                                  const Client* answering) {
  const auto found = invitations_.find(reqid);
  if (found == invitations_.end()) return false;
  Invitation& invitation = found->second;
  const auto answer = invitation.answers.find(invitee);
  if (answer == invitation.answers.end() || answer->second) return false;
  answer->second = result;
  EndInvitationElsewhere(invitee, answering);
  if (result == 0) {
    JoinRoom(invitation.room, invitee);
    // Only the first acceptance fetches the caller. If the connection that made the call has
    // closed, the caller is not put in the room; a caller with client 0 joins without a join
    // message.
    if (invitation.callRequest && !invitation.joined) {
      invitation.joined = true;
      if (Client* caller = ClientById(invitation.callerClient)) {
        SendCallJoin(*caller, 0, invitation.reqid, invitation.room);
        JoinRoom(invitation.room, invitation.caller);
      } else if (invitation.callerClient == 0) {
        JoinRoom(invitation.room, invitation.caller);
      }
    }
  } else {
    MissCall(invitee, invitation.caller, invitation.room, invitation.title, invitation.length);
  }
  const bool allAnswered = std::all_of(invitation.answers.begin(), invitation.answers.end(),
                                       [](const auto& entry) { return entry.second.has_value(); });
  // Has to come after the last use of the invitation, because it erases the entry these references
  // point into.
  if (allAnswered) FinishInvitation(reqid);
  return true;
}

// A user who answers by himself calls back whoever asked him in a chat, if
// still there.
void Conference::CallBack(std::int32_t caller, std::int32_t callee) {
  // Asks for a real connection; Online would be true for anyone who answers by himself.
  if (ClientsOf(callee).empty()) return;
  PruneRooms();
  Room& room = OpenRoom(caller, "Calling you back", kCallBackMinutes, options_.defaultProfile);
  // With client 0 and callRequest set, an acceptance puts the caller in the room without a
  // message, and a refusal or timeout makes FinishInvitation drop the room.
  StartInvitation(nextReqId_++, room, caller, 0, true, {callee}, kCallBackMinutes);
}

void Conference::InvitationExpired(std::int32_t reqid) {
  const auto found = invitations_.find(reqid);
  if (found == invitations_.end()) return;
  Invitation& invitation = found->second;
  for (auto& [invitee, answer] : invitation.answers) {
    if (answer) continue;
    Log(DisplayName(invitee) + " did not answer invitation " + std::to_string(reqid) + " in time");
    EndInvitationElsewhere(invitee, nullptr);
    MissCall(invitee, invitation.caller, invitation.room, invitation.title, invitation.length);
  }
  FinishInvitation(reqid);
}

// A call nobody took tells the caller so; the invitation is over.
void Conference::FinishInvitation(std::int32_t reqid) {
  // The id must be that of an open invitation; both callers have just found it.
  const auto found = invitations_.find(reqid);
  Invitation& invitation = found->second;
  // A room opened for a call nobody took has no further use. An invitation into a running room
  // skips this, so that room stays.
  if (invitation.callRequest && !invitation.joined) {
    if (Client* caller = ClientById(invitation.callerClient))
      SendCallJoin(*caller, 1, invitation.reqid, invitation.room);
    rooms_.erase(invitation.room);
  }
  // The timer may be the one that called: it goes once the call is done.
  invitation.timer->deleteLater();
  invitations_.erase(found);
}

// The invitation ends on the invitee's agents other than the one that answered.
void Conference::EndInvitationElsewhere(std::int32_t invitee, const Client* answering) {
  TMessageKOVE_STOP_CALL stop;
  stop.SetDbId(-1);
  stop.SetInvRes(1);
  SendToUser(invitee, stop, answering);
}

void Conference::MissCall(std::int32_t invitee, std::int32_t caller, const std::string& room,
                          const std::string& title, std::int32_t length) {
  Member* member = FindMember(invitee);
  if (!member) return;
  MissedCall missed{caller, room, title, length, false};
  TMessageKOVE_INVITE_REFUSED_TIMEOUT lost;
  auto record = std::make_unique<TKOVEAgentCallLost>();
  Fill(*record, caller, DisplayName(caller), room, title, length);
  lost.SetCallLost(std::move(record));
  // Reaching one agent counts as delivered; otherwise DeliverMissedCalls sends the entry later.
  missed.delivered = SendToUser(invitee, lost) > 0;
  member->missedCalls.push_back(missed);
  // As many as an agent's list holds; the oldest go first.
  if (member->missedCalls.size() > kMissedCallsKept)
    member->missedCalls.erase(member->missedCalls.begin());
}

// Sends the calls not yet delivered, oldest first. The flag belongs to the user and not to the
// connection, so a second agent does not get them again.
void Conference::DeliverMissedCalls(Client& client) {
  for (MissedCall& missed : FindMember(client.dbid)->missedCalls) {
    if (missed.delivered) continue;
    TMessageKOVE_INVITE_REFUSED_TIMEOUT lost;
    auto record = std::make_unique<TKOVEAgentCallLost>();
    Fill(*record, missed.caller, DisplayName(missed.caller), missed.room, missed.title,
         missed.length);
    lost.SetCallLost(std::move(record));
    Send(client, lost);
    missed.delivered = true;
  }
}

// A user who comes back while a conference of their own still runs may enter
// it again.
void Conference::OfferLateJoin(Client& client) {
  PruneRooms();
  for (const auto& [name, room] : rooms_) {
    if (room.state.owner != client.dbid || room.state.participants.count(client.dbid)) continue;
    TMessageKOVE_ENTER_BY_BACKDOOR offer;
    auto record = std::make_unique<TKOVEAgentBackDoorConf>();
    Fill(*record, client.dbid, DisplayName(client.dbid), name, room.state.title, MinutesLeft(room));
    offer.SetBackDoorConf(std::move(record));
    Send(client, offer);
    client.lateJoins.push_back(name);
  }
}

// The agent enters a conference it was offered late by going in conference:
// its user is in those rooms again.
void Conference::EnterLateJoins(Client& client) {
  PruneRooms();
  for (const std::string& name : client.lateJoins) {
    // The room may have expired since it was offered, so the name is looked up again.
    const auto found = rooms_.find(name);
    if (found != rooms_.end() && found->second.state.owner == client.dbid) JoinRoom(name, client.dbid);
  }
  client.lateJoins.clear();
}

// Withdraws the calls this connection made that nobody has taken yet. The people asked get no
// missed call for it, and the confirmation is sent even when there was nothing to withdraw.
void Conference::OnStopCall(Client& client, TMessageKOVE_STOP_CALL&) {
  std::vector<std::int32_t> withdrawn;
  // Collected first, because erasing from invitations_ inside this loop would invalidate its
  // iterator.
  for (auto& [reqid, invitation] : invitations_)
    if (invitation.callerClient == client.id && invitation.callRequest && !invitation.joined)
      withdrawn.push_back(reqid);
  for (const std::int32_t reqid : withdrawn) {
    Invitation& invitation = invitations_.at(reqid);
    for (const auto& [invitee, answer] : invitation.answers)
      if (!answer) EndInvitationElsewhere(invitee, nullptr);
    rooms_.erase(invitation.room);
    invitation.timer->deleteLater();
    invitations_.erase(reqid);
  }
  TMessageKOVE_STOP_CALL done;
  done.SetDbId(client.dbid);
  done.SetInvRes(0);
  Send(client, done);
}

void Conference::OnKillMediaClient(Client& client, TMessageKOVE_KILL_CLIENTZT&) {
  TMessageKOVE_KILL_CLIENTZT kill;
  kill.SetDbId(client.dbid);
  if (SendToUser(client.dbid, kill, &client) == 0)
    Log("WARNING: " + Who(client) + " has no other agent whose media client could close");
}

void Conference::JoinRoom(const std::string& room, std::int32_t dbid) {
  const auto found = rooms_.find(room);
  if (found == rooms_.end()) return;
  found->second.state.participants.insert(dbid);
  Log(DisplayName(dbid) + " joins room " + room);
  // An agent says by itself when its user is in conference.
  if (AnswersByItself(dbid)) AnnouncePresence(dbid);
}

// Users who answer by themselves stay in a room only while someone else is
// there.
void Conference::LeaveRooms(std::int32_t dbid) {
  std::set<std::int32_t> leftAlone;
  for (auto& [name, room] : rooms_) {
    std::set<std::int32_t>& people = room.state.participants;
    if (!people.erase(dbid)) continue;
    Log(DisplayName(dbid) + " leaves room " + name);
    // If 5 leaves 8 and 9 behind, who both answer by themselves, they leave too; with an ordinary
    // user 6 still there, everyone else stays. The test also holds for an empty room, where the
    // steps below do nothing.
    if (!std::all_of(people.begin(), people.end(),
                     [this](std::int32_t id) { return AnswersByItself(id); }))
      continue;
    for (const std::int32_t id : people) Log(DisplayName(id) + " leaves room " + name);
    leftAlone.insert(people.begin(), people.end());
    people.clear();
  }
  // Waits for the loop to end, so that all rooms are up to date and each user is announced once.
  for (const std::int32_t id : leftAlone) AnnouncePresence(id);
}

std::int32_t Conference::MinutesLeft(const Room& room) const {
  const auto end = room.start + std::chrono::minutes(room.state.length);
  // Rounded up, so a started minute counts in full: 29 minutes and 10 seconds into a 30-minute
  // room, 50 seconds remain and the result is 1. Once the time is up it is 0.
  const auto left = std::chrono::ceil<std::chrono::minutes>(end - std::chrono::steady_clock::now());
  return static_cast<std::int32_t>(std::max<std::chrono::minutes::rep>(0, left.count()));
}

// Rooms last as long as their announced length, unless an invitation into
// them is still open.
void Conference::PruneRooms() {
  // Gathers the people of expired rooms, so that presence is announced after those rooms are gone
  // from rooms_.
  std::set<std::int32_t> left;
  std::erase_if(rooms_, [&](const auto& entry) {
    const bool invited =
        std::any_of(invitations_.begin(), invitations_.end(),
                    [&](const auto& open) { return open.second.room == entry.first; });
    if (invited || MinutesLeft(entry.second) > 0) return false;
    left.insert(entry.second.state.participants.begin(), entry.second.state.participants.end());
    return true;
  });
  for (const std::int32_t id : left)
    if (AnswersByItself(id)) AnnouncePresence(id);
}

}  // namespace conference
