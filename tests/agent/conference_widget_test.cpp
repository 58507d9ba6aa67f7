// The start-a-conference dialog: what it lets the user call, what it sends,
// and the call from the request to the media client started for it.
#include "support/agentfixture.h"
#include "support/callpeer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "agent/contacthandler.h"
#include "agent/dialogs/confkove.h"
#include "agent/mytreenode.h"
#include "foundation/rgnbutton.h"
#include "foundation/texts.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::AgentSession;
using agenttest::BoxAnswerer;
using agenttest::CallPeer;
using agenttest::ClickCell;
using agenttest::Warning;
using agenttest::WarningIsRed;
using serverlink::TMessageKOVE_CALL_REQ;
using testsupport::RunUntil;

QString Text(int id) { return MSG_LKoveMsgStr(id, 0); }

// The box is emptied first because a refused address stays in it. If the address is not accepted,
// the button is disabled and the click adds nothing, so callers have to check the list themselves.
void AddGuest(const QString& address) {
  ConfKove->NewMail->clear();
  QTest::keyClicks(ConfKove->NewMail, address);
  ConfKove->ADD->click();
}

// The grid keeps an empty row at its end that has no item; it is skipped, so a grid of two rows
// can give a list of one guest.
QStringList Guests() {
  QStringList shown;
  for (int row = 0; row < ConfKove->AnonList->rowCount(); ++row)
    if (const QTableWidgetItem* cell = ConfKove->AnonList->item(row, 0)) shown << cell->text();
  return shown;
}

// A call request the server received, or none within a short while.
std::unique_ptr<TMessageKOVE_CALL_REQ> CallRequest(AgentFixture& agent, std::chrono::milliseconds wait = 3s) {
  return agent.server()->WaitFor<TMessageKOVE_CALL_REQ>("alice", wait);
}

struct Signed {
  // A GoogleTest ASSERT returns from the function and cannot stand in a constructor, so a failed
  // sign-in is reported with EXPECT and the test goes on.
  explicit Signed(const std::function<void(TIniMngKOVE&)>& settings = {}) {
    agent.WriteSettings(settings);
    agent.Start();
    EXPECT_TRUE(agent.SignIn("alice"));
  }
  AgentFixture agent;
};

struct DurationCase {
  int minutes;
  bool sent;
};

class CallDuration : public testing::TestWithParam<DurationCase> {};

TEST_P(CallDuration, OnlyOneMinuteToTenDaysGoesOut) {
  const DurationCase c = GetParam();
  // The length is set through the stored settings, where apply_to_conf makes the dialog take topic
  // and duration over. That way values like -1 reach the dialog without being typed.
  Signed alice([&](TIniMngKOVE& s) {
    s.apply_to_conf = 1;
    s.duration = c.minutes;
    s.topic = "Budget";
  });
  agenttest::OpenCallDialog();
  EXPECT_EQ(ConfKove->Length->text().toInt(), c.minutes) << "the stored duration goes with the stored topic";
  AddGuest(QStringLiteral("guest@example.com"));
  ASSERT_TRUE(ConfKove->StartConf->isEnabled());
  BoxAnswerer boxes;
  ConfKove->StartConf->click();
  // A refused call is given a short wait, as the time always runs out there; a call that should go
  // out gets longer, but the wait ends when the request comes.
  const auto request = CallRequest(alice.agent, c.sent ? 3s : 500ms);
  if (!c.sent) {
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.texts()[0].simplified(), Text(36));
    EXPECT_EQ(request, nullptr);
    EXPECT_TRUE(ConfKove->isVisible()) << "the window keeps what the user gave";
    EXPECT_EQ(Guests(), QStringList{QStringLiteral("guest@example.com")});
    return;
  }
  ASSERT_NE(request, nullptr);
  EXPECT_TRUE(boxes.texts().isEmpty());
  EXPECT_EQ(request->Length(), c.minutes);
  EXPECT_EQ(request->Title(), "Budget");
  EXPECT_EQ(request->Profile(), "medio.");
  EXPECT_EQ(request->InvAnonList().value_or(StringList{}), StringList{"guest@example.com"});
  EXPECT_FALSE(ConfKove->isVisible());
}

