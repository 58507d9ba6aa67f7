// E-mail guests invited into the running conference.
#include "support/agentfixture.h"
#include "support/callpeer.h"

#include <QAction>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "agent/dialogs/confkove.h"
#include "agent/dialogs/extpostinvite.h"
#include "foundation/texts.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::AgentSession;
using agenttest::Warning;
using testsupport::RunUntil;

// Each test gets its own agent, set up, started and signed in as alice. The ASSERT in SetUp keeps
// the test body from running after a failed sign-in, and TearDown ends the media client while the
// agent member still exists.
class ConferenceGuests : public testing::Test {
 protected:
  void SetUp() override {
    agent.WriteSettings();
    agent.Start();
    ASSERT_TRUE(agent.SignIn("alice"));
  }
  void TearDown() override { EXPECT_TRUE(agenttest::EndMediaClient()); }

  // Types through key events, so the address takes the same way through the dialog as a person's
  // input, and Return stands in for the add button.
  static void AddGuest(const char* address) {
    QTest::keyClicks(ExtPostInvite->NewMail, QString::fromLatin1(address));
    QTest::keyClick(ExtPostInvite->NewMail, Qt::Key_Return);
  }

  AgentFixture agent;
};

TEST_F(ConferenceGuests, TheSupervisorInvitesGuestsTheServerRecords) {
  // A call of guests only: the server puts the caller in the room at once.
  agenttest::OpenCallDialog();
  QTest::keyClicks(ConfKove->NewMail, QStringLiteral("first@example.com"));
  ConfKove->ADD->click();
  ConfKove->StartConf->click();
  ASSERT_TRUE(agent.installation().waitForRecord().has_value());
  // The answer arrives asynchronously, so the test waits for session 1 to reach state 3 before it
  // asks for the invitation window.
  ASSERT_TRUE(RunUntil([] { return AM->PerSession(1).FMYState == 3; }));

  AM->CCExt_PMClick();
  ASSERT_TRUE(ExtPostInvite->isVisible());
  EXPECT_FALSE(ExtPostInvite->StartConf->isEnabled()) << "nobody listed yet";
  AddGuest("second@example.com");
  AddGuest("third@example.com");
  EXPECT_TRUE(ExtPostInvite->StartConf->isEnabled());
  ExtPostInvite->StartConf->click();
  EXPECT_FALSE(ExtPostInvite->isVisible());
  // One row is what an emptied list shows; the test below counts two rows for a single guest.
  EXPECT_EQ(ExtPostInvite->AnonList->rowCount(), 1);
  // Three guests are the one from the call dialog plus the two invited later. The rooms are
  // fetched afresh on each poll.
  EXPECT_TRUE(RunUntil([&] {
    const auto rooms = agent.server()->Rooms();
    return rooms.size() == 1 && rooms[0].guests.size() == 3;
  }));
  // The size is asserted before rooms[0] is read, because an empty list would make the index
  // invalid.
  const auto rooms = agent.server()->Rooms();
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].guests,
            (std::vector<std::string>{"first@example.com", "second@example.com", "third@example.com"}));
  EXPECT_TRUE(RunUntil([] { return Warning() == MSG_LKoveMsgStr(304, 0); })) << "the server's answer";
}

TEST_F(ConferenceGuests, OutsideAConferenceNothingGoesAndTheGuestsStay) {
  // Shown directly, as no conference is running from which to open it.
  ExtPostInvite->show();
  AddGuest("second@example.com");
  ExtPostInvite->StartConf->click();
  EXPECT_EQ(Warning(), MSG_LKoveMsgStr(212, 0));
  EXPECT_TRUE(agenttest::WarningIsRed());
  EXPECT_FALSE(AM->Action("PostInvite_PM")->isEnabled());
  EXPECT_FALSE(AM->Action("CCSel_PM")->isEnabled());
  EXPECT_TRUE(ExtPostInvite->isVisible());
  EXPECT_EQ(ExtPostInvite->AnonList->rowCount(), 2);
  // Asking for the window through the main form must not create a room either.
  AM->CCExt_PMClick();
  EXPECT_EQ(agent.server()->Rooms().size(), 0u);
}

}  // namespace
