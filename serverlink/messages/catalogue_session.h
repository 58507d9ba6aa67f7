/*
 * Holds the data of the messages exchanged while an agent signs in and stays connected: sign-in
 * request and reply, Kerberos step, redirect, news, refusal and a bare user id. Each class derives
 * from KeyedMessage parameterised on itself and supplies it with a kInfo and a private key table.
 * A new object's own fields start as empty strings, zeros and null pointers, then its constructor
 * calls SetNewValues(). From there the inline accessors read and write plain members, with no lock
 * and no range check. Pools and records inside a reply belong to that reply and are handed out as
 * raw pointers.
 */
#pragma once

#include "foundation/settings.h"
#include "serverlink/messages/body.h"

#include <cstdint>
#include <memory>
#include <string>

// Signing in and the session's housekeeping.

namespace serverlink {

// The protocol version this agent speaks, and the host a redirect names when
// it names none: the deployment's server, as the settings default it.
inline constexpr char kProtocolVersion[] = "20130527";
// A pointer to the settings' own text, not a second copy of it, so a new default there takes
// effect here as well.
inline constexpr const char* kDefaultServerHost = agentdefaults::ServerHost;
// A 32-bit integer like the port fields of the messages, so it passes to their setters without a
// conversion.
inline constexpr std::int32_t kDefaultTalkPort = 8014;

// The sign-in request; its log line masks the password and the cookie.
class TMessageKOVE_AUTH_REQ final : public KeyedMessage<TMessageKOVE_AUTH_REQ> {
 public:
  // The id is what a frame carries in its second byte, here 1. It has to stay between
  // kFirstMessageType and kLastMessageType, 1 to 38, or the frame decoder refuses the message.
  static constexpr MessageInfo kInfo{KOVE_AUTH_REQ, "KOVE_AUTH_REQ", LogForm::Encoded};
  // Called from this constructor's body, when the fields already exist. Called from the base's
  // constructor it would run too early: the fields' own initialisers would then overwrite whatever
  // it had set.
  TMessageKOVE_AUTH_REQ() { SetNewValues(); }

  // The string getters return a reference into the message. Copy the text when it must outlive the
  // message or a later call of the setter.
  const std::string& UserName() const { return FUserName; }
  void SetUserName(const std::string& value);
  const std::string& UserPwd() const { return FUserPwd; }
  void SetUserPwd(const std::string& value);
  // Text held apart from the frame's version byte, which TKOVEBaseMessage checks against its own
  // kVersion of 3. Changing one does not change the other.
  const std::string& Version() const { return FVersion; }
  void SetVersion(const std::string& value) { FVersion = value; }
  const std::string& PckVersion() const { return FPckVersion; }
  void SetPckVersion(const std::string& value) { FPckVersion = value; }
  std::int32_t Mode() const { return FMode; }
  void SetMode(std::int32_t value) { FMode = value; }
  const std::string& IpI() const { return FIpI; }
  void SetIpI(const std::string& value) { FIpI = value; }
  std::int32_t Lang() const { return FLang; }
  void SetLang(std::int32_t value) { FLang = value; }
  const std::string& KindVersion() const { return FKindVersion; }
  void SetKindVersion(const std::string& value) { FKindVersion = value; }
  const std::string& OSVer() const { return FOSVer; }
  void SetOSVer(const std::string& value) { FOSVer = value; }
  std::int32_t PortI() const { return FPortI; }
  void SetPortI(std::int32_t value) { FPortI = value; }
  std::int32_t ByPass() const { return FByPass; }
  void SetByPass(std::int32_t value) { FByPass = value; }
  const std::string& Cookie() const { return FCookie; }
  void SetCookie(const std::string& value) { FCookie = value; }
  std::int32_t AgentType() const { return FAgentType; }
  void SetAgentType(std::int32_t value) { FAgentType = value; }
  std::int32_t KerbLenToken() const { return FKerbLenToken; }
  void SetKerbLenToken(std::int32_t value) { FKerbLenToken = value; }

 private:
  // Names this class's own KeyedMessage base. The friendship lets that base reach the private
  // Keys(), which would otherwise have to be public.
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_AUTH_REQ>& Keys();

