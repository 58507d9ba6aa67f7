// Calls and invitations between agents through the conference server, and the
// media client the session starts for them.
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <optional>

#include "serverlink/session/tcportalslave.h"
#include "support/callevents.h"
#include "support/mediaclientinstallation.h"
#include "support/sessionowner.h"
#include "support/testserver.h"

namespace {

using namespace std::chrono_literals;
using serverlink::TCPortalSlave;
using serverlink::TMessageKOVE_CALL_REPLY;
using serverlink::TMessageKOVE_CALL_REQ;
using serverlink::TMessageKOVE_INVITE_REPLY;
using serverlink::TMessageKOVE_POST_INVITE;
using testsupport::RecordCallEvents;
using testsupport::SessionOwner;
using testsupport::SignedIn;
using testsupport::TestServer;
using testsupport::Texts;
using testsupport::TwoAgents;

// The line of an event, or empty when it was not raised.
std::string EventLine(const SessionOwner& owner, const std::string& prefix) {
  // Passing 0 to rfind lets the match start at the first character only, so this is a "begins
  // with" test. The first matching line wins; a test that minds a repeated event has to use Count
  // instead.
  const auto found = std::find_if(owner.events.begin(), owner.events.end(),
                                  [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  return found == owner.events.end() ? std::string() : *found;
}

// The media client's settings file, where the session reads its port.
struct ClientSettings {
  explicit ClientSettings(const std::string& text) {
    // The file cannot be written until its folder exists, so the path is made first. Both members
    // are already set up when this body runs.
    QDir().mkpath(QString::fromStdString(data.file("quorvane/Client")));
    data.write("quorvane/Client/ConfigZT.ini", text);
  }
  // The order of these two members matters: the folder is created before root reads its path, and
  // root is destroyed before the folder it points to.
  testsupport::TempFolder data;
  testsupport::ScopedEnv root{"QUORVANE_DATA_ROOT", data.path()};
};

// Plays one call from end to end. Alice's status goes 5 (request sent), 6 (accepted, waiting for
// the join) and 3 (in the conference); Bob's goes 7 (ringing) and then 3.
TEST(ConferenceCalls, ACallRunsFromTheRequestToTheMediaClientStartedForIt) {
  // The two dates sit on either side of the switch: 20111220 still gets "-l" and the plain form,
  // 20111221 is the first here to get "-m" and the scrambled one. An installation without a
  // version is treated like the older one.
  const struct {
    std::string tpqVer;
    std::string flag;
    std::string form;
  } cases[] = {{"", "-l", "plain"}, {"20111220", "-l", "plain"}, {"20111221", "-m", "scrambled"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("TPQVer " + c.tpqVer);
    // The installation, the settings and the server are declared before the agents, so they are
    // destroyed after them and outlast both sessions.
    testsupport::MediaClientInstallation installation(c.tpqVer);
    ClientSettings settings("[KRWBconfigHDW]\nwspIPportTalk=9000\n");
    TestServer server;
    ASSERT_TRUE(server.Start());
    TwoAgents agents(server);
    TCPortalSlave& alice = *agents.alice.session;
    TCPortalSlave& bob = *agents.bob.session;

    // Invitees are given as dbids in text form, and "2" is Bob. The guest list may be a null
    // pointer, as it is here.
    auto invitees = Texts({"2"});
    std::unique_ptr<StringList> guests;
    ASSERT_EQ(alice.send_KOVE_CALL_REQ(30, "Weekly review", invitees, guests, "medio."), 0);
    EXPECT_EQ(invitees, nullptr) << "the session took the list";
    EXPECT_EQ(alice.GetStatus(), 5);

    ASSERT_TRUE(agents.alice.WaitForEvent("OnCallReply("));
    EXPECT_EQ(alice.GetStatus(), 6);
    // The room and the request id come with the server's reply, so they can be read only now. The
    // expected texts of the later events are built from them.
    const std::string room = alice.ConfName();
    const std::string reqId = std::to_string(alice.ConfReqId());
    EXPECT_FALSE(room.empty());
    EXPECT_EQ(EventLine(agents.alice, "OnCallReply("), "OnCallReply(0,\"\",\"" + room + "\"," + reqId + ",1)");

    ASSERT_TRUE(agents.bob.WaitForEvent("OnInviteReq("));
    // The invitation repeats what Alice sent (title and 30 minutes) and adds her dbid 1, the room
    // and the same request id that her own reply carried.
    EXPECT_EQ(EventLine(agents.bob, "OnInviteReq("),
              "OnInviteReq(1,\"alice Tester\",\"Weekly review\",\"" + room + "\",30," + reqId + ")");
    EXPECT_EQ(bob.GetStatus(), 7);

    // Bob has to answer with the id from his invitation, which is the one Alice's session holds.
    // His status is 3 as soon as the call returns, before Alice hears of the join.
    ASSERT_TRUE(bob.send_KOVE_INVITE_REPLY(TCPortalSlave::KoveInviteAccept, alice.ConfReqId()));
    EXPECT_EQ(bob.GetStatus(), 3);
    ASSERT_TRUE(agents.alice.WaitForEvent("OnCallJoin("));
    EXPECT_EQ(EventLine(agents.alice, "OnCallJoin("), "OnCallJoin(0," + reqId + ",\"" + room + "\",\"Weekly review\")");
    EXPECT_EQ(alice.GetStatus(), 3);
    // Looked at after Alice's join event, when the server has handled Bob's answer. There must be
    // one room, holding both dbids.
    const auto rooms = server->Rooms();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].participants, (std::set<std::int32_t>{1, 2}));

    // What the main window does on the join.
    alice.StartQuorvane(room, serverlink::QVRoleSupervisor, alice.ReadQuorvanePath(), false, "");
    // The event is checked without waiting, so it has to be raised before StartQuorvane returns.
    // The record below is waited for, because the client is started separately and needs time to
    // leave it.
    EXPECT_EQ(agents.alice.Count("OnStartQV"), 1);
    const auto record = installation.waitForRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->value("argv.1"), c.flag);
    EXPECT_EQ(record->value("form"), c.form);
    // The supervisor role passed to StartQuorvane reaches the client as the text "2".
    EXPECT_EQ(record->value("role"), "2");
    EXPECT_EQ(record->value("user"), "alice");
    EXPECT_EQ(record->value("password"), "secret");
    EXPECT_EQ(record->value("room"), room);
    EXPECT_EQ(record->value("pin"), "");
    EXPECT_EQ(record->value("constant"), "1");
    EXPECT_EQ(record->value("server"), "127.0.0.1");
    // This is the number written into ConfigZT.ini above, so it shows that the port came from the
    // settings file.
    EXPECT_EQ(record->value("port"), "9000");
    // Nothing has closed the client yet. With a count of zero here, the OnQVClose awaited below
    // must come after the close that the test asks for.
    EXPECT_EQ(agents.alice.Count("OnQVClose"), 0);

    ASSERT_TRUE(testsupport::CloseMediaClient());
    EXPECT_TRUE(agents.alice.WaitForEvent("OnQVClose"));
  }
}

// A refused request must leave no trace: the status stays, both lists stay with the caller and no
// message reaches the server.
TEST(ConferenceCalls, CallRequestIsRefusedBeforeAnythingGoesOut) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  // The result names the ground of refusal: -1 for the status, -2 for nobody to call, -4 for the
  // length, -5 for the profile and -6 when none of the invitees can be reached. In "no contacts"
  // the text "x" is not a number, and the ids 3 and 99 do not help either, so the outcome is -6.
  // An empty logged text means the log is not checked.
  const struct {
    const char* name;
    int status;
    std::initializer_list<std::string> invitees;  // Bob (2) is offline
    std::initializer_list<std::string> guests;
    int length;
    std::string profile;
    int result;
    std::string logged;
  } cases[] = {
      {"nobody", 1, {}, {}, 60, "medio.", -2, "WW WARNING: trying to start a conference without call any people (#1)"},
      {"in a conference",
       3,
       {"2"},
       {},
       60,
       "medio.",
       -1,
       "WW WARNING: Impossible to handle the call request because the status is \"In kove conference\" (#1)"},
      {"signed out", 0, {}, {"guest@example.test"}, 60, "medio.", -1, ""},
      {"no length",
       1,
       {"2"},
       {},
       0,
       "medio.",
       -4,
       "!! ERROR in TCPortalSlave.send_KOVE_CALL_REQ(): the conference length is not valid (#1)"},
      {"blank profile",
       1,
       {"2"},
       {},
       60,
       "  ",
       -5,
       "!! ERROR in TCPortalSlave.send_KOVE_CALL_REQ(): the conference profile is not valid"},
      {"offline contact",
       1,
       {"2"},
       {},
       60,
       "medio.",
       -6,
       "WW WARNING: KOVE Agent \"bob\" is not available for a call (#1)"},
      {"no contacts",
       1,
       {"x", "3", "99"},
       {},
       60,
       "medio.",
       -6,
       "!! ERROR in TCPortalSlave.send_KOVE_CALL_REQ(): 'x' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOwner alice;
    ASSERT_TRUE(SignedIn(server, alice, "alice"));
    // Sets the status directly after a normal sign-in, so a case can start in a conference or
    // signed out without playing the steps that lead there.
    alice.session->SetStatus(c.status);
    auto invitees = Texts(c.invitees);
    auto guests = Texts(c.guests);
    EXPECT_EQ(alice.session->send_KOVE_CALL_REQ(c.length, "t", invitees, guests, c.profile), c.result);
    EXPECT_NE(invitees, nullptr) << "the caller keeps its lists";
    EXPECT_NE(guests, nullptr);
    EXPECT_EQ(alice.session->GetStatus(), c.status);
    if (!c.logged.empty()) {
      EXPECT_TRUE(alice.Logged(c.logged));
    }
    // That nothing was sent can be shown only by waiting for a while. The time is kept short
    // because each case spends it.
    EXPECT_EQ(server->WaitFor<TMessageKOVE_CALL_REQ>("alice", 100ms), nullptr);
  }
}

// A call needs no contact if there is a guest, and it may start from status 1 or 4. The title of
// 200 characters is cut to 128, both in the message and in what the session remembers, so the two
// stay equal.
TEST(ConferenceCalls, CallRequestWithGuestsOnlyGoesOutWithTheTitleCut) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  for (const int status : {1, 4}) {
    SCOPED_TRACE(status);
    SessionOwner alice;
    ASSERT_TRUE(SignedIn(server, alice, "alice"));
    alice.session->SetStatus(status);
    auto invitees = Texts({});
    auto guests = Texts({"guest@example.test"});
    ASSERT_EQ(alice.session->send_KOVE_CALL_REQ(60, std::string(200, 'x'), invitees, guests, "medio."), 0);
    // On success the session takes both lists, even the empty one, and the caller's pointers are
    // null afterwards.
    EXPECT_EQ(invitees, nullptr);
    EXPECT_EQ(guests, nullptr);
    EXPECT_EQ(alice.session->GetStatus(), 5);
    const auto request = server->WaitFor<TMessageKOVE_CALL_REQ>("alice");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->Length(), 60);
    EXPECT_EQ(request->Title(), std::string(128, 'x'));
    EXPECT_EQ(alice.session->ConfTitle(), std::string(128, 'x'));
    EXPECT_EQ(request->Profile(), "medio.");
    // value_or makes a list that is absent and one that is present but empty count the same, so
    // these checks do not depend on which of the two the session sends.
    EXPECT_TRUE(request->InvList().value_or(StringList{}).empty());
    EXPECT_TRUE(request->InvAudioList().value_or(StringList{}).empty());
    EXPECT_TRUE(request->InvH323List().value_or(StringList{}).empty());
    EXPECT_EQ(request->InvAnonList(), StringList{"guest@example.test"});
    // Guests are not counted as agents, hence 0 although one person is called.
    EXPECT_TRUE(alice.Logged("There are 0 KOVE Agents invited (#1)"));
  }
}

