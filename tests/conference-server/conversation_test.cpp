// Two agents built as the agent is built, from the message catalogue and the
// transport, talking through the server.

#include "support/agentclient.h"
#include "support/serverfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace servertest;
using namespace serverlink;

// Signs in two full agent clients and passes presence and chat between them through the server.
// Alice comes first, so bob's later sign-in reaches her as a presence change. Her chat message
// then arrives at bob with her name and mail address filled in, and his new status travels back to
// her. The last check compares that status with the server's own record.
TEST(Conversation, TwoAgentsChatAndSeeEachOthersPresence) {
  auto server = StartServer(QuietOptions());
  ASSERT_TRUE(server);
  AgentClient alice(server->port());
  AgentClient bob(server->port());
  ASSERT_EQ(alice.SignIn("alice", "wonder"), 0);
  ASSERT_EQ(bob.SignIn("bob", "builder"), 0);

  const auto online = alice.Await<TMessageKOVE_PREF_REFRESH>();
  ASSERT_TRUE(online);
  ASSERT_TRUE(online->Pref_diff());
  ASSERT_EQ(online->Pref_diff()->GetCount(), 1);
  EXPECT_EQ(online->Pref_diff()->GetKOVEAgentPrefDiffByOrdId(0)->GetDbId(), kBob);
  EXPECT_EQ(online->Pref_diff()->GetKOVEAgentPrefDiffByOrdId(0)->GetStatus(), 1);
  EXPECT_EQ(online->Complete(), 0);

  TMessageKOVE_SEND_MSG chat;
  chat.SetTo_dbid(kBob);
  // The $ and = have to arrive unchanged, which the comparison on bob's side checks.
  chat.SetMsg("Ready? 5$ = go");
  alice.SendSigned(chat);
  const auto received = bob.Await<TMessageKOVE_RECV_MSG>();
  ASSERT_TRUE(received);
  ASSERT_TRUE(received->Struct_msg());
  EXPECT_EQ(received->Struct_msg()->GetFrom_dbid(), kAlice);
  EXPECT_EQ(received->Struct_msg()->GetTo_dbid(), kBob);
  EXPECT_EQ(received->Struct_msg()->GetFrom_name(), "Alice Archer");
  EXPECT_EQ(received->Struct_msg()->GetFrom_mail(), "alice@example.com");
  EXPECT_EQ(received->Struct_msg()->GetMsg(), "Ready? 5$ = go");
  EXPECT_EQ(received->FromMe(), 0);

  TMessageKOVE_CHANGE_ST_REQ busy;
  busy.SetStatus(2);
  bob.SendSigned(busy);
  const auto change = alice.Await<TMessageKOVE_PREF_REFRESH>();
  ASSERT_TRUE(change);
  ASSERT_TRUE(change->Pref_diff());
  // Just the user who changed is listed, not alice's other contacts.
  ASSERT_EQ(change->Pref_diff()->GetCount(), 1);
  EXPECT_EQ(change->Pref_diff()->GetKOVEAgentPrefDiffByOrdId(0)->GetDbId(), kBob);
  EXPECT_EQ(change->Pref_diff()->GetKOVEAgentPrefDiffByOrdId(0)->GetStatus(), 2);
  EXPECT_EQ(server->User("bob")->presence, 2);
}

}  // namespace
