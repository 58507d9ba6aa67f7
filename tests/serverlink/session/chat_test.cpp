// Chat between two signed-in users through the server, what the session
// refuses to send, and how it takes messages from contacts, from others and
// from the server itself.
#include "serverlink/session/tcportalslave.h"
#include "support/sessionowner.h"
#include "support/testserver.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using serverlink::TKOVEAgentMsg;
using serverlink::TMessageKOVE_RECV_MSG;
using serverlink::TMessageKOVE_SEND_MSG;
using testsupport::SessionOwner;
using testsupport::Settle;
using testsupport::TestServer;

using Events = std::vector<std::string>;

// The receiver is fixed as dbid 1, Alice, because the tests push these messages to her. A fromDbId
// of -1 stands for the server itself.
conference::WireMessage Chat(int fromDbId, const std::string& fromName, const std::string& text) {
  auto record = std::make_unique<TKOVEAgentMsg>();
  record->SetFrom_dbid(fromDbId);
  record->SetTo_dbid(1);
  record->SetFrom_name(fromName);
  record->SetFrom_mail(fromName + "@example.test");
  record->SetMsg(text);
  TMessageKOVE_RECV_MSG message;
  message.SetStruct_msg(std::move(record));
  return conference::Wire(message);
}

TEST(Chat, TwoSignedInContactsWriteToEachOther) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner alice(1);
  SessionOwner bob(2);
  ASSERT_TRUE(testsupport::SignedIn(server, alice, "alice"));
  ASSERT_TRUE(testsupport::SignedIn(server, bob, "bob"));
  // Signing in can raise events of its own. They are dropped here because the check further down
  // compares Alice's whole list with a single message.
  alice.events.clear();

  // Leading blanks and the 8-bit text travel as typed.
  ASSERT_TRUE(alice.session->send_KOVE_SEND_MSG(2, "  Gr\xFC\xDF" "e \xA7 1"));
  ASSERT_TRUE(bob.WaitForEvent("OnMessageRcv("));
  // The literal is split after \xDF because a hex escape takes in all hex digits that follow it,
  // and the "e" would otherwise become part of the number.
  EXPECT_EQ(bob.events, Events{"OnMessageRcv(1,\"alice Tester\",\"  Gr\xFC\xDF" "e \xA7 1\",0,0)"});
  EXPECT_TRUE(alice.Logged("Send a message to \"bob\" (#1)"));

  ASSERT_TRUE(bob.session->send_KOVE_SEND_MSG(1, "hi"));
  ASSERT_TRUE(alice.WaitForEvent("OnMessageRcv("));
  EXPECT_EQ(alice.events, Events{"OnMessageRcv(2,\"bob Tester\",\"hi\",0,0)"});

  // A contact is no chat partner besides; the name is the one the message carries.
  EXPECT_TRUE(alice.Logged("The KOVE Agent \"bob Tester\" is already present in the preferred list"));
  // Goes with the check above: a sender found among the contacts must not be put on the second
  // list as well.
  EXPECT_EQ(alice.CountLogged("Add the KOVE Agent \"bob Tester\" to the _KOVEAgentMsgList list"), 0);
}

TEST(Chat, AMessageToAContactWhoIsAwayComesBackAsTheServersNotice) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner alice;
  ASSERT_TRUE(testsupport::SignedIn(server, alice, "alice"));

  // The send succeeds because the session handed the message over. That Bob is away shows only
  // later, in a message from dbid -1 named "Server", which has 1 where a user's message has 0.
  ASSERT_TRUE(alice.session->send_KOVE_SEND_MSG(2, "are you there?"));
  ASSERT_TRUE(alice.WaitForEvent("OnMessageRcv("));
  EXPECT_EQ(alice.events, Events{"OnMessageRcv(-1,\"Server\",\"bob Tester is not connected: the message is not delivered\",1,0)"});
}

TEST(Chat, WhatIsNotSent) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner alice;
  ASSERT_TRUE(testsupport::SignedIn(server, alice, "alice"));
  const struct {
    const char* name;
    int to;
    std::string text;
    std::string logged;
    int level;
  } cases[] = {
      {"blank text", 2, " \t  \t", "WW WARNING: The message to send is empty (#1)", 4},
      {"empty text", 2, "", "WW WARNING: The message to send is empty (#1)", 4},
      {"not a contact", 3, "hello carol", "!! ERROR: The KOVE Agent with dbid=3 is not in the _KOVEAgentPrefList", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first two cases expect the same warning, so an old log would let the second one pass
    // without logging anything.
    alice.log.clear();
    EXPECT_FALSE(alice.session->send_KOVE_SEND_MSG(c.to, c.text));
    EXPECT_TRUE(alice.Logged(c.logged));
  }
  // One look after the loop covers all three cases: had one of them sent something, the message
  // would be found here.
  EXPECT_FALSE(server->Next("alice", serverlink::KOVE_SEND_MSG, 300ms).has_value());

  // Only the session's own flag is switched off; the test does not cut the link. The refusal
  // therefore has to come from the flag.
  alice.session->SetCoreConnected(false);
  EXPECT_FALSE(alice.session->send_KOVE_SEND_MSG(2, "later"));
  EXPECT_TRUE(alice.Logged("XX ERROR in TCPortalSlave.send_KOVE_SEND_MSG(): _CPortalSlave #1 is not connected"));
  EXPECT_FALSE(server->Next("alice", serverlink::KOVE_SEND_MSG, 300ms).has_value());
}