  std::string FUserName;
  std::string FUserPwd;
  std::string FVersion;
  std::string FPckVersion;
  // The braces are needed: the constructor has no initialiser list, so without them the integers
  // would start out indeterminate.
  std::int32_t FMode{};
  std::string FIpI;
  std::int32_t FLang{};
  std::string FKindVersion;
  std::string FOSVer;
  std::int32_t FPortI{};
  std::int32_t FByPass{};
  std::string FCookie;
  std::int32_t FAgentType{};
  std::int32_t FKerbLenToken{};
};

// The sign-in result with the user's settings and contacts; owns PrefList.
class TMessageKOVE_AUTH_REPLY final : public KeyedMessage<TMessageKOVE_AUTH_REPLY> {
 public:
  // LogForm::Fields goes together with the LogFields() table declared below; the classes here that
  // use another log form declare no such table.
  static constexpr MessageInfo kInfo{KOVE_AUTH_REPLY, "KOVE_AUTH_REPLY", LogForm::Fields};
  TMessageKOVE_AUTH_REPLY() { SetNewValues(); }

  std::int32_t DbId() const { return FDbId; }
  void SetDbId(std::int32_t value) { FDbId = value; }
  std::int32_t Result() const { return FResult; }
  void SetResult(std::int32_t value) { FResult = value; }
  const std::string& Version() const { return FVersion; }
  void SetVersion(const std::string& value) { FVersion = value; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& value) { FName = value; }
  std::int32_t GroupMode() const { return FGroupMode; }
  void SetGroupMode(std::int32_t value) { FGroupMode = value; }
  const std::string& FixedGroup() const { return FFixedGroup; }
  void SetFixedGroup(const std::string& value) { FFixedGroup = value; }
  const std::string& Cookie() const { return FCookie; }
  void SetCookie(const std::string& value) { FCookie = value; }
  // The reply keeps ownership, so the caller must not delete the pool. The pointer is null when no
  // pool is held, and it dangles once the reply is destroyed or SetPrefList replaces the pool.
  TKOVEAgentPrefPool* PrefList() const { return FPrefList.get(); }
  // Takes the pool over: the caller passes it with std::move and is left with an empty pointer.
  // The pool held before is freed here, and an empty argument just drops it.
  void SetPrefList(std::unique_ptr<TKOVEAgentPrefPool> value) { FPrefList = std::move(value); }
  // Rec, Min and Max are stored independently and no setter compares them, so code that relies on
  // Min not being above Max has to check that itself. The same goes for the chat timeouts.
  std::int32_t InvTimeoutRec() const { return FInvTimeoutRec; }
  void SetInvTimeoutRec(std::int32_t value) { FInvTimeoutRec = value; }
  std::int32_t InvTimeoutMin() const { return FInvTimeoutMin; }
  void SetInvTimeoutMin(std::int32_t value) { FInvTimeoutMin = value; }
  std::int32_t InvTimeoutMax() const { return FInvTimeoutMax; }
  void SetInvTimeoutMax(std::int32_t value) { FInvTimeoutMax = value; }
  std::int32_t ChatTimeoutRec() const { return FChatTimeoutRec; }
  void SetChatTimeoutRec(std::int32_t value) { FChatTimeoutRec = value; }
  std::int32_t ChatTimeoutMin() const { return FChatTimeoutMin; }
  void SetChatTimeoutMin(std::int32_t value) { FChatTimeoutMin = value; }
  std::int32_t ChatTimeoutMax() const { return FChatTimeoutMax; }
  void SetChatTimeoutMax(std::int32_t value) { FChatTimeoutMax = value; }
  const std::string& ErrorMsg() const { return FErrorMsg; }
  void SetErrorMsg(const std::string& value) { FErrorMsg = value; }
  // Kept as a 32-bit integer, not as a bool, so a value of 2 reads back as 2 instead of being
  // folded to 1.
  std::int32_t UseSurname() const { return FUseSurname; }
  void SetUseSurname(std::int32_t value) { FUseSurname = value; }
  std::int32_t CallEnable() const { return FCallEnable; }
  void SetCallEnable(std::int32_t value) { FCallEnable = value; }
  std::int32_t StopAutoConn() const { return FStopAutoConn; }
  void SetStopAutoConn(std::int32_t value) { FStopAutoConn = value; }
  std::int32_t UseAudioCall() const { return FUseAudioCall; }
  void SetUseAudioCall(std::int32_t value) { FUseAudioCall = value; }
  const std::string& SchedulerLink() const { return FSchedulerLink; }
  void SetSchedulerLink(const std::string& value) { FSchedulerLink = value; }
  std::int32_t TotAgentConn() const { return FTotAgentConn; }
  void SetTotAgentConn(std::int32_t value) { FTotAgentConn = value; }
  std::int32_t ContactMode() const { return FContactMode; }
  void SetContactMode(std::int32_t value) { FContactMode = value; }
  std::int32_t EnableAnonimous() const { return FEnableAnonimous; }
  void SetEnableAnonimous(std::int32_t value) { FEnableAnonimous = value; }
  std::int32_t EnableCompUseH323GW() const { return FEnableCompUseH323GW; }
  void SetEnableCompUseH323GW(std::int32_t value) { FEnableCompUseH323GW = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_AUTH_REPLY>& Keys();
  static const FieldForm<TMessageKOVE_AUTH_REPLY>& LogFields();

  std::int32_t FDbId{};
  std::int32_t FResult{};
  std::string FVersion;
  std::string FName;
  std::int32_t FGroupMode{};
  std::string FFixedGroup;
  std::string FCookie;
  // Held through a pointer because a pool carries its own mutex and can be neither copied nor
  // moved. It also makes the reply itself impossible to copy; a second list of the same contacts
  // comes from the pool's Dup().
  std::unique_ptr<TKOVEAgentPrefPool> FPrefList;
  std::int32_t FInvTimeoutRec{};
  std::int32_t FInvTimeoutMin{};
  std::int32_t FInvTimeoutMax{};
  std::int32_t FChatTimeoutRec{};
  std::int32_t FChatTimeoutMin{};
  std::int32_t FChatTimeoutMax{};
  std::string FErrorMsg;
  std::int32_t FUseSurname{};
  std::int32_t FCallEnable{};
  std::int32_t FStopAutoConn{};
  std::int32_t FUseAudioCall{};
  std::string FSchedulerLink;
  std::int32_t FTotAgentConn{};
  std::int32_t FContactMode{};
  std::int32_t FEnableAnonimous{};
  std::int32_t FEnableCompUseH323GW{};
};

// One step of the Kerberos sign-in, both ways; the token is masked in the log.
class TMessageKOVE_KERB_AUTH final : public KeyedMessage<TMessageKOVE_KERB_AUTH> {
 public:
  static constexpr MessageInfo kInfo{KOVE_KERB_AUTH, "KOVE_KERB_AUTH", LogForm::AuxCut};
  TMessageKOVE_KERB_AUTH() { SetNewValues(); }

