// An invitation from another agent: the popup, its ring and its three
// answers, and the invitations the agent answers by itself.
#include "support/agentfixture.h"
#include "support/callpeer.h"

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "agent/dialogs/kovecall.h"
#include "foundation/texts.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/sound.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::AgentSession;
using agenttest::BoxAnswerer;
using agenttest::CallPeer;
using agenttest::Warning;
using agenttest::WarningIsRed;
using platform::RecordingSoundPlayer;
using serverlink::TMessageKOVE_INVITE_REPLY;
using testsupport::RunUntil;

// Alice signed in with the sounds recorded and Bob beside her.
class Invited : public testing::Test {
 protected:
  // The settings and Test2 are on disk before Start, and the recorder and the tick source are in
  // place before it too, so the agent meets them from its first step. Bob joins only after Alice
  // has signed in, and the last line waits until the contact is seen before a test may call.
  void SetUp() override {
    platform::setSoundPlayer(&sounds);
    // The ticks stand still at 1000 until a test adds to them, so whether a ring is due does not
    // depend on how fast the machine runs.
    platform::setTickSource([this] { return tick; });
    agent.WriteSettings(settings);
    // The store's Save always switches the test modes off.
    if (!answerLoop.empty()) platform::Profile(agent.settingsPath()).writeString("general", "Test2", answerLoop);
    agent.Start();
    ASSERT_TRUE(agent.SignIn("alice"));
    bob = std::make_unique<CallPeer>(agent);
    ASSERT_TRUE(agenttest::SeesContact(2, 1));
  }
  // Bob's peer was built on the agent, so it goes before the agent stops. The tick source and the
  // player come last: both refer to members of this fixture and must not outlive it.
  void TearDown() override {
    EXPECT_TRUE(agenttest::EndMediaClient());
    bob.reset();
    agent.Stop();
    platform::setTickSource({});
    platform::setSoundPlayer(nullptr);
  }

  // Bob calls Alice; true once the popup is up.
  bool BobCalls(const std::string& title = "Weekly review") {
    // A call the server turns down returns at once, without waiting for a popup that will not
    // come.
    if (bob->Call({"1"}, title) != 0) return false;
    return RunUntil([] { return KOVECALL->isVisible(); });
  }
  // Alice's answer as the server received it; -1 when none came.
  int Answer(std::chrono::milliseconds wait = 5s) {
    // Every answer the tests expect is 0 or more: 0 accepted, 1 refused, 2 no answer in time, 3
    // busy. So -1 cannot be mistaken for one of them.
    const auto reply = agent.server()->WaitFor<TMessageKOVE_INVITE_REPLY>("alice", wait);
    return reply ? reply->Result() : -1;
  }
  // One whole ring as the recorder lists it: 7 pairs of beeps and then the ring file, 15 calls in
  // all.
  std::vector<RecordingSoundPlayer::Call> Ring() const {
    std::vector<RecordingSoundPlayer::Call> ring;
    for (int i = 0; i < 7; ++i) {
      ring.push_back(RecordingSoundPlayer::beep(480, 60));
      ring.push_back(RecordingSoundPlayer::beep(620, 60));
    }
    ring.push_back(RecordingSoundPlayer::sound(QString::fromStdString(AM->pellicorringpath)));
    return ring;
  }

  // Read in SetUp, so a derived fixture that wants other settings has to replace it in its
  // constructor.
  std::function<void(TIniMngKOVE&)> settings = [](TIniMngKOVE& s) { s.ring = 1; };
  std::string answerLoop;  // the load test's setting Test2
  RecordingSoundPlayer sounds;
  platform::Tick tick = 1000;
  AgentFixture agent;
  std::unique_ptr<CallPeer> bob;
};