TEST(Chat, TheSentMessageCarriesTheSessionAndTheReceiver) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner alice;
  ASSERT_TRUE(testsupport::SignedIn(server, alice, "alice"));
  ASSERT_TRUE(alice.session->send_KOVE_SEND_MSG(2, "text"));
  const auto sent = server->WaitFor<TMessageKOVE_SEND_MSG>("alice");
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->DbId(), 1);
  EXPECT_EQ(sent->To_dbid(), 2);
  EXPECT_EQ(sent->Msg(), "text");
  // Checked on its own because two empty cookies would also compare equal in the next line.
  EXPECT_FALSE(sent->Cookie().empty());
  EXPECT_EQ(sent->Cookie(), server->User("alice")->cookies.at(0));
}

TEST(Chat, MessagesReceived) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner alice;
  ASSERT_TRUE(testsupport::SignedIn(server, alice, "alice"));
  const std::string carolAdded = "Add the KOVE Agent \"carol\" to the _KOVEAgentMsgList list";
  // The cases share one session and their order matters. Carol's first message puts her on the
  // list, so the second must not add her again. A blank name is only warned about and the message
  // is still delivered, while a blank text is dropped. The id -1 is accepted with the name
  // "Server" and refused with another one.
  const struct {
    const char* name;
    conference::WireMessage message;
    Events events;
    std::string logged;  // empty: nothing in particular
    std::string notLogged;
  } cases[] = {
      {"from a contact", Chat(2, "bob", "hello"), {"OnMessageRcv(2,\"bob\",\"hello\",0,0)"},
       "The KOVE Agent \"bob\" is already present in the preferred list", ""},
      {"first from a stranger", Chat(3, "carol", "hi alice"), {"OnMessageRcv(3,\"carol\",\"hi alice\",0,0)"},
       carolAdded, ""},
      {"again from the stranger", Chat(3, "carol", "still me"), {"OnMessageRcv(3,\"carol\",\"still me\",0,0)"}, "",
       carolAdded},
      {"without a name", Chat(4, " ", "who am I"), {"OnMessageRcv(4,\" \",\"who am I\",0,0)"},
       "WW WARNING: Received a message from the KOVE Agent with dbid=4 and an empty name (#1)", ""},
      {"empty text", Chat(2, "bob", " \t "), {},
       "WW WARNING: Received an empty message from the KOVE Agent with dbid=2 (#1)", ""},
      {"from the server", Chat(-1, "Server", "maintenance at noon"),
       {"OnMessageRcv(-1,\"Server\",\"maintenance at noon\",1,0)"}, "", ""},
      {"no id but not the server", Chat(-1, "Mallory", "trust me"), {},
       "!! ERROR: Received a message from an invalid dbid (-1)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    alice.events.clear();
    alice.log.clear();
    ASSERT_EQ(server->Push("alice", c.message), 1);
    // The awaited line is logged for dropped messages too, so it works for each case. The pause
    // after it leaves time for an event that should not come.
    ASSERT_TRUE(testsupport::RunUntil([&] { return alice.Logged("Received a KOVE_RECV_MSG message"); }));
    Settle(50ms);
    EXPECT_EQ(alice.events, c.events);
    if (!c.logged.empty()) {
      EXPECT_TRUE(alice.Logged(c.logged));
    }
    if (!c.notLogged.empty()) {
      EXPECT_FALSE(alice.Logged(c.notLogged));
    }
  }
}

// The trace line of a received message holds its whole body: it is there at
// the trace level and not at the level above.
TEST(Chat, AReceivedMessageIsTracedOnlyAtTheTraceLevel) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner alice;
  ASSERT_TRUE(testsupport::SignedIn(server, alice, "alice"));
  for (const int level : {1, 2}) {
    SCOPED_TRACE(level);
    alice.session->SetLogLevel(level);
    alice.log.clear();
    alice.events.clear();
    ASSERT_EQ(server->Push("alice", Chat(2, "bob", "hello")), 1);
    // Once the event is there the message has been handled, so a missing trace line at level 2
    // does not just mean that the log was read too early.
    ASSERT_TRUE(alice.WaitForEvent("OnMessageRcv("));
    int traced = 0;
    for (const auto& entry : alice.log)
      if (entry.text.starts_with("Process KOVE_RECV_MSG(")) ++traced;
    EXPECT_EQ(traced, level == 1 ? 1 : 0);
  }
}

// The server takes the frames and acknowledges none, so they pile up behind
// the first: a message the full queue refuses is reported as not sent.
TEST(Chat, AMessageTheFullQueueRefusesIsNotSent) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner alice;
  ASSERT_TRUE(testsupport::SignedIn(server, alice, "alice"));
  alice.log.clear();
  alice.session->SetOnServerLog({});  // a hundred thousand entries are no use here
  conference::LinkFaults silent;
  silent.withholdAcks = true;
  ASSERT_EQ(server->SetLinkFaults("alice", silent), 1);

  // Without acknowledgements no place in the queue is freed, so exactly kSendQueueLimit messages
  // fit, including the first one already taken by the server. The next one must return false. The
  // count printed on failure tells how many got in.
  for (std::size_t sent = 0; sent < serverlink::kSendQueueLimit; ++sent)
    ASSERT_TRUE(alice.session->send_KOVE_SEND_MSG(2, "hello")) << sent;
  EXPECT_FALSE(alice.session->send_KOVE_SEND_MSG(2, "one too many"));
}

}  // namespace
