/*
 * Declares the messages for calls, invitations, lost calls, late joins and chat as typed fields
 * over a text body. A sender sets the fields and calls Encode, which writes them through the
 * class's key table; Decode fills the same fields from a received body through that table.
 * Requests built on SignedRequest also need DbId and Cookie set before encoding, as they start at
 * -1 and empty. Embedded records belong to their message, and the getters lend plain pointers to
 * them.
 */
#pragma once

#include "foundation/systemhelpers.h"
#include "serverlink/messages/body.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Calls, invitations, lost calls, late joins and chat.

namespace serverlink {

// What a new call and an invitation into a running call both carry: the
// conference and four lists of invitees. M::kHexAnonymous says whether the
// e-mail addresses travel in hexadecimal form.
template <class M>
class InvitationRequest : public SignedRequest<M> {
 public:
  std::int32_t Length() const { return FLength; }
  void SetLength(std::int32_t value) { FLength = value; }
  const std::string& Title() const { return FTitle; }
  // Title and Profile are converted on the way in, and the getters return the converted text.
  // Passing a getter's result back to its setter would therefore convert it twice. Decode fills
  // the fields directly, without this conversion.
  void SetTitle(const std::string& value) { FTitle = UTF8ToISO_8859_1(value); }
  const std::string& Profile() const { return FProfile; }
  void SetProfile(const std::string& value) { FProfile = UTF8ToISO_8859_1(value); }
  const std::string& DBCnfName() const { return FDBCnfName; }
  void SetDBCnfName(const std::string& value) { FDBCnfName = value; }
  const std::string& KovedIP() const { return FKovedIP; }
  void SetKovedIP(const std::string& value) { FKovedIP = value; }
  const std::string& Aname() const { return FAname; }
  void SetAname(const std::string& value) { FAname = value; }
  std::int32_t ReqId() const { return FReqId; }
  void SetReqId(std::int32_t value) { FReqId = value; }

  const std::optional<StringList>& InvList() const { return FInvList; }
  // Passing std::nullopt has the same effect as FreeInvList. An absent list is written as the
  // absent marker and logged as "no preferred".
  void SetInvList(std::optional<StringList> value) { FInvList = std::move(value); }
  void FreeInvList() { FInvList.reset(); }
  const std::optional<StringList>& InvAudioList() const { return FInvAudioList; }
  void SetInvAudioList(std::optional<StringList> value) { FInvAudioList = std::move(value); }
  void FreeInvAudioList() { FInvAudioList.reset(); }
  const std::optional<StringList>& InvAnonList() const { return FInvAnonList; }
  void SetInvAnonList(std::optional<StringList> value) { FInvAnonList = std::move(value); }
  void FreeInvAnonList() { FInvAnonList.reset(); }
  const std::optional<StringList>& InvH323List() const { return FInvH323List; }
  void SetInvH323List(std::optional<StringList> value) { FInvH323List = std::move(value); }
  void FreeInvH323List() { FInvH323List.reset(); }

 protected:
  // `afterReqId`: the keys a class adds between ReqId and the lists.
  static KeyTable<M> InvitationKeys(std::initializer_list<MessageKey<M>> afterReqId) {
    using K = Key<M>;
    using R = InvitationRequest;
    // Member pointers to this base convert to pointers to members of M, which lets the table of
    // the final class address fields declared here. The profile falls back to "medio." when its
    // item is missing or empty, so an empty profile can't be told from a missing one after
    // reading.
    KeyTable<M> keys = R::SignedKeys({
        K::Int("Length", &R::FLength, -1, -1),
        K::Text("Title", &R::FTitle, "", ""),
        K::Text("Profile", &R::FProfile, "medio.", "medio."),
        K::Text("DBCnfName", &R::FDBCnfName, "", ""),
        K::Text("KovedIP", &R::FKovedIP, "", ""),
        K::Text("Aname", &R::FAname, "", ""),
        K::Int("ReqId", &R::FReqId, 0, 0),
    });
    // Rows are written in table order, so moving this insert changes the body: DbId, Cookie, the
    // seven keys above, the added keys, then the lists.
    keys.insert(keys.end(), afterReqId);
    // Items are joined with "$", so {"a", "b"} becomes "a$b" before escaping. An item of a plain
    // list must not contain "$" itself, or it reads back as two items; in hexadecimal form that
    // can't occur.
    keys.insert(keys.end(), {K::List("InvList", &R::FInvList),
                             K::List("InvAudioList", &R::FInvAudioList),
                             K::List("InvAnonList", &R::FInvAnonList, M::kHexAnonymous),
                             K::List("InvH323List", &R::FInvH323List)});
    return keys;
  }

