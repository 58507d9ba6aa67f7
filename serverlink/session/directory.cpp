/*
 * Exchanges directory, profile, group and contact-request messages with the server and passes the
 * results to the agent's event handlers. Requests follow one pattern: check the connection, fill a
 * message with _dbid and _cookie, and return what SendBody reports. Replies are decoded only after
 * the session is known to be started, and a frame that cannot be decoded ends the handler without
 * an event. Search results and the two contact-request pools stay in the session after the message
 * is gone, so they hold copies and can be raised or searched again later.
 */
#include "serverlink/session/tcportalslave.h"

#include "platform/codepage.h"
#include "serverlink/session/messagepresenter.h"

// The directory search, the server's profiles and groups, the user's contact
// groups kept by the server, contact requests, the messages this agent only
// logs, and the session's message box.

namespace serverlink {

namespace {

// Contact-request directions and operations.
constexpr int kRequestsSent = 0;
constexpr int kRequestsReceived = 1;
constexpr int kRequestAdd = 0;
constexpr int kRequestDelete = 1;
constexpr int kRequestClearAll = 2;
constexpr int kRequestState = 3;

// Compared with _server_ver in RefreshInviteList as text, not as a number, so the order is only
// meaningful between versions written in the same form.
constexpr char kContactRequestsReplayed[] = "20130930";

}  // namespace

// --- search ---------------------------------------------------------------------------

bool TCPortalSlave::send_KOVE_SEARCH_REQ(int mode, const std::string& name, const std::string& surname,
                                         const std::string& group) {
  // Set only by SendBody, so each early return below reports false to the caller.
  bool sent = false;
  Guarded("ERROR in TCPortalSlave.send_KOVE_SEARCH_REQ()", [&] {
    LogMsg("Send a KOVE_SEARCH_REQ message", 1);
    if (!RequireConnected("send_KOVE_SEARCH_REQ")) return;
    if (!_par) {
      LogCritical("ERROR in TCPortalSlave.send_KOVE_SEARCH_REQ(): _par is nil");
      return;
    }
    // The mode changes only the log line here; the group is sent in both cases.
    if (mode != 0)
      LogMsg("Group mode \"fixed\" is selected with group=" + group, 1);
    else
      LogMsg("Group mode \"variable\" is selected", 1);
    TMessageKOVE_SEARCH_REQ request;
    request.SetDbId(_dbid);
    request.SetCookie(_cookie);
    request.SetMode(mode);
    request.SetName(name);
    request.SetGroup(group);
    request.SetSurname(surname);
    request.SetUseSearchLimit(_par->use_search_limit);
    // The limit field is filled even when the limit is switched off. With use_search_limit 0 the
    // message carries 100 whatever search_limit holds; with 1 and a search_limit of 30 it carries
    // 30.
    request.SetSearchLimit(_par->use_search_limit > 0 ? _par->search_limit : 100);
    sent = SendBody(request, "send_KOVE_SEARCH_REQ");
  });
  return sent;
}

// Replaces the last search result with a copy of the reply's list, without the user's own entry,
// and raises it. An absent list counts as an empty one, so the handler is still told that the
// search is over.
void TCPortalSlave::manage_KOVE_SEARCH_REPLY(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_SEARCH_REPLY message", 1);
  if (!RequireStarted("manage_KOVE_SEARCH_REPLY")) return;
  const auto reply = DecodeFrame<TMessageKOVE_SEARCH_REPLY>(frame, "manage_KOVE_SEARCH_REPLY");
  if (!reply) return;
  int total = reply->SearchTotCount();
  // The pool must be a copy because the reply is destroyed at the end of this method, while
  // _KOVEAgentFoundList lives on for RemoveAllAgentFound.
  std::unique_ptr<TKOVEAgentPrefPool> found =
      reply->PrefList() ? reply->PrefList()->Dup() : std::make_unique<TKOVEAgentPrefPool>();
  // The user is not among the people to add.
  if (const TKOVEAgentPref* own = found->GetKOVEAgentPrefByDbId(_dbid)) {
    found->Remove(own);
    // Keeps the total in step with the list: a reply that counts 12 people, the user among those
    // listed, is shown as 11. If the user is not in the received list, the total is left as it
    // came.
    if (total > 0) --total;
  }
  _KOVEAgentFoundList = std::move(found);
  if (_KOVEAgentFoundList->GetCount() == 0) LogMsg("WARNING: no agents found" + CoreTag(), 4);
  // The new list is already stored at this point, so a handler that throws does not lose the
  // result.
  try {
    Raise(FOnSearchReply, *_KOVEAgentFoundList, total, true);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.manage_KOVE_SEARCH_REPLY(): OnSearchReply", 5);
  }
}

// Empties the stored search result and raises the search event with the empty list and a total of
// 0, so the display is cleared the same way as it is filled. The pool object itself is kept for
// the next use.
void TCPortalSlave::RemoveAllAgentFound() {
  Guarded("ERROR in TCPortalSlave.RemoveAllAgentFound()", [&] {
    if (!_start) {
      LogCritical("ERROR in TCPortalSlave.RemoveAllAgentFound(): _CPortalSlave #" + Core() + " is not started");
      return;
    }
    if (!_KOVEAgentFoundList) {
      LogCritical("ERROR in TCPortalSlave.RemoveAllAgentFound(): _KOVEAgentFoundList is nil");
      return;
    }
    // With nothing to remove the handler is not called.
    if (_KOVEAgentFoundList->GetCount() == 0) return;
    _KOVEAgentFoundList->Clear();
    Raise(FOnSearchReply, *_KOVEAgentFoundList, 0, true);
  });
}

// --- profiles and the server's groups ------------------------------------------------------

bool TCPortalSlave::Send_KOVE_PROFILE_REQ() { return SendSignedOnly<TMessageKOVE_PROFILE_REQ>("Send_KOVE_PROFILE_REQ"); }

// A reply without a profile list still raises the event, with an empty list beside the default
// profile.
void TCPortalSlave::manage_KOVE_PROFILE_REPLY(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_PROFILE_REPLY message", 1);
  if (!RequireStarted("manage_KOVE_PROFILE_REPLY")) return;
  const auto reply = DecodeFrame<TMessageKOVE_PROFILE_REPLY>(frame, "manage_KOVE_PROFILE_REPLY");
  if (!reply) return;
  Raise(FOnProfileReply, reply->Profile_list().value_or(StringList{}), reply->Default_prof());
}

bool TCPortalSlave::Send_KOVE_GROUP_REQ() { return SendSignedOnly<TMessageKOVE_GROUP_REQ>("Send_KOVE_GROUP_REQ"); }

// Like the profile reply, a missing list reaches the handler as an empty one, so it need not tell
// the two apart.
void TCPortalSlave::manage_KOVE_GROUP_REPLY(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_GROUP_REPLY message", 1);
  if (!RequireStarted("manage_KOVE_GROUP_REPLY")) return;
  const auto reply = DecodeFrame<TMessageKOVE_GROUP_REPLY>(frame, "manage_KOVE_GROUP_REPLY");
  if (!reply) return;
  Raise(FOnGroupReply, reply->Group_list().value_or(StringList{}));
}

// --- the user's contact groups on the server ---------------------------------------------

bool TCPortalSlave::send_KOVE_MNG_GROUP_HANDLEGRP(const std::string& group, const std::string& newGroup, int op) {
  // Stays false unless SendBody reports success. The operation code goes out as given, with no
  // check of its range, and the new name is always filled in; on the receiving side only operation
  // 4 reads it.
  bool sent = false;
  Guarded("ERROR in TCPortalSlave.send_KOVE_MNG_GROUP_HANDLEGRP()", [&] {
    LogMsg("Send a KOVE_MNG_GROUP message", 1);
    if (!RequireConnected("send_KOVE_MNG_GROUP_HANDLEGRP")) return;
    TMessageKOVE_MNG_GROUP request;
    request.SetDbId(_dbid);
    request.SetCookie(_cookie);
    request.SetOp(op);
    request.SetGroupName(group);
    request.SetNewGroupName(newGroup);
    sent = SendBody(request, "send_KOVE_MNG_GROUP_HANDLEGRP");
  });
  return sent;
}

// Sends the same message type as send_KOVE_MNG_GROUP_HANDLEGRP, but with contact ids and a
// sequence number in place of a new name. The caller's pointer is null after the call even when
// false is returned, so a retry needs a new list.
bool TCPortalSlave::send_KOVE_MNG_USRGRP(int op, int sequence, const std::string& group,
                                         std::unique_ptr<StringList>& dbIds) {
  // The list is the session's from here on, whatever becomes of the request.
  const std::unique_ptr<StringList> ids = std::move(dbIds);
  bool sent = false;
  Guarded("ERROR in TCPortalSlave.send_KOVE_MNG_USRGRP()", [&] {
    LogMsg("Send a KOVE_MNG_GROUP message", 1);
    if (!RequireConnected("send_KOVE_MNG_USRGRP")) return;
    TMessageKOVE_MNG_GROUP request;
    request.SetDbId(_dbid);
    request.SetCookie(_cookie);
    request.SetOp(op);
    request.SetGroupName(group);
    // Without a list the field is left unset, and the request is sent all the same.
    if (ids) request.SetContactsDbId(*ids);
    request.SetSequence(sequence);
    sent = SendBody(request, "send_KOVE_MNG_USRGRP");
  });
  return sent;
}

// Sorts the server's order by its code: 2 to 4 concern a group as a whole, 5 and 6 the contacts in
// one. Another code is logged and raises no event.
void TCPortalSlave::manage_KOVE_MNG_GROUP(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_MNG_GROUP message", 1);
  if (!RequireStarted("manage_KOVE_MNG_GROUP")) return;
  if (!RequireCore("manage_KOVE_MNG_GROUP")) return;
  const auto order = DecodeFrame<TMessageKOVE_MNG_GROUP>(frame, "manage_KOVE_MNG_GROUP");
  if (!order) return;
  const int op = order->Op();
  LogMsg("KOVE_MNG_GROUP operation: " + std::to_string(op), 0);
  switch (op) {
    case 2:
    case 3:
    case 4:
      // Only operation 4 has a second name; for 2 and 3 the handler gets an empty one even if the
      // message carries something there.
      Raise(FOnMngGroupHandle, *this, order->GroupName(), op == 4 ? order->NewGroupName() : std::string(), op);
      break;
    case 5:
    case 6:
      // A missing id list is passed on as an empty list, with the sequence number from the
      // message.
      Raise(FOnMngGroupUserHandle, *this, order->GroupName(), order->ContactsDbId().value_or(StringList{}),
            order->Sequence(), op);
      break;
    default:
      LogMsg("Invalid KOVE_MNG_GROUP operation" + std::to_string(op), 5);
  }
}

// --- contact requests ------------------------------------------------------------------------------

bool TCPortalSlave::send_KOVE_RESPONSE_NEW_CONTACT(int senderDbId, int receiverDbId, int response,
                                                   const std::string& text) {
  // The message names three ids: the session's own _dbid with its cookie, and the sender and
  // receiver of the contact request as the caller gave them.
  bool sent = false;
  Guarded("ERROR in TCPortalSlave.send_KOVE_RESPONSE_NEW_CONTACT()", [&] {
    LogMsg("Send a KOVE_RESPONSE_NEW_CONTACT message", 1);
    if (!RequireConnected("send_KOVE_RESPONSE_NEW_CONTACT")) return;
    TMessageKOVE_RESPONSE_NEW_CONTACT request;
    request.SetDbId(_dbid);
    request.SetCookie(_cookie);
    request.SetDbId_sender(senderDbId);
    request.SetDbId_receiver(receiverDbId);
    request.SetResponse(response);
    request.SetMsg_response(text);
    sent = SendBody(request, "send_KOVE_RESPONSE_NEW_CONTACT");
  });
  return sent;
}

// Applies the server's change to one of the two pools and tells the handler about each record that
// took effect. The pool is updated before the handler is called, so a handler that looks at it,
// for instance through IsPresentInInviteSend, sees the new state.
void TCPortalSlave::manage_KOVE_INVITE_NEW_CONTACT(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_INVITE_NEW_CONTACT message", 1);
  if (!RequireStarted("manage_KOVE_INVITE_NEW_CONTACT")) return;
  if (!RequireCore("manage_KOVE_INVITE_NEW_CONTACT")) return;
  const auto change = DecodeFrame<TMessageKOVE_INVITE_NEW_CONTACT>(frame, "manage_KOVE_INVITE_NEW_CONTACT");
  // Both pools must exist, although one message changes only one of them.
  if (!change || !_KOVEAgentInvSend || !_KOVEAgentInvRecv) return;
  try {
    const int direction = change->Direction();
    // Only direction 1 selects the received requests; another value falls to the sent ones.
    TKOVEAgentInvNewContactPool& pool = direction == kRequestsReceived ? *_KOVEAgentInvRecv : *_KOVEAgentInvSend;
    // The pools change only together with the events: with no handler set, the records are not
    // applied.
    if (FOnInviteNewContact) {
      int operation = change->Operation();
      // A clear-all with three records gives one call with id -1 and operation 2, then up to three
      // calls with operation 0. The clearing comes first, or the new records would be removed with
      // the old ones.
      if (operation == kRequestClearAll) {
        pool.Clear();
        FOnInviteNewContact(*this, -1, {}, {}, Now(), -1, kRequestClearAll, direction);
        // What the message carries is the new list.
        operation = kRequestAdd;
      }
      const TKOVEAgentInvNewContactPool* records = change->Inv_New_Contact();
      for (int i = 0; records && i < records->GetCount(); ++i) {
        const TKOVEAgentInvNewContact* record = records->GetKOVEAgentInvNewContactByOrdId(i);
        // The id -1 stands for "no record" in the clear-all call above, so a record with it is
        // skipped.
        if (!record || record->GetDbIdInv() == -1) continue;
        bool applied = true;
        switch (operation) {
          case kRequestDelete:
            applied = pool.DeleteByDbIdInv(record->GetDbIdInv());
            break;
          case kRequestAdd: {
            // The record belongs to the decoded message, so the pool gets its own copy. A blank
            // name or a duplicate is not added, and then the handler is not called.
            auto copy = record->Dup();
            applied = !UT_trim(record->GetNameInv()).empty() && pool.AppendWithoutDup(copy);
            break;
          }
          case kRequestState:
            // A sent request keeps the state it was added with.
            if (direction == kRequestsReceived)
              applied = pool.ChangeStatusMsg(record->GetDbIdInv(), record->GetStatusReq(), record->GetMsgInv());
            break;
          default:
            break;
        }
        // Skips the event when the pool refused the change, such as a delete for an id it does not
        // hold. For operations that leave the pool alone, like a state change of a sent request,
        // applied is still true and the handler is told.
        if (!applied) continue;
        FOnInviteNewContact(*this, record->GetDbIdInv(), record->GetNameInv(), record->GetMsgInv(),
                            record->GetTimeStamp(), record->GetStatusReq(), operation, direction);
      }
    }
    // Tests the message's own operation, not the local one that clear-all rewrites. A change of
    // state neither adds nor removes a request, so the label is left alone.
    if (change->Operation() != kRequestState) Raise(FOnUpdateINCLabel, *this);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.manage_KOVE_INVITE_NEW_CONTACT(): InviteNewContact", 5);
  }
}

// Replays the stored requests to the handler as if they had just been added, first the sent and
// then the received ones. The pools themselves are only read, so it can be called repeatedly.
void TCPortalSlave::RefreshInviteList() {
  Guarded("ERROR in TCPortalSlave.RefreshInviteList()", [&] {
    if (!_KOVEAgentInvSend || !_KOVEAgentInvRecv || _server_ver < kContactRequestsReplayed) return;
    for (const auto& [pool, direction] : {std::pair{_KOVEAgentInvSend.get(), kRequestsSent},
                                          std::pair{_KOVEAgentInvRecv.get(), kRequestsReceived}}) {
      for (int i = 0; i < pool->GetCount(); ++i) {
        const TKOVEAgentInvNewContact* request = pool->GetKOVEAgentInvNewContactByOrdId(i);
        if (!request) continue;
        Raise(FOnInviteNewContact, *this, request->GetDbIdInv(), request->GetNameInv(), request->GetMsgInv(),
              request->GetTimeStamp(), request->GetStatusReq(), kRequestAdd, direction);
      }
    }
    // Raised once after both pools, not for each request.
    Raise(FOnUpdateINCLabel, *this);
  });
}

// Also false while the pool does not exist, so a false answer does not prove that the server knows
// of no request.
bool TCPortalSlave::IsPresentInInviteSend(int dbId) const {
  return _KOVEAgentInvSend && _KOVEAgentInvSend->DbIdIsPresent(dbId);
}

// --- messages only logged ----------------------------------------------------------------------

template <class M>
void TCPortalSlave::LogUnhandled(const TKOVEBaseMessage& frame, const char* handler) {
  // The logged name comes from the message type itself, so a new message needs only a handler that
  // names its type.
  const std::string name(M::kInfo.logName);
  LogMsg("Received a " + name + " message", 1);
  if (!RequireStarted(handler)) return;
  // The frame is decoded only to see whether it is well formed: the critical line below appears
  // just for a message that was readable but has no use here.
  if (!DecodeFrame<M>(frame, handler)) return;
  // The mode's name comes in its quotes.
  LogCritical(std::string("ERROR in TSPortalSlave.") + handler + "(): impossible to handle " + name + " message in " +
              UT_KOVEAGENT_Conn2str(_curr_conn_mode) + " mode");
}

void TCPortalSlave::manage_KOVE_REJECT(const TKOVEBaseMessage& frame) {
  LogUnhandled<TMessageKOVE_REJECT>(frame, "manage_KOVE_REJECT");
}

void TCPortalSlave::manage_KOVE_DUMMY(const TKOVEBaseMessage& frame) {
  LogUnhandled<TMessageKOVE_DUMMY>(frame, "manage_KOVE_DUMMY");
}

// --- the session's message box -----------------------------------------------------------

void TCPortalSlave::_ShowMessage(QObject* /*sender*/, const std::string& text, int kind, int button) {
  Guarded("ERROR in TCPortalSlave._ShowMessage()", [&] {
    SessionMessage message;
    // The text is broken with UT_strbrkn while still in the code page, and only the result is
    // converted for Qt.
    message.text = platform::fromCodePage(UT_strbrkn(text, 40));
    message.kind = kind;
    message.buttons = button;
    // Without settings the language falls back to 0, so a message can be shown before _par is set.
    message.language = _par ? _par->language : 0;
    message.caption = QStringLiteral("quorvaneHovrel");
    sessionMessagePresenter().Show(message);
  });
}

}  // namespace serverlink
