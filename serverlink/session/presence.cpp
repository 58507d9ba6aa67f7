/*
 * Keeps the signed-in agent's own status and contact list in step with the server. Incoming frames
 * are logged, refused unless the session has started, decoded, merged into the contact pool and
 * then reported through Raise. Outgoing requests run inside Guarded, need a connection and carry
 * _dbid and _cookie. Lists that come in several messages gather in temporary pools until the final
 * one. Signing out also takes down the tunnel, but only after the request has had a chance to
 * leave. The queries at the end hand out copies, so callers can keep them while the contact pool
 * is replaced.
 */
#include "serverlink/session/tcportalslave.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "foundation/error.h"

namespace serverlink {

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// A database id as the caller wrote it, in decimal; anything else fails the
// request as a conversion error would.
std::int32_t ParseDbId(const std::string& text) {
  const std::string trimmed = UT_trim(text);
  std::int32_t value = 0;
  const char* end = trimmed.data() + trimmed.size();
  // from_chars stops at the first character that is no digit, so "42x" is caught by stop falling
  // short of the end. An out-of-range number such as "99999999999" is caught by the error code.
  const auto [stop, error] = std::from_chars(trimmed.data(), end, value);
  if (trimmed.empty() || error != std::errc() || stop != end)
    throw foundation::Error("'" + text + "' is not a valid integer value");
  return value;
}

bool Holds(const StringList& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// Values up to 4 and fake statuses are kept as received; anything else is stored as 1. A 6 that is
// not a fake status therefore makes the contact count as status 1 in the queries below.
int TCPortalSlave::StoredContactStatus(int status) {
  if (status <= 4 || UT_KOVE_IsFakeStatus(status)) return status;
  return 1;
}

// Logs the old status before overwriting it, and does not check whether the two differ; that is
// left to the callers. The flag only adds the core number to the log text.
void TCPortalSlave::ChangeStatus(int newStatus, const std::string& shownStatus, bool tagged) {
  const std::string core = tagged ? " (#" + Core() + ")" : "";
  LogMsg("The current status" + core + " is " + UT_KOVE_AgentStatus2Str(_status), 0);
  LogMsg("Change the current status" + core + " to " + shownStatus + CoreTag(), 2);
  _status = newStatus;
}

void TCPortalSlave::SetStatus(int status) {
  // The agent's own fake statuses are all held as 2, so asking for one while _status is already 2
  // changes and logs nothing. No message goes to the server from here.
  const int stored = UT_KOVE_IsFakeStatus(status) ? 2 : status;
  if (stored == _status) return;
  ChangeStatus(stored, UT_KOVE_AgentStatus2Str(stored), false);
}

void TCPortalSlave::SetStatusAfterStopCall() {
  switch (_status) {
    // Statuses 2 to 6 survive the end of a call; any other value, 0 and 7 included, becomes 1.
    case 2: case 3: case 4: case 5: case 6: return;
    default: ChangeStatus(1, UT_KOVE_AgentStatus2Str(1), false);
  }
}

// Changes the local status and, unless localOnly is set, tells the server. The returns inside the
// lambda leave only the lambda, so the result is false unless a step has set it. An undefined
// status of 8 or more is dropped before anything changes.
bool TCPortalSlave::send_KOVE_CHANGE_ST_REQ(int status, bool localOnly) {
  bool sent = false;
  Guarded("ERROR in TCPortalSlave.send_KOVE_CHANGE_ST_REQ()", [&] {
    LogMsg("Send a KOVE_CHANGE_ST_REQ message", 1);
    if (!RequireConnected("send_KOVE_CHANGE_ST_REQ")) return;
    int stored = status;
    int toSend = status;
    if (status >= 8) {
      LogMsg("Status #" + std::to_string(status) + " is not a canonical status", 0);
      if (!UT_KOVE_IsFakeStatus(status)) {
        LogMsg("ERROR: status #" + std::to_string(status) + " is undefined", 5);
        return;
      }
      LogMsg("Status #" + std::to_string(status) + " is a fake status", 0);
      // Only the stored value is folded to 2; toSend keeps the fake number, so the server gets the
      // precise status. Status 4 differs: it is both stored and sent as 3.
      stored = 2;
    } else if (status == 4) {
      stored = toSend = 3;
    }
    ChangeStatus(stored, UT_KOVE_AgentStatus2Str(UT_KOVE_IsFakeStatus(status) ? 2 : status), true);
    // A local change counts as success, although no request is built.
    if (localOnly) {
      sent = true;
      return;
    }
    TMessageKOVE_CHANGE_ST_REQ request;
    request.SetDbId(_dbid);
    request.SetCookie(_cookie);
    request.SetStatus(toSend);
    sent = SendBody(request, "send_KOVE_CHANGE_ST_REQ");
  });
  return sent;
}

void TCPortalSlave::ForgetListsInPieces() {
  _KOVEAgentPrefListTmp->Clear();
  _KOVEAgentPrefListDiffTmp->Clear();
}

// The old pool is destroyed here, so a contact pointer taken from it earlier must not be used
// after this call.
void TCPortalSlave::ReplaceContacts(std::unique_ptr<TKOVEAgentPrefPool> pool) {
  _KOVEAgentPrefList = std::move(pool);
}

// Merges a list of status changes into the contacts. A complete list replaces them: with contacts
// 5 and 7, a complete list of 7 and 9 leaves 7 and 9, provided 9 is known from another pool. A
// partial list updates contacts in place and reports just the changed ones through FOnUpdatePref2.
void TCPortalSlave::CheckPrefStatus(const TKOVEAgentPrefDiffPool* changes, bool complete) {
  if (changes) LogMsg("Received a list with " + std::to_string(changes->GetCount()) + " KOVE Agents", 1);
  LogMsg("Received a complete list: " + UT_bool2str(complete), 1);

  if (!changes || changes->GetCount() == 0) {
    // Nothing changed is no news; only a complete list says there is nobody.
    if (!complete) return;
    ReplaceContacts(std::make_unique<TKOVEAgentPrefPool>());
    Raise(FOnUpdatePref, *this, *_KOVEAgentPrefList, true);
    return;
  }

  auto applyStatus = [this](TKOVEAgentPref& contact, const TKOVEAgentPrefDiff& change) {
    LogMsg("Set the status of the KOVE Agent " + Quoted(contact.GetName()) + " to " +
               UT_KOVE_AgentStatus2Str(change.GetStatus()),
           0);
    // The log above shows the status as received, while the stored one may have been folded to 1.
    contact.SetStatus(StoredContactStatus(change.GetStatus()));
  };
  auto notInLists = [this](std::int32_t dbId) {
    LogMsg("ERROR: The KOVE Agent with dbid=" + std::to_string(dbId) + " is not in the internal lists", 5);
  };

  if (complete) {
    auto contacts = std::make_unique<TKOVEAgentPrefPool>();
    for (int i = 0; i < changes->GetCount(); ++i) {
      const TKOVEAgentPrefDiff* change = changes->GetKOVEAgentPrefDiffByOrdId(i);
      if (!change) continue;
      const std::int32_t dbId = change->GetDbId();
      TKOVEAgentPref* record = _KOVEAgentPrefList->GetKOVEAgentPrefByDbId(dbId);
      // A change carries no full contact record, so one must be found in a pool already held: the
      // current contacts first, then the message list, then the found list. An agent in none of
      // them is logged and left out.
      TKOVEAgentPref* chatPartner = record ? nullptr : _KOVEAgentMsgList->GetKOVEAgentPrefByDbId(dbId);
      if (!record) record = chatPartner;
      if (!record) record = _KOVEAgentFoundList->GetKOVEAgentPrefByDbId(dbId);
      if (!record) {
        notInLists(dbId);
        continue;
      }
      record->SetSiglaH323(change->GetSiglaH323());
      applyStatus(*record, *change);
      // The new pool gets a copy because the record still belongs to the pool it was found in, and
      // the current contacts are about to be replaced.
      contacts->Append(record->Dup());
      // An agent taken over from the message list leaves it, so it is not held there and among the
      // contacts at once. The copy comes first because the record is still needed for it.
      if (chatPartner) _KOVEAgentMsgList->Remove(chatPartner);
    }
    try {
      ReplaceContacts(std::move(contacts));
    } catch (const std::exception& e) {
      LogException(e);
      LogMsg("ERROR in TCPortalSlave.CheckPrefStatus(): impossible to handle the preferred list", 5);
      return;
    }
    Raise(FOnUpdatePref, *this, *_KOVEAgentPrefList, true);
    return;
  }

  auto changed = std::make_unique<TKOVEAgentPrefPool>();
  for (int i = 0; i < changes->GetCount(); ++i) {
    const TKOVEAgentPrefDiff* change = changes->GetKOVEAgentPrefDiffByOrdId(i);
    if (!change) continue;
    TKOVEAgentPref* contact = _KOVEAgentPrefList->GetKOVEAgentPrefByDbId(change->GetDbId());
    if (!contact) {
      notInLists(change->GetDbId());
      continue;
    }
    applyStatus(*contact, *change);
    // Listeners get copies of the touched contacts, held in a pool that lives only until this
    // method returns.
    changed->Append(contact->Dup());
  }
  Raise(FOnUpdatePref2, *this, *changed, true);
}

void TCPortalSlave::manage_KOVE_PREF_REFRESH(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_PREF_REFRESH message", 1);
  if (!RequireStarted("manage_KOVE_PREF_REFRESH")) return;
  const auto refresh = DecodeFrame<TMessageKOVE_PREF_REFRESH>(frame, "manage_KOVE_PREF_REFRESH");
  if (!refresh) return;
  // The sender's Complete flag decides between replacing the contacts and updating them in place;
  // any value but 1 means a partial list.
  Guarded("ERROR in TCPortalSlave.manage_KOVE_PREF_REFRESH(): self.CheckPrefStatus()",
          [&] { CheckPrefStatus(refresh->Pref_diff(), refresh->Complete() == 1); });
}

void TCPortalSlave::manage_KOVE_NEWS_REPLY(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_NEWS_REPLY message", 1);
  if (!RequireStarted("manage_KOVE_NEWS_REPLY")) return;
  const auto news = DecodeFrame<TMessageKOVE_NEWS_REPLY>(frame, "manage_KOVE_NEWS_REPLY");
  if (!news) return;
  // News is always treated as a complete list, so a reply without contact changes empties the
  // contacts. The call and invitation parts are handled afterwards, when the contacts are already
  // up to date.
  Guarded("ERROR in TCPortalSlave.manage_KOVE_NEWS_REPLY(): self.CheckPrefStatus()",
          [&] { CheckPrefStatus(news->Pref_diff(), true); });
  if (news->Call_join()) CheckCallJoin(news->Call_join());
  if (news->Invite_req()) CheckInviteReq(news->Invite_req());
}

void TCPortalSlave::manage_KOVE_SAVE_PREF_REPLY(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_SAVE_PREF_REPLY message", 1);
  if (!RequireStarted("manage_KOVE_SAVE_PREF_REPLY")) return;
  const auto reply = DecodeFrame<TMessageKOVE_SAVE_PREF_REPLY>(frame, "manage_KOVE_SAVE_PREF_REPLY");
  if (!reply) return;
  // The entries belong to the decoded reply, which ends with this call, so copies are gathered
  // until the final message arrives.
  if (const TKOVEAgentPrefDiffPool* changes = reply->Pref_diff())
    for (int i = 0; i < changes->GetCount(); ++i)
      if (const TKOVEAgentPrefDiff* change = changes->GetKOVEAgentPrefDiffByOrdId(i))
        _KOVEAgentPrefListDiffTmp->Append(change->Dup());
  if (reply->Final() == 0) return;
  Guarded("ERROR in TCPortalSlave.manage_KOVE_SAVE_PREF_REPLY(): self.CheckPrefStatus()",
          [&] { CheckPrefStatus(_KOVEAgentPrefListDiffTmp.get(), true); });
  // Emptied after use, otherwise the next saved list would start with the entries of this one.
  _KOVEAgentPrefListDiffTmp->Clear();
}

void TCPortalSlave::manage_KOVE_FORCE_PREF(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_FORCE_PREF message", 1);
  if (!RequireStarted("manage_KOVE_FORCE_PREF")) return;
  const auto forced = DecodeFrame<TMessageKOVE_FORCE_PREF>(frame, "manage_KOVE_FORCE_PREF");
  if (!forced) return;
  if (const TKOVEAgentPrefPool* contacts = forced->PrefList())
    for (int i = 0; i < contacts->GetCount(); ++i)
      if (const TKOVEAgentPref* contact = contacts->GetKOVEAgentPrefByOrdId(i))
        _KOVEAgentPrefListTmp->Append(contact->Dup());
  // Until the final message arrives the old contacts stay in use and listeners hear nothing, so
  // they do not see half a list.
  if (forced->Final() == 0) return;
  // The contacts of the earlier messages of the same list stay, also when the
  // final one carries none.
  // The gathered list becomes the contacts as it is: a copy would hold the
  // whole list twice at the peak.
  ReplaceContacts(std::exchange(_KOVEAgentPrefListTmp, std::make_unique<TKOVEAgentPrefPool>()));
  LogMsg("The KOVE Agent " + Quoted(FName) + " has " + std::to_string(_KOVEAgentPrefList->GetCount()) +
             " agents as preferred" + CoreTag(),
         2);
  // While _core_connected is not set, the finished list also serves as the report of a successful
  // login. It goes out before the contacts, so listeners learn of the connection first.
  if (!_core_connected) Raise(FOnConnected, *this, _status, KoveLoginOk, QString(), _totagent);
  Raise(FOnUpdatePref, *this, *_KOVEAgentPrefList, true);
}

void TCPortalSlave::manage_KOVE_FORCE_STATUS(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_FORCE_STATUS message", 2);
  if (!RequireStarted("manage_KOVE_FORCE_STATUS")) return;
  const auto forced = DecodeFrame<TMessageKOVE_FORCE_STATUS>(frame, "manage_KOVE_FORCE_STATUS");
  if (!forced) return;
  // The forced status is only passed on; _status stays as it is until a listener sets it.
  Raise(FOnForceStatus, *this, forced->Ext_Status());
}

// Sends the whole list of contact ids as it should become, not the difference. With contacts 5, 7
// and 9, removing 7 sends 5 and 9, and adding 12 sends 5, 7, 9 and 12. The local contacts are not
// touched here; they change when the reply is handled.
bool TCPortalSlave::send_KOVE_SAVE_PREF_REQ(std::unique_ptr<StringList>& dbIds, bool add,
                                           const std::string& contactText) {
  // Ownership is taken before any check, so the caller's pointer is empty afterwards even when the
  // request fails.
  const std::unique_ptr<StringList> given = std::move(dbIds);
  bool sent = false;
  Guarded("ERROR in TCPortalSlave.send_KOVE_SAVE_PREF_REQ()", [&] {
    LogMsg("Send a KOVE_SAVE_PREF_REQ message", 1);
    if (!RequireConnected("send_KOVE_SAVE_PREF_REQ")) return;
    if (!given || given->empty()) {
      LogMsg("WARNING: no agents to save as preferred" + CoreTag(), 4);
      return;
    }
    StringList requested;
    // Ids are compared as text from here on, so each is parsed and written back in plain decimal:
    // "07" becomes "7" and matches. One malformed entry throws before any batch has been sent.
    for (const std::string& entry : *given)
      if (!UT_trim(entry).empty()) requested.push_back(std::to_string(ParseDbId(entry)));

    StringList ids;
    for (int i = 0; i < _KOVEAgentPrefList->GetCount(); ++i) {
      const TKOVEAgentPref* contact = _KOVEAgentPrefList->GetKOVEAgentPrefByOrdId(i);
      const std::string id = std::to_string(contact->GetDbId());
      if (!add && Holds(requested, id)) {
        LogMsg("Received a request for removing the KOVE Agent " + Quoted(contact->GetName()) +
                   " from the preferred list" + CoreTag(),
               2);
        continue;
      }
      // A contact held twice is sent once; the copy met first fixes its place in the order.
      if (Holds(ids, id)) {
        LogMsg("The KOVE Agent " + Quoted(contact->GetName()) + " is duplicated in the preferred list", 5);
        continue;
      }
      ids.push_back(id);
    }

    for (const std::string& id : requested) {
      // The conversion cannot fail, since these strings were produced from 32-bit integers above.
      const std::int32_t dbId = std::stoi(id);
      if (!add) {
        // The removal itself happened in the loop over the contacts; this pass only warns about
        // ids that were not there.
        if (!IsPreferred(dbId))
          LogMsg("WARNING: The KOVE Agent with dbid=" + id + " is not present in the preferred list" + CoreTag(), 4);
        continue;
      }
      if (dbId == _dbid) {
        LogMsg("I will not add my dbid in the preferred list" + CoreTag(), 2);
        continue;
      }
      const TKOVEAgentPref* agent = _KOVEAgentMsgList->GetKOVEAgentPrefByDbId(dbId);
      if (!agent) agent = _KOVEAgentFoundList->GetKOVEAgentPrefByDbId(dbId);
      if (!agent) {
        LogMsg("ERROR: The KOVE Agent with dbid=" + id + " is not in the internal lists", 5);
        continue;
      }
      if (Holds(ids, id) && IsPreferred(dbId)) {
        LogMsg("WARNING: The KOVE Agent " + Quoted(agent->GetName()) + " is already present in the preferred list" +
                   CoreTag(),
               4);
        continue;
      }
      ids.push_back(id);
    }

    // Batches of kBatchSize ids; the one with the last id is final. No id
    // at all is one final message with an empty list.
    std::size_t start = 0;
    do {
      // With a batch size of N, 2N + 1 ids make three messages and only the third is final.
      // Exactly 2N make two, the second being final because its end equals the size.
      const std::size_t end = std::min(ids.size(), start + kBatchSize);
      TMessageKOVE_SAVE_PREF_REQ request;
      request.SetDbId(_dbid);
      request.SetCookie(_cookie);
      request.SetUser_list(StringList(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                      ids.begin() + static_cast<std::ptrdiff_t>(end)));
      request.SetContact_mode(_ContactMode);
      request.SetContact_msg(contactText);
      request.SetFinal(end == ids.size() ? 1 : 0);
      // A failed batch ends the request with false, though earlier batches have already been
      // handed over without a final one.
      if (!SendBody(request, "send_KOVE_SAVE_PREF_REQ")) return;
      start = end;
    } while (start < ids.size());
    sent = true;
  });
  return sent;
}

// Signs out. If the request was not sent there is nothing to wait for, so the tunnel is ended at
// once; otherwise the timer keeps it open a little longer.
bool TCPortalSlave::send_KOVE_QUIT() {
  bool sent = false;
  Guarded("ERROR in TCPortalSlave.send_KOVE_QUIT()", [&] {
    if (!RequireConnected("send_KOVE_QUIT")) return;
    LogMsg("Send a \"Sign out\" message to the server" + CoreTag(), 2);
    TMessageKOVE_QUIT request;
    request.SetDbId(_dbid);
    request.SetCookie(_cookie);
    sent = SendBody(request, "send_KOVE_QUIT");
    _signedOut = sent;
  });
  // On the tunnel the request needs the tunnel: it goes once the request has
  // left, or the line is lost, or the wait for either runs out.
  if (sent && _QVConnThd)
    _signOutTunnelWait.start();
  else
    EndSignOutTunnel();
  return sent;
}

void TCPortalSlave::EndSignOutTunnel() {
  // Stopping the timer first also disarms a call queued by EndSignOutTunnelSoon, which checks that
  // it is still active.
  _signOutTunnelWait.stop();
  if (!_QVConnThd) return;
  // A sign-out is no lost connection: the channel through the tunnel closes
  // without a report, and nothing goes out before the next sign-in.
  if (_curr_conn_mode == KoveConnDllHTTP || _curr_conn_mode == KoveConnDllProxy) {
    // The channel is closed while the tunnel still exists; the probe thread that carries it ends
    // last.
    ForceDisconnect(false);
    _curr_conn_mode = KoveConnNone;
  }
  EndProbeThread();
}

void TCPortalSlave::SignedOutLinkEnded() {
  _linkUp = false;
  // With the mode already cleared, EndSignOutTunnel skips ForceDisconnect, as this link has ended
  // by itself.
  _curr_conn_mode = KoveConnNone;
  EndSignOutTunnelSoon();
}

void TCPortalSlave::SignOutFrameDone() {
  // Other frames may still be queued ahead of or behind the request, so the tunnel stays until
  // none is pending. Without a core nothing can be pending.
  if (!_CPortalCore || _CPortalCore->PendingFrames() == 0) EndSignOutTunnelSoon();
}

// Not from inside the report of the channel or the library that ended.
void TCPortalSlave::EndSignOutTunnelSoon() {
  // The running timer doubles as the mark that a sign-out is waiting for the tunnel. It is tested
  // again in the queued call, because the wait may have ended in between.
  if (!_signOutTunnelWait.isActive()) return;
  QTimer::singleShot(0, this, [this] {
    if (_signOutTunnelWait.isActive()) EndSignOutTunnel();
  });
}

bool TCPortalSlave::IsPreferred(int dbId) const {
  return _KOVEAgentPrefList && _KOVEAgentPrefList->GetKOVEAgentPrefByDbId(dbId) != nullptr;
}

// The pointer belongs to the contact pool and is valid only until that pool is replaced; nullptr
// means no such contact.
TKOVEAgentPref* TCPortalSlave::GetKOVEAgentPrefByDbId(int dbId) const {
  return _KOVEAgentPrefList ? _KOVEAgentPrefList->GetKOVEAgentPrefByDbId(dbId) : nullptr;
}

std::string TCPortalSlave::GetKOVEAgentPrefMailByDbId(int dbId) {
  if (const TKOVEAgentPref* contact = GetKOVEAgentPrefByDbId(dbId)) return contact->GetMail();
  LogMsg("ERROR: The KOVE Agent with dbid=" + std::to_string(dbId) + " is not in _KOVEAgentPrefList", 5);
  return {};
}

int TCPortalSlave::GetKOVEAgentStatusByDbId(int dbId) const {
  // An unknown or negative id gives 0, which cannot be told apart from a contact whose status is
  // 0.
  if (dbId < 0) return 0;
  const TKOVEAgentPref* contact = GetKOVEAgentPrefByDbId(dbId);
  return contact ? contact->GetStatus() : 0;
}

std::string TCPortalSlave::GetKOVEAgentSiglaH323ByDbId(int dbId) const {
  // The address is withheld while the gateway option is off, so an empty result does not mean that
  // the contact has none.
  if (!_enable_comp_use_H323GW) return {};
  const TKOVEAgentPref* contact = GetKOVEAgentPrefByDbId(dbId);
  return contact ? contact->GetSiglaH323() : std::string();
}

// Shared by the queries below. The result holds copies owned by the caller, and is nullptr rather
// than an empty pool when nothing matches, so callers must test it first.
std::unique_ptr<TKOVEAgentPrefPool> TCPortalSlave::SelectPref(const std::function<bool(int status)>& keep) const {
  if (!_KOVEAgentPrefList || _KOVEAgentPrefList->GetCount() == 0) return nullptr;
  auto selected = std::make_unique<TKOVEAgentPrefPool>();
  for (int i = 0; i < _KOVEAgentPrefList->GetCount(); ++i) {
    const TKOVEAgentPref* contact = _KOVEAgentPrefList->GetKOVEAgentPrefByOrdId(i);
    if (contact && keep(contact->GetStatus())) selected->Append(contact->Dup());
  }
  if (selected->GetCount() == 0) return nullptr;
  return selected;
}

std::unique_ptr<TKOVEAgentPrefPool> TCPortalSlave::GetChatPref(bool all) const {
  // Without the flag this selects the same contacts as GetNotOfflinePref; with it, the same as
  // GetAllPref.
  return SelectPref([all](int status) { return all || status != 0; });
}
std::unique_ptr<TKOVEAgentPrefPool> TCPortalSlave::GetAllPref() const {
  return SelectPref([](int) { return true; });
}
std::unique_ptr<TKOVEAgentPrefPool> TCPortalSlave::GetNotOfflinePref() const {
  return SelectPref([](int status) { return status != 0; });
}
std::unique_ptr<TKOVEAgentPrefPool> TCPortalSlave::GetOffLinePref() const {
  return SelectPref([](int status) { return status == 0; });
}
std::unique_ptr<TKOVEAgentPrefPool> TCPortalSlave::GetOnLinePref() const {
  return SelectPref([](int status) { return status == 1; });
}
std::unique_ptr<TKOVEAgentPrefPool> TCPortalSlave::GetOffOnLinePref() const {
  return SelectPref([](int status) { return status == 0 || status == 1; });
}
std::unique_ptr<TKOVEAgentPrefPool> TCPortalSlave::GetDndPref() const {
  // Matches exactly 2. Contacts keep their fake statuses, unlike the agent's own, so those are not
  // included here.
  return SelectPref([](int status) { return status == 2; });
}
std::unique_ptr<TKOVEAgentPrefPool> TCPortalSlave::GetInConfPref() const {
  return SelectPref([](int status) { return status == 3; });
}
std::unique_ptr<TKOVEAgentPrefPool> TCPortalSlave::GetNotPresPref() const {
  // Relies on StoredContactStatus leaving 101 unchanged; a status folded to 1 would turn up in
  // GetOnLinePref instead. The same holds for 102 below.
  return SelectPref([](int status) { return status == 101; });
}
std::unique_ptr<TKOVEAgentPrefPool> TCPortalSlave::GetNotAvailPref() const {
  return SelectPref([](int status) { return status == 102; });
}

}  // namespace serverlink
