/*
 * Holds the 36 message classes to their exact wire text, mostly through two tables. Catalogue()
 * pairs each class with its type id, the body a new message writes and the body it has after
 * reading unknown keys; RoundTrips() pairs each class with a filler and a probe for one field. The
 * tests loop over these tables through the common base TKOVEMessageSpecialized, so a new class
 * needs an entry in both and both expected sizes raised. Worked examples of whole bodies and of a
 * frame follow, then the log lines from Dump, where cookies, passwords and tokens appear as xxx.
 */
#include "serverlink/messages/catalogue.h"

#include "foundation/scrambler.h"
#include "foundation/utility.h"

#include <gtest/gtest.h>

#include <functional>

namespace serverlink {
namespace {

using Message = std::unique_ptr<TKOVEMessageSpecialized>;

// Every separator and escape-worthy byte the protocol knows.
const std::string kTricky = "a=b?c$d~e\xA7" "f\xA3g";
constexpr TDateTime kMay27At1330 = 41421.5625;

// Splitting at "?" is sound because a "?" inside a value is escaped. An item without "=" is
// returned whole, since find then gives npos, and so shows up as a strange key in the comparison.
StringList KeysOf(const std::string& body) {
  StringList items, keys;
  UT_Split(body, '?', items, true);
  for (const auto& item : items) keys.push_back(item.substr(0, item.find('=')));
  return keys;
}

// ---------------------------------------------------------------------------
// What a new message writes, and what a body without any of its keys reads as.

struct CatalogueEntry {
  std::string name;
  // Taken from the class itself, while expectedTypeId is the number typed into the table. Keeping
  // both lets the test notice a class whose constant was changed.
  std::int32_t typeId;
  std::int32_t expectedTypeId;
  // A factory rather than a message, so that each test starts from a new object and nothing one
  // test decodes can reach the next.
  std::function<Message()> create;
  // The exact text Encode gives when no setter has been called. Key order is part of it, so moving
  // a key in a class breaks the comparison.
  std::string freshBody;
  // The text after decoding a body that has none of the class's keys. It differs from freshBody
  // where a field's starting value is not its reading default.
  std::string defaultsBody;
};

// An empty defaults means that both bodies are the same, so the table gives a third argument just
// where they differ. M is fixed in the lambda, which lets entries for different classes share one
// struct type.
template <class M>
CatalogueEntry Entry(std::int32_t typeId, std::string fresh, std::string defaults = {}) {
  return {std::string(M::kInfo.logName), M::kInfo.typeId, typeId,
          [] { return std::make_unique<M>(); }, fresh, defaults.empty() ? fresh : defaults};
}

const std::vector<CatalogueEntry>& Catalogue() {
  // The ids run from 1 to 37 without 29, which makes 36 entries. KOVE_AUTH_REPLY is the entry with
  // two bodies: a new message writes an empty Name, but a body without Name reads as "_Unnamed_".
  // The static is built at the first call and then shared by the tests, which is why it is handed
  // out as const.
  static const std::vector<CatalogueEntry> entries{
      Entry<TMessageKOVE_AUTH_REQ>(
          1, "UserName=?UserPwd=?Version=20130527?PckVersion=-?Mode=0?IpI=?Lang=0?KindVersion=-"
             "?OSVer=?PortI=8014?ByPass=0?Cookie=?AgentType=1?KerbLenToken=0"),
      Entry<TMessageKOVE_AUTH_REPLY>(
          2,
          "DbId=-1?Result=0?Version=20130527?Name=?GroupMode=0?FixedGroup=?Cookie="
          "?PrefList=__U.U__?InvTimeoutRec=30?InvTimeoutMin=1?InvTimeoutMax=60?ChatTimeoutRec=30"
          "?ChatTimeoutMin=1?ChatTimeoutMax=60?ErrorMsg=?UseSurname=1?CallEnable=1?StopAutoConn=0"
          "?UseAudioCall=0?SchedulerLink=?TotAgentConn=0?ContactMode=0?EnableAnonimous=1"
          "?EnableCompUseH323GW=0",
          "DbId=-1?Result=0?Version=20130527?Name=_Unnamed_?GroupMode=0?FixedGroup=?Cookie="
          "?PrefList=__U.U__?InvTimeoutRec=30?InvTimeoutMin=1?InvTimeoutMax=60?ChatTimeoutRec=30"
          "?ChatTimeoutMin=1?ChatTimeoutMax=60?ErrorMsg=?UseSurname=1?CallEnable=1?StopAutoConn=0"
          "?UseAudioCall=0?SchedulerLink=?TotAgentConn=0?ContactMode=0?EnableAnonimous=1"
          "?EnableCompUseH323GW=0"),
      Entry<TMessageKOVE_NEWS_REQ>(3, "DbId=-1?Cookie="),
      Entry<TMessageKOVE_NEWS_REPLY>(
          4, "Pref_diff=__U.U__?Msg_list=__U.U__?Invite_req=__U.U__?Call_join=__U.U__"),
      Entry<TMessageKOVE_PREF_REFRESH>(5, "Pref_diff=__U.U__?Complete=1"),
      Entry<TMessageKOVE_REJECT>(6, "Res=0"),
      Entry<TMessageKOVE_CALL_REQ>(
          7, "DbId=-1?Cookie=?Length=-1?Title=?Profile=medio.?DBCnfName=?KovedIP=?Aname=?ReqId=0"
             "?InvList=__U.U__?InvAudioList=__U.U__?InvAnonList=__U.U__?InvH323List=__U.U__"),
      Entry<TMessageKOVE_CALL_REPLY>(8, "Result=0?ReqId=-1?Room=?IsCallReqResp=1?ResultMsg="),
      Entry<TMessageKOVE_CALL_JOIN>(9, "CallJoin=__U.U__"),
      Entry<TMessageKOVE_INVITE_REQ>(10, "Invite=__U.U__"),
      Entry<TMessageKOVE_INVITE_REPLY>(11, "DbId=-1?Cookie=?ReqId=-1?Result=0"),
      Entry<TMessageKOVE_DUMMY>(12, "DbId=-1"),
      Entry<TMessageKOVE_SEARCH_REQ>(
          13, "DbId=-1?Cookie=?Mode=0?Name=?Group=?Surname=?UseSearchLimit=1?SearchLimit=100"),
      Entry<TMessageKOVE_SEARCH_REPLY>(14, "PrefList=__U.U__?SearchTotCount=100"),
      Entry<TMessageKOVE_SAVE_PREF_REQ>(
          15, "DbId=-1?Cookie=?Final=0?Contact_mode=0?Contact_msg=?User_list=__U.U__"),
      Entry<TMessageKOVE_SAVE_PREF_REPLY>(16, "Final=0?Pref_diff=__U.U__"),
      Entry<TMessageKOVE_SEND_MSG>(17, "DbId=-1?Cookie=?To_dbid=-1?Msg="),
      Entry<TMessageKOVE_RECV_MSG>(18, "Struct_msg=__U.U__?FromMe=0"),
      Entry<TMessageKOVE_CHANGE_ST_REQ>(19, "DbId=-1?Cookie=?Status=1"),
      Entry<TMessageKOVE_QUIT>(20, "DbId=-1?Cookie="),
      Entry<TMessageKOVE_PROFILE_REQ>(21, "DbId=-1?Cookie="),
      Entry<TMessageKOVE_PROFILE_REPLY>(22, "Profile_list=__U.U__?Default_prof="),
      Entry<TMessageKOVE_GROUP_REQ>(23, "DbId=-1?Cookie="),
      Entry<TMessageKOVE_GROUP_REPLY>(24, "Group_list=__U.U__"),
      Entry<TMessageKOVE_POST_INVITE>(
          25, "DbId=-1?Cookie=?Length=-1?Title=?Profile=medio.?DBCnfName=?KovedIP=?Aname=?ReqId=0"
              "?AgentConfName=?InvList=__U.U__?InvAudioList=__U.U__?InvAnonList=__U.U__"
              "?InvH323List=__U.U__"),
      Entry<TMessageKOVE_INVITE_REFUSED_TIMEOUT>(26, "CallLost=__U.U__"),
      Entry<TMessageKOVE_ENTER_BY_BACKDOOR>(27, "BackDoorConf=__U.U__"),
      Entry<TMessageKOVE_REDIRECT>(
          28, "SrvVersion=20130527?SrvHost=" + std::string(kDefaultServerHost) +
                  "?SrvPort=8014?SrvMode=-1?Cookie="),
      Entry<TMessageKOVE_FORCE_STATUS>(30, "Status=1"),
      Entry<TMessageKOVE_KILL_CLIENTZT>(31, "DbId=-1?Cookie="),
      Entry<TMessageKOVE_FORCE_PREF>(32, "PrefList=__U.U__?Final=0"),
      Entry<TMessageKOVE_MNG_GROUP>(
          33, "DbId=-1?Cookie=?Op=-1?GroupName=?NewGroupName=?GroupOpenClosed=0?GroupType=0"
              "?ContactsDbId=__U.U__?Sequence=1?TotalDiff=0"),
      Entry<TMessageKOVE_KERB_AUTH>(34, "UserName=?Token=?TkLen=0?Res=0?Lang=0"),
      Entry<TMessageKOVE_STOP_CALL>(35, "DbId=-1?Cookie=?InvRes=0"),
      Entry<TMessageKOVE_INVITE_NEW_CONTACT>(
          36, "DbId=-1?Inv_New_Contact=__U.U__?Operation=0?Direction=0?InvList=__U.U__"),
      Entry<TMessageKOVE_RESPONSE_NEW_CONTACT>(
          37, "DbId=-1?Cookie=?DbId_sender=-1?DbId_receiver=-1?Response=0?Msg_response="),
  };
  return entries;
}

TEST(MessageCatalogue, ThirtySixClassesWithTheirTypeIds) {
  ASSERT_EQ(Catalogue().size(), 36u);
  for (const auto& entry : Catalogue()) EXPECT_EQ(entry.typeId, entry.expectedTypeId) << entry.name;
}

TEST(MessageCatalogue, ANewMessageWritesEveryKeyWithItsNewValue) {
  for (const auto& entry : Catalogue()) {
    auto message = entry.create();
    // The order matters: Aux is "--" until the message is encoded or decoded, and Encode then
    // leaves the body it returned there.
    EXPECT_EQ(message->Aux(), "--") << entry.name;
    EXPECT_EQ(message->Encode(), entry.freshBody) << entry.name;
    EXPECT_EQ(message->Aux(), entry.freshBody) << entry.name;
  }
}

TEST(MessageCatalogue, ABodyWithoutItsKeysReadsTheDefaults) {
  for (const auto& entry : Catalogue()) {
    auto message = entry.create();
    // The body must not be empty, since that is an error and not a set of defaults. "dbid" is
    // there to be ignored: keys are case-sensitive, so DbId still reads as its default and not as
    // 5.
    message->Decode("Unknown=1?dbid=5");
    EXPECT_EQ(message->EncodeAux(), entry.defaultsBody) << entry.name;
  }
}

// ---------------------------------------------------------------------------
// Every class, every field set, texts holding every separator: the body read
// back writes the same bytes.

std::unique_ptr<TKOVEAgentPrefPool> Contacts() {
  // A new pool is built for each call, and the message it is passed to becomes its owner. Two
  // contacts are needed for the separator between contacts to be written at all.
  auto pool = std::make_unique<TKOVEAgentPrefPool>();
  for (int id : {11, 12}) {
    auto pref = std::make_unique<TKOVEAgentPref>();
    pref->SetDbId(id);
    pref->SetUser("u" + std::to_string(id));
    // The text holds "~" and "$", which separate fields and contacts in the pool's text form.
    // Without escaping at that level the name would be torn into extra fields.
    pref->SetName(kTricky);
    pref->SetSurname("S");
    pref->SetMail("m@x.it");
    pref->SetStatus(2);
    // One contact has this field filled and the other has it empty, so both forms pass through the
    // same pool.
    pref->SetSiglaH323(id == 12 ? "T12" : "");
    pool->Append(std::move(pref));
  }
  return pool;
}

std::unique_ptr<TKOVEAgentPrefDiffPool> Changes() {
  auto pool = std::make_unique<TKOVEAgentPrefDiffPool>();
  // Built from text instead of setters: "$" parts the two changes and "~" their fields. The first
  // change has a third field, read back later through GetSiglaH323, and the second stops after
  // two. The tricky text is escaped by hand, because Decode would otherwise split at the "$" and
  // "~" inside it.
  pool->Decode("11~0~" + UT_msg_escape(kTricky) + "$12~3", '$', '~');
  return pool;
}

std::unique_ptr<TKOVEAgentCallJoin> Join() {
  auto join = std::make_unique<TKOVEAgentCallJoin>();
  join->SetJoinResult(1);
  join->SetReqId(5);
  join->SetRoom(kTricky);
  return join;
}

std::unique_ptr<TKOVEAgentInvite> Invitation() {
  auto invite = std::make_unique<TKOVEAgentInvite>();
  invite->SetFrom_dbid(11);
  invite->SetFrom_name(kTricky);
  // A time on the full minute survives the record's text form, which is written like "2013-05-27
  // 13-30" and has no place for seconds.
  invite->SetTimestamp(kMay27At1330);
  invite->SetTitle(kTricky);
  invite->SetRoom("r1");
  invite->SetLen(45);
  invite->SetReqId(6);
  return invite;
}

std::unique_ptr<TKOVEAgentMsg> Chat() {
  auto msg = std::make_unique<TKOVEAgentMsg>();
  msg->SetFrom_dbid(11);
  msg->SetTo_dbid(12);
  msg->SetFrom_name("Ann");
  msg->SetTimestamp(kMay27At1330);
  msg->SetFrom_mail("a@x.it");
  msg->SetMsg(kTricky);
  return msg;
}

// Serves both TKOVEAgentCallLost and TKOVEAgentBackDoorConf, which share these setters. R cannot
// be deduced, as it appears just in the result, so callers must name it.
template <class R>
std::unique_ptr<R> Conference() {
  auto conf = std::make_unique<R>();
  conf->SetDbidCalling(11);
  conf->SetNameCalling("Ann");
  conf->SetNameConf("r1");
  conf->SetTitleConf(kTricky);
  conf->SetEndTimeConf(360);
  conf->SetElapsedTimeConf(12);
  return conf;
}

// Sets the fields that KOVE_CALL_REQ and KOVE_POST_INVITE have in common. A field added to one of
// the two classes alone must be set in that class's own filler, or this template stops compiling
// for the other.
template <class M>
void FillInvitation(M& m) {
  m.SetDbId(1021);
  m.SetCookie(kTricky);
  m.SetLength(60);
  m.SetTitle(kTricky);
  m.SetProfile("alto.");
  m.SetDBCnfName("db");
  m.SetKovedIP("10.0.0.1");
  m.SetAname("an");
  m.SetReqId(4);
  m.SetInvList(StringList{"11", "12"});
  m.SetInvAudioList(StringList{"13"});
  // These items are free of "$" on purpose of the check: KOVE_POST_INVITE writes this list as
  // plain text, where an item holding "$" would come back as two.
  m.SetInvAnonList(StringList{"x@y.it", "z@y.it"});
  m.SetInvH323List(StringList{"T12"});
}

struct RoundTrip {
  std::string name;
  std::function<Message()> filled;
  // Used twice in a check: for the body to compare the filled one with, and for the object that
  // receives the decoded body.
  std::function<Message()> empty;
  // A field read back, and what it must hold: the tricky text where the class
  // has a text at all.
  std::function<std::string(const TKOVEMessageSpecialized&)> probe;
  // What probe must return. Classes that have no text field use a number turned into text here,
  // such as "3" for Res.
  std::string expected;
};

// Hides the class behind functions on the common base, so that one table can hold them all. M must
// be named by the caller: the fillers are generic lambdas and tell nothing about the type. Once M
// is known, std::function calls them with an M&, and auto& becomes that class.
template <class M>
RoundTrip Trip(std::function<void(M&)> fill, std::function<std::string(const M&)> text,
               std::string expected = kTricky) {
  // The static_cast in the probe is not checked at run time. It holds because the test hands probe
  // a message made by empty() of the same entry, which is an M.
  return {std::string(M::kInfo.logName),
          [fill] {
            auto m = std::make_unique<M>();
            fill(*m);
            return m;
          },
          [] { return std::make_unique<M>(); },
          [text](const TKOVEMessageSpecialized& m) { return text(static_cast<const M&>(m)); },
          expected};
}

// One entry for each class, in an order of its own that need not follow Catalogue(). Each filler
// sets its fields to values a new message does not have; the probe then names the field most worth
// reading back, a text with separators where the class has one.
const std::vector<RoundTrip>& RoundTrips() {
  static const std::vector<RoundTrip> trips{
      Trip<TMessageKOVE_AUTH_REQ>(
          [](auto& m) {
            m.SetUserName(kTricky);
            m.SetUserPwd(kTricky);
            m.SetVersion("20130101");
            m.SetPckVersion("5.1");
            m.SetMode(2);
            m.SetIpI("192.168.1.2");
            m.SetLang(3);
            m.SetKindVersion("std");
            m.SetOSVer("Linux");
            m.SetPortI(9000);
            m.SetByPass(1);
            m.SetCookie("c1");
            m.SetAgentType(2);
            m.SetKerbLenToken(1500);
          },
          [](const auto& m) { return m.UserPwd(); }),
      Trip<TMessageKOVE_AUTH_REPLY>(
          [](auto& m) {
            m.SetDbId(1021);
            m.SetResult(7);
            m.SetVersion("20120914");
            m.SetName(kTricky);
            m.SetGroupMode(1);
            m.SetFixedGroup("sales");
            m.SetCookie("c1");
            // The probe of this entry reads the contact with ordinal 1, the second one, because
            // ordinals start at 0. It would miss if the first name's "$" or "~" had shifted the
            // split.
            m.SetPrefList(Contacts());
            m.SetInvTimeoutRec(20);
            m.SetInvTimeoutMin(5);
            m.SetInvTimeoutMax(50);
            m.SetChatTimeoutRec(21);
            m.SetChatTimeoutMin(6);
            m.SetChatTimeoutMax(51);
            m.SetErrorMsg("err");
            // The switches are turned against their starting values, here 0 where a new message
            // writes 1. A switch that Decode overlooked would fall back to 1 and change the
            // re-encoded body; set to 1 it would go unnoticed.
            m.SetUseSurname(0);
            m.SetCallEnable(0);
            m.SetStopAutoConn(1);
            m.SetUseAudioCall(1);
            // The link carries a "?" and a "=" of its own. Unescaped, the value would end after
            // the x and leave y=1 behind as an item with an unknown key.
            m.SetSchedulerLink("https://s/x?y=1");
            m.SetTotAgentConn(2);
            m.SetContactMode(1);
            m.SetEnableAnonimous(0);
            m.SetEnableCompUseH323GW(1);
          },
          [](const auto& m) { return m.PrefList()->GetKOVEAgentPrefByOrdId(1)->GetName(); }),
      Trip<TMessageKOVE_KERB_AUTH>(
          [](auto& m) {
            m.SetUserName(kTricky);
            // The "=" signs at the end of the token have to be escaped. Left as they are, the item
            // would hold three "=" and be passed over when read.
            m.SetToken("YWJj+/==");
            m.SetTkLen(3);
            m.SetRes(1);
            m.SetLang(2);
          },
          [](const auto& m) { return m.UserName(); }),
      Trip<TMessageKOVE_REDIRECT>(
          [](auto& m) {
            // These setters are spelled SetFExt_ and their getters Ext_, while the body uses
            // neither: the keys are SrvVersion, SrvHost, SrvPort, SrvMode and Cookie.
            m.SetFExt_SrvVersion("20120914");
            m.SetFExt_SrvHost("other.example");
            m.SetFExt_SrvPort(9014);
            m.SetFExt_SrvMode(2);
            m.SetFExt_Cookie(kTricky);
          },
          [](const auto& m) { return m.Ext_Cookie(); }),
      Trip<TMessageKOVE_NEWS_REQ>(
          [](auto& m) {
            m.SetDbId(1);
            m.SetCookie(kTricky);
          },
          [](const auto& m) { return m.Cookie(); }),
      Trip<TMessageKOVE_NEWS_REPLY>(
          [](auto& m) {
            m.SetPref_diff(Changes());
            // The same chat is added twice so that the pool has a separator to write between
            // records, each holding the tricky text.
            auto chats = std::make_unique<TKOVEAgentMsgPool>();
            chats->Append(Chat());
            chats->Append(Chat());
            m.SetMsg_list(std::move(chats));
            m.SetInvite_req(Invitation());
            m.SetCall_join(Join());
          },
          [](const auto& m) { return m.Invite_req()->GetTitle(); }),
      Trip<TMessageKOVE_REJECT>([](auto& m) { m.SetRes(3); },
                                [](const auto& m) { return std::to_string(m.Res()); }, "3"),
      Trip<TMessageKOVE_DUMMY>([](auto& m) { m.SetDbId(77); },
                               [](const auto& m) { return std::to_string(m.DbId()); }, "77"),
      Trip<TMessageKOVE_QUIT>(
          [](auto& m) {
            m.SetDbId(1);
            m.SetCookie(kTricky);
          },
          [](const auto& m) { return m.Cookie(); }),
      Trip<TMessageKOVE_KILL_CLIENTZT>(
          [](auto& m) {
            m.SetDbId(1);
            m.SetCookie(kTricky);
          },
          [](const auto& m) { return m.Cookie(); }),
      Trip<TMessageKOVE_PREF_REFRESH>(
          [](auto& m) {
            m.SetPref_diff(Changes());
            m.SetComplete(0);
          },
          [](const auto& m) { return m.Pref_diff()->GetKOVEAgentPrefDiffByOrdId(0)->GetSiglaH323(); }),
      Trip<TMessageKOVE_CHANGE_ST_REQ>(
          [](auto& m) {
            m.SetDbId(1);
            m.SetCookie(kTricky);
            m.SetStatus(101);
          },
          [](const auto& m) { return m.Cookie(); }),
      Trip<TMessageKOVE_FORCE_STATUS>([](auto& m) { m.SetFExt_Status(2); },
                                      [](const auto& m) { return std::to_string(m.Ext_Status()); },
                                      "2"),
      Trip<TMessageKOVE_FORCE_PREF>(
          [](auto& m) {
            m.SetPrefList(Contacts());
            m.SetFinal(1);
          },
          [](const auto& m) { return m.PrefList()->GetKOVEAgentPrefByOrdId(0)->GetName(); }),
      Trip<TMessageKOVE_SAVE_PREF_REQ>(
          [](auto& m) {
            m.SetDbId(1);
            m.SetCookie("c");
            m.SetFinal(1);
            m.SetContact_mode(2);
            m.SetContact_msg(kTricky);
            m.SetUser_list(StringList{"11", "12", "13"});
          },
          [](const auto& m) { return m.Contact_msg(); }),
      Trip<TMessageKOVE_SAVE_PREF_REPLY>(
          [](auto& m) {
            m.SetFinal(1);
            m.SetPref_diff(Changes());
          },
          [](const auto& m) { return m.Pref_diff()->GetKOVEAgentPrefDiffByOrdId(0)->GetSiglaH323(); }),
      Trip<TMessageKOVE_SEARCH_REQ>(
          [](auto& m) {
            m.SetDbId(1);
            m.SetCookie("c");
            m.SetMode(1);
            m.SetName(kTricky);
            m.SetGroup("g");
            m.SetSurname("s");
            m.SetUseSearchLimit(0);
            m.SetSearchLimit(20);
          },
          [](const auto& m) { return m.Name(); }),
      Trip<TMessageKOVE_SEARCH_REPLY>(
          [](auto& m) {
            m.SetPrefList(Contacts());
            m.SetSearchTotCount(250);
          },
          [](const auto& m) { return m.PrefList()->GetKOVEAgentPrefByOrdId(0)->GetName(); }),
      Trip<TMessageKOVE_PROFILE_REQ>(
          [](auto& m) {
            m.SetDbId(1);
            m.SetCookie(kTricky);
          },
          [](const auto& m) { return m.Cookie(); }),
      Trip<TMessageKOVE_PROFILE_REPLY>(
          [](auto& m) {
            // The second item works only because this list is sent item by item in hexadecimal. In
            // a plain list the "$" in it would act as a separator, and at(1) would be just
            // "a=b?c".
            m.SetProfile_list(StringList{"medio.", kTricky});
            m.SetDefault_prof("medio.");
          },
          [](const auto& m) { return m.Profile_list()->at(1); }),
      Trip<TMessageKOVE_GROUP_REQ>(
          [](auto& m) {
            m.SetDbId(1);
            m.SetCookie(kTricky);
          },
          [](const auto& m) { return m.Cookie(); }),
      Trip<TMessageKOVE_GROUP_REPLY>([](auto& m) { m.SetGroup_list(StringList{kTricky, "B"}); },
                                     [](const auto& m) { return m.Group_list()->at(0); }),
      Trip<TMessageKOVE_MNG_GROUP>(
          [](auto& m) {
            m.SetDbId(1);
            m.SetCookie("c");
            m.SetOp(4);
            m.SetGroupName(kTricky);
            m.SetNewGroupName("new");
            m.SetGroupOpenClosed(1);
            m.SetGroupType(2);
            m.SetContactsDbId(StringList{"11", "12"});
            m.SetSequence(0);
            m.SetTotalDiff(3);
          },
          [](const auto& m) { return m.GroupName(); }),
      Trip<TMessageKOVE_INVITE_NEW_CONTACT>(
          [](auto& m) {
            m.SetDbId(1);
            auto requests = std::make_unique<TKOVEAgentInvNewContactPool>();
            // Again built from text, with "~" between the fields of a single request. The third
            // field is the message that the probe reads back through GetMsgInv, escaped beforehand
            // for the same reason as in Changes().
            requests->Decode("11~Ann~" + UT_msg_escape(kTricky) + "~2013-05-27 13-30~1", '$', '~');
            m.SetInv_New_Contact(std::move(requests));
            m.SetOperation(3);
            m.SetDirection(1);
            m.SetInvList(StringList{"11"});
          },
          [](const auto& m) {
            return m.Inv_New_Contact()->GetKOVEAgentInvNewContactByOrdId(0)->GetMsgInv();
          }),
      Trip<TMessageKOVE_RESPONSE_NEW_CONTACT>(
          [](auto& m) {
            m.SetDbId(1);
            m.SetCookie("c");
            m.SetDbId_sender(11);
            m.SetDbId_receiver(1);
            m.SetResponse(2);
            m.SetMsg_response(kTricky);
          },
          [](const auto& m) { return m.Msg_response(); }),
      Trip<TMessageKOVE_CALL_REQ>(FillInvitation<TMessageKOVE_CALL_REQ>,
                                  [](const auto& m) { return m.Title(); }),
      Trip<TMessageKOVE_POST_INVITE>(
          [](auto& m) {
            // Here M is deduced from m. AgentConfName is the one key that KOVE_POST_INVITE writes
            // and KOVE_CALL_REQ does not, so it is set separately.
            FillInvitation(m);
            m.SetAgentConfName("room7");
          },
          [](const auto& m) { return m.Cookie(); }),
      Trip<TMessageKOVE_CALL_REPLY>(
          [](auto& m) {
            m.SetResult(4);
            m.SetReqId(8);
            m.SetRoom("r");
            m.SetIsCallReqResp(0);
            m.SetResultMsg(kTricky);
          },
          [](const auto& m) { return m.ResultMsg(); }),
      Trip<TMessageKOVE_CALL_JOIN>([](auto& m) { m.SetCallJoin(Join()); },
                                   [](const auto& m) { return m.CallJoin()->GetRoom(); }),
      Trip<TMessageKOVE_INVITE_REQ>([](auto& m) { m.SetInvite(Invitation()); },
                                    [](const auto& m) { return m.Invite()->GetFrom_name(); }),
      Trip<TMessageKOVE_INVITE_REPLY>(
          [](auto& m) {
            m.SetDbId(1);
            m.SetCookie(kTricky);
            m.SetReqId(6);
            m.SetResult(3);
          },
          [](const auto& m) { return m.Cookie(); }),
      Trip<TMessageKOVE_STOP_CALL>(
          [](auto& m) {
            m.SetDbId(1);
            m.SetCookie(kTricky);
            m.SetInvRes(2);
          },
          [](const auto& m) { return m.Cookie(); }),
      Trip<TMessageKOVE_INVITE_REFUSED_TIMEOUT>(
          [](auto& m) { m.SetCallLost(Conference<TKOVEAgentCallLost>()); },
          [](const auto& m) { return m.CallLost()->GetTitleConf(); }),
      Trip<TMessageKOVE_ENTER_BY_BACKDOOR>(
          [](auto& m) { m.SetBackDoorConf(Conference<TKOVEAgentBackDoorConf>()); },
          [](const auto& m) { return m.BackDoorConf()->GetTitleConf(); }),
      Trip<TMessageKOVE_SEND_MSG>(
          [](auto& m) {
            m.SetDbId(1);
            m.SetCookie("c");
            m.SetTo_dbid(12);
            m.SetMsg(kTricky);
          },
          [](const auto& m) { return m.Msg(); }),
      Trip<TMessageKOVE_RECV_MSG>(
          [](auto& m) {
            m.SetStruct_msg(Chat());
            m.SetFromMe(1);
          },
          [](const auto& m) { return m.Struct_msg()->GetMsg(); }),
  };
  return trips;
}

TEST(MessageCatalogue, EveryClassRoundTripsTrickyTexts) {
  ASSERT_EQ(RoundTrips().size(), 36u);
  for (const auto& trip : RoundTrips()) {
    // The path is filled message, body, new message, body again. The sender is not reused for
    // reading, so a value can reach the second body just by way of the first.
    auto sent = trip.filled();
    const std::string body = sent->Encode();
    // One item per key, each with one "=", in the order a new message writes.
    EXPECT_EQ(KeysOf(body), KeysOf(trip.empty()->Encode())) << trip.name;
    StringList items;
    UT_Split(body, '?', items, true);
    // An item with a second "=" is ignored on reading, so one unescaped "=" would lose the whole
    // field and not merely spoil its value.
    for (const auto& item : items)
      EXPECT_EQ(std::count(item.begin(), item.end(), '='), 1) << trip.name << ": " << item;
    // "?" and "=" are structure and were counted above. These four bytes may not appear at all: a
    // raw "$", for one, would end the part of the body that Decode looks at.
    EXPECT_EQ(body.find_first_of("$~\xA7\xA3"), std::string::npos) << trip.name << ": " << body;
    // Guards the table itself: with a filler that sets nothing, the comparisons before and after
    // this one could pass without testing a field.
    EXPECT_NE(body, trip.empty()->Encode()) << trip.name;

    auto received = trip.empty();
    received->Decode(body);
    // Equal bytes show that no field was lost, but not that a getter returns the right value: a
    // list item split at "$" would be joined to the same text again. The probe after this line
    // covers that side for one field.
    EXPECT_EQ(received->Encode(), body) << trip.name;
    EXPECT_EQ(trip.probe(*received), trip.expected) << trip.name;
  }
}

// ---------------------------------------------------------------------------
// The worked examples.

TEST(MessageCatalogue, ChatMessageBodyAndFrame) {
  TMessageKOVE_SEND_MSG send;
  send.SetDbId(1021);
  send.SetCookie("k$1");
  send.SetTo_dbid(1044);
  send.SetMsg("Ready? 5$");
  const std::string body = send.Encode();
  // The "?" of "Ready?" becomes __A.A__ and both "$" become __S.S__; the blank is left as it is.
  // The keys come in the order of the class, whatever order the setters were called in.
  EXPECT_EQ(body, "DbId=1021?Cookie=k__S.S__1?To_dbid=1044?Msg=Ready__A.A__ 5__S.S__");

  TKOVEBaseMessage frame;
  frame.SetVersion(3);
  frame.SetBody(body);
  frame.SetMType(TMessageKOVE_SEND_MSG::kInfo.typeId);
  const std::string bytes = frame.Encode();
  // The frame starts with six bytes: version 3, type id 0x11, that is 17 for KOVE_SEND_MSG, and
  // the body length in four bytes, highest first. The body above has 65 characters, which is 0x41.
  // The explicit 6 is needed because a string built from the literal alone would end at its first
  // zero byte.
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x03\x11\x00\x00\x00\x41", 6));

  TMessageKOVE_SEND_MSG received;
  // The receiving side in full: the frame is rebuilt from bytes, its body taken out and decoded by
  // a message of the type that was sent.
  received.Decode(TKOVEBaseMessage(bytes).Body());
  EXPECT_EQ(received.Msg(), "Ready? 5$");
  EXPECT_EQ(received.Cookie(), "k$1");
}

TEST(MessageCatalogue, ContactRequestBodyInHexadecimal) {
  TMessageKOVE_INVITE_NEW_CONTACT message;
  auto requests = std::make_unique<TKOVEAgentInvNewContactPool>();
  auto request = std::make_unique<TKOVEAgentInvNewContact>();
  request->SetDbIdInv(9);
  request->SetNameInv("Bo");
  // With no time of day the stamp is written as a date alone, "2013-05-27", where 13:30 would add
  // " 13-30". No message text is set, which leaves an empty field between two "~".
  request->SetTimeStamp(41421.0);
  requests->Append(std::move(request));
  message.SetInv_New_Contact(std::move(requests));
  // A plain list, so its item appears as 9 itself, while the request before it is sent in
  // hexadecimal.
  message.SetInvList(StringList{"9"});
  // "9~Bo~~2013-05-27~0"
  EXPECT_EQ(message.Encode(),
            "DbId=-1?Inv_New_Contact=397e426f7e7e323031332d30352d32377e30?Operation=0"
            "?Direction=0?InvList=9");
}

// ---------------------------------------------------------------------------
// Log lines.

template <class M>
std::unique_ptr<M> Received(const std::string& body) {
  // Decoding leaves the body in Aux, and the log forms tested with this helper print that text.
  // This is why they show the received keys and nothing for the keys that were missing.
  auto message = std::make_unique<M>();
  message->Decode(body);
  return message;
}

TEST(MessageCatalogue, AuxLogFormsMaskSecrets) {
  struct Case {
    Message message;
    std::string dump;
  };
  // The value behind Cookie= or Token= is replaced up to the end of its item, also when the key
  // comes twice, and the other items are left alone. The names differ from the class names in
  // places: STOP_CALL has no prefix and a refused invitation is logged as KOVE_CALL_LOST. A
  // message neither encoded nor decoded prints "--".
  Case cases[] = {
      {Received<TMessageKOVE_REJECT>("Res=0"), R"(KOVE_REJECT("Res=0"))"},
      {std::make_unique<TMessageKOVE_QUIT>(), R"(KOVE_QUIT("--"))"},
      {Received<TMessageKOVE_STOP_CALL>("DbId=5?Cookie=s3cret?InvRes=1"),
       R"(STOP_CALL("DbId=5?Cookie=xxx?InvRes=1"))"},
      {Received<TMessageKOVE_INVITE_REFUSED_TIMEOUT>("CallLost=__U.U__"),
       R"(KOVE_CALL_LOST("CallLost=__U.U__"))"},
      {Received<TMessageKOVE_REDIRECT>("SrvHost=h2?Cookie=s3cret?Cookie=again"),
       "KOVE_REDIRECT(SrvHost=h2?Cookie=xxx?Cookie=xxx)"},
      {Received<TMessageKOVE_FORCE_STATUS>("Status=2"), "KOVE_FORCE_STATUS(Status=2)"},
      {Received<TMessageKOVE_KERB_AUTH>(
           "UserName=bob?Token=QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=?TkLen=26?Res=0?Lang=0"),
       R"(KOVE_KERB_AUTH("UserName=bob?Token=xxx?TkLen=26?Res=0?Lang=0"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.message->Dump(), c.dump);
}

TEST(MessageCatalogue, CutLogFormMasksBeforeCutting) {
  TMessageKOVE_MNG_GROUP group;
  group.SetDbId(7);
  // Long enough to tell the two orders apart. The log line keeps 70 characters before the dots.
  // Masking first leaves room up to GroupOpenClosed; cutting first would spend 48 of the 70 on the
  // cookie and end the line at "Gr".
  group.SetCookie("0123456789abcdef0123456789abcdef0123456789abcdef");
  group.SetOp(2);
  group.SetGroupName("Friends");
  // Leaves the body in Aux, which in a new message is just "--".
  group.Encode();
  EXPECT_EQ(group.Dump(),
            R"(KOVE_MNG_GROUP("DbId=7?Cookie=xxx?Op=2?GroupName=Friends?NewGroupName=?GroupOpenClosed..."))");
}

TEST(MessageCatalogue, SignInLogHidesPasswordAndCookieAndChangesNothing) {
  TMessageKOVE_AUTH_REQ auth;
  auth.SetUserName("ann");
  auth.SetUserPwd("p=w?d");
  auth.SetCookie("redirect-cookie");
  // No Encode has run, so this line is made from the fields. The next checks show that the mask
  // stays in the log text: the password field is unchanged, Aux is still "--", and a later Encode
  // writes the real password, with "=" and "?" escaped.
  EXPECT_EQ(auth.Dump(),
            R"(KOVE_AUTH_REQ("UserName=ann?UserPwd=xxx?Version=20130527?PckVersion=-?Mode=0?IpI=?Lang=0?KindVersion=-?OSVer=?PortI=8014?ByPass=0?Cookie=xxx?AgentType=1?KerbLenToken=0"))");
  EXPECT_EQ(auth.UserPwd(), "p=w?d");
  EXPECT_EQ(auth.Aux(), "--");
  EXPECT_NE(auth.Encode().find("?UserPwd=p__U.U__w__A.A__d?"), std::string::npos);
}

TEST(MessageCatalogue, FieldLogForms) {
  auto reply = std::make_unique<TMessageKOVE_AUTH_REPLY>();
  reply->SetDbId(1021);
  reply->SetName("Ann");
  reply->SetCookie("s3cret");
  auto pool = std::make_unique<TKOVEAgentPrefPool>();
  // Two contacts, parted by "$". The log line takes the third field of each, First and Second, and
  // leaves the rest of the contact out.
  pool->Decode("1~u~First~s~m~1$2~v~Second~t~n~0", '$', '~');
  reply->SetPrefList(std::move(pool));

  auto call = std::make_unique<TMessageKOVE_CALL_REQ>();
  call->SetDbId(1);
  call->SetCookie("s3cret");
  call->SetLength(60);
  call->SetTitle("Plan");
  call->SetInvList(StringList{"12", "34"});
  // The two invitation messages log this list differently: KOVE_CALL_REQ gives the number of
  // entries, here 2, while KOVE_POST_INVITE writes "no anonimous" when the list is missing.
  call->SetInvAnonList(StringList{"a@b.it", "c@d.it"});

  auto post = std::make_unique<TMessageKOVE_POST_INVITE>();
  // No cookie is set in this message, yet its log line shows cookie=xxx. The mask does not depend
  // on the value, so the log does not tell whether there was one.
  post->SetDbId(1);
  // Audio and H323 lists are given and the others left out, so one line shows both a filled list
  // and the words used for a missing one.
  post->SetInvAudioList(StringList{"5"});
  post->SetInvH323List(StringList{"T1"});
  post->SetAgentConfName("room9");

  auto save = std::make_unique<TMessageKOVE_SAVE_PREF_REQ>();
  save->SetDbId(1);
  save->SetCookie("s3cret");
  save->SetFinal(1);
  save->SetContact_msg("hello");
  save->SetUser_list(StringList{"12", "34"});

  auto force = std::make_unique<TMessageKOVE_FORCE_PREF>();
  auto one = std::make_unique<TKOVEAgentPrefPool>();
  one->Decode("1~u~First~s~m~1", '$', '~');
  force->SetPrefList(std::move(one));
  force->SetFinal(1);

  auto profiles = std::make_unique<TMessageKOVE_PROFILE_REPLY>();
  profiles->SetProfile_list(StringList{"alto.", "medio."});
  profiles->SetDefault_prof("medio.");

  auto groups = std::make_unique<TMessageKOVE_GROUP_REPLY>();
  groups->SetGroup_list(StringList{"A", "B"});

  struct Case {
    Message message;
    std::string dump;
  };
  // Names and list items are each followed by a blank, also the last, hence "First Second " before
  // the semicolon. Missing pools and lists are written as words such as "no preferred". Moving the
  // messages into the table leaves the pointers above null, so they must not be used after it.
  Case cases[] = {
      {std::move(reply),
       R"(KOVE_AUTH_REPLY("dbid=1021;result=0;version=20130527;name=Ann;groupmode=0;fixedgroup=;cookie=xxx;pref=First Second ;errormsg=;usesurname=1;callenable=1;stopautoconn=0"))"},
      {std::make_unique<TMessageKOVE_AUTH_REPLY>(),
       R"(KOVE_AUTH_REPLY("dbid=-1;result=0;version=20130527;name=;groupmode=0;fixedgroup=;cookie=xxx;pref=no preferred;errormsg=;usesurname=1;callenable=1;stopautoconn=0"))"},
      {std::move(call),
       R"(KOVE_CALL_REQ("dbid=1;cookie=xxx;length=60;title=Plan;profile=medio.;dbcnfname=;kovedip=;aname=;reqid=0;pref=12 34 ;audiopref=no audio preferred;anonimous=2;H323pref=no H323 preferred"))"},
      {std::move(post),
       R"(KOVE_POST_INVITE("dbid=1;cookie=xxx;length=-1;title=;profile=medio.;dbcnfname=;kovedip=;aname=;reqid=0;pref=no preferred;audiopref=5 ;anonpref=no anonimous;H323pref=T1 ;agentconfname=room9"))"},
      {std::move(save),
       R"(KOVE_SAVE_PREF_REQ("dbid=1;cookie=xxx;final=1;contact_mode=0;contact_msg=hello;pref=12 34 "))"},
      {std::make_unique<TMessageKOVE_SAVE_PREF_REQ>(),
       R"(KOVE_SAVE_PREF_REQ("dbid=-1;cookie=xxx;final=0;contact_mode=0;contact_msg=;pref=no preferred"))"},
      {std::make_unique<TMessageKOVE_SEARCH_REPLY>(),
       R"(KOVE_SEARCH_REPLY("pref=no preferred" searchtotcount=100))"},
      {std::move(force), R"(KOVE_FORCE_PREF("pref=First " final=1))"},
      {std::move(profiles), R"(KOVE_PROFILE_REPLY("prof=alto. medio. " default_prof=medio. ))"},
      {std::make_unique<TMessageKOVE_PROFILE_REPLY>(),
       R"(KOVE_PROFILE_REPLY("prof=no profiles" default_prof= ))"},
      {std::move(groups), R"(KOVE_GROUP_REPLY("group=A B "))"},
      {std::make_unique<TMessageKOVE_GROUP_REPLY>(), R"(KOVE_GROUP_REPLY("group=no groups"))"},
  };
  // Taken by reference because a Case owns its message through a unique_ptr and cannot be copied.
  for (const auto& c : cases) EXPECT_EQ(c.message->Dump(), c.dump);
}

}  // namespace
}  // namespace serverlink
