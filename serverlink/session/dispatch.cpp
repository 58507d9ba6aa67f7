/*
 * Carries KOVE base messages both ways between the agent and the server, and reacts when the link
 * is lost. An outgoing body is framed with its type, encoded and handed to _CPortalCore; an
 * incoming payload is decoded and its type looked up in a table of handlers. _linkUp ties the two
 * directions together: a successful send sets it and the first report of a loss clears it, so
 * further reports do nothing until another send gets through.
 */
#include "serverlink/session/tcportalslave.h"

#include <map>

#include "foundation/scrambler.h"

namespace serverlink {

namespace {

using Handler = void (TCPortalSlave::*)(const TKOVEBaseMessage& frame);

// Every message type the agent handles, with its handler. A type missing here
// is one this agent does not speak.
const std::map<std::int32_t, Handler>& DispatchTable() {
  // Built once, on the first lookup, and shared by all TCPortalSlave objects. The entries are
  // member pointers, so the caller supplies the object. A new message type needs an entry here, or
  // OnMsgReceivedFromServer answers it with a login error.
  static const std::map<std::int32_t, Handler> table{
      {KOVE_AUTH_REPLY, &TCPortalSlave::manage_KOVE_AUTH_REPLY},
      {KOVE_NEWS_REPLY, &TCPortalSlave::manage_KOVE_NEWS_REPLY},
      {KOVE_PREF_REFRESH, &TCPortalSlave::manage_KOVE_PREF_REFRESH},
      {KOVE_REJECT, &TCPortalSlave::manage_KOVE_REJECT},
      {KOVE_DUMMY, &TCPortalSlave::manage_KOVE_DUMMY},
      {KOVE_SEARCH_REPLY, &TCPortalSlave::manage_KOVE_SEARCH_REPLY},
      {KOVE_SAVE_PREF_REPLY, &TCPortalSlave::manage_KOVE_SAVE_PREF_REPLY},
      {KOVE_RECV_MSG, &TCPortalSlave::manage_KOVE_RECV_MSG},
      {KOVE_PROFILE_REPLY, &TCPortalSlave::manage_KOVE_PROFILE_REPLY},
      {KOVE_GROUP_REPLY, &TCPortalSlave::manage_KOVE_GROUP_REPLY},
      {KOVE_REDIRECT, &TCPortalSlave::manage_KOVE_REDIRECT},
      {KOVE_FORCE_STATUS, &TCPortalSlave::manage_KOVE_FORCE_STATUS},
      {KOVE_FORCE_PREF, &TCPortalSlave::manage_KOVE_FORCE_PREF},
      {KOVE_MNG_GROUP, &TCPortalSlave::manage_KOVE_MNG_GROUP},
      {KOVE_KERB_AUTH, &TCPortalSlave::manage_KOVE_KERB_AUTH},
      {KOVE_CALL_REPLY, &TCPortalSlave::manage_KOVE_CALL_REPLY},
      {KOVE_CALL_JOIN, &TCPortalSlave::manage_KOVE_CALL_JOIN},
      {KOVE_INVITE_REQ, &TCPortalSlave::manage_KOVE_INVITE_REQ},
      {KOVE_INVITE_REFUSED_TIMEOUT, &TCPortalSlave::manage_KOVE_INVITE_REFUSED_TIMEOUT},
      {KOVE_ENTER_BY_BACKDOOR, &TCPortalSlave::manage_KOVE_ENTER_BY_BACKDOOR},
      {KOVE_KILL_CLIENTZT, &TCPortalSlave::manage_KOVE_KILL_CLIENTZT},
      {KOVE_STOP_CALL, &TCPortalSlave::manage_KOVE_STOP_CALL},
      {KOVE_INVITE_NEW_CONTACT, &TCPortalSlave::manage_KOVE_INVITE_NEW_CONTACT},
  };
  return table;
}

}  // namespace

// True only when CommSend takes the packet with result 0. Each other outcome gives false, and all
// of them but a non-zero CommSend leave a log line here.
bool TCPortalSlave::EncodeSendBaseMessage(const std::string& body, int messageType) {
  LogMsg("Send a KOVE base message", 1);
  if (!_CPortalCore) {
    LogCritical("ERROR in TCPortalSlave.EncodeSendBaseMessage(): _CPortalCore #" + Core() + " is nil");
    return false;
  }
  if (!_CPortalCore->IsStarted()) {
    LogCritical("ERROR in TCPortalSlave.EncodeSendBaseMessage(): _CPortalCore #" + Core() + " is not started");
    return false;
  }
  TwspTXpacket packet;
  try {
    TKOVEBaseMessage frame;
    frame.SetMType(messageType);
    frame.SetBody(body);
    packet.Msg = OPAQUE_encodeKOVE_TF(frame.Encode());
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.EncodeSendBaseMessage(): impossible to encode the base message", 5);
    return false;
  }
  switch (_curr_conn_mode) {
    case KoveConnDllHT:
    case KoveConnDllHTTP:
    case KoveConnDllProxy:
    case KoveConnHT:
      break;
    default:
      // No path to the server (never found, or lost): the frame is not sent.
      LogMsg("WARNING: no connection to the server, message type #" + std::to_string(messageType) +
                 " not sent" + CoreTag(),
             4);
      return false;
  }
  // The setting is in seconds and the packet gets milliseconds: 60, which is also the value
  // without _par, becomes 60000.
  const int timeoutSeconds = _par ? _par->talk_timeout : 60;
  packet.TimeOut = static_cast<std::uint32_t>(timeoutSeconds) * 1000u;
  if (_CPortalCore->CommSend(packet) != 0) return false;
  // Set only once a send has succeeded. While it is false, OnAgentDisconnectFromServer has no loss
  // to report.
  _linkUp = true;
  return true;
}

// Decoding and handling fail apart. A payload that does not decode is dropped before its type is
// looked at, so no handler runs; an exception from a handler is logged with the message type, and
// whatever the handler had already changed stays changed.
void TCPortalSlave::OnMsgReceivedFromServer(std::string payload) {
  LogMsg("Received a KOVE base message", 1);
  TKOVEBaseMessage frame;
  try {
    std::string decoded = OPAQUE_decodeKOVE_TF(payload);
    // The swap hands the buffer to a temporary that frees it at the end of the statement; clear()
    // may keep the capacity.
    std::string().swap(payload);  // not kept while the message is handled
    // A frame holds more than its header: an empty body does not decode.
    frame.Decode(std::move(decoded));
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.OnMsgReceivedFromServer():  impossible to decode the KOVE message", 5);
    return;
  }
  const std::int32_t type = frame.MType();
  try {
    const auto& table = DispatchTable();
    const auto handler = table.find(type);
    if (handler != table.end()) {
      (this->*(handler->second))(frame);
      return;
    }
    LogCritical("ERROR in TCPortalSlave.OnMsgReceivedFromServer(): message type #" + std::to_string(type) +
                " not recognized !");
    // An unknown type ends in the same event as a failed login, with the Kerberos code if
    // _kerberosauthnow is set. The flag is cleared after the event because the code is chosen from
    // it.
    _status = 0;
    Raise(FOnConnected, *this, 0, _kerberosauthnow ? KoveLoginKerberosFailed : KoveLoginGenericError,
          StateText(19), 1);
    _kerberosauthnow = false;
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.OnMsgReceivedFromServer(): processing of KOVE message type #" +
               std::to_string(type),
           5);
  }
}