  // The log items of both classes; `anonymousLabel` differs between them.
  static std::vector<typename FieldForm<M>::Item> InvitationLogItems(std::string anonymousLabel) {
    using S = Show<M>;
    using R = InvitationRequest;
    // The labels belong to the log alone and don't have to match the wire keys. The cookie is
    // masked here because the field form doesn't pass through the masking of AuxDump. Anonymous
    // invitees appear only as a number, so three addresses show as "anonimous=3", while the other
    // lists show their items.
    return {
        {"dbid", S::Value(&R::FDbId)},
        {"cookie", S::Masked()},
        {"length", S::Value(&R::FLength)},
        {"title", S::Value(&R::FTitle)},
        {"profile", S::Value(&R::FProfile)},
        {"dbcnfname", S::Value(&R::FDBCnfName)},
        {"kovedip", S::Value(&R::FKovedIP)},
        {"aname", S::Value(&R::FAname)},
        {"reqid", S::Value(&R::FReqId)},
        {"pref", S::Items(&R::FInvList, "no preferred")},
        {"audiopref", S::Items(&R::FInvAudioList, "no audio preferred")},
        {std::move(anonymousLabel), S::Count(&R::FInvAnonList, "no anonimous")},
        {"H323pref", S::Items(&R::FInvH323List, "no H323 preferred")},
    };
  }

  // These zeros last only until the constructor of the final class calls SetNewValues, which sets
  // Length to -1, for example. A field without a row in the key table would keep its initialiser
  // and never reach the wire.
  std::int32_t FLength{};
  std::string FTitle;
  std::string FProfile;
  std::string FDBCnfName;
  std::string FKovedIP;
  std::string FAname;
  std::int32_t FReqId{};
  std::optional<StringList> FInvList;
  std::optional<StringList> FInvAudioList;
  std::optional<StringList> FInvAnonList;
  std::optional<StringList> FInvH323List;
};

// Starts a conference; the anonymous invitees' addresses go in hexadecimal form.
class TMessageKOVE_CALL_REQ final : public InvitationRequest<TMessageKOVE_CALL_REQ> {
 public:
  // The field form builds the log line from the current fields, so it is complete even before
  // Encode has run.
  static constexpr MessageInfo kInfo{KOVE_CALL_REQ, "KOVE_CALL_REQ", LogForm::Fields};
  static constexpr bool kHexAnonymous = true;
  // The call has to be made here and not in a base constructor: the table writes into members of
  // the final class, which don't exist until the bases are built.
  TMessageKOVE_CALL_REQ() { SetNewValues(); }

 private:
  // The base calls the private Keys and LogFields through M, which needs this friendship.
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_CALL_REQ>& Keys();
  static const FieldForm<TMessageKOVE_CALL_REQ>& LogFields();
};

// Invites more people into the running conference; addresses go as they are.
class TMessageKOVE_POST_INVITE final : public InvitationRequest<TMessageKOVE_POST_INVITE> {
 public:
  static constexpr MessageInfo kInfo{KOVE_POST_INVITE, "KOVE_POST_INVITE", LogForm::Fields};
  // Read by InvitationKeys to choose the form of InvAnonList. Sender and receiver must agree on
  // it, since the body doesn't say which form was used.
  static constexpr bool kHexAnonymous = false;
  TMessageKOVE_POST_INVITE() { SetNewValues(); }