  const std::string& UserName() const { return FUserName; }
  void SetUserName(const std::string& value) { FUserName = value; }
  const std::string& Token() const { return FToken; }
  // Leaves TkLen as it was. Token and length are separate fields, so code that fills in a new
  // token sets both.
  void SetToken(const std::string& value) { FToken = value; }
  // The one unsigned field among these messages. A negative number passed in wraps round: -1 is
  // stored as 4294967295.
  std::uint32_t TkLen() const { return FTkLen; }
  void SetTkLen(std::uint32_t value) { FTkLen = value; }
  std::int32_t Res() const { return FRes; }
  void SetRes(std::int32_t value) { FRes = value; }
  std::int32_t Lang() const { return FLang; }
  void SetLang(std::int32_t value) { FLang = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_KERB_AUTH>& Keys();

  std::string FUserName;
  std::string FToken;
  std::uint32_t FTkLen{};
  std::int32_t FRes{};
  std::int32_t FLang{};
};

// Sends the agent to another server.
class TMessageKOVE_REDIRECT final : public KeyedMessage<TMessageKOVE_REDIRECT> {
 public:
  static constexpr MessageInfo kInfo{KOVE_REDIRECT, "KOVE_REDIRECT", LogForm::AuxUnquoted};
  TMessageKOVE_REDIRECT() { SetNewValues(); }