TEST_F(Invited, ThePopupShowsWhoInvitesAndRingsUntilAnswered) {
  ASSERT_TRUE(BobCalls("A review of the whole first quarter"));
  EXPECT_EQ(KOVECALL->Who->text(), QStringLiteral("bob Tester"));
  // The label keeps the first 20 characters and adds three dots; conftitle below keeps the title
  // whole.
  EXPECT_EQ(KOVECALL->whatabout->text(), QStringLiteral("A review of the whol..."));
  EXPECT_EQ(KOVECALL->conftitle, "A review of the whole first quarter");
  EXPECT_EQ(KOVECALL->confLen->text(), QStringLiteral("30 min"));
  EXPECT_TRUE(RunUntil([&] { return bob->session().ConfName() == KOVECALL->conf; }))
      << "the room goes to the media client whole";
  // The presence is 7 while an invitation is open. Accepting turns it into 3, and a refusal, a
  // time-out or a withdrawal gives back 1.
  EXPECT_EQ(AM->PerSession(1).FMYState, 7);
  EXPECT_TRUE(KOVECALL->chk->isActive());
  EXPECT_EQ(KOVECALL->chk->interval(), 30000);
  EXPECT_TRUE(KOVECALL->Ring->isActive());
  EXPECT_EQ(KOVECALL->Ring->interval(), 2300);
  // The first ring sounds with the popup itself; the Ring timer only brings the repeats.
  EXPECT_EQ(sounds.calls, Ring());

  // A ring due while the beeps of the last one still play is dropped.
  tick += 500;
  // RingTimer is called by hand. The 14 beeps of 60 last 840 together, so at 500 ticks after the
  // first ring they still play and nothing is added.
  KOVECALL->RingTimer();
  EXPECT_EQ(sounds.calls.size(), Ring().size());
  // 500 and 1800 make 2300, the interval of the Ring timer: the beeps are over and a second full
  // ring is recorded, 30 calls in all.
  tick += 1800;
  KOVECALL->RingTimer();
  EXPECT_EQ(sounds.calls.size(), 2 * Ring().size());

  // A new answer time restarts the running time-out.
  KOVECALL->DefineChkTimeout(45);
  EXPECT_TRUE(KOVECALL->chk->isActive());
  EXPECT_EQ(KOVECALL->chk->interval(), 45000);
}

TEST_F(Invited, AcceptStartsTheMediaClientForTheRoomAndRecordsTheConference) {
  ASSERT_TRUE(BobCalls());
  // The room is copied before the click, so the checks below do not depend on what the closed
  // popup still holds.
  const std::string room = KOVECALL->conf;
  KOVECALL->Call->click();
  EXPECT_EQ(Answer(), 0);
  EXPECT_FALSE(KOVECALL->isVisible());
  EXPECT_FALSE(KOVECALL->Ring->isActive());
  const auto record = agent.installation().waitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->value("role"), "1");
  EXPECT_EQ(record->value("room"), room);
  EXPECT_FALSE(AgentSession().AmISupervisor());
  EXPECT_TRUE(AM->_QV_is_running);
  EXPECT_EQ(AM->PerSession(1).FMYState, 3);
  // An accepted conference is entered in the list of lost calls as well, marked as a back door and
  // not as personal.
  const auto calls = AgentSession().GetLostCallAll();
  ASSERT_NE(calls, nullptr);
  ASSERT_EQ(calls->GetCount(), 1);
  EXPECT_EQ(calls->GetKOVEAgentCallLostByOrdId(0)->GetNameConf(), room);
  EXPECT_TRUE(calls->GetKOVEAgentCallLostByOrdId(0)->IsBackDoor());
  EXPECT_FALSE(calls->GetKOVEAgentCallLostByOrdId(0)->IsPersonal());
  // Bob's event starts with the same number as Alice's answer, 0 here and 1 after a refusal.
  EXPECT_TRUE(bob->owner.WaitForEvent("OnCallJoin(0,"));
}

TEST_F(Invited, RefuseAnswersTheServerAndGivesThePresenceBack) {
  ASSERT_TRUE(BobCalls());
  KOVECALL->Refuse->click();
  EXPECT_EQ(Answer(), 1);
  EXPECT_FALSE(KOVECALL->isVisible());
  EXPECT_EQ(AM->PerSession(1).FMYState, 1);
  EXPECT_TRUE(bob->owner.WaitForEvent("OnCallJoin(1,")) << "nobody else was invited";
  EXPECT_FALSE(agenttest::MediaClientRuns());
  // The count reaches the agent apart from the answer, so it is waited for and not read at once.
  EXPECT_TRUE(RunUntil([] { return AgentSession().GetTotalLostCall() == 1; })) << "the server keeps it as missed";
}