TEST(ConferenceCalls, OfflineTerminalIsCalledInTheFormTheServerVersionTakes) {
  // Bob's terminal address is "a#b". For the server of 20130930 the entry is his dbid, a "#" and
  // the address with its own "#" written as "__C.C__", which leaves a single "#" in the entry:
  // "2#a__C.C__b". For the server of 20120914 the address goes out unchanged.
  const struct {
    std::string version;
    std::string entry;
  } cases[] = {{"20130930", "2#a__C.C__b"}, {"20120914", "a#b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    conference::ServerOptions options;
    options.version = c.version;
    options.enableH323 = true;
    auto users = testsupport::ThreeUsers();
    users[1].h323 = "a#b";
    TestServer server(options, users);
    ASSERT_TRUE(server.Start());
    // Only Alice signs in. Bob is offline, which without a terminal address would end in -6; with
    // one he is called through the H323 list and left out of the ordinary list.
    SessionOwner alice;
    ASSERT_TRUE(SignedIn(server, alice, "alice"));
    auto invitees = Texts({"2"});
    std::unique_ptr<StringList> guests;
    ASSERT_EQ(alice.session->send_KOVE_CALL_REQ(30, "t", invitees, guests, "medio."), 0);
    const auto request = server->WaitFor<TMessageKOVE_CALL_REQ>("alice");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->InvH323List(), StringList{c.entry});
    EXPECT_TRUE(request->InvList().value_or(StringList{}).empty());
  }
}

