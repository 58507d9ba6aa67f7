/*
 * Sends chat messages to contacts and delivers received ones to the application. Sending needs a
 * connection, visible text and a known contact, and returns true only if the message went out.
 * Receiving sorts by sender id: the server, a preferred contact or a stranger, who is first added
 * to _KOVEAgentMsgList. The event comes last, so a handler can already find the sender in one of
 * the lists.
 */
#include "serverlink/session/tcportalslave.h"

namespace serverlink {

// Only contacts are written to; the text goes out as typed, blanks included.
bool TCPortalSlave::send_KOVE_SEND_MSG(int toDbId, const std::string& text) {
  bool sent = false;
  Guarded("ERROR in TCPortalSlave.send_KOVE_SEND_MSG()", [&] {
    LogMsg("Send a KOVE_SEND_MSG message", 1);
    if (!RequireConnected("send_KOVE_SEND_MSG")) return;
    // The trimmed copy serves only for this test.
    if (UT_trim(text).empty()) {
      LogMsg("WARNING: The message to send is empty (#" + Core() + ")", 4);
      return;
    }
    const TKOVEAgentPref* contact = GetKOVEAgentPrefByDbId(toDbId);
    if (!contact) {
      LogMsg("ERROR: The KOVE Agent with dbid=" + std::to_string(toDbId) + " is not in the _KOVEAgentPrefList", 5);
      return;
    }
    LogMsg("Send a message to \"" + contact->GetName() + "\"" + CoreTag(), 2);
    TMessageKOVE_SEND_MSG message;
    message.SetDbId(_dbid);
    message.SetCookie(_cookie);
    message.SetTo_dbid(toDbId);
    message.SetMsg(text);
    sent = SendBody(message, "send_KOVE_SEND_MSG");
  });
  return sent;
}

void TCPortalSlave::manage_KOVE_RECV_MSG(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_RECV_MSG message", 1);
  if (!RequireStarted("manage_KOVE_RECV_MSG")) return;
  if (!_KOVEAgentPrefList) {
    LogCritical("ERROR in TCPortalSlave.manage_KOVE_RECV_MSG(): _KOVEAgentPrefList is nil");
    return;
  }
  const auto received = DecodeFrame<TMessageKOVE_RECV_MSG>(frame, "manage_KOVE_RECV_MSG");
  if (!received) return;
  // The record belongs to received, so received must stay in scope while message is used.
  const TKOVEAgentMsg* message = received->Struct_msg();
  if (!message) {
    LogMsg("ERROR: Received an invalid message ", 5);
    return;
  }
  const std::int32_t dbId = message->GetFrom_dbid();
  const std::string name = message->GetFrom_name();
  const std::string text = message->GetMsg();
  int fromServer = 0;
  if (dbId == -1) {
    // Only the server itself writes without an id.
    if (name != "Server") {
      LogMsg("ERROR: Received a message from an invalid dbid (" + std::to_string(dbId) + ")", 5);
      return;
    }
    // Server messages skip the checks for contacts, so even an empty text is passed on.
    fromServer = 1;
  } else {
    if (UT_trim(name).empty())
      LogMsg("WARNING: Received a message from the KOVE Agent with dbid=" + std::to_string(dbId) +
                 " and an empty name" + CoreTag(),
             4);
    // Only spaces and tabs count as blank here; a text made of a single line break is still
    // delivered.
    if (text.find_first_not_of(" \t") == std::string::npos) {
      LogMsg("WARNING: Received an empty message from the KOVE Agent with dbid=" + std::to_string(dbId) + CoreTag(),
             4);
      return;
    }
    if (IsPreferred(dbId)) {
      LogMsg("The KOVE Agent \"" + name + "\" is already present in the preferred list", 0);
    } else if (!_KOVEAgentMsgList->GetKOVEAgentPrefByDbId(dbId)) {
      // Reached once per stranger, since the lookup above finds the entry next time. Status is not
      // set, so it keeps the default of 1.
      auto partner = std::make_unique<TKOVEAgentPref>();
      partner->SetDbId(dbId);
      partner->SetName(name);
      partner->SetMail(message->GetFrom_mail());
      _KOVEAgentMsgList->Append(std::move(partner));
      LogMsg("Add the KOVE Agent \"" + name + "\" to the _KOVEAgentMsgList list", 0);
    }
  }
  try {
    Raise(FOnMessageRcv, *this, dbId, name, text, fromServer, received->FromMe());
  } catch (const std::exception& e) {
    // An exception from the handler ends here, after the sender has been recorded, and does not
    // reach the code that dispatched the frame.
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.manage_KOVE_RECV_MSG(): OnMessageRcv", 5);
  }
}

}  // namespace serverlink