// Ten days are 10 x 24 x 60 = 14400 minutes, so 14400 is sent and 14401 refused, and at the lower
// end 1 is sent and 0 refused. The index keeps the names apart: Refuses0 to Refuses2, then Sends3
// and Sends4.
INSTANTIATE_TEST_SUITE_P(Minutes, CallDuration,
                         testing::Values(DurationCase{0, false}, DurationCase{-1, false}, DurationCase{14401, false},
                                         DurationCase{1, true}, DurationCase{14400, true}),
                         [](const auto& info) {
                           return (info.param.sent ? "Sends" : "Refuses") + std::to_string(info.index);
                         });

TEST(CallDialogGuests, AnAddressIsTakenOnceAndOnlyWhenItIsOne) {
  Signed alice;
  agenttest::OpenCallDialog();
  struct Typed {
    const char* text;
    bool accepted;
  };
  // The accepted address has to stay last, because the loop leaves it in the box and the click on
  // ADD after the loop takes it from there. The spaces around it are dropped, while its capitals
  // are kept.
  for (const Typed& t : {Typed{"", false}, Typed{"   ", false}, Typed{"ann@@example.com", false},
                         Typed{"ann@example.", false}, Typed{"a nn@example.com", false}, Typed{"ann@ex", false},
                         Typed{"  Ann@Example.com ", true}}) {
    SCOPED_TRACE(t.text);
    ConfKove->NewMail->clear();
    QTest::keyClicks(ConfKove->NewMail, QString::fromLatin1(t.text));
    EXPECT_EQ(ConfKove->ADD->isEnabled(), t.accepted);
  }
  ConfKove->ADD->click();
  EXPECT_EQ(Guests(), QStringList{QStringLiteral("Ann@Example.com")});
  EXPECT_EQ(ConfKove->AnonList->rowCount(), 2) << "the last row stays empty";
  EXPECT_TRUE(ConfKove->NewMail->text().isEmpty());

  // The same address in other letters, added with Enter, changes nothing.
  QTest::keyClicks(ConfKove->NewMail, QStringLiteral("ann@example.COM"));
  QTest::keyClick(ConfKove->NewMail, Qt::Key_Return);
  EXPECT_EQ(Guests(), QStringList{QStringLiteral("Ann@Example.com")});
  EXPECT_EQ(ConfKove->NewMail->text(), QStringLiteral("ann@example.COM"));

  // One guest alone is enough to call; the empty last row cannot be removed.
  EXPECT_TRUE(ConfKove->StartConf->isEnabled());
  // A click in column 1 removes the row's guest. Row 1 is the empty one at the end, so the count
  // stays at two; removing row 0 then leaves the empty row alone.
  ClickCell(*ConfKove->AnonList, 1, 1);
  EXPECT_EQ(ConfKove->AnonList->rowCount(), 2);
  ClickCell(*ConfKove->AnonList, 0, 1);
  EXPECT_TRUE(Guests().isEmpty());
  EXPECT_EQ(ConfKove->AnonList->rowCount(), 1);
  EXPECT_FALSE(ConfKove->StartConf->isEnabled()) << "an empty contact grid and no guest: nothing to call";
}

