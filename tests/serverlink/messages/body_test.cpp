/*
 * Checks message bodies in both directions: the text Encode writes for given fields, and the
 * fields Decode takes from given text. A body is a row of key=value items joined by "?"; inside a
 * value "=", "?" and "$" travel as __U.U__, __A.A__ and __S.S__. Lists, pools and records put a
 * second layer inside a value, some of it in hexadecimal. Read and ReadError decode into a new
 * message, and the tests also pin the cases where a value does not come back as it was set.
 */
#include "serverlink/messages/catalogue.h"

#include "foundation/scrambler.h"
#include "support/errortext.h"

#include <gtest/gtest.h>

namespace serverlink {
namespace {

template <class M>
std::unique_ptr<M> Read(const std::string& body) {
  auto message = std::make_unique<M>();
  message->Decode(body);
  return message;
}

template <class M>
std::string ReadError(const std::string& body) {
  return testsupport::ErrorText([&] { Read<M>(body); });
}

TEST(MessageBody, IntegerLookupRules) {
  struct Case {
    const char* body;
    std::int32_t dbid;
  };
  // -1 is what DbId reads as when nothing usable is found, so a refused number and a missing key
  // look alike. The limits are those of 32 bits: 2147483647 is read, one more gives -1. The lowest
  // value is written as a difference because 2147483648 does not fit an int before the minus sign
  // is applied.
  const Case cases[] = {
      {"DbId=12?DbId=13", 12},          // the first occurrence counts
      {"dbid=12", -1},                  // keys compare case-sensitively
      {"DbId=1=2", -1},                 // an unescaped "=" hides the item
      {"DbId=1=2?DbId=5", 5},           // ... so a later occurrence counts
      {"X=1?DbId=9", 9},                // item order does not matter
      {"DbId=", -1},                    // empty reads as missing
      {"DbId= 12", 12},                 // leading blanks are skipped
      {"DbId=12 ", -1},                 // trailing ones are not
      {"DbId=12abc", -1},
      {"DbId=-7", -7},
      {"DbId=+7", 7},
      {"DbId=__S.S__1F", 31},           // "$1F" after unescaping: hexadecimal
      {"DbId=0x1f", 31},
      {"DbId=X10", 16},
      {"DbId=2147483647", 2147483647},
      {"DbId=2147483648", -1},
      {"DbId=-2147483648", -2147483647 - 1},
      {"DbId=-2147483649", -1},
      {"DbId=5$DbId=6", 5},             // only the first "$"-piece is read
      {"$DbId=6", -1},                  // ... even when it is empty
  };
  for (const auto& c : cases) EXPECT_EQ(Read<TMessageKOVE_DUMMY>(c.body)->DbId(), c.dbid) << c.body;
}

TEST(MessageBody, ReadsTheFirstPieceAsAux) {
  auto reject = Read<TMessageKOVE_REJECT>("Res=1$Res=2");
  EXPECT_EQ(reject->Res(), 1);
  EXPECT_EQ(reject->Aux(), "Res=1");
}

TEST(MessageBody, AnEmptyBodyIsAnError) {
  // An empty body throws, while a body that merely lacks the wanted key, such as "Other=1", reads
  // as defaults.
  EXPECT_EQ(ReadError<TMessageKOVE_REJECT>(""),
            "ERROR in TKOVEMessageSpecialized.Decode(): body is empty");
}

TEST(MessageBody, TextValuesAreUnescapedOnceAndFallBackWhenEmpty) {
  // A user who typed an escape token literally gets its character back.
  auto send = Read<TMessageKOVE_SEND_MSG>("Msg=__S.S__?Cookie=__U.U____A.A__");
  EXPECT_EQ(send->Msg(), "$");
  EXPECT_EQ(send->Cookie(), "=?");

  auto reply = Read<TMessageKOVE_AUTH_REPLY>("Name=?DbId=3");
  // An empty Name and a missing Version both take the default, so a name sent as "" does not come
  // back empty.
  EXPECT_EQ(reply->Name(), "_Unnamed_");
  EXPECT_EQ(reply->Version(), "20130527");
}

TEST(MessageBody, TokenLengthIsWrittenUnsignedAndReadSigned) {
  TMessageKOVE_KERB_AUTH kerb;
  // The largest unsigned 32-bit value is written in full, but reading stops at 2147483647.
  // 4294967295 is above that and falls back to 0.
  kerb.SetTkLen(4294967295u);
  const std::string body = kerb.Encode();
  EXPECT_NE(body.find("?TkLen=4294967295?"), std::string::npos) << body;
  EXPECT_EQ(Read<TMessageKOVE_KERB_AUTH>(body)->TkLen(), 0u);
  EXPECT_EQ(Read<TMessageKOVE_KERB_AUTH>("TkLen=2147483647")->TkLen(), 2147483647u);
}

TEST(MessageBody, PlainListsJoinItemsWithAnEscapedDollar) {
  struct Case {
    std::optional<StringList> list;
    const char* value;
    std::optional<StringList> readBack;
  };
  // The items are joined with "$" and the result is escaped as a whole, so a "$" inside an item
  // looks like a separator: "a$b" returns as two items. A missing list is written as an escaped
  // "=", an empty one as nothing, and both read back as missing.
  const Case cases[] = {
      {StringList{"12", "34"}, "12__S.S__34", StringList{"12", "34"}},
      {std::nullopt, "__U.U__", std::nullopt},
      {StringList{}, "", std::nullopt},
      {StringList{""}, "", std::nullopt},
      {StringList{"a$b"}, "a__S.S__b", StringList{"a", "b"}},
  };
  for (const auto& c : cases) {
    TMessageKOVE_SAVE_PREF_REQ save;
    save.SetUser_list(c.list);
    const std::string body = save.Encode();
    // User_list is the last key written, so ends_with compares its whole value.
    EXPECT_TRUE(body.ends_with(std::string("?User_list=") + c.value)) << body;
    EXPECT_EQ(Read<TMessageKOVE_SAVE_PREF_REQ>(body)->User_list(), c.readBack) << c.value;
  }
}

TEST(MessageBody, HexListsCarryEachItemInHexadecimal) {
  TMessageKOVE_GROUP_REPLY groups;
  groups.SetGroup_list(StringList{"A", "B"});
  EXPECT_EQ(groups.Encode(), "Group_list=41__S.S__42");
  EXPECT_EQ(Read<TMessageKOVE_GROUP_REPLY>("Group_list=41__S.S__42")->Group_list(),
            (StringList{"A", "B"}));

  // Converting each item before joining keeps a "$" inside an item apart from the separator,
  // unlike in the plain lists above.
  groups.SetGroup_list(StringList{"x$y", "\xA7"});
  EXPECT_EQ(Read<TMessageKOVE_GROUP_REPLY>(groups.Encode())->Group_list(),
            (StringList{"x$y", "\xA7"}));
}

TEST(MessageBody, AnonymousInviteesAreHexOnlyInANewCall) {
  TMessageKOVE_CALL_REQ call;
  TMessageKOVE_POST_INVITE post;
  // The same key has two encodings: "ab" is sent as 6162 in a new call and as ab in an invitation
  // to a running one, so the reader must know the message type.
  call.SetInvAnonList(StringList{"ab"});
  post.SetInvAnonList(StringList{"ab"});
  EXPECT_NE(call.Encode().find("?InvAnonList=6162?"), std::string::npos);
  EXPECT_NE(post.Encode().find("?InvAnonList=ab?"), std::string::npos);

  call.SetInvAnonList(StringList{"a$b", "c"});
  post.SetInvAnonList(StringList{"a$b", "c"});
  EXPECT_NE(call.Encode().find("?InvAnonList=612462__S.S__63?"), std::string::npos);
  EXPECT_NE(post.Encode().find("?InvAnonList=a__S.S__b__S.S__c?"), std::string::npos);
  EXPECT_EQ(Read<TMessageKOVE_CALL_REQ>(call.Encode())->InvAnonList(), (StringList{"a$b", "c"}));
  EXPECT_EQ(Read<TMessageKOVE_POST_INVITE>(post.Encode())->InvAnonList(),
            (StringList{"a", "b", "c"}));
}

TEST(MessageBody, PoolsTravelAsHexOfTheirTextForm) {
  auto contact = std::make_unique<TKOVEAgentPref>();
  contact->SetDbId(42);
  contact->SetUser("user1");
  contact->SetName("First");
  contact->SetSurname("Last");
  auto pool = std::make_unique<TKOVEAgentPrefPool>();
  pool->Append(std::move(contact));

  TMessageKOVE_AUTH_REPLY reply;
  reply.SetPrefList(std::move(pool));
  const std::string body = reply.Encode();
  const std::string item = "?PrefList=34327e75736572317e46697273747e4c6173747e7e317e7e7e?";
  EXPECT_NE(body.find(item), std::string::npos) << body;
  auto read = Read<TMessageKOVE_AUTH_REPLY>(body);
  ASSERT_NE(read->PrefList(), nullptr);
  EXPECT_EQ(read->PrefList()->GetKOVEAgentPrefByDbId(42)->GetSurname(), "Last");

  // A null pool and an empty pool are written differently, yet both read back as null.
  reply.SetPrefList(nullptr);
  EXPECT_NE(reply.Encode().find("?PrefList=__U.U__?"), std::string::npos);
  reply.SetPrefList(std::make_unique<TKOVEAgentPrefPool>());
  EXPECT_NE(reply.Encode().find("?PrefList=?"), std::string::npos);
  for (const char* absent : {"PrefList=__U.U__", "PrefList=", "DbId=1"})
    EXPECT_EQ(Read<TMessageKOVE_AUTH_REPLY>(absent)->PrefList(), nullptr) << absent;
}

TEST(MessageBody, RecordsTravelAsHexOfTheirDollarForm) {
  auto invite = Read<TMessageKOVE_INVITE_REQ>(
      "Invite=" + OPAQUE_encodeHex("3$Ann$2013-05-27 13-30$Weekly$r12$60$77"));
  ASSERT_NE(invite->Invite(), nullptr);
  EXPECT_EQ(invite->Invite()->GetFrom_name(), "Ann");
  EXPECT_EQ(invite->Invite()->GetReqId(), 77);
  EXPECT_EQ(Read<TMessageKOVE_INVITE_REQ>("Invite=__U.U__")->Invite(), nullptr);
}

TEST(MessageBody, RecordAndPoolErrorsReachTheCaller) {
  // The nested record's error passes through the message's Decode unchanged and quotes the
  // record's text, not its hexadecimal form.
  EXPECT_EQ(ReadError<TMessageKOVE_INVITE_REQ>("Invite=" + OPAQUE_encodeHex("3$Ann")),
            "Error in TKOVEAgentInvite.Decode(): [3$Ann]:2");
  EXPECT_EQ(ReadError<TMessageKOVE_FORCE_PREF>("PrefList=" + OPAQUE_encodeHex("1~u~n~s~m~x")),
            "Error in TKOVEAgentPref.Decode(): 'x' is not a valid integer value");
}

TEST(MessageBody, ASecondDecodeForgetsWhatTheFirstRead) {
  TMessageKOVE_RECV_MSG recv;
  recv.Decode("FromMe=1?Struct_msg=" + OPAQUE_encodeHex("1$2$Ann$2013-05-27$a@b.it$hi"));
  ASSERT_NE(recv.Struct_msg(), nullptr);
  // A key missing from the second body resets its field, so a reused message keeps no value from
  // an earlier one.
  recv.Decode("Other=1");
  EXPECT_EQ(recv.Struct_msg(), nullptr);
  EXPECT_EQ(recv.FromMe(), 0);
}

}  // namespace
}  // namespace serverlink
