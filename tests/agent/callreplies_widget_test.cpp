// What the server answers to a call: the reply to the request or to an
// invitation into the running conference, and the join.
#include "support/agentfixture.h"
#include "support/callpeer.h"

#include <QLabel>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include "agent/dialogs/confkove.h"
#include "foundation/texts.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::AgentSession;
using agenttest::BoxAnswerer;
using agenttest::CallPeer;
using agenttest::Warning;
using agenttest::WarningIsRed;
using serverlink::TMessageKOVE_CHANGE_ST_REQ;
using testsupport::RunUntil;

// The special values are negative so that they cannot meet a text id, which is zero or more.
constexpr int kNone = -1;        // no text at all
constexpr int kServerText = -2;  // the text the server sent
constexpr int kLogged = -3;      // only a log line
constexpr int kPreCall = 2;      // do not disturb before the call

// One row feeds both tests below: callText is expected for a reply to the call request, inviteText
// for a reply to an invitation. kLogged goes with a `log` line and, like kNone, leaves the warning
// empty.
struct ReplyCase {
  int result;
  int callText;
  int inviteText;
  const char* log = nullptr;  // what a reply that cannot come is logged as
};

// GoogleTest finds this by argument lookup and names the result in a failure instead of dumping
// the struct's bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << "result " << c.result; }

class SignedInAlice : public testing::Test {
 protected:
  void SetUp() override {
    agent.WriteSettings();
    agent.Start();
    ASSERT_TRUE(agent.SignIn("alice"));
  }

  // The session and the window in the presence a reply is taken in.
  void Waiting(int state) {
    // The state is set in both places the tests read it from, and the old warning is cleared so
    // that a text seen later comes from the reply.
    auto&& p = AM->PerSession(1);
    p.FMYStateBeforeCall = kPreCall;
    p.FMYState = state;
    AgentSession().SetStatus(state);
    AM->WarnMsg->clear();
  }

  // A failed ASSERT leaves this helper but not the calling test, which runs on and is marked as
  // failed.
  void Reply(int result, int callRequestReply, const std::string& room = "room-9", int reqid = 41) {
    ASSERT_EQ(agenttest::PushCallReply(agent, result, callRequestReply, room, reqid), 1);
  }

  // Takes text ids and kServerText; the tests sort out kNone and kLogged before calling it.
  static QString TextOf(int id) { return id == kServerText ? QStringLiteral("Not today") : MSG_LKoveMsgStr(id, 0); }

  AgentFixture agent;
};

class ServerReplies : public SignedInAlice, public testing::WithParamInterface<ReplyCase> {};

// Any reply must end the waiting state 5. Result 0 leads on to 6; result 1 shows text 22 in red
// and returns to 2; result 6 shows nothing, logs one line and returns to 2 as well.
TEST_P(ServerReplies, ReplyToTheCallRequest) {
  const ReplyCase c = GetParam();
  Waiting(5);
  Reply(c.result, 1);
  ASSERT_TRUE(RunUntil([] { return AgentSession().GetStatus() != 5; }));
  // The status may change before the warning is set, so late texts get time to arrive, above all
  // where none is expected.
  testsupport::Settle(100ms);
  if (c.callText >= 0 || c.callText == kServerText) {
    EXPECT_EQ(Warning(), TextOf(c.callText));
    EXPECT_TRUE(WarningIsRed());
  } else {
    EXPECT_EQ(Warning(), QString());
  }
  if (c.log) {
    EXPECT_EQ(agent.CountLogged(std::string("ERROR in TAgentKove.OnServerCallReply(): ") + c.log), 1);
  }
  // Whatever went wrong, the user is no longer waiting.
  EXPECT_EQ(AM->PerSession(1).FMYState, c.result == 0 ? 6 : kPreCall);
}

// The same results while a conference runs in state 3, which no reply may change. Result 0 shows
// text 304 without red, the refusals show theirs in red, and result 15 shows nothing.
TEST_P(ServerReplies, ReplyToAnInvitationIntoTheRunningConference) {
  const ReplyCase c = GetParam();
  Waiting(3);
  Reply(c.result, 0);
  if (c.inviteText == kNone) {
    // There is no event to wait for when nothing should appear, so the test lets a fixed time
    // pass.
    testsupport::Settle(300ms);
    EXPECT_EQ(Warning(), QString());
  } else {
    ASSERT_TRUE(RunUntil([] { return !Warning().isEmpty(); }));
    EXPECT_EQ(Warning(), TextOf(c.inviteText));
    EXPECT_EQ(WarningIsRed(), c.result != 0);
  }
  EXPECT_EQ(AM->PerSession(1).FMYState, 3) << "the conference goes on";
}

// Results 6, 8 and 9 differ between the two tests: logged for a call request, but shown as texts
// 78, 289 and 290 for an invitation.
INSTANTIATE_TEST_SUITE_P(
    Results, ServerReplies,
    testing::Values(ReplyCase{0, kNone, 304}, ReplyCase{1, 22, 22}, ReplyCase{2, 23, 23}, ReplyCase{3, 24, 24},
                    ReplyCase{4, 86, 86}, ReplyCase{5, 137, 137}, ReplyCase{6, kLogged, 78, "received a POSTINVITE_ALLBUSY for a KOVEAGENT_CALLREQ"},
                    ReplyCase{7, kServerText, kServerText}, ReplyCase{8, kLogged, 289, "received a POSTINVITE_ALLBUSY_NOMAIL for a KOVEAGENT_CALLREQ"},
                    ReplyCase{9, kLogged, 290, "received a POSTINVITE_NOMAIL for a KOVEAGENT_CALLREQ"},
                    ReplyCase{10, 294, 294}, ReplyCase{11, 289, 289}, ReplyCase{12, 289, 289}, ReplyCase{13, 290, 290},
                    ReplyCase{14, 290, 290}, ReplyCase{15, kNone, kNone}),
    [](const auto& info) { return "Result" + std::to_string(info.param.result); });