TEST(CallDialogResults, EachRefusalIsExplainedAndTheSentCallWaits) {
  Signed alice;
  // Nobody at all: only the profile reply's own Call gets this far.
  agenttest::OpenCallDialog();
  // The handler is called directly because the button is disabled while nobody is chosen, and
  // click() on a disabled button does nothing.
  ConfKove->StartConfClick();
  EXPECT_EQ(Warning(), Text(138));
  EXPECT_TRUE(WarningIsRed());
  EXPECT_FALSE(ConfKove->isVisible());

  // Bob is offline and no guest is listed: nobody can be reached.
  agenttest::OpenCallDialog();
  ASSERT_EQ(ConfKove->PrefList->rowCount(), 1);
  EXPECT_LE(ConfKove->PrefList->columnWidth(2), 2) << "the contact ids stay out of sight";
  ClickCell(*ConfKove->PrefList, 0, 1);
  ASSERT_TRUE(ConfKove->StartConf->isEnabled());
  ConfKove->StartConf->click();
  EXPECT_EQ(Warning(), Text(142));
  EXPECT_TRUE(WarningIsRed());
  EXPECT_EQ(CallRequest(alice.agent, 300ms), nullptr);
  EXPECT_EQ(AgentSession().GetStatus(), 1) << "a refused request leaves the session as it was";

  CallPeer bob(alice.agent);
  // The dialog is opened after alice's agent has seen bob come online; with bob still offline the
  // same choice ended in the refusal above.
  ASSERT_TRUE(agenttest::SeesContact(2, 1));
  agenttest::OpenCallDialog();
  ConfKove->ConfName->setText(QStringLiteral("Plans"));
  ClickCell(*ConfKove->PrefList, 0, 1);
  QTest::keyClick(ConfKove->ConfName, Qt::Key_Return);
  EXPECT_EQ(Warning(), Text(107));
  EXPECT_FALSE(WarningIsRed());
  const auto request = CallRequest(alice.agent);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->InvList().value_or(StringList{}), StringList{"2"});
  EXPECT_EQ(request->Title(), "Plans");
  // No duration was stored in this test, so the dialog's own default goes out: 2880 minutes, which
  // is two days.
  EXPECT_EQ(request->Length(), 2880);
  // The state can be followed through these tests: 5 once the request is sent, 6 when the server
  // took the call, 3 in the conference and 1 again after it. A 7 stands for an invitation that
  // still waits for its answer.
  EXPECT_EQ(AM->PerSession(1).FMYState, 5);
  EXPECT_TRUE(ConfKove->ConfName->text().isEmpty()) << "ready for the next call";
}

TEST(CallDialogResults, AnInvitationWaitingForItsAnswerStopsTheCall) {
  Signed alice;
  agenttest::OpenCallDialog();
  AddGuest(QStringLiteral("guest@example.com"));
  // The invitation is set in the second session's state while the first one is used to call, so a
  // waiting invitation in either place has to hold the call back.
  AM->PerSession(2).FMYState = 7;
  ConfKove->StartConf->click();
  EXPECT_EQ(Warning(), Text(86));
  EXPECT_TRUE(WarningIsRed());
  EXPECT_FALSE(ConfKove->isVisible());
  EXPECT_EQ(CallRequest(alice.agent, 300ms), nullptr);
}

TEST(CallDialogState, InAConferenceOnlyTheNoticeShows) {
  Signed alice;
  agenttest::OpenCallDialog();
  // The first argument says whether a call can be started, the second whether the server takes
  // e-mail guests. With the first false the notice replaces the start button and the inputs are
  // locked, even though guests would be allowed.
  ConfKove->MakeACall(false, true);
  EXPECT_FALSE(ConfKove->StartConf->isVisible());
  EXPECT_TRUE(ConfKove->QVIsOpen->isVisible());
  for (QWidget* w : std::initializer_list<QWidget*>{ConfKove->ConfName, ConfKove->ProfileBox, ConfKove->PrefList,
                                                     ConfKove->NewMail, ConfKove->AnonList})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

  ConfKove->MakeACall(true, false);
  EXPECT_TRUE(ConfKove->StartConf->isVisible());
  EXPECT_FALSE(ConfKove->QVIsOpen->isVisible());
  EXPECT_TRUE(ConfKove->NoAnon->isVisible()) << "the server takes no e-mail guests";
  EXPECT_FALSE(ConfKove->NewMail->isEnabled());
  EXPECT_TRUE(ConfKove->ConfName->isEnabled());

  ConfKove->MakeACall(true, true);
  EXPECT_FALSE(ConfKove->NoAnon->isVisible());
  EXPECT_FALSE(ConfKove->NewMail->isVisible()) << "the guest panel starts folded";
  ConfKove->activateWindow();  // as the user's click on the window would
  ASSERT_TRUE(QTest::qWaitForWindowActive(ConfKove));
  ConfKove->ExtUserButton->click();
  EXPECT_TRUE(ConfKove->NewMail->isVisible());
  EXPECT_TRUE(ConfKove->NewMail->hasFocus());
}

