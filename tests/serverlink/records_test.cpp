/*
 * Checks the text form of the single records: fields in a fixed order, joined by a separator that
 * the caller chooses, with special bytes inside texts escaped. Decode first checks the number of
 * pieces and then fills the fields from left to right, so short input changes nothing while a bad
 * value leaves the earlier fields set. Its errors name the record class. The last test runs eight
 * record types through the same round trip with both separators.
 */
#include "serverlink/records.h"

#include "foundation/utility.h"
#include "support/errortext.h"

#include <gtest/gtest.h>

#include <functional>

namespace serverlink {
namespace {

using testsupport::ErrorText;

// Every separator and escape-worthy byte the protocol knows.
const std::string kTricky = "a=b?c$d~e\xA7" "f\xA3g";
// 2013-05-27 13:30 as a day count.
constexpr TDateTime kMay27At1330 = 41421.5625;

TEST(AgentRecords, ContactEncodesAsNineFieldsWithEscapedTexts) {
  TKOVEAgentPref pref;
  pref.SetDbId(42);
  pref.SetUser("user1");
  pref.SetName("First");
  pref.SetSurname("Last");
  // Mail and the three optional fields are unset and stay as empty places, and status shows its
  // default of 1.
  EXPECT_EQ(pref.Encode('~'), "42~user1~First~Last~~1~~~");

  pref.SetName("A$B");
  // The $ is escaped although the separator in use is ~, because records are themselves joined
  // with $ in a pool's text. Left as it is, it would cut the record in two.
  EXPECT_EQ(pref.Encode('~'), "42~user1~A__S.S__B~Last~~1~~~");
}

TEST(AgentRecords, ContactReadsTheOptionalFieldsOnlyWhenPresent) {
  TKOVEAgentPref shortForm;
  // Six pieces are the minimum for a contact. The code that would come seventh is missing and
  // reads as empty.
  shortForm.Decode("7~u~n~s~m~2", '~');
  EXPECT_EQ(shortForm.GetStatus(), 2);
  EXPECT_EQ(shortForm.GetSiglaH323(), "");
  EXPECT_FALSE(shortForm.HasSiglaH323());

  TKOVEAgentPref full;
  // Nine fields are known; a tenth piece is ignored and raises no error.
  full.Decode("7~u~n~s~m~2~T1~C~R~ignored", '~');
  EXPECT_EQ(full.GetDbId(), 7);
  EXPECT_EQ(full.GetUser(), "u");
  EXPECT_EQ(full.GetName(), "n");
  EXPECT_EQ(full.GetSurname(), "s");
  EXPECT_EQ(full.GetMail(), "m");
  EXPECT_EQ(full.GetSiglaH323(), "T1");
  EXPECT_TRUE(full.HasSiglaH323());
  EXPECT_EQ(full.GetUserCompany(), "C");
  EXPECT_EQ(full.GetUserComprole(), "R");
}

TEST(AgentRecords, ShortInputNamesTheClassTheTextAndThePieceCount) {
  struct Case {
    std::function<void()> decode;
    std::string error;
  };
  // Each message ends with the number of pieces found, and an empty text counts as 0 pieces, not
  // 1. Several inputs are just one piece short, such as 5 of the 6 a contact needs, so they pin
  // the exact limit.
  const Case cases[] = {
      {[] { TKOVEAgentPref().Decode("7~u~n~s~m", '~'); },
       "Error in TKOVEAgentPref.Decode(): [7~u~n~s~m]:5"},
      {[] { TKOVEAgentPref().Decode("", '~'); }, "Error in TKOVEAgentPref.Decode(): []:0"},
      {[] { TKOVEAgentCallJoin().Decode("1$2", '$'); },
       "Error in TKOVEAgentCallJoin.Decode(): [1$2]:2"},
      {[] { TKOVEAgentInvite().Decode("1~n~2013-05-27~t~r~5", '~'); },
       "Error in TKOVEAgentInvite.Decode(): [1~n~2013-05-27~t~r~5]:6"},
      {[] { TKOVEAgentPrefDiff().Decode("5", '~'); },
       "Error in TKOVEAgentPrefDiff.Decode(): [5]:1"},
      {[] { TKOVEAgentCallLost().Decode("1~a~b~c~2", '~'); },
       "Error in TKOVEAgentCallLost.Decode(): [1~a~b~c~2]:5"},
      {[] { TKOVEAgentBackDoorConf().Decode("1~a", '~'); },
       "Error in TKOVEAgentBackDoorConf.Decode(): [1~a]:2"},
      {[] { TKOVEAgentInvNewContact().Decode("1~a~b~2013-05-27", '~'); },
       "Error in TKOVEAgentInvNewContact.Decode(): [1~a~b~2013-05-27]:4"},
      // A chat record quotes its own text, not the input.
      {[] { TKOVEAgentMsg().Decode("1~2", '~'); }, "Error in TKOVEAgentMsg.Decode(): []:2"},
      {[] {
         // The text set beforehand turns up in the error, which shows that the brackets hold the
         // record's message field. In the case above that field was still empty.
         TKOVEAgentMsg msg;
         msg.SetMsg("earlier");
         msg.Decode("1~2", '~');
       },
       "Error in TKOVEAgentMsg.Decode(): [earlier]:2"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.decode), c.error);
}

TEST(AgentRecords, ShortInputChangesNoField) {
  TKOVEAgentCallJoin join;
  join.SetJoinResult(4);
  // Two pieces where three are needed. Had any field been stored before the count was checked, the
  // join result would now be 9 instead of 4.
  EXPECT_NE(ErrorText([&] { join.Decode("9$9", '$'); }), "no error");
  EXPECT_EQ(join.GetJoinResult(), 4);
  EXPECT_EQ(join.GetReqId(), -1);
}

TEST(AgentRecords, ConversionFailureKeepsTheFieldsReadBeforeIt) {
  TKOVEAgentPref pref;
  // Six pieces pass the count check, so the fields are filled in order until "x" fails as a
  // number. Status then keeps its default of 1, and the conversion's own message follows the class
  // prefix.
  EXPECT_EQ(ErrorText([&] { pref.Decode("7~u~n~s~m~x", '~'); }),
            "Error in TKOVEAgentPref.Decode(): 'x' is not a valid integer value");
  EXPECT_EQ(pref.GetDbId(), 7);
  EXPECT_EQ(pref.GetUser(), "u");
  EXPECT_EQ(pref.GetMail(), "m");
  EXPECT_EQ(pref.GetStatus(), 1);
}

TEST(AgentRecords, BadDateReportsTheDateError) {
  std::string dateError;
  try {
    // The expected wording is taken from the date function itself, so the test does not depend on
    // its exact text. If the call did not throw, the string would stay empty and the assertion
    // below would stop the test.
    UT_StrToDate("27.05.2013");
  } catch (const std::exception& e) {
    dateError = e.what();
  }
  ASSERT_FALSE(dateError.empty());
  TKOVEAgentInvite invite;
  EXPECT_EQ(ErrorText([&] { invite.Decode("3~n~27.05.2013~t~r~5~6", '~'); }),
            "Error in TKOVEAgentInvite.Decode(): " + dateError);
  // The sender's name comes before the date in the text, so it has already been stored when the
  // date fails.
  EXPECT_EQ(invite.GetFrom_name(), "n");
}

TEST(AgentRecords, DatesTravelInTheWireDateForm) {
  TKOVEAgentInvite invite;
  invite.SetFrom_dbid(3);
  invite.SetFrom_name("Ann");
  invite.SetTimestamp(kMay27At1330);
  invite.SetTitle("Weekly");
  invite.SetRoom("r12");
  invite.SetLen(60);
  invite.SetReqId(77);
  // The fraction .5625 of a day is 13.5 hours, written as 13-30 with a dash between hours and
  // minutes.
  EXPECT_EQ(invite.Encode('$'), "3$Ann$2013-05-27 13-30$Weekly$r12$60$77");

  TKOVEAgentInvNewContact request;
  request.SetDbIdInv(5);
  request.SetTimeStamp(41421.0);
  // A whole day count has no time part, so only the date is written. The two empty places are name
  // and message, and 0 is the default status.
  EXPECT_EQ(request.Encode('~'), "5~~~2013-05-27~0");

  TKOVEAgentInvite read;
  read.Decode("3$Ann$2013-05-27 13-30$Weekly$r12$60$77", '$');
  // The time has to survive the trip as well as the day: reading the date alone would give
  // 41421.0.
  EXPECT_DOUBLE_EQ(read.GetTimestamp(), kMay27At1330);
  EXPECT_EQ(read.GetTitle(), "Weekly");
  EXPECT_EQ(read.GetRoom(), "r12");
  EXPECT_EQ(read.GetLen(), 60);
  EXPECT_EQ(read.GetReqId(), 77);
}

TEST(AgentRecords, EscapedSeparatorInsideATextComesBack) {
  TKOVEAgentPrefDiff diff;
  // The sequence __Z.Z__ stands for ~. The text is split first and unescaped afterwards, so the
  // restored ~ does not count as a separator and three pieces are found.
  diff.Decode("5~2~T__Z.Z__1", '~');
  EXPECT_EQ(diff.GetSiglaH323(), "T~1");
}

TEST(AgentRecords, LostCallSendsOnlyItsSixWireFields) {
  TKOVEAgentCallLost call;
  call.SetDbidCalling(8);
  call.SetNameCalling("Bob");
  call.SetNameConf("room");
  call.SetTitleConf("Title");
  call.SetEndTimeConf(30);
  call.SetElapsedTimeConf(2);
  call.SetSubstConf(true);
  call.SetMyConf(true);
  call.SetRowInList(4);
  // The replaced mark, the personal mark and the list row were set as well but are absent here.
  // They are local state, so a record read from text starts with their defaults: false, false and
  // -1.
  EXPECT_EQ(call.Encode('~'), "8~Bob~room~Title~30~2");

  TKOVEAgentCallLost read;
  read.Decode("8~Bob~room~Title~30~2", '~');
  EXPECT_FALSE(read.IsDeprecated());
  EXPECT_FALSE(read.IsPersonal());
  EXPECT_EQ(read.GetRowInList(), -1);
  EXPECT_EQ(read.GetEndTimeConf(), 30);
  EXPECT_EQ(read.GetElapsedTimeConf(), 2);
}

// Every record, filled with texts that hold every separator, reads back from
// its own text form under both separators.
TEST(AgentRecords, EveryRecordRoundTripsTrickyTexts) {
  // Hides the record type behind plain functions, so that cases for different classes fit in one
  // array and share one loop.
  struct Case {
    const char* record;
    std::function<std::string(char)> encode;
    std::function<std::string(const std::string&, char)> decodeAndEncode;
    std::function<std::string(const std::string&, char)> decodedText;
  };
  // The record type cannot be deduced from the lambdas passed as std::function arguments, which is
  // why each call below names it through operator().
  const auto make = []<class R>(const char* name, std::function<void(R&)> fill,
                                std::function<std::string(const R&)> text) {
    return Case{name,
                [=](char sep) {
                  R r;
                  fill(r);
                  return r.Encode(sep);
                },
                [=](const std::string& wire, char sep) {
                  // Decoding starts from a fresh record, so whatever is read or encoded afterwards
                  // can only have come from the text or from defaults.
                  R r;
                  r.Decode(wire, sep);
                  return r.Encode(sep);
                },
                [=](const std::string& wire, char sep) {
                  R r;
                  r.Decode(wire, sep);
                  return text(r);
                }};
  };
  const Case cases[] = {
      make.operator()<TKOVEAgentCallJoin>(
          "CallJoin",
          [](TKOVEAgentCallJoin& r) {
            r.SetJoinResult(2);
            r.SetReqId(9);
            r.SetRoom(kTricky);
          },
          [](const TKOVEAgentCallJoin& r) { return r.GetRoom(); }),
      make.operator()<TKOVEAgentInvite>(
          "Invite",
          [](TKOVEAgentInvite& r) {
            // The tricky text goes into two fields of this record, so a separator left unescaped
            // in either would shift all the fields behind it.
            r.SetFrom_dbid(1);
            r.SetFrom_name(kTricky);
            r.SetTimestamp(kMay27At1330);
            r.SetTitle(kTricky);
            r.SetRoom("room");
            r.SetLen(15);
            r.SetReqId(3);
          },
          [](const TKOVEAgentInvite& r) { return r.GetTitle(); }),
      make.operator()<TKOVEAgentPref>(
          "Pref",
          [](TKOVEAgentPref& r) {
            r.SetDbId(4);
            r.SetUser(kTricky);
            r.SetName("n");
            r.SetSurname("s");
            r.SetMail("m@x.it");
            r.SetStatus(3);
            r.SetSiglaH323("T");
            r.SetUserCompany("C");
            // The last field is worth testing with the tricky text: an unescaped separator there
            // would only add surplus pieces, which Decode ignores, and the text would be cut short
            // without an error.
            r.SetUserComprole(kTricky);
          },
          [](const TKOVEAgentPref& r) { return r.GetUserComprole(); }),
      make.operator()<TKOVEAgentPrefDiff>(
          "PrefDiff",
          [](TKOVEAgentPrefDiff& r) {
            r.SetDbId(4);
            r.SetStatus(0);
            r.SetSiglaH323(kTricky);
          },
          [](const TKOVEAgentPrefDiff& r) { return r.GetSiglaH323(); }),
      make.operator()<TKOVEAgentMsg>(
          "Msg",
          [](TKOVEAgentMsg& r) {
            r.SetFrom_dbid(1);
            r.SetTo_dbid(2);
            r.SetFrom_name("Ann");
            r.SetTimestamp(kMay27At1330);
            r.SetFrom_mail("a@b.it");
            r.SetMsg(kTricky);
          },
          [](const TKOVEAgentMsg& r) { return r.GetMsg(); }),
      make.operator()<TKOVEAgentCallLost>(
          "CallLost",
          [](TKOVEAgentCallLost& r) {
            r.SetDbidCalling(1);
            r.SetNameCalling(kTricky);
            r.SetNameConf("c");
            r.SetTitleConf("t");
            r.SetEndTimeConf(10);
            r.SetElapsedTimeConf(1);
          },
          [](const TKOVEAgentCallLost& r) { return r.GetNameCalling(); }),
      make.operator()<TKOVEAgentBackDoorConf>(
          "BackDoorConf",
          [](TKOVEAgentBackDoorConf& r) {
            r.SetDbidCalling(1);
            r.SetNameCalling("n");
            r.SetNameConf(kTricky);
            r.SetTitleConf("t");
            r.SetEndTimeConf(10);
            r.SetElapsedTimeConf(1);
          },
          [](const TKOVEAgentBackDoorConf& r) { return r.GetNameConf(); }),
      make.operator()<TKOVEAgentInvNewContact>(
          "InvNewContact",
          [](TKOVEAgentInvNewContact& r) {
            r.SetDbIdInv(6);
            r.SetNameInv("n");
            r.SetMsgInv(kTricky);
            r.SetTimeStamp(kMay27At1330);
            r.SetStatusReq(2);
          },
          [](const TKOVEAgentInvNewContact& r) { return r.GetMsgInv(); }),
  };
  for (const auto& c : cases) {
    for (char sep : {'$', '~'}) {
      const std::string wire = c.encode(sep);
      // The chosen separator is left out of the search since it stands between the fields. The
      // other separator and the bytes A7 and A3 must appear only in escaped form.
      EXPECT_EQ(wire.find_first_of(sep == '$' ? "~\xA7\xA3" : "$\xA7\xA3"), std::string::npos)
          << c.record << ": " << wire;
      // Comparing the encoded texts covers all the fields that are sent, not just the one checked
      // next.
      EXPECT_EQ(c.decodeAndEncode(wire, sep), wire) << c.record;
      // Needed besides the comparison above: a text that was read back still escaped could encode
      // to the same bytes again, and only its decoded value shows the difference.
      EXPECT_EQ(c.decodedText(wire, sep), kTricky) << c.record;
    }
  }
}

}  // namespace
}  // namespace serverlink