struct JoinCase {
  int result;
  int text;
  bool red;
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << "join " << c.result; }

class RefusedJoins : public SignedInAlice, public testing::WithParamInterface<JoinCase> {};
using ServerJoins = SignedInAlice;

TEST_P(RefusedJoins, NobodyCameAndThePresenceGoesBack) {
  const JoinCase c = GetParam();
  // Alice in do not disturb calls Bob from the start-a-conference dialog.
  CallPeer bob(agent);
  ASSERT_TRUE(agenttest::SeesContact(2, 1));
  // This sets the presence the call starts from, and so the one expected back at the end.
  AM->Action("DonotDisturbSt")->trigger();
  agenttest::OpenCallDialog();
  agenttest::ClickCell(*ConfKove->PrefList, 0, 1);
  ConfKove->StartConf->click();
  ASSERT_TRUE(RunUntil([] { return AgentSession().GetStatus() == 6; }));
  ASSERT_TRUE(bob.owner.WaitForEvent("OnInviteReq("));
  // Texts from placing the call are cleared, so the check below sees what the join itself brought.
  AM->WarnMsg->clear();
  // The call was really placed here, so the join carries the session's own conference name and
  // request id instead of fixed ones.
  ASSERT_EQ(agenttest::PushCallJoin(agent, c.result, AgentSession().ConfName(), AgentSession().ConfReqId()), 1);
  ASSERT_TRUE(RunUntil([] { return AgentSession().GetStatus() != 6; }));
  testsupport::Settle(100ms);
  EXPECT_EQ(Warning(), c.text == kNone ? QString() : MSG_LKoveMsgStr(c.text, 0));
  if (c.text != kNone) {
    EXPECT_EQ(WarningIsRed(), c.red);
  }
  EXPECT_EQ(AM->PerSession(1).FMYState, kPreCall);
  EXPECT_EQ(AM->StatusBarLbl->text(), QStringLiteral("Do not disturb"));
  EXPECT_FALSE(AM->_can_stop_call) << "the call button starts calls again";
  EXPECT_FALSE(agenttest::MediaClientRuns());
}

// Result 1 is the one refusal whose text is not red, and result 9 ends the call without a text.
INSTANTIATE_TEST_SUITE_P(Results, RefusedJoins,
                         testing::Values(JoinCase{1, 25, false}, JoinCase{2, 78, true}, JoinCase{3, 289, true},
                                         JoinCase{5, 289, true}, JoinCase{6, 289, true}, JoinCase{4, 290, true},
                                         JoinCase{7, 290, true}, JoinCase{8, 290, true}, JoinCase{9, kNone, false}),
                         [](const auto& info) { return "Join" + std::to_string(info.param.result); });

// Result 0 would start the conference, but with an empty room name it must end like a refusal:
// presence back from 6 to 2 and no media client running.
TEST_F(ServerJoins, AJoinWithoutARoomEndsTheCall) {
  Waiting(6);
  AM->ShowCallButton(true);
  AM->OnServerCallJoin(0, 41, "", "Plans");
  EXPECT_FALSE(AM->_can_stop_call);
  EXPECT_EQ(AM->PerSession(1).FMYState, kPreCall);
  EXPECT_FALSE(agenttest::MediaClientRuns());
}

TEST_F(ServerJoins, AJoinWithoutTheMediaClientIsExplainedAndThePresenceToldToTheServer) {
  agenttest::WithoutMediaClient missing(agent);
  ASSERT_TRUE(agenttest::AwaitingTheJoin(agent, kPreCall));
  // Takes the status requests left over from the setup until none comes for 200 ms, so that the
  // one awaited at the end was sent after the join.
  while (agent.server()->WaitFor<TMessageKOVE_CHANGE_ST_REQ>("alice", 200ms)) {
  }
  // Created before the join is pushed, so that it is in place when the box opens.
  BoxAnswerer boxes;
  ASSERT_EQ(agenttest::PushCallJoin(agent, 0, "room-9"), 1);
  // The box comes once the join's event is over.
  ASSERT_TRUE(RunUntil([&] { return boxes.texts().size() == 1; }));
  // simplified() folds line breaks and runs of spaces, so the way the box wraps its text does not
  // matter.
  EXPECT_EQ(boxes.texts()[0].simplified(), MSG_LKoveMsgStr(136, 0));
  EXPECT_EQ(Warning(), MSG_LKoveMsgStr(136, 0));
  EXPECT_TRUE(WarningIsRed());
  EXPECT_EQ(AM->PerSession(1).FMYState, kPreCall);
  const auto told = agent.server()->WaitFor<TMessageKOVE_CHANGE_ST_REQ>("alice");
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(told->Status(), kPreCall);
}

}  // namespace
