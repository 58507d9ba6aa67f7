// Chat relay, the server's notices, the directory search, the conference
// profiles and the directory groups.

#include "support/rawclient.h"
#include "support/serverfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace servertest;
using namespace serverlink;

// Checks what passes between users and what the server tells them on request. Alice is signed in
// by the base fixture; a test sends a signed request through her connection, or makes a call on
// the server itself, and then reads the connections that should or should not hear of it. Silence
// is checked by a short wait that ends with nothing. The parameterised tests run one body over a
// table of cases, with the expected outcome in the same row as the input.
class Messaging : public AliceSignedIn {
 protected:
  void Chat(RawClient& from, std::int32_t to, const std::string& text) {
    TMessageKOVE_SEND_MSG chat;
    chat.SetTo_dbid(to);
    chat.SetMsg(text);
    from.SendSigned(chat);
  }
};

TEST_F(Messaging, ChatReachesEveryAgentOfTheRecipientAndTheSendersOthers) {
  auto bob = SignedIn(server->port(), "bob", "builder");
  auto bobElsewhere = SignedIn(server->port(), "bob", "builder");
  auto aliceElsewhere = SignedIn(server->port(), "alice", "wonder");
  ASSERT_TRUE(bob && bobElsewhere && aliceElsewhere);
  // A '?' also separates the fields of a logged message, and \xA7 lies outside ASCII; the text has
  // to arrive byte for byte all the same.
  Chat(*alice, kBob, "lunch? $5 ~ \xA7");
  for (RawClient* agent : {bob.get(), bobElsewhere.get(), aliceElsewhere.get()}) {
    const auto received = agent->Next<TMessageKOVE_RECV_MSG>();
    ASSERT_TRUE(received);
    ASSERT_TRUE(received->Struct_msg());
    EXPECT_EQ(received->Struct_msg()->GetFrom_dbid(), kAlice);
    EXPECT_EQ(received->Struct_msg()->GetTo_dbid(), kBob);
    EXPECT_EQ(received->Struct_msg()->GetMsg(), "lunch? $5 ~ \xA7");
    // Both of bob's agents get 0; alice's other one gets 1, which tells it that its own user wrote
    // the message.
    EXPECT_EQ(received->FromMe(), agent == aliceElsewhere.get() ? 1 : 0);
  }
  EXPECT_FALSE(alice->Next<TMessageKOVE_RECV_MSG>(300ms)) << "the sender got its own message back";
}

struct NoticeCase {
  std::int32_t to;
  std::string notice;
};

class UndeliveredChat : public Messaging, public testing::WithParamInterface<NoticeCase> {};

TEST_P(UndeliveredChat, GetsTheSenderANoticeFromTheServer) {
  Chat(*alice, GetParam().to, "anyone?");
  const auto notice = alice->Next<TMessageKOVE_RECV_MSG>();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->Struct_msg()->GetFrom_dbid(), -1);
  EXPECT_EQ(notice->Struct_msg()->GetFrom_name(), "Server");
  EXPECT_EQ(notice->Struct_msg()->GetTo_dbid(), kAlice);
  EXPECT_EQ(notice->Struct_msg()->GetMsg(), GetParam().notice);
}

// Bob is in the directory but has no connection here, while 4242 is in no entry at all, so the two
// texts differ.
INSTANTIATE_TEST_SUITE_P(
    Messaging, UndeliveredChat,
    testing::Values(NoticeCase{kBob, "Bob Baker is not connected: the message is not delivered"},
                    NoticeCase{4242, "The message is not delivered: user 4242 is unknown"}));

TEST_F(Messaging, PushesANoticeOnlyToSignedInAgents) {
  RawClient stranger(server->port());
  // The server accepts on its own thread. Without this wait the push could return 1 just because
  // the stranger had not been accepted yet.
  ASSERT_TRUE(WaitUntil([&] { return server->Connections("") == 2; }));
  EXPECT_EQ(server->PushNotice("", "Maintenance at noon"), 1);
  const auto notice = alice->Next<TMessageKOVE_RECV_MSG>();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->Struct_msg()->GetFrom_dbid(), -1);
  EXPECT_EQ(notice->Struct_msg()->GetMsg(), "Maintenance at noon");
}