// A request that could not be handed over called nobody: the session does
// not wait for a reply to it.
TEST(ConferenceCalls, CallRequestThatCannotBeHandedOverLeavesTheStatus) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner alice;
  ASSERT_TRUE(SignedIn(server, alice, "alice"));
  TCPortalSlave& s = *alice.session;
  // An earlier conference whose values all differ from those of the request below. If the failed
  // request overwrote one of them, the checks at the end would show it.
  s.SetCurrentConf("room-old", 45, Now(), "Old", "alto.");
  ASSERT_EQ(server->Disconnect("alice"), 1);
  ASSERT_TRUE(alice.WaitForEvent("OnDisConnected("));
  // The main window has not caught up yet.
  s.SetCoreConnected(true);
  // With the connected flag forced back on, status 1 and a guest to call, the request passes the
  // earlier checks and fails only when it is handed over.
  s.SetStatus(1);
  auto invitees = Texts({});
  auto guests = Texts({"guest@example.test"});
  EXPECT_EQ(s.send_KOVE_CALL_REQ(30, "New", invitees, guests, "medio."), -1);
  EXPECT_EQ(s.GetStatus(), 1);
  EXPECT_NE(guests, nullptr);
  EXPECT_EQ(s.ConfName(), "room-old");
  EXPECT_EQ(s.ConfLen(), 45);
  EXPECT_EQ(s.ConfTitle(), "Old");
  EXPECT_EQ(s.ConfProfile(), "alto.");
}