void TCPortalSlave::OnAgentDisconnectFromServer() {
  Guarded("ERROR in TCPortalSlave.OnAgentDisconnectFromServer(): impossible to handle the OnAgentDisconnect event",
          [&] {
            LogMsg("Received a disconnection from the server (#" + Core() + ")", 4);
            // A loss after sign-out takes its own path and skips all the steps below, the _linkUp
            // test included.
            if (_signedOut) return SignedOutLinkEnded();
            // One loss, however many reports tell of it.
            if (!_linkUp) return;
            // Cleared ahead of the other steps, so a second report arriving during them already
            // stops at the test above.
            _linkUp = false;
            _awaitingSignIn = false;
            ForgetListsInPieces();
            // Nothing goes out again before the next sign-in finds a path.
            _curr_conn_mode = KoveConnNone;
            ClearUpdateCheck();
            // At this point _status and the two invitation pools still hold what they held before
            // the loss; they are reset right after the event.
            Raise(FOnDisConnected, *this, StateText(7), false, false);
            _KOVEAgentInvSend->Clear();
            _KOVEAgentInvRecv->Clear();
            SetStatus(0);
          });
}

// SignOutFrameDone runs for every response, whatever its kind, and before the kind is passed on
// unchanged.
void TCPortalSlave::OnTalkRespFromServer(TwspCommHand kind) {
  SignOutFrameDone();
  Raise(FOnTalkRespSlave, *this, kind);
}

}  // namespace serverlink