  const std::string& AgentConfName() const { return FAgentConfName; }
  void SetAgentConfName(const std::string& value) { FAgentConfName = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_POST_INVITE>& Keys();
  static const FieldForm<TMessageKOVE_POST_INVITE>& LogFields();

  std::string FAgentConfName;
};

// Carries the result of a call request, with a room and a message text. It has no DbId or Cookie,
// being built on KeyedMessage directly. ReqId starts at -1 and also reads as -1 when missing,
// which keeps it apart from the 0 that a new call request holds.
class TMessageKOVE_CALL_REPLY final : public KeyedMessage<TMessageKOVE_CALL_REPLY> {
 public:
  // The Aux form logs the body text last encoded or decoded, not the fields. Before either has
  // happened the line reads KOVE_CALL_REPLY("--"), and a later setter call doesn't show until the
  // next Encode.
  static constexpr MessageInfo kInfo{KOVE_CALL_REPLY, "KOVE_CALL_REPLY", LogForm::Aux};
  TMessageKOVE_CALL_REPLY() { SetNewValues(); }

  std::int32_t Result() const { return FResult; }
  void SetResult(std::int32_t value) { FResult = value; }
  std::int32_t ReqId() const { return FReqId; }
  void SetReqId(std::int32_t value) { FReqId = value; }
  const std::string& Room() const { return FRoom; }
  void SetRoom(const std::string& value) { FRoom = value; }
  std::int32_t IsCallReqResp() const { return FIsCallReqResp; }
  void SetIsCallReqResp(std::int32_t value) { FIsCallReqResp = value; }
  const std::string& ResultMsg() const { return FResultMsg; }
  void SetResultMsg(const std::string& value) { FResultMsg = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_CALL_REPLY>& Keys();

  std::int32_t FResult{};
  std::int32_t FReqId{};
  std::string FRoom;
  std::int32_t FIsCallReqResp{};
  std::string FResultMsg;
};

// Wraps a single call-join record, which is null until it is set or read from a body.
class TMessageKOVE_CALL_JOIN final : public KeyedMessage<TMessageKOVE_CALL_JOIN> {
 public:
  static constexpr MessageInfo kInfo{KOVE_CALL_JOIN, "KOVE_CALL_JOIN", LogForm::Aux};
  TMessageKOVE_CALL_JOIN() { SetNewValues(); }

  // The pointer stays owned by the message and is null when there is no record. It is valid only
  // until the next SetCallJoin or Decode, or the end of the message, as each of these may destroy
  // the record.
  TKOVEAgentCallJoin* CallJoin() const { return FCallJoin.get(); }
  void SetCallJoin(std::unique_ptr<TKOVEAgentCallJoin> value) { FCallJoin = std::move(value); }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_CALL_JOIN>& Keys();

  std::unique_ptr<TKOVEAgentCallJoin> FCallJoin;
};

// Wraps a single invitation record under the key "Invite", with the same ownership as the other
// record messages: the setter takes the object over and the getter only lends it.
class TMessageKOVE_INVITE_REQ final : public KeyedMessage<TMessageKOVE_INVITE_REQ> {
 public:
  static constexpr MessageInfo kInfo{KOVE_INVITE_REQ, "KOVE_INVITE_REQ", LogForm::Aux};
  TMessageKOVE_INVITE_REQ() { SetNewValues(); }

  TKOVEAgentInvite* Invite() const { return FInvite.get(); }
  void SetInvite(std::unique_ptr<TKOVEAgentInvite> value) { FInvite = std::move(value); }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_INVITE_REQ>& Keys();

  std::unique_ptr<TKOVEAgentInvite> FInvite;
};

// Answers an invitation with a signed body. Set ReqId before encoding, because a new message holds
// -1; Result starts at 0, so leaving it unset sends 0.
class TMessageKOVE_INVITE_REPLY final : public SignedRequest<TMessageKOVE_INVITE_REPLY> {
 public:
  static constexpr MessageInfo kInfo{KOVE_INVITE_REPLY, "KOVE_INVITE_REPLY", LogForm::Aux};
  TMessageKOVE_INVITE_REPLY() { SetNewValues(); }

  std::int32_t ReqId() const { return FReqId; }
  void SetReqId(std::int32_t value) { FReqId = value; }
  std::int32_t Result() const { return FResult; }
  void SetResult(std::int32_t value) { FResult = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_INVITE_REPLY>& Keys();

  std::int32_t FReqId{};
  std::int32_t FResult{};
};

// A signed request with one extra number, InvRes, which is 0 in a new message and also when the
// received item is missing or not a number.
class TMessageKOVE_STOP_CALL final : public SignedRequest<TMessageKOVE_STOP_CALL> {
 public:
  static constexpr MessageInfo kInfo{KOVE_STOP_CALL, "STOP_CALL", LogForm::Aux};
  TMessageKOVE_STOP_CALL() { SetNewValues(); }

