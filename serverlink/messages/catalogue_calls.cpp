/*
 * Defines, for each call, invitation and chat message, the key table that KeyedMessage walks to
 * initialise, write and read it, and for two of them the layout of the log line. Each table is
 * built on first use and then shared by all messages of its class. The order of the rows is the
 * order on the wire, while reading finds items by name.
 */
#include "serverlink/messages/catalogue_calls.h"

namespace serverlink {

const KeyTable<TMessageKOVE_CALL_REQ>& TMessageKOVE_CALL_REQ::Keys() {
  static const KeyTable<TMessageKOVE_CALL_REQ> keys = InvitationKeys({});
  return keys;
}

const FieldForm<TMessageKOVE_CALL_REQ>& TMessageKOVE_CALL_REQ::LogFields() {
  // Fills only the quoted items; the tail stays empty and the line closes with ")".
  static const FieldForm<TMessageKOVE_CALL_REQ> form{InvitationLogItems("anonimous")};
  return form;
}

const KeyTable<TMessageKOVE_POST_INVITE>& TMessageKOVE_POST_INVITE::Keys() {
  using M = TMessageKOVE_POST_INVITE;
  // AgentConfName travels between ReqId and InvList, not at the end of the body.
  static const KeyTable<M> keys =
      InvitationKeys({Key<M>::Text("AgentConfName", &M::FAgentConfName, "", "")});
  return keys;
}

const FieldForm<TMessageKOVE_POST_INVITE>& TMessageKOVE_POST_INVITE::LogFields() {
  using M = TMessageKOVE_POST_INVITE;
  static const FieldForm<M> form = [] {
    FieldForm<M> form{InvitationLogItems("anonpref")};
    // Appended last, so the log shows it after H323pref although it precedes the lists on the
    // wire.
    form.quoted.push_back({"agentconfname", Show<M>::Value(&M::FAgentConfName)});
    return form;
  }();
  return form;
}

const KeyTable<TMessageKOVE_CALL_REPLY>& TMessageKOVE_CALL_REPLY::Keys() {
  using M = TMessageKOVE_CALL_REPLY;
  using K = Key<M>;
  // In each row the first value is for a new message and the second for an item that is missing,
  // empty or not a number. A body of "Result=0?ReqId=5" thus reads with IsCallReqResp as 1.
  static const KeyTable<M> keys{
      K::Int("Result", &M::FResult, 0, 0),
      K::Int("ReqId", &M::FReqId, -1, -1),
      K::Text("Room", &M::FRoom, "", ""),
      K::Int("IsCallReqResp", &M::FIsCallReqResp, 1, 1),
      K::Text("ResultMsg", &M::FResultMsg, "", ""),
  };
  return keys;
}

const KeyTable<TMessageKOVE_CALL_JOIN>& TMessageKOVE_CALL_JOIN::Keys() {
  using M = TMessageKOVE_CALL_JOIN;
  // A null record is written as the absent marker, and both that marker and a missing item read
  // back as null.
  static const KeyTable<M> keys{Key<M>::Object("CallJoin", &M::FCallJoin)};
  return keys;
}

const KeyTable<TMessageKOVE_INVITE_REQ>& TMessageKOVE_INVITE_REQ::Keys() {
  using M = TMessageKOVE_INVITE_REQ;
  static const KeyTable<M> keys{Key<M>::Object("Invite", &M::FInvite)};
  return keys;
}

const KeyTable<TMessageKOVE_INVITE_REPLY>& TMessageKOVE_INVITE_REPLY::Keys() {
  using M = TMessageKOVE_INVITE_REPLY;
  using K = Key<M>;
  // DbId and Cookie come first, then these two.
  static const KeyTable<M> keys =
      SignedKeys({K::Int("ReqId", &M::FReqId, -1, -1), K::Int("Result", &M::FResult, 0, 0)});
  return keys;
}

const KeyTable<TMessageKOVE_STOP_CALL>& TMessageKOVE_STOP_CALL::Keys() {
  using M = TMessageKOVE_STOP_CALL;
  static const KeyTable<M> keys = SignedKeys({Key<M>::Int("InvRes", &M::FInvRes, 0, 0)});
  return keys;
}

const KeyTable<TMessageKOVE_INVITE_REFUSED_TIMEOUT>& TMessageKOVE_INVITE_REFUSED_TIMEOUT::Keys() {
  using M = TMessageKOVE_INVITE_REFUSED_TIMEOUT;
  static const KeyTable<M> keys{Key<M>::Object("CallLost", &M::FCallLost)};
  return keys;
}

const KeyTable<TMessageKOVE_ENTER_BY_BACKDOOR>& TMessageKOVE_ENTER_BY_BACKDOOR::Keys() {
  using M = TMessageKOVE_ENTER_BY_BACKDOOR;
  static const KeyTable<M> keys{Key<M>::Object("BackDoorConf", &M::FBackDoorConf)};
  return keys;
}

const KeyTable<TMessageKOVE_SEND_MSG>& TMessageKOVE_SEND_MSG::Keys() {
  using M = TMessageKOVE_SEND_MSG;
  using K = Key<M>;
  static const KeyTable<M> keys =
      SignedKeys({K::Int("To_dbid", &M::FTo_dbid, -1, -1), K::Text("Msg", &M::FMsg, "", "")});
  return keys;
}

const KeyTable<TMessageKOVE_RECV_MSG>& TMessageKOVE_RECV_MSG::Keys() {
  using M = TMessageKOVE_RECV_MSG;
  using K = Key<M>;
  // Without a FromMe item the message reads as 0.
  static const KeyTable<M> keys{
      K::Object("Struct_msg", &M::FStruct_msg),
      K::Int("FromMe", &M::FFromMe, 0, 0),
  };
  return keys;
}

}  // namespace serverlink