// A result of 0 means accepted. callRequest says what is being answered: 1 for a CALL_REQ, 0 for a
// POST_INVITE. The session treats the two differently, as the last steps of the test below show.
conference::WireMessage CallReply(int result, int reqId, const std::string& room, int callRequest) {
  TMessageKOVE_CALL_REPLY reply;
  reply.SetResult(result);
  reply.SetReqId(reqId);
  reply.SetRoom(room);
  reply.SetIsCallReqResp(callRequest);
  return conference::Wire(reply);
}

conference::WireMessage CallJoin(int result, int reqId, const std::string& room) {
  // The message takes ownership of the join record, so the record is filled in first and then
  // moved into the message.
  auto join = std::make_unique<serverlink::TKOVEAgentCallJoin>();
  join->SetJoinResult(result);
  join->SetReqId(reqId);
  join->SetRoom(room);
  serverlink::TMessageKOVE_CALL_JOIN message;
  message.SetCallJoin(std::move(join));
  return conference::Wire(message);
}

// Each step is a message from the server and what the session makes of it.
TEST(ConferenceCalls, RepliesAndJoinsMoveTheCallOnOnlyWhenTheyMatch) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner alice;
  RecordCallEvents(alice);
  ASSERT_TRUE(SignedIn(server, alice, "alice"));
  TCPortalSlave& s = *alice.session;
  // The steps run in order on one session, each starting from the state the last one left. A
  // faulty reply leaves status 5, so the good one can still be accepted and moves it to 6. A join
  // must match both request id 7 and room "r" to move it to 3. Replies to a POST_INVITE raise an
  // event but change neither the status nor the id: after reqid=12 it is still 7.
  const struct {
    const char* name;
    conference::WireMessage message;
    std::string event;  // empty: none
    int status;
    int confReqId;
    std::string confName;
    std::string logged;
  } steps[] = {
      {"a reply before any request", CallReply(0, 7, "r", 1), "", 1, -1, "",
       "WW WARNING: Impossible to handle the call reply because the status is \"Online\" (#1)"},
      {"accepted without a room", CallReply(0, 7, "", 1), "", 5, -1, "",
       "!! ERROR in TCPortalSlave.manage_KOVE_CALL_REPLY(): conference is empty"},
      {"accepted without a request id", CallReply(0, -1, "r", 1), "", 5, -1, "",
       "!! ERROR in TCPortalSlave.manage_KOVE_CALL_REPLY(): reqid is invalid"},
      {"accepted", CallReply(0, 7, "r", 1), "OnCallReply(0,\"\",\"r\",7,1)", 6, 7, "r",
       "The CALL_REQ is accepted with reqid=7 and conference=r (#1)"},
      {"a second reply", CallReply(0, 8, "q", 1), "", 6, 7, "r",
       "WW WARNING: Impossible to handle the call reply because the status is \"Waiting for call join\" (#1)"},
      {"a join of another request", CallJoin(0, 8, "r"), "", 6, 7, "r",
       "!! ERROR: The reqid of the CALL_REQ (7) does not match the reqid of the CALL_JOIN (8)"},
      {"a join of another room", CallJoin(0, 7, "q"), "", 6, 7, "r",
       "!! ERROR: The conference of the CALL_REQ (r) does not match the conference of the CALL_JOIN (q)"},
      {"joined", CallJoin(0, 7, "r"), "OnCallJoin(0,7,\"r\",\"Plan\")", 3, 7, "r",
       "One or more KOVE Agents has accepted your invite in conference=r (reqid=7) (#1)"},
      {"more people refused", CallReply(9, -1, "other", 0), "OnCallReply(9,\"\",\"other\",-1,0)", 3, 7, "r",
       "The POST_INVITE is not accepted: \"All the invited users are unreachable\" (#1)"},
      {"more people accepted", CallReply(0, 12, "r", 0), "OnCallReply(0,\"\",\"r\",12,0)", 3, 7, "r",
       "The POST_INVITE is accepted with reqid=12 and conference=r (#1)"},
  };
  s.SetStatus(1);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    alice.events.clear();
    // Each step waits for the same log line. Without clearing the log first, the line left by the
    // step before would end the wait at once.
    alice.log.clear();
    ASSERT_EQ(server->Push("alice", step.message), 1);
    ASSERT_TRUE(testsupport::WaitForLog(alice, "Received a KOVE base message"));
    // The log line says only that a message came in. The pause gives an unwanted event time to
    // turn up, and comparing the whole list then catches it.
    testsupport::Settle(50ms);
    EXPECT_EQ(alice.events, step.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{step.event});
    EXPECT_EQ(s.GetStatus(), step.status);
    EXPECT_EQ(s.ConfReqId(), step.confReqId);
    EXPECT_EQ(s.ConfName(), step.confName);
    EXPECT_TRUE(alice.Logged(step.logged));
    // What a call request leaves before its reply.
    if (&step == &steps[0]) {
      s.SetStatus(5);
      // The room is still empty, as it becomes known only with the reply. The title "Plan" set
      // here is the one that the join event reports later.
      s.SetCurrentConf("", 30, Now(), "Plan", "medio.");
    }
  }
}