  std::int32_t InvRes() const { return FInvRes; }
  void SetInvRes(std::int32_t value) { FInvRes = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_STOP_CALL>& Keys();

  std::int32_t FInvRes{};
};

// A lost call: an invitation the user did not take.
class TMessageKOVE_INVITE_REFUSED_TIMEOUT final
    : public KeyedMessage<TMessageKOVE_INVITE_REFUSED_TIMEOUT> {
 public:
  // The log name differs from the type name, so a search of the log for this message has to look
  // for KOVE_CALL_LOST.
  static constexpr MessageInfo kInfo{KOVE_INVITE_REFUSED_TIMEOUT, "KOVE_CALL_LOST", LogForm::Aux};
  TMessageKOVE_INVITE_REFUSED_TIMEOUT() { SetNewValues(); }

  TKOVEAgentCallLost* CallLost() const { return FCallLost.get(); }
  void SetCallLost(std::unique_ptr<TKOVEAgentCallLost> value) { FCallLost = std::move(value); }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_INVITE_REFUSED_TIMEOUT>& Keys();

  std::unique_ptr<TKOVEAgentCallLost> FCallLost;
};

// A conference the user may still join late.
class TMessageKOVE_ENTER_BY_BACKDOOR final : public KeyedMessage<TMessageKOVE_ENTER_BY_BACKDOOR> {
 public:
  static constexpr MessageInfo kInfo{KOVE_ENTER_BY_BACKDOOR, "KOVE_ENTER_BY_BACKDOOR",
                                     LogForm::Aux};
  TMessageKOVE_ENTER_BY_BACKDOOR() { SetNewValues(); }

  TKOVEAgentBackDoorConf* BackDoorConf() const { return FBackDoorConf.get(); }
  void SetBackDoorConf(std::unique_ptr<TKOVEAgentBackDoorConf> value) {
    // Moving the new record in destroys the previous one, so pointers obtained earlier from
    // BackDoorConf dangle after this.
    FBackDoorConf = std::move(value);
  }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_ENTER_BY_BACKDOOR>& Keys();

  std::unique_ptr<TKOVEAgentBackDoorConf> FBackDoorConf;
};

// A chat message to one contact.
class TMessageKOVE_SEND_MSG final : public SignedRequest<TMessageKOVE_SEND_MSG> {
 public:
  static constexpr MessageInfo kInfo{KOVE_SEND_MSG, "KOVE_SEND_MSG", LogForm::Aux};
  TMessageKOVE_SEND_MSG() { SetNewValues(); }

  std::int32_t To_dbid() const { return FTo_dbid; }
  void SetTo_dbid(std::int32_t value) { FTo_dbid = value; }
  const std::string& Msg() const { return FMsg; }
  // Msg is converted like a title: the setter takes UTF-8 and the getter returns the converted
  // text.
  void SetMsg(const std::string& value) { FMsg = UTF8ToISO_8859_1(value); }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_SEND_MSG>& Keys();

  // Becomes -1 in the constructor, so a message whose recipient was never set goes out with
  // To_dbid=-1.
  std::int32_t FTo_dbid{};
  std::string FMsg;
};

// A chat message for the user.
class TMessageKOVE_RECV_MSG final : public KeyedMessage<TMessageKOVE_RECV_MSG> {
 public:
  static constexpr MessageInfo kInfo{KOVE_RECV_MSG, "KOVE_RECV_MSG", LogForm::Aux};
  TMessageKOVE_RECV_MSG() { SetNewValues(); }

  // Null when the body had no Struct_msg item or carried the absent marker, so check it before use
  // even after a successful Decode.
  TKOVEAgentMsg* Struct_msg() const { return FStruct_msg.get(); }
  void SetStruct_msg(std::unique_ptr<TKOVEAgentMsg> value) { FStruct_msg = std::move(value); }
  std::int32_t FromMe() const { return FFromMe; }
  void SetFromMe(std::int32_t value) { FFromMe = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_RECV_MSG>& Keys();

  std::unique_ptr<TKOVEAgentMsg> FStruct_msg;
  std::int32_t FFromMe{};
};

}  // namespace serverlink
