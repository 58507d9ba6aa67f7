// The join-a-conference dialog: room, role and PIN to the media client.
#include "support/agentfixture.h"
#include "support/callpeer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "agent/dialogs/koveclient.h"
#include "foundation/texts.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::BoxAnswerer;
using agenttest::Warning;

class JoinDialog : public testing::Test {
 protected:
  void SetUp() override {
    agent.WriteSettings();
    agent.Start();
    ASSERT_TRUE(agent.SignIn("alice"));
    KOVEClient->show();
  }
  void TearDown() override { EXPECT_TRUE(agenttest::EndMediaClient()); }

  // The field is emptied first, as typed keys are added to what it holds. Real key strokes make
  // the dialog react as it does to a user.
  static void Type(QLineEdit* edit, const char* text) {
    edit->clear();
    QTest::keyClicks(edit, QString::fromLatin1(text));
  }
  // A click toggles the box, so it is made only when the box is not yet as wanted.
  static void SetPin(bool ticked) {
    if (KOVEClient->PIN->isChecked() != ticked) QTest::mouseClick(KOVEClient->PIN, Qt::LeftButton);
  }

  AgentFixture agent;
};

TEST_F(JoinDialog, CallNeedsARoomAndWithThePinTickedAPin) {
  struct Case {
    const char* room;
    bool pinTicked;
    const char* pin;
    bool callable;
  };
  EXPECT_FALSE(KOVEClient->StartConf->isEnabled());
  EXPECT_FALSE(KOVEClient->PINName->isVisible());
  // The cases share one dialog and each starts from what the last one left. The final case repeats
  // the third after a PIN was asked for, to show that unticking lifts the demand again.
  for (const Case& c : {Case{"", false, "", false}, Case{"   ", false, "", false}, Case{"room-1", false, "", true},
                        Case{"room-1", true, "", false}, Case{"room-1", true, "  ", false},
                        Case{"room-1", true, "12", true}, Case{"  ", true, "12", false},
                        Case{"room-1", false, "", true}}) {
    SCOPED_TRACE(std::string(c.room) + (c.pinTicked ? " PIN " : " ") + c.pin);
    SetPin(c.pinTicked);
    EXPECT_EQ(KOVEClient->PINName->isVisible(), c.pinTicked);
    // The PIN field is hidden while the box is unticked, so it is typed into only when ticked. The
    // room comes last, and the button is judged with both in place.
    if (c.pinTicked) Type(KOVEClient->PINName, c.pin);
    Type(KOVEClient->ConfName, c.room);
    EXPECT_EQ(KOVEClient->StartConf->isEnabled(), c.callable);
  }
  // Enter in a blank room does nothing.
  Type(KOVEClient->ConfName, "  ");
  // With a usable room this key starts the conference, so the blanks alone must be what stops it.
  QTest::keyClick(KOVEClient->ConfName, Qt::Key_Return);
  EXPECT_TRUE(KOVEClient->isVisible());
  EXPECT_FALSE(agenttest::MediaClientRuns());
}

TEST_F(JoinDialog, TheRoomRoleAndTickedPinReachTheMediaClient) {
  // The blanks around the room are there to be trimmed: the media client must get "room-7".
  Type(KOVEClient->ConfName, "  room-7 ");
  QTest::mouseClick(KOVEClient->Passivrb, Qt::LeftButton);
  SetPin(true);
  Type(KOVEClient->PINName, "4711");
  KOVEClient->StartConf->click();
  const auto record = agent.installation().waitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->value("room"), "room-7");
  // The passive button gives role 3 and the supervisor button, used in the next test, gives 2.
  EXPECT_EQ(record->value("role"), "3");
  EXPECT_EQ(record->value("pin"), "4711");
  EXPECT_EQ(record->value("user"), "alice");
  EXPECT_FALSE(KOVEClient->isVisible());
}

TEST_F(JoinDialog, APinTypedAndThenUntickedIsNotPassed) {
  SetPin(true);
  Type(KOVEClient->PINName, "4711");
  // Unticking hides the field after "4711" was typed; the tick, not the field's text, decides
  // whether a PIN is passed.
  SetPin(false);
  Type(KOVEClient->ConfName, "room-8");
  QTest::mouseClick(KOVEClient->Suprb, Qt::LeftButton);
  QTest::keyClick(KOVEClient->ConfName, Qt::Key_Return);
  const auto record = agent.installation().waitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->value("room"), "room-8");
  EXPECT_EQ(record->value("role"), "2");
  EXPECT_EQ(record->value("pin"), "");
}

TEST_F(JoinDialog, WithoutTheMediaClientTheUserIsToldAndTheWindowCloses) {
  agenttest::WithoutMediaClient missing(agent);
  Type(KOVEClient->ConfName, "room-9");
  BoxAnswerer boxes;
  KOVEClient->StartConf->click();
  // The count is read right after the click without waiting, so the box has to come up and be
  // answered within the click. It is asserted because the next line takes the first text.
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(boxes.texts()[0].simplified(), MSG_LKoveMsgStr(136, 0));
  EXPECT_EQ(Warning(), MSG_LKoveMsgStr(136, 0));
  EXPECT_TRUE(agenttest::WarningIsRed());
  EXPECT_FALSE(KOVEClient->isVisible());
}

TEST_F(JoinDialog, WhileTheMediaClientRunsOnlyTheNoticeShows) {
  // No media client is started here: the dialog is switched directly, false for a running client
  // and true for none.
  KOVEClient->MakeACall(false);
  EXPECT_FALSE(KOVEClient->StartConf->isVisible());
  EXPECT_TRUE(KOVEClient->QVIsOpen->isVisible());
  EXPECT_FALSE(KOVEClient->ConfName->isEnabled());
  EXPECT_FALSE(KOVEClient->PIN->isEnabled());
  KOVEClient->MakeACall(true);
  EXPECT_TRUE(KOVEClient->StartConf->isVisible());
  EXPECT_FALSE(KOVEClient->QVIsOpen->isVisible());
  EXPECT_TRUE(KOVEClient->ConfName->isEnabled());
}

// The PIN box was switched off with the rest while the media client ran and
// the dialog was open; the dialog closed before the client ended.
TEST_F(JoinDialog, APinBoxSwitchedOffWhileOpenIsBackWhenTheDialogIsShownAgain) {
  // With the timers driven by hand, CheckQuorvaneRun runs only where the test calls it, which
  // fixes its order against the closing of the dialog.
  agent.DriveTimersByHand();
  SetPin(true);
  ASSERT_TRUE(agenttest::StartMediaClientWithASession(agent));
  AM->CheckQuorvaneRun();
  // The starting point of the test: unless the field is switched off here, finding it enabled at
  // the end would prove nothing.
  ASSERT_FALSE(KOVEClient->PINName->isEnabled());
  KOVEClient->close();

  ASSERT_TRUE(agenttest::EndMediaClient());
  // The end of the client is noticed while the dialog is closed, so the controls must be usable
  // again by the time the menu shows it. The tick set at the start must survive.
  AM->CheckQuorvaneRun();
  AM->Action("EnterInCnf")->trigger();
  ASSERT_TRUE(KOVEClient->isVisible());
  EXPECT_TRUE(KOVEClient->PIN->isChecked());
  EXPECT_TRUE(KOVEClient->PINName->isVisible());
  EXPECT_TRUE(KOVEClient->PINName->isEnabled());
  EXPECT_TRUE(KOVEClient->ConfName->isEnabled());
}

}  // namespace