// The call can fail at two points: in the server's reply, or in the join after the invitee has
// refused. Both must end in the same state, with status 1 and no request id, room, length or
// title.
TEST(ConferenceCalls, RefusedCallEndsTheCallAndResetsTheConference) {
  for (const bool serverRefuses : {true, false}) {
    SCOPED_TRACE(serverRefuses ? "the server refuses" : "the invitee refuses");
    auto users = testsupport::ThreeUsers();
    users[0].callEnable = !serverRefuses;
    TestServer server({}, users);
    ASSERT_TRUE(server.Start());
    TwoAgents agents(server);
    TCPortalSlave& alice = *agents.alice.session;
    auto invitees = Texts({"2"});
    std::unique_ptr<StringList> guests;
    ASSERT_EQ(alice.send_KOVE_CALL_REQ(30, "Plan", invitees, guests, "medio."), 0);
    ASSERT_TRUE(agents.alice.WaitForEvent("OnCallReply("));
    if (serverRefuses) {
      // The event passes on the server's own text, while the log line uses the session's wording
      // for the result code, which for 7 is "Unknown".
      EXPECT_EQ(EventLine(agents.alice, "OnCallReply("), "OnCallReply(7,\"You may not start calls\",\"\",-1,1)");
      EXPECT_TRUE(agents.alice.Logged("The CALL_REQ is not accepted: \"Unknown\" (#1)"));
    } else {
      // Both values are copied before Bob refuses. The failed join resets them to -1 and empty,
      // and the expected event could not be built from them afterwards.
      const std::string reqId = std::to_string(alice.ConfReqId());
      const std::string room = alice.ConfName();
      ASSERT_TRUE(agents.bob.WaitForEvent("OnInviteReq("));
      ASSERT_TRUE(agents.bob.session->send_KOVE_INVITE_REPLY(TCPortalSlave::KoveInviteRefuse, alice.ConfReqId()));
      EXPECT_EQ(agents.bob.session->GetStatus(), 1);
      ASSERT_TRUE(agents.alice.WaitForEvent("OnCallJoin("));
      EXPECT_EQ(EventLine(agents.alice, "OnCallJoin("), "OnCallJoin(1," + reqId + ",\"" + room + "\",\"Plan\")");
      EXPECT_TRUE(agents.alice.Logged("Nobody has accepted your invite for the conference \"Plan\" (#1)"));
    }
    EXPECT_EQ(alice.GetStatus(), 1);
    EXPECT_EQ(alice.ConfReqId(), -1);
    EXPECT_EQ(alice.ConfName(), "");
    EXPECT_EQ(alice.ConfLen(), -1);
    EXPECT_EQ(alice.ConfTitle(), "");
    EXPECT_EQ(alice.ConfProfile(), "medio.");
  }
}

