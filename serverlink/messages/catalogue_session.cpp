/*
 * Defines the key tables for the messages that open, redirect, refuse or keep up a session, along
 * with the log form of the login answer and two setters that change the text encoding. A table is
 * created at the first call of its accessor and shared by reference from then on. None of these
 * tables goes through SignedKeys, so a message that needs a cookie or a DbId lists it as a row of
 * its own. The rows point at the fields themselves, which means the conversion in the two setters
 * does not take place when a field is filled through its table.
 */
#include "serverlink/messages/catalogue_session.h"

#include "foundation/systemhelpers.h"

namespace serverlink {

// Expects UTF-8 and stores ISO 8859-1, which has one byte per character: "è" arrives as the two
// bytes C3 A8 and is kept as E8. Text that is already converted must not be passed in again, as a
// lone E8 is not valid UTF-8.
void TMessageKOVE_AUTH_REQ::SetUserName(const std::string& value) {
  FUserName = UTF8ToISO_8859_1(value);
}

// Converted in the same way as the user name, so that both parts of the login use one encoding;
// comparing the stored text with the UTF-8 original fails as soon as it holds a non-ASCII
// character.
void TMessageKOVE_AUTH_REQ::SetUserPwd(const std::string& value) {
  FUserPwd = UTF8ToISO_8859_1(value);
}

const KeyTable<TMessageKOVE_AUTH_REQ>& TMessageKOVE_AUTH_REQ::Keys() {
  using M = TMessageKOVE_AUTH_REQ;
  using K = Key<M>;
  // PckVersion and KindVersion default to "-" and not to empty text, whereas Version takes the
  // shared protocol constant.
  static const KeyTable<M> keys{
      K::Text("UserName", &M::FUserName, "", ""),
      K::Text("UserPwd", &M::FUserPwd, "", ""),
      K::Text("Version", &M::FVersion, kProtocolVersion, kProtocolVersion),
      K::Text("PckVersion", &M::FPckVersion, "-", "-"),
      K::Int("Mode", &M::FMode, 0, 0),
      K::Text("IpI", &M::FIpI, "", ""),
      K::Int("Lang", &M::FLang, 0, 0),
      K::Text("KindVersion", &M::FKindVersion, "-", "-"),
      K::Text("OSVer", &M::FOSVer, "", ""),
      K::Int("PortI", &M::FPortI, kDefaultTalkPort, kDefaultTalkPort),
      K::Int("ByPass", &M::FByPass, 0, 0),
      K::Text("Cookie", &M::FCookie, "", ""),
      K::Int("AgentType", &M::FAgentType, 1, 1),
      K::Int("KerbLenToken", &M::FKerbLenToken, 0, 0),
  };
  return keys;
}

const KeyTable<TMessageKOVE_AUTH_REPLY>& TMessageKOVE_AUTH_REPLY::Keys() {
  using M = TMessageKOVE_AUTH_REPLY;
  using K = Key<M>;
  // Name is the one row whose two defaults differ, empty text and "_Unnamed_", so their order
  // matters here. Each timeout group has three independent rows: 30 lies between 1 and 60, but the
  // table does not enforce that for other values.
  static const KeyTable<M> keys{
      K::Int("DbId", &M::FDbId, -1, -1),
      K::Int("Result", &M::FResult, 0, 0),
      K::Text("Version", &M::FVersion, kProtocolVersion, kProtocolVersion),
      K::Text("Name", &M::FName, "", "_Unnamed_"),
      K::Int("GroupMode", &M::FGroupMode, 0, 0),
      K::Text("FixedGroup", &M::FFixedGroup, "", ""),
      K::Text("Cookie", &M::FCookie, "", ""),
      K::Object("PrefList", &M::FPrefList),
      K::Int("InvTimeoutRec", &M::FInvTimeoutRec, 30, 30),
      K::Int("InvTimeoutMin", &M::FInvTimeoutMin, 1, 1),
      K::Int("InvTimeoutMax", &M::FInvTimeoutMax, 60, 60),
      K::Int("ChatTimeoutRec", &M::FChatTimeoutRec, 30, 30),
      K::Int("ChatTimeoutMin", &M::FChatTimeoutMin, 1, 1),
      K::Int("ChatTimeoutMax", &M::FChatTimeoutMax, 60, 60),
      K::Text("ErrorMsg", &M::FErrorMsg, "", ""),
      K::Int("UseSurname", &M::FUseSurname, 1, 1),
      K::Int("CallEnable", &M::FCallEnable, 1, 1),
      K::Int("StopAutoConn", &M::FStopAutoConn, 0, 0),
      K::Int("UseAudioCall", &M::FUseAudioCall, 0, 0),
      K::Text("SchedulerLink", &M::FSchedulerLink, "", ""),
      K::Int("TotAgentConn", &M::FTotAgentConn, 0, 0),
      K::Int("ContactMode", &M::FContactMode, 0, 0),
      K::Int("EnableAnonimous", &M::FEnableAnonimous, 1, 1),
      K::Int("EnableCompUseH323GW", &M::FEnableCompUseH323GW, 0, 0),
  };
  return keys;
}

const FieldForm<TMessageKOVE_AUTH_REPLY>& TMessageKOVE_AUTH_REPLY::LogFields() {
  using M = TMessageKOVE_AUTH_REPLY;
  using S = Show<M>;
  // Shows 12 of the 24 keys; the timeouts, for example, are left out. A row added to Keys()
  // therefore stays out of this form until it is entered here too. The cookie entry is masked and
  // given no field to read.
  static const FieldForm<M> form{{
      {"dbid", S::Value(&M::FDbId)},
      {"result", S::Value(&M::FResult)},
      {"version", S::Value(&M::FVersion)},
      {"name", S::Value(&M::FName)},
      {"groupmode", S::Value(&M::FGroupMode)},
      {"fixedgroup", S::Value(&M::FFixedGroup)},
      {"cookie", S::Masked()},
      {"pref", S::FirstNames(&M::FPrefList, "no preferred")},
      {"errormsg", S::Value(&M::FErrorMsg)},
      {"usesurname", S::Value(&M::FUseSurname)},
      {"callenable", S::Value(&M::FCallEnable)},
      {"stopautoconn", S::Value(&M::FStopAutoConn)},
  }};
  return form;
}

const KeyTable<TMessageKOVE_KERB_AUTH>& TMessageKOVE_KERB_AUTH::Keys() {
  using M = TMessageKOVE_KERB_AUTH;
  using K = Key<M>;
  // TkLen is the one Unsigned row, so its field type differs from that of Res and Lang. It travels
  // beside Token as a separate value, and the table does not derive it from the text.
  static const KeyTable<M> keys{
      K::Text("UserName", &M::FUserName, "", ""),
      K::Text("Token", &M::FToken, "", ""),
      K::Unsigned("TkLen", &M::FTkLen, 0, 0),
      K::Int("Res", &M::FRes, 0, 0),
      K::Int("Lang", &M::FLang, 0, 0),
  };
  return keys;
}

const KeyTable<TMessageKOVE_REDIRECT>& TMessageKOVE_REDIRECT::Keys() {
  using M = TMessageKOVE_REDIRECT;
  using K = Key<M>;
  // Host, port and version fall back on shared constants, and the port constant is the same one
  // the login request uses for PortI. The keys omit the Ext_ part of the field names.
  static const KeyTable<M> keys{
      K::Text("SrvVersion", &M::FExt_SrvVersion, kProtocolVersion, kProtocolVersion),
      K::Text("SrvHost", &M::FExt_SrvHost, kDefaultServerHost, kDefaultServerHost),
      K::Int("SrvPort", &M::FExt_SrvPort, kDefaultTalkPort, kDefaultTalkPort),
      K::Int("SrvMode", &M::FExt_SrvMode, -1, -1),
      K::Text("Cookie", &M::FExt_Cookie, "", ""),
  };
  return keys;
}

const KeyTable<TMessageKOVE_NEWS_REPLY>& TMessageKOVE_NEWS_REPLY::Keys() {
  using M = TMessageKOVE_NEWS_REPLY;
  using K = Key<M>;
  // All four rows are objects and have no default value to fall back on, so readers must allow for
  // parts that are not there.
  static const KeyTable<M> keys{
      K::Object("Pref_diff", &M::FPref_diff),
      K::Object("Msg_list", &M::FMsg_list),
      K::Object("Invite_req", &M::FInvite_req),
      K::Object("Call_join", &M::FCall_join),
  };
  return keys;
}

const KeyTable<TMessageKOVE_REJECT>& TMessageKOVE_REJECT::Keys() {
  using K = Key<TMessageKOVE_REJECT>;
  static const KeyTable<TMessageKOVE_REJECT> keys{K::Int("Res", &TMessageKOVE_REJECT::FRes, 0, 0)};
  return keys;
}

const KeyTable<TMessageKOVE_DUMMY>& TMessageKOVE_DUMMY::Keys() {
  using K = Key<TMessageKOVE_DUMMY>;
  // DbId defaults to -1, as in the login answer, which keeps an id that was never set distinct
  // from 0.
  static const KeyTable<TMessageKOVE_DUMMY> keys{K::Int("DbId", &TMessageKOVE_DUMMY::FDbId, -1, -1)};
  return keys;
}

}  // namespace serverlink