  const std::string& Ext_SrvVersion() const { return FExt_SrvVersion; }
  void SetFExt_SrvVersion(const std::string& value) { FExt_SrvVersion = value; }
  const std::string& Ext_SrvHost() const { return FExt_SrvHost; }
  // Stores an empty host as empty; the setter does not put kDefaultServerHost in its place.
  void SetFExt_SrvHost(const std::string& value) { FExt_SrvHost = value; }
  std::int32_t Ext_SrvPort() const { return FExt_SrvPort; }
  // Takes the full 32-bit range, although a TCP port ends at 65535, so a value from the wire is
  // kept unchanged even when no connection could use it.
  void SetFExt_SrvPort(std::int32_t value) { FExt_SrvPort = value; }
  std::int32_t Ext_SrvMode() const { return FExt_SrvMode; }
  void SetFExt_SrvMode(std::int32_t value) { FExt_SrvMode = value; }
  const std::string& Ext_Cookie() const { return FExt_Cookie; }
  void SetFExt_Cookie(const std::string& value) { FExt_Cookie = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_REDIRECT>& Keys();

  std::string FExt_SrvVersion;
  std::string FExt_SrvHost;
  std::int32_t FExt_SrvPort{};
  std::int32_t FExt_SrvMode{};
  std::string FExt_Cookie;
};

using TMessageKOVE_NEWS_REQ = SignedOnlyMessage<KOVE_NEWS_REQ, "KOVE_NEWS_REQ">;
using TMessageKOVE_QUIT = SignedOnlyMessage<KOVE_QUIT, "KOVE_QUIT">;
using TMessageKOVE_KILL_CLIENTZT = SignedOnlyMessage<KOVE_KILL_CLIENTZT, "KOVE_KILL_CLIENTZT">;

// Pending news; owns its two pools and two records.
class TMessageKOVE_NEWS_REPLY final : public KeyedMessage<TMessageKOVE_NEWS_REPLY> {
 public:
  static constexpr MessageInfo kInfo{KOVE_NEWS_REPLY, "KOVE_NEWS_REPLY", LogForm::Aux};
  TMessageKOVE_NEWS_REPLY() { SetNewValues(); }

  // Each of the four parts is held separately and may be null, whatever the others are, so test
  // the one you need before using it. The pointer stays the reply's own and must not be deleted.
  TKOVEAgentPrefDiffPool* Pref_diff() const { return FPref_diff.get(); }
  // Replacing a part frees the old one at once, so pointers obtained earlier from the matching
  // getter are no longer valid afterwards.
  void SetPref_diff(std::unique_ptr<TKOVEAgentPrefDiffPool> value) { FPref_diff = std::move(value); }
  TKOVEAgentMsgPool* Msg_list() const { return FMsg_list.get(); }
  void SetMsg_list(std::unique_ptr<TKOVEAgentMsgPool> value) { FMsg_list = std::move(value); }
  TKOVEAgentInvite* Invite_req() const { return FInvite_req.get(); }
  void SetInvite_req(std::unique_ptr<TKOVEAgentInvite> value) { FInvite_req = std::move(value); }
  TKOVEAgentCallJoin* Call_join() const { return FCall_join.get(); }
  void SetCall_join(std::unique_ptr<TKOVEAgentCallJoin> value) { FCall_join = std::move(value); }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_NEWS_REPLY>& Keys();

  // Four owning pointers, freed with the reply. They rule out copying it, so pass it by reference
  // or pointer.
  std::unique_ptr<TKOVEAgentPrefDiffPool> FPref_diff;
  std::unique_ptr<TKOVEAgentMsgPool> FMsg_list;
  std::unique_ptr<TKOVEAgentInvite> FInvite_req;
  std::unique_ptr<TKOVEAgentCallJoin> FCall_join;
};

// The server refuses the agent.
class TMessageKOVE_REJECT final : public KeyedMessage<TMessageKOVE_REJECT> {
 public:
  static constexpr MessageInfo kInfo{KOVE_REJECT, "KOVE_REJECT", LogForm::Aux};
  TMessageKOVE_REJECT() { SetNewValues(); }

  // A bare number with no text beside it, unlike the sign-in reply, which has both Result and
  // ErrorMsg.
  std::int32_t Res() const { return FRes; }
  void SetRes(std::int32_t value) { FRes = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_REJECT>& Keys();

  std::int32_t FRes{};
};

// Carries a user id only.
class TMessageKOVE_DUMMY final : public KeyedMessage<TMessageKOVE_DUMMY> {
 public:
  static constexpr MessageInfo kInfo{KOVE_DUMMY, "KOVE_DUMMY", LogForm::Aux};
  TMessageKOVE_DUMMY() { SetNewValues(); }

  std::int32_t DbId() const { return FDbId; }
  // The sign is not checked here. The contact pool answers none for a negative id, so a message
  // holding -1 matches no contact there.
  void SetDbId(std::int32_t value) { FDbId = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_DUMMY>& Keys();

  std::int32_t FDbId{};
};

}  // namespace serverlink