// Who invites, into which room.
struct Inviter {
  // The fields are filled by position, as in {3, "carol Tester", "room-12"}, so their order must
  // stay. The defaults describe Alice, and {} stands for her.
  int dbid = 1;
  std::string name = "alice Tester";
  std::string room = "room-9";
};

std::unique_ptr<serverlink::TKOVEAgentInvite> InviteRecord(int reqId, const Inviter& from) {
  auto invite = std::make_unique<serverlink::TKOVEAgentInvite>();
  invite->SetFrom_dbid(from.dbid);
  invite->SetFrom_name(from.name);
  // The title and the length of 30 are the same for all invitations made here; the expected events
  // and log lines below rely on them.
  invite->SetTitle("Plan");
  invite->SetRoom(from.room);
  invite->SetLen(30);
  invite->SetReqId(reqId);
  return invite;
}

// On its own, or inside the news; alice's into "room-9" unless said.
conference::WireMessage Invitation(int reqId, bool byNews, const Inviter& from = {}) {
  // The same record travels either inside a news reply or in a message of its own, so a test can
  // check that the session takes both in the same way.
  if (byNews) {
    serverlink::TMessageKOVE_NEWS_REPLY news;
    news.SetInvite_req(InviteRecord(reqId, from));
    return conference::Wire(news);
  }
  serverlink::TMessageKOVE_INVITE_REQ message;
  message.SetInvite(InviteRecord(reqId, from));
  return conference::Wire(message);
}

TEST(Invitations, AreAnsweredByTheSessionsStatus) {
  // From status 1 the invitation rings and the status becomes 7, whichever way it came. During an
  // own call (5 or 6) the session itself answers 3, and in 2 or 101 it answers 1. In a conference
  // (3) or while another invitation rings (7) it neither reports nor answers.
  const struct {
    int status;
    bool byNews;
    bool reported;
    std::optional<int> answer;  // sent by the session itself
    int statusAfter;
  } cases[] = {
      {1, false, true, std::nullopt, 7},
      {1, true, true, std::nullopt, 7},
      {5, false, false, 3, 5},
      {6, false, false, 3, 6},
      {2, false, false, 1, 2},
      {101, false, false, 1, 2},
      {3, false, false, std::nullopt, 3},
      {7, false, false, std::nullopt, 7},
  };
  TestServer server;
  ASSERT_TRUE(server.Start());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + (c.byNews ? " by news" : ""));
    SessionOwner bob(2);
    RecordCallEvents(bob);
    ASSERT_TRUE(SignedIn(server, bob, "bob"));
    ASSERT_TRUE(bob.session->send_KOVE_CHANGE_ST_REQ(c.status, true));
    ASSERT_EQ(server->Push("bob", Invitation(4242, c.byNews)), 1);
    // This line is logged in each case, even when the invitation is neither reported nor answered,
    // so it is the one point that all of them can wait for.
    ASSERT_TRUE(testsupport::WaitForLog(
        bob,
        "Received an invite from \"alice Tester\" in the conference \"Plan\" (reqid=4242 conference=room-9) (#2)"));
    // An expected answer gets up to 5 seconds. Where none may come, the wait has to run out, so it
    // is kept to 200ms.
    const auto reply = server->WaitFor<TMessageKOVE_INVITE_REPLY>("bob", c.answer ? 5s : 200ms);
    // Catches both a missing answer and an unwanted one. It also means that c.answer holds a value
    // whenever the reply below is not null.
    ASSERT_EQ(reply != nullptr, c.answer.has_value());
    if (reply) {
      EXPECT_EQ(reply->Result(), *c.answer);
      EXPECT_EQ(reply->ReqId(), 4242);
    }
    EXPECT_EQ(bob.Count("OnInviteReq("), c.reported ? 1 : 0);
    if (c.reported) {
      EXPECT_EQ(EventLine(bob, "OnInviteReq("), "OnInviteReq(1,\"alice Tester\",\"Plan\",\"room-9\",30,4242)");
    }
    EXPECT_EQ(bob.session->GetStatus(), c.statusAfter);
  }
}