struct SearchCase {
  const char* name;
  // 0 looks through the whole directory, 1 only inside `group`.
  std::int32_t mode;
  std::string first;
  std::string surname;
  std::string group;
  // With 0 here the limit is ignored: in limit_off a limit of 2 still gives four users.
  std::int32_t useLimit;
  std::int32_t limit;
  std::vector<std::int32_t> found;
  // Counts the matches before the limit is applied: with a limit of 2 the limited case finds two
  // users but reports 4.
  std::int32_t total;
};

class Search : public Messaging, public testing::WithParamInterface<SearchCase> {};

TEST_P(Search, FindsUsersByTheStartOfTheirNames) {
  const SearchCase& c = GetParam();
  TMessageKOVE_SEARCH_REQ search;
  search.SetMode(c.mode);
  search.SetName(c.first);
  search.SetSurname(c.surname);
  search.SetGroup(c.group);
  search.SetUseSearchLimit(c.useLimit);
  search.SetSearchLimit(c.limit);
  alice->SendSigned(search);
  const auto reply = alice->Next<TMessageKOVE_SEARCH_REPLY>();
  ASSERT_TRUE(reply);
  std::vector<std::int32_t> found;
  // The list may be null, which leaves `found` empty, as no_match expects.
  for (int i = 0; reply->PrefList() && i < reply->PrefList()->GetCount(); ++i)
    found.push_back(reply->PrefList()->GetKOVEAgentPrefByOrdId(i)->GetDbId());
  EXPECT_EQ(found, c.found);
  EXPECT_EQ(reply->SearchTotCount(), c.total);
}

INSTANTIATE_TEST_SUITE_P(
    Messaging, Search,
    testing::Values(
        SearchCase{"everybody", 0, "", "", "", 1, 100, {kAlice, kBob, kCarol, kDave}, 4},
        SearchCase{"first_name_any_case", 0, "BO", "", "", 1, 100, {kBob}, 1},
        SearchCase{"surname", 0, "", "c", "", 1, 100, {kCarol}, 1},
        SearchCase{"both", 0, "d", "d", "", 1, 100, {kDave}, 1},
        SearchCase{"no_match", 0, "zed", "", "", 1, 100, {}, 0},
        SearchCase{"inside_a_group", 1, "", "", "Sales", 1, 100, {kCarol, kDave}, 2},
        SearchCase{"limited", 0, "", "", "", 1, 2, {kAlice, kBob}, 4},
        SearchCase{"limit_off", 0, "", "", "", 0, 2, {kAlice, kBob, kCarol, kDave}, 4}),
    [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST_F(Messaging, SearchResultsCarryWhatTheDirectoryKnows) {
  auto bob = SignedIn(server->port(), "bob", "builder");
  ASSERT_TRUE(bob);
  TMessageKOVE_SEARCH_REQ search;
  search.SetName("a");
  alice->SendSigned(search);
  const auto reply = alice->Next<TMessageKOVE_SEARCH_REPLY>();
  ASSERT_TRUE(reply && reply->PrefList());
  const TKOVEAgentPref* found = reply->PrefList()->GetKOVEAgentPrefByDbId(kAlice);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetUser(), "alice");
  EXPECT_EQ(found->GetSurname(), "Archer");
  EXPECT_EQ(found->GetMail(), "alice@example.com");
  EXPECT_EQ(found->GetUserCompany(), "Quorvane");
  EXPECT_EQ(found->GetUserComprole(), "Engineer");
  // Reflects her connection rather than anything about the person: 1 because she is signed in.
  EXPECT_EQ(found->GetStatus(), 1);
}

TEST_F(Messaging, GivesTheProfilesAndTheDirectoryGroups) {
  TMessageKOVE_PROFILE_REQ profiles;
  alice->SendSigned(profiles);
  const auto offered = alice->Next<TMessageKOVE_PROFILE_REPLY>();
  ASSERT_TRUE(offered);
  EXPECT_EQ(offered->Profile_list(), (StringList{"basso.", "medio.", "alto."}));
  EXPECT_EQ(offered->Default_prof(), "medio.");

  TMessageKOVE_GROUP_REQ groups;
  alice->SendSigned(groups);
  const auto known = alice->Next<TMessageKOVE_GROUP_REPLY>();
  ASSERT_TRUE(known);
  // Sales has two members, carol and dave, but is named once.
  EXPECT_EQ(known->Group_list(), (StringList{"Engineering", "Sales"}));
}

}  // namespace