// Alice calls Bob, Bob accepts: the media client starts for the room as its
// supervisor and both sessions are in the conference until it ends.
TEST(CallFromTheDialog, AcceptedCallStartsTheMediaClientAndEndsWithIt) {
  Signed alice;
  CallPeer bob(alice.agent);
  ASSERT_TRUE(agenttest::SeesContact(2, 1));
  agenttest::OpenCallDialog();
  ConfKove->ConfName->setText(QStringLiteral("Weekly review"));
  ClickCell(*ConfKove->PrefList, 0, 1);
  ConfKove->StartConf->click();
  ASSERT_TRUE(bob.owner.WaitForEvent("OnInviteReq("));
  EXPECT_TRUE(RunUntil([] { return AM->PerSession(1).FMYState == 6; })) << "the server took the call";
  // Bob's answer has to name the call, and its number is read from alice's session, which lives in
  // the same process. The wait for state 6 before this makes sure that the server has taken the
  // call.
  ASSERT_TRUE(bob.session().send_KOVE_INVITE_REPLY(serverlink::TCPortalSlave::KoveInviteAccept,
                                                    AgentSession().ConfReqId()));

  // The record holds what the started media client was given. Its room is compared with the
  // session's conference name, as that name is not known in advance.
  const auto record = alice.agent.installation().waitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->value("role"), "2");
  EXPECT_EQ(record->value("user"), "alice");
  EXPECT_EQ(record->value("password"), "secret");
  EXPECT_EQ(record->value("room"), AgentSession().ConfName());
  EXPECT_EQ(record->value("server"), "127.0.0.1");
  EXPECT_EQ(Warning(), Text(109));
  EXPECT_TRUE(AgentSession().AmISupervisor());
  EXPECT_EQ(AM->PerSession(1).FMYState, 3);
  EXPECT_TRUE(RunUntil([&] { return alice.agent.server()->User("alice")->presence == 3; }));
  EXPECT_EQ(AgentSession().GetTotalLostCall(), 1) << "the own conference may be entered again";

  // Ending the client is what takes alice out of the conference; both her own state and the
  // presence that the server keeps for her must go back to 1.
  ASSERT_TRUE(agenttest::EndMediaClient());
  EXPECT_TRUE(RunUntil([] { return AM->PerSession(1).FMYState == 1; }));
  EXPECT_TRUE(RunUntil([&] { return alice.agent.server()->User("alice")->presence == 1; }));
}

// Shows the main window and clicks the contact in the main group, as the user does.
void SelectContact(std::int32_t dbid) {
  // A position in the tree needs a shown window, a loaded contact and a row scrolled into view, in
  // that order. The last check reads the selection back, so a click that missed the row fails
  // here. An ASSERT leaves only this helper, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  AM->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(AM));
  TMyTreeNode* node = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (node = AM->_ContactHnd->ExistUser("(All contacts)", dbid)) != nullptr; }));
  QTreeWidget& tree = *AM->tree_gestione;
  tree.scrollToItem(node);
  const QRect row = tree.visualItemRect(node);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(row.left() + 24, row.center().y()));
  ASSERT_EQ(AM->_ContactHnd->GetSelectedUserDbIdAndGroup().ids, StringList{std::to_string(dbid)});
}

// In her own conference the call button asks nobody for profiles: it invites
// the contacts selected in the tree into the room she supervises.
TEST(CallFromTheDialog, InTheConferenceTheCallButtonInvitesTheSelectedContacts) {
  Signed alice;
  CallPeer bob(alice.agent);
  ASSERT_TRUE(agenttest::SeesContact(2, 1));

  // A call of guests only: the server puts her in the room at once.
  agenttest::OpenCallDialog();
  // A guest has nobody to accept for him, so the conference starts without bob. He stays online
  // and outside it, which is what the invitation below needs.
  AddGuest(QStringLiteral("guest@example.com"));
  ConfKove->StartConf->click();
  ASSERT_TRUE(alice.agent.installation().waitForRecord().has_value());
  ASSERT_TRUE(RunUntil([] { return AM->PerSession(1).FMYState == 3; }));
  EXPECT_FALSE(AM->_can_stop_call) << "the call was answered: nothing left to hang up";
  EXPECT_EQ(AM->KOVE_CALL->toolTip(), MSG_KoveButtHintStr(4, 0));

  ASSERT_NO_FATAL_FAILURE(SelectContact(2));
  EXPECT_TRUE(AM->KOVE_CALL->Enabled()) << "she leads the conference and Bob is online";
  QTest::mouseClick(AM->KOVE_CALL, Qt::LeftButton);
  const auto invite = alice.agent.server()->WaitFor<serverlink::TMessageKOVE_POST_INVITE>("alice");
  ASSERT_NE(invite, nullptr);
  EXPECT_EQ(invite->InvList().value_or(StringList{}), StringList{"2"});
  EXPECT_EQ(invite->AgentConfName(), AgentSession().ConfName());
  // The short wait proves the other half: the click in a conference must not also take the path
  // that asks for profiles and opens the start dialog.
  EXPECT_EQ(alice.agent.server()->WaitFor<serverlink::TMessageKOVE_PROFILE_REQ>("alice", 300ms), nullptr)
      << "no new conference is started";
  EXPECT_TRUE(bob.owner.WaitForEvent("OnInviteReq("));
  EXPECT_TRUE(RunUntil([] { return Warning() == Text(304); })) << "the server took the invitation";
  ASSERT_TRUE(agenttest::EndMediaClient());
}

