// A user who answers chat by himself: online without an agent.

#include "support/rawclient.h"
#include "support/serverfixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace servertest;
using namespace serverlink;

const std::string kAnswer = "Out of office; back on Monday";

std::unique_ptr<conference::ConferenceServer> ServerWithAnsweringBob() {
  std::string users = kUsersFile;
  const std::string bob = "login=bob\n";
  users.insert(users.find(bob) + bob.size(), "autoreply=" + kAnswer + "\n");
  std::string error;
  auto parsed = conference::ParseUsers(users, error);
  EXPECT_TRUE(parsed) << error;
  if (!parsed) return nullptr;
  auto server = std::make_unique<conference::ConferenceServer>(conference::ServerOptions{}, std::move(*parsed));
  EXPECT_TRUE(server->Start(error)) << error;
  return server;
}

TEST(AutoReply, TheUserIsOnlineWithoutAnAgentAndAnswersEachMessage) {
  auto server = ServerWithAnsweringBob();
  ASSERT_TRUE(server);
  auto alice = SignedIn(server->port(), "alice", "wonder");
  ASSERT_TRUE(alice);
  EXPECT_EQ(server->User("bob")->presence, 1);
  for (const char* text : {"hello", "still there?"}) {
    TMessageKOVE_SEND_MSG chat;
    chat.SetTo_dbid(kBob);
    chat.SetMsg(text);
    alice->SendSigned(chat);
    const auto answer = alice->Next<TMessageKOVE_RECV_MSG>();
    ASSERT_TRUE(answer && answer->Struct_msg());
    EXPECT_EQ(answer->Struct_msg()->GetFrom_dbid(), kBob);
    EXPECT_EQ(answer->Struct_msg()->GetTo_dbid(), kAlice);
    EXPECT_EQ(answer->Struct_msg()->GetMsg(), kAnswer);
    EXPECT_EQ(answer->FromMe(), 0);
  }
}

}  // namespace