TEST_F(Invited, NoAnswerInTimeIsAnswered) {
  ASSERT_TRUE(BobCalls());
  KOVECALL->DefineChkTimeout(1);
  // The time-out is one second here, so three seconds are enough, and the 2 tells silence from a
  // refusal by the user.
  EXPECT_EQ(Answer(3s), 2);
  EXPECT_TRUE(RunUntil([] { return !KOVECALL->isVisible(); }));
  EXPECT_FALSE(KOVECALL->chk->isActive());
  EXPECT_EQ(AM->PerSession(1).FMYState, 1);
}

TEST_F(Invited, AWithdrawnCallClosesThePopup) {
  ASSERT_TRUE(BobCalls());
  ASSERT_TRUE(bob->session().send_KOVE_STOP_CALL());
  EXPECT_TRUE(RunUntil([] { return !KOVECALL->isVisible(); }));
  // Both the agent's own presence and the session's status must come back, though Alice has
  // pressed nothing.
  EXPECT_EQ(AM->PerSession(1).FMYState, 1);
  EXPECT_EQ(AgentSession().GetStatus(), 1);
}

TEST_F(Invited, WithoutTheMediaClientAcceptIsARefusalTheUserIsToldOf) {
  agenttest::WithoutMediaClient missing(agent);
  ASSERT_TRUE(BobCalls());
  // The answerer stands ready before the click, since the click is what brings up the message box.
  BoxAnswerer boxes;
  KOVECALL->Call->click();
  EXPECT_EQ(Answer(), 1) << "the inviter hears that nobody comes";
  ASSERT_TRUE(RunUntil([&] { return boxes.texts().size() == 1; }));
  // simplified() folds line breaks and runs of blanks into single blanks, so the layout of the box
  // does not matter to the comparison.
  EXPECT_EQ(boxes.texts()[0].simplified(), MSG_LKoveMsgStr(136, 0));
  EXPECT_EQ(Warning(), MSG_LKoveMsgStr(136, 0));
  EXPECT_TRUE(WarningIsRed());
  EXPECT_EQ(AM->PerSession(1).FMYState, 1);
  EXPECT_FALSE(KOVECALL->isVisible());
}

TEST_F(Invited, AnInvitationWithoutARoomIsRefused) {
  // The invitation is handed straight to the agent with an empty room. Bob's peer takes no part in
  // it, so no answer is looked for at the server.
  AM->OnInvited(AgentSession(), 2, "bob Tester", "Plans", "", 30, 77);
  ASSERT_TRUE(KOVECALL->isVisible());
  KOVECALL->Call->click();
  EXPECT_EQ(AM->PerSession(1).FMYState, 1) << "nothing to enter: no waiting either";
  EXPECT_FALSE(agenttest::MediaClientRuns());
  EXPECT_FALSE(KOVECALL->isVisible());
}

// The user chose "always yes" in the menu.
class AnsweredAtOnce : public Invited {
 protected:
  // The base class goes first: the menu action can be triggered only once the agent runs and Alice
  // is signed in.
  void SetUp() override {
    Invited::SetUp();
    AM->Action("Alwaysyes")->trigger();
  }
};

TEST_F(AnsweredAtOnce, TheAutomaticAnswerAcceptsRingsOnceAndCloses) {
  ASSERT_TRUE(BobCalls());
  EXPECT_EQ(Answer(), 0);
  EXPECT_FALSE(KOVECALL->chk->isActive());
  EXPECT_FALSE(KOVECALL->Ring->isActive());
  // Exactly one ring: with the Ring timer stopped, no repeat can follow while the popup is still
  // up.
  EXPECT_EQ(sounds.calls, Ring());
  EXPECT_TRUE(RunUntil([] { return !KOVECALL->isVisible(); }, 3s)) << "closed a second later";
  EXPECT_TRUE(agent.installation().waitForRecord().has_value());
}