// Who the start dialog lists, and with which picture: the server's gateway and
// audio permissions decide for the contacts that are offline.
struct GuestListCase {
  const char* name;
  bool audioCalls;
  bool gateway;
  QStringList listed;  // "login:picture", in the contacts' order
};

class GuestList : public testing::TestWithParam<GuestListCase> {};

TEST_P(GuestList, OfflineContactsAreListedOnlyWhereTheServerReachesThem) {
  const GuestListCase c = GetParam();
  conference::ServerOptions options;
  options.useAudioCall = c.audioCalls;
  options.enableH323 = c.gateway;
  auto room = testsupport::User(4, "room", {1});
  // The room alone has a gateway number; carol has none. Both stay offline, so the pair shows
  // which permission brings which contact into the list.
  room.h323 = "0042";
  AgentFixture agent(options, {testsupport::User(1, "alice", {2, 3, 4}), testsupport::User(2, "bob", {1}),
                               testsupport::User(3, "carol", {1}), room});
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  CallPeer bob(agent);
  ASSERT_TRUE(agenttest::SeesContact(2, 1));
  ASSERT_NO_FATAL_FAILURE(SelectContact(2));

  QTest::mouseClick(AM->KOVE_CALL, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([] { return ConfKove->isVisible(); })) << "the profiles came back";
  const std::pair<const QPixmap*, const char*> pictures[] = {
      {&AM->online, "online"}, {&AM->terminal, "terminal"}, {&AM->offline, "offline"}};
  // The three pictures have to differ from each other, or a row could match more than one of them
  // and the loop would keep the last match.
  ASSERT_NE(AM->online.toImage(), AM->offline.toImage());
  ASSERT_NE(AM->online.toImage(), AM->terminal.toImage());
  ASSERT_NE(AM->offline.toImage(), AM->terminal.toImage());
  QStringList listed;
  for (int row = 0; row < ConfKove->PrefList->rowCount(); ++row) {
    const QTableWidgetItem* cell = ConfKove->PrefList->item(row, 0);
    ASSERT_NE(cell, nullptr) << "every listed contact has a picture";
    // The pictures are compared by their pixels. One that matches none leaves "?" in the result,
    // so the failure message shows which contact had it.
    const QImage shown = cell->data(Qt::DecorationRole).value<QPixmap>().toImage();
    QString picture = QStringLiteral("?");
    for (const auto& [pixmap, word] : pictures)
      if (shown == pixmap->toImage()) picture = QString::fromLatin1(word);
    // Column 2 holds the contact's id, which the dialog keeps too narrow to see; joined with the
    // picture it gives entries such as "2:online".
    listed << ConfKove->PrefList->item(row, 2)->text() + QLatin1Char(':') + picture;
  }
  EXPECT_EQ(listed, c.listed);
}

// Bob is online and is listed in all four cases. The gateway adds the room as a terminal, and
// audio calls add both offline contacts. With both permissions the room is shown as a terminal and
// not as offline, so the gateway's picture takes precedence.
INSTANTIATE_TEST_SUITE_P(
    Permissions, GuestList,
    testing::Values(GuestListCase{"OnlineOnly", false, false, {QStringLiteral("2:online")}},
                    GuestListCase{"Gateway", false, true, {QStringLiteral("2:online"), QStringLiteral("4:terminal")}},
                    GuestListCase{"AudioCalls", true, false,
                                  {QStringLiteral("2:online"), QStringLiteral("3:offline"), QStringLiteral("4:offline")}},
                    GuestListCase{"Both", true, true,
                                  {QStringLiteral("2:online"), QStringLiteral("3:offline"), QStringLiteral("4:terminal")}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
