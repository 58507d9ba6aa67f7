// Contacts by consent: a server in contact-request mode asks the other user
// first, and both users follow every change of the request.

#include "support/rawclient.h"
#include "support/serverfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace servertest;
using namespace serverlink;

// Follows contact requests from alice to dave on a server with contactRequests switched on.
// AliceAsksDave saves a contact list with dave added, Respond sends a decision on the request, and
// NextChange boils each notice down to a RequestChange that can be compared whole. Both clients
// get their own notices, so a test has to read the first ones before it can look for later ones.
// The server's user records confirm the result.
struct RequestChange {
  std::int32_t operation = -1;
  std::int32_t direction = -1;
  std::int32_t other = -1;
  std::string name;
  std::string text;
  std::int32_t status = -1;

  // Compares all six fields, so one EXPECT_EQ checks a whole notice.
  bool operator==(const RequestChange&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print both sides of a
// failed comparison.
std::ostream& operator<<(std::ostream& out, const RequestChange& c) {
  return out << "op " << c.operation << " dir " << c.direction << " other " << c.other << " \""
             << c.name << "\" \"" << c.text << "\" status " << c.status;
}

class ContactRequests : public testing::Test {
 protected:
  void SetUp() override {
    conference::ServerOptions options = QuietOptions();
    options.contactRequests = true;
    server = StartServer(options);
    ASSERT_TRUE(server);
    alice = SignedIn(server->port(), "alice", "wonder");
    dave = SignedIn(server->port(), "dave", "diver");
    ASSERT_TRUE(alice && dave);
  }

  // alice keeps her contacts and asks dave.
  void AliceAsksDave() {
    TMessageKOVE_SAVE_PREF_REQ save;
    // The list is the whole of what alice wants to keep: 1002 and 1003 are her contacts already,
    // so 1004, dave, is the one addition that needs consent.
    save.SetUser_list(StringList{"1002", "1003", "1004"});
    save.SetContact_msg("Shall we?");
    save.SetFinal(1);
    alice->SendSigned(save);
  }

  // Sender and receiver name the request, while who is the client that responds. They are separate
  // so that a test can let the wrong side respond.
  void Respond(RawClient& who, std::int32_t sender, std::int32_t receiver, std::int32_t response) {
    TMessageKOVE_RESPONSE_NEW_CONTACT answer;
    answer.SetDbId_sender(sender);
    answer.SetDbId_receiver(receiver);
    answer.SetResponse(response);
    who.SendSigned(answer);
  }

  // The one request a change names.
  static std::optional<RequestChange> NextChange(RawClient& client,
                                                 std::chrono::milliseconds timeout = 5s) {
    const auto change = client.Next<TMessageKOVE_INVITE_NEW_CONTACT>(timeout);
    // Nullopt covers silence, a notice without a list and a list of any length but one.
    if (!change || !change->Inv_New_Contact() || change->Inv_New_Contact()->GetCount() != 1)
      return std::nullopt;
    const TKOVEAgentInvNewContact* request =
        change->Inv_New_Contact()->GetKOVEAgentInvNewContactByOrdId(0);
    // The values must follow the field order of RequestChange, as they are matched by position.
    return RequestChange{change->Operation(),   change->Direction(),  request->GetDbIdInv(),
                         request->GetNameInv(), request->GetMsgInv(), request->GetStatusReq()};
  }

  std::unique_ptr<conference::ConferenceServer> server;
  std::unique_ptr<RawClient> alice;
  std::unique_ptr<RawClient> dave;
};

TEST_F(ContactRequests, AnAcceptedRequestMakesBothContacts) {
  AliceAsksDave();
  const auto stored = alice->Next<TMessageKOVE_SAVE_PREF_REPLY>();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Pref_diff()->GetCount(), 2) << "dave is no contact before he accepts";
  // Operation 0 announces a new request. Direction 0 is the sender's view and 1 the receiver's,
  // and each side is given the other user's id and name.
  EXPECT_EQ(NextChange(*alice), (RequestChange{0, 0, kDave, "Dave Dunn", "Shall we?", 0}));
  EXPECT_EQ(NextChange(*dave), (RequestChange{0, 1, kAlice, "Alice Archer", "Shall we?", 0}));
  EXPECT_EQ(server->User("alice")->requestsSent.size(), 1u);
  EXPECT_EQ(server->User("dave")->requestsReceived.size(), 1u);

  Respond(*dave, kAlice, kDave, 1);
  // Operation 1 takes the request off both lists; a withdrawal is reported the same way.
  EXPECT_EQ(NextChange(*alice), (RequestChange{1, 0, kDave, "Dave Dunn", "Shall we?", 0}));
  EXPECT_EQ(NextChange(*dave), (RequestChange{1, 1, kAlice, "Alice Archer", "Shall we?", 0}));
  // Dave saved nothing himself, so the server sends him his new list, now holding alice.
  const auto list = dave->Next<TMessageKOVE_FORCE_PREF>();
  ASSERT_TRUE(list && list->PrefList());
  EXPECT_EQ(list->PrefList()->GetCount(), 1);
  EXPECT_EQ(list->PrefList()->GetKOVEAgentPrefByOrdId(0)->GetDbId(), kAlice);
  EXPECT_EQ(list->Final(), 1);
  EXPECT_EQ(server->User("alice")->contacts, (std::vector<std::int32_t>{kBob, kCarol, kDave}));
  EXPECT_EQ(server->User("dave")->contacts, std::vector<std::int32_t>{kAlice});
  EXPECT_TRUE(server->User("alice")->requestsSent.empty());
}

TEST_F(ContactRequests, ALockedRequestCannotBeAcceptedUntilUnlocked) {
  AliceAsksDave();
  ASSERT_TRUE(NextChange(*dave));
  Respond(*dave, kAlice, kDave, 3);
  // Operation 3 reports a changed status: 3 while locked, and 0 again after response 4 unlocks it.
  EXPECT_EQ(NextChange(*dave), (RequestChange{3, 1, kAlice, "Alice Archer", "Shall we?", 3}));
  Respond(*dave, kAlice, kDave, 1);
  EXPECT_FALSE(NextChange(*dave, 300ms));
  EXPECT_EQ(server->User("dave")->contacts.size(), 0u);
  // alice asking again changes nothing while the request stands.
  ASSERT_TRUE(NextChange(*alice));
  AliceAsksDave();
  // Her first notice was read just above, so this silence also shows that alice was not told of
  // the lock.
  EXPECT_FALSE(NextChange(*alice, 300ms));

  Respond(*dave, kAlice, kDave, 4);
  EXPECT_EQ(NextChange(*dave), (RequestChange{3, 1, kAlice, "Alice Archer", "Shall we?", 0}));
}

TEST_F(ContactRequests, OnlyTheSenderWithdrawsAndOnlyTheReceiverAnswers) {
  AliceAsksDave();
  ASSERT_TRUE(NextChange(*alice));
  ASSERT_TRUE(NextChange(*dave));
  // Each side tries what belongs to the other: dave sends the withdrawal, 0, and alice sends 2.
  // Neither may produce a notice; the same 0 from alice then works.
  Respond(*dave, kAlice, kDave, 0);
  Respond(*alice, kAlice, kDave, 2);
  EXPECT_FALSE(NextChange(*dave, 300ms));
  Respond(*alice, kAlice, kDave, 0);
  EXPECT_EQ(NextChange(*dave), (RequestChange{1, 1, kAlice, "Alice Archer", "Shall we?", 0}));
  EXPECT_TRUE(server->User("dave")->requestsReceived.empty());
}

TEST_F(ContactRequests, SignInBringsBothListsWhole) {
  AliceAsksDave();
  ASSERT_TRUE(NextChange(*dave));
  // A second agent for dave, so that the lists come from the sign-in and not from the notice his
  // first agent has read.
  RawClient later(server->port());
  ASSERT_EQ(later.SignIn("dave", "diver"), 0);
  for (const std::int32_t direction : {0, 1}) {
    const auto list = later.Next<TMessageKOVE_INVITE_NEW_CONTACT>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Operation(), 2);
    EXPECT_EQ(list->Direction(), direction);
    // Dave has sent no request and received one, so direction 0 must be empty and direction 1 must
    // hold one entry. A missing list counts as empty.
    const int expected = direction == 1 ? 1 : 0;
    EXPECT_EQ(list->Inv_New_Contact() ? list->Inv_New_Contact()->GetCount() : 0, expected);
  }
}

}  // namespace