// A second invitation while the first one rings is not answered; the call
// taken is still the first one, whose room the late join keeps.
TEST(Invitations, OneThatComesWhileAnotherRingsLeavesTheRingingOneAsItWas) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  SessionOwner bob(2);
  RecordCallEvents(bob);
  ASSERT_TRUE(SignedIn(server, bob, "bob"));
  ASSERT_EQ(server->Push("bob", Invitation(4242, false)), 1);
  ASSERT_TRUE(bob.WaitForEvent("OnInviteReq("));
  ASSERT_EQ(server->Push("bob", Invitation(77, false, {3, "carol Tester", "room-12"})), 1);
  ASSERT_TRUE(testsupport::WaitForLog(
      bob, "Received an invite from \"carol Tester\" in the conference \"Plan\" (reqid=77 conference=room-12) (#2)"));
  EXPECT_EQ(bob.Count("OnInviteReq("), 1);

  ASSERT_TRUE(bob.session->send_KOVE_INVITE_REPLY(TCPortalSlave::KoveInviteAccept, 4242));
  // These two calls put the accepted call on the list of lost calls, where the caller and room the
  // session has kept can be read. Had the second invitation replaced the first, Carol and
  // "room-12" would appear there.
  bob.session->BackDoorInviteOK();
  bob.session->AppendLostCallFromBackDoor(false, false);
  const auto all = bob.session->GetLostCallAll();
  ASSERT_TRUE(all && all->GetKOVEAgentCallLostByOrdId(0));
  const serverlink::TKOVEAgentCallLost& taken = *all->GetKOVEAgentCallLostByOrdId(0);
  EXPECT_EQ(taken.GetDbidCalling(), 1);
  EXPECT_EQ(taken.GetNameCalling(), "alice Tester");
  EXPECT_EQ(taken.GetNameConf(), "room-9");
}

TEST(Invitations, AnswerIsSentOnlyWhileAnInvitationCanBeOpen) {
  // Only from status 7 does an answer change the status: 0 leads to 3, while 1 and 2 lead back to
  // 1. In 6 and 2 the answer is sent and the status kept, which is what the automatic answers
  // need. Nothing is sent from status 1 or for request id -1.
  const struct {
    int status;
    int answer;
    int reqId;
    bool sent;
    int statusAfter;
  } cases[] = {
      {7, 0, 50, true, 3}, {7, 1, 50, true, 1},  {7, 2, 50, true, 1},  {6, 3, 50, true, 6},
      {2, 1, 50, true, 2}, {1, 0, 50, false, 1}, {7, 0, -1, false, 7},
  };
  TestServer server;
  ASSERT_TRUE(server.Start());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " answer " + std::to_string(c.answer));
    SessionOwner bob(2);
    ASSERT_TRUE(SignedIn(server, bob, "bob"));
    bob.session->SetStatus(c.status);
    EXPECT_EQ(bob.session->send_KOVE_INVITE_REPLY(c.answer, c.reqId), c.sent);
    const auto reply = server->WaitFor<TMessageKOVE_INVITE_REPLY>("bob", c.sent ? 5s : 200ms);
    ASSERT_EQ(reply != nullptr, c.sent);
    if (reply) {
      EXPECT_EQ(reply->Result(), c.answer);
    }
    EXPECT_EQ(bob.session->GetStatus(), c.statusAfter);
  }
}