// The invitations the window never shows.
class AnsweredByItself : public Invited {};

TEST_F(AnsweredByItself, BusyWhileTheMediaClientRuns) {
  ASSERT_TRUE(agenttest::StartMediaClientWithASession(agent));
  // Bob's Call is used directly, because BobCalls waits for the popup and would fail here, where
  // none may show.
  ASSERT_EQ(bob->Call({"1"}), 0);
  EXPECT_EQ(Answer(), 3);
  EXPECT_EQ(Warning(), MSG_LKoveMsgStr(21, 0));
  EXPECT_TRUE(WarningIsRed());
  EXPECT_FALSE(KOVECALL->isVisible());
  EXPECT_TRUE(sounds.calls.empty());
}

TEST_F(AnsweredByItself, RefusedInDoNotDisturbAndInALocalPresence) {
  for (int presence : {2, 101, 102}) {
    SCOPED_TRACE(presence);
    // The presence is set anew on each pass, straight in the agent's own field and not through the
    // menu.
    AM->PerSession(1).FMYState = presence;
    ASSERT_EQ(bob->Call({"1"}), 0);
    EXPECT_EQ(Answer(), 1);
    EXPECT_FALSE(KOVECALL->isVisible());
    EXPECT_TRUE(bob->owner.WaitForEvent("OnCallJoin(1,"));
    // The events are emptied, or the next pass would be satisfied by this pass's OnCallJoin(1. Bob
    // must also be back at status 1 before he calls again.
    bob->owner.events.clear();
    ASSERT_TRUE(RunUntil([&] { return bob->session().GetStatus() == 1; }));
  }
  EXPECT_TRUE(sounds.calls.empty());
}

// The load test's automatic answer: Test2 as the settings file holds it.
struct AnswerLoopCase {
  const char* name;
  const char* setting;
  // In milliseconds: "1:20" gives 20 * 1000 = 20000, and a bare "1" gives 5000.
  int interval;  // 0: no automatic answer
  bool malformed;
};

void PrintTo(const AnswerLoopCase& c, std::ostream* os) { *os << c.name; }

class AnswerLoop : public Invited, public testing::WithParamInterface<AnswerLoopCase> {
 protected:
  // The constructor runs before SetUp, which writes Test2 to the settings file only if this string
  // is not empty.
  AnswerLoop() { answerLoop = GetParam().setting; }
};

TEST_P(AnswerLoop, StartsOnlyWhenAskedAndAMalformedValueIsOff) {
  const AnswerLoopCase& c = GetParam();
  ASSERT_TRUE(BobCalls());
  EXPECT_EQ(AM->RespLoop->isActive(), c.interval > 0);
  if (c.interval > 0) {
    EXPECT_EQ(AM->RespLoop->interval(), c.interval);
  }
  // The warning quotes the value as it was written. It must come once for a malformed value and
  // not at all for the others, "0" included.
  EXPECT_EQ(agent.CountLogged(std::string("WARNING: the load-test setting Test2 \"") + c.setting +
                              "\" is not 1 or 1: and a number of seconds, the test is off"),
            c.malformed ? 1 : 0);
  EXPECT_EQ(agent.CountLogged("ERROR in TAgentKove.OnInvited()"), 0);
  EXPECT_EQ(AM->PerSession(1).FMYState, 7);
  // The shortest automatic interval is 5 seconds, so this click comes before the loop answers and
  // the 1 is the user's own.
  KOVECALL->Refuse->click();
  EXPECT_EQ(Answer(), 1) << "the invitation is answered as ever";
}

INSTANTIATE_TEST_SUITE_P(Table, AnswerLoop,
                         testing::Values(AnswerLoopCase{"one", "1", 5000, false},
                                         AnswerLoopCase{"everyTwenty", "1:20", 20000, false},
                                         AnswerLoopCase{"off", "0", 0, false},
                                         AnswerLoopCase{"noSeconds", "1:", 0, true},
                                         AnswerLoopCase{"notANumber", "1:x", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