TEST(ConferenceCalls, MorePeopleAreInvitedForWhatIsLeftOfTheConference) {
  // With mailOnly set, only the guests count: "no guest" names Bob and still gets -2. Without it a
  // guest is not enough, so "nobody" gets -2 too, and "nobody reachable" gets -6 although a guest
  // is given.
  const struct {
    const char* name;
    int status;
    int length;
    bool mailOnly;
    std::initializer_list<std::string> invitees;
    std::initializer_list<std::string> guests;
    int result;
  } cases[] = {
      {"invitee", 3, 30, false, {"2"}, {"guest@example.test"}, 0},
      {"guest only", 3, 30, true, {}, {"guest@example.test"}, 0},
      {"not in a conference", 1, 30, false, {"2"}, {}, -1},
      {"nobody", 3, 30, false, {}, {"guest@example.test"}, -2},
      {"no guest", 3, 30, true, {"2"}, {}, -2},
      {"no length", 3, 0, false, {"2"}, {}, -4},
      {"nobody reachable", 3, 30, false, {"3"}, {"guest@example.test"}, -6},
  };
  TestServer server;
  ASSERT_TRUE(server.Start());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwoAgents agents(server);
    TCPortalSlave& alice = *agents.alice.session;
    alice.SetStatus(c.status);
    // Begun 40 minutes ago.
    alice.SetCurrentConf("room-z", c.length, Now() - 40.0 / 1440, "Plan", "alto.");
    auto invitees = Texts(c.invitees);
    auto guests = Texts(c.guests);
    ASSERT_EQ(alice.send_KOVE_POST_INVITE(invitees, guests, c.mailOnly), c.result);
    // The lists change hands exactly when the invitation goes out; after a refusal the caller
    // still has both.
    EXPECT_EQ(invitees == nullptr, c.result == 0);
    EXPECT_EQ(guests == nullptr, c.result == 0);
    EXPECT_EQ(alice.GetStatus(), c.status);
    const auto request = server->WaitFor<TMessageKOVE_POST_INVITE>("alice", c.result == 0 ? 5s : 100ms);
    ASSERT_EQ(request != nullptr, c.result == 0);
    if (!request) continue;
    // Times count in days, so 40.0 / 1440 is 40 minutes. Of a 30-minute conference begun 40
    // minutes ago, 30 - 40 = -10 minutes are left, and that goes out as it is, not raised to zero.
    EXPECT_EQ(request->Length(), -10);
    EXPECT_EQ(request->AgentConfName(), "room-z");
    EXPECT_EQ(request->Title(), "Plan");
    EXPECT_EQ(request->Profile(), "alto.");
    EXPECT_EQ(request->InvList().value_or(StringList{}), c.mailOnly ? StringList{} : StringList{"2"});
    EXPECT_EQ(request->InvAnonList(), StringList{"guest@example.test"});
  }
}

TEST(ConferenceCalls, WithdrawnCallReachesBothSidesAndTheMediaClientCloseReachesTheOtherAgent) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  TwoAgents agents(server);
  // A second session signed in as the same user. It shows later who receives the request to close
  // the media client.
  SessionOwner aliceElsewhere;
  RecordCallEvents(aliceElsewhere);
  ASSERT_TRUE(SignedIn(server, aliceElsewhere, "alice"));

  auto invitees = Texts({"2"});
  std::unique_ptr<StringList> guests;
  ASSERT_EQ(agents.alice.session->send_KOVE_CALL_REQ(30, "Plan", invitees, guests, "medio."), 0);
  ASSERT_TRUE(agents.bob.WaitForEvent("OnInviteReq("));
  // Sent after Bob's invitation has arrived, so there is a ringing call to withdraw. Both sides
  // are told, each with different arguments.
  ASSERT_TRUE(agents.alice.session->send_KOVE_STOP_CALL());
  ASSERT_TRUE(agents.bob.WaitForEvent("OnStopCall("));
  EXPECT_EQ(EventLine(agents.bob, "OnStopCall("), "OnStopCall(-1,1)");
  ASSERT_TRUE(agents.alice.WaitForEvent("OnStopCall("));
  EXPECT_EQ(EventLine(agents.alice, "OnStopCall("), "OnStopCall(1,0)");

  ASSERT_TRUE(agents.alice.session->send_KOVE_KILL_CLIENTZT());
  EXPECT_TRUE(aliceElsewhere.WaitForEvent("OnKillClientZT"));
  // Checked after the other session has received the event, so the server has already passed the
  // request on. The session that sent it must not get it back.
  EXPECT_EQ(agents.alice.Count("OnKillClientZT"), 0);
}

}  // namespace
