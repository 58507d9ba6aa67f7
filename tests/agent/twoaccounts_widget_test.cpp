// Two accounts signed in at once: what one account's reconnection does to the
// other's windows, the form of an account refused beside the other, and the
// test helper that switches between them.
#include "support/agentfixture.h"
#include "support/callpeer.h"
#include "support/localkdc.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/chatsingle.h"
#include "agent/dialogs/kovecall.h"
#include "foundation/richediturl.h"
#include "serverlink/messages/catalogue_calls.h"
#include "serverlink/messages/catalogue_session.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::CallPeer;
using agenttest::Warning;
using agenttest::WarningIsRed;
using serverlink::TMessageKOVE_INVITE_REPLY;
using testing::HasSubstr;
using testsupport::RunUntil;
using testsupport::User;

// alice and bob are the agent's accounts; carol knows both and calls them.
std::vector<conference::UserRecord> Users() {
  return {User(1, "alice", {2, 3}), User(2, "bob", {1, 3}), User(3, "carol", {1, 2})};
}

class SecondAccountBack : public testing::Test {
 protected:
  SecondAccountBack() : agent(Users()) {}

  void SetUp() override {
    ASSERT_TRUE(agent.StartSignedInToBoth("alice", "bob"));
    agent.DriveTimersByHand();
    // The account lost comes back by itself; the group chat keeps its lines
    // in memory for "Save all".
    AM->_IniMngKOVE->auto_login = 1;
    AM->_IniMngKOVE->enable_save_chat = 0;
    shown = AM->_CPortalSlave;
    other = shown == AM->_CPortalSlave1.get() ? AM->_CPortalSlave2.get() : AM->_CPortalSlave1.get();
    shownLogin = shown == AM->_CPortalSlave1.get() ? "alice" : "bob";
    otherLogin = shownLogin == "alice" ? "bob" : "alice";
    carol = std::make_unique<CallPeer>(agent, "carol");
  }
  void TearDown() override {
    carol.reset();
    agent.Stop();
  }

  // carol invites one of the agent's accounts; true once its popup rings.
  bool CarolInvites(serverlink::TCPortalSlave* account) {
    if (carol->Call({std::to_string(account->PortSlaveDbId())}) != 0) return false;
    return RunUntil([&] { return KOVECALL->isVisible() && KOVECALL->FCPSlave == account; });
  }
  // The account not shown loses its connection and, after the countdown,
  // signs in again.
  void OtherComesBack() {
    ASSERT_EQ(agent.server()->Disconnect(otherLogin), 1);
    ASSERT_TRUE(RunUntil([&] { return !other->CoreConnected(); }));
    AM->CheckQuorvaneRun();
    ASSERT_TRUE(AM->CheckWait->isActive());
    for (int tick = 0; tick < 10; ++tick) AM->CheckWaitTimer();
    AM->CheckQuorvaneRun();
    ASSERT_TRUE(RunUntil([&] { return other->CoreConnected(); }, 10s));
    testsupport::Settle(300ms);
  }

  AgentFixture agent;
  serverlink::TCPortalSlave* shown = nullptr;
  serverlink::TCPortalSlave* other = nullptr;
  std::string shownLogin, otherLogin;
  std::unique_ptr<CallPeer> carol;
};

TEST_F(SecondAccountBack, LeavesTheShownAccountsInvitationAndGroupChatAlone) {
  carol->session().send_KOVE_SEND_MSG(shown->PortSlaveDbId(), "are you coming?");
  ASSERT_TRUE(RunUntil([] { return Chat_Kove->allmsg->toPlainText().contains("are you coming?"); }));
  AM->CHATClick();
  Chat_Kove->SendText->setPlainText(QStringLiteral("a reply being typed"));
  ASSERT_TRUE(CarolInvites(shown));
  const std::size_t kept = Chat_Kove->History().pending().size();
  ASSERT_GT(kept, 0u);

  OtherComesBack();

  EXPECT_TRUE(KOVECALL->isVisible()) << "the invitation can still be taken";
  EXPECT_TRUE(KOVECALL->chk->isActive());
  EXPECT_EQ(KOVECALL->FCPSlave, shown);
  EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_INVITE_REPLY>(shownLogin, 300ms));
  EXPECT_TRUE(Chat_Kove->isVisible());
  EXPECT_EQ(Chat_Kove->SendText->toPlainText(), QStringLiteral("a reply being typed"));
  EXPECT_TRUE(Chat_Kove->allmsg->toPlainText().contains("are you coming?"));
  EXPECT_EQ(Chat_Kove->History().pending().size(), kept) << "the lines for \"Save all\"";
  EXPECT_GE(AM->GetChatWindowOrdId(shown->CoreId(), 3), 0) << "carol's window of the shown account";
}

TEST_F(SecondAccountBack, RefusesItsOwnRingingInvitationAndGivesThePresenceBack) {
  ASSERT_TRUE(CarolInvites(other));
  ASSERT_EQ(AM->PerSession(shown->CoreId()).FMYState, 7);

  OtherComesBack();

  EXPECT_FALSE(KOVECALL->isVisible());
  const auto reply = agent.server()->WaitFor<TMessageKOVE_INVITE_REPLY>(otherLogin);
  ASSERT_NE(reply, nullptr) << "the agent closed it: the inviter hears a refusal";
  EXPECT_EQ(reply->Result(), serverlink::TCPortalSlave::KoveInviteRefuse);
  EXPECT_EQ(AM->PerSession(shown->CoreId()).FMYState, 1);
  EXPECT_TRUE(RunUntil([&] { return agent.server()->User(shownLogin)->presence == 1; }));
}

// A line from one of the agent's accounts to the other is written once into
// the group window, as the sender's own line, though both accounts hear it.
TEST(TwoAccounts, ALineFromOneToTheOtherShowsOnceInTheGroupWindow) {
  AgentFixture agent(Users());
  ASSERT_TRUE(agent.StartSignedInToBoth("alice", "bob"));
  serverlink::TCPortalSlave* shown = AM->_CPortalSlave;
  serverlink::TCPortalSlave* other = shown == AM->_CPortalSlave1.get() ? AM->_CPortalSlave2.get()
                                                                     : AM->_CPortalSlave1.get();
  AM->CHATClick();
  const QString otherId = QString::number(other->PortSlaveDbId());
  const auto chooseOther = [&] {
    for (int row = 0; row < Chat_Kove->PrefList->rowCount(); ++row)
      if (Chat_Kove->PrefList->item(row, 2) && Chat_Kove->PrefList->item(row, 2)->text() == otherId) {
        Chat_Kove->PrefList->selectRow(row);
        return true;
      }
    return false;
  };
  ASSERT_TRUE(RunUntil(chooseOther)) << "the other account is among the recipients";
  QTest::keyClicks(Chat_Kove->SendText, QStringLiteral("see you at noon"));
  QTest::keyClick(Chat_Kove->SendText, Qt::Key_Return);
  // The receiving account's own window for the sender has it once it arrived.
  ASSERT_TRUE(RunUntil([&] {
    const int slot = AM->GetChatWindowOrdId(other->CoreId(), shown->PortSlaveDbId());
    return slot >= 0 && AM->_chatwndlist[slot]->allmsg->toPlainText().contains(QStringLiteral("see you at noon"));
  }));
  EXPECT_EQ(Chat_Kove->allmsg->toPlainText().count(QStringLiteral("see you at noon")), 1)
      << Chat_Kove->allmsg->toPlainText().toStdString();
}

TEST(ShowAccount, ASwitchThatCannotMoveFailsTheTestInsteadOfWaiting) {
  AgentFixture agent;
  ASSERT_TRUE(agent.StartSignedInToBoth());
  AM->ConnSwitch->setEnabled(false);
  const int hidden = AM->_CPortalSlave == AM->_CPortalSlave1.get() ? 2 : 1;

  testing::TestPartResultArray failures;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    agent.ShowAccount(hidden);
  }
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(failures.GetTestPartResult(0).fatally_failed());
  EXPECT_THAT(failures.GetTestPartResult(0).message(), HasSubstr("the account switch does not move"));

  AM->ConnSwitch->setEnabled(true);
  agent.ShowAccount(hidden);
  EXPECT_EQ(AM->_CPortalSlave->CoreId(), hidden);
}

// With Kerberos on, the second account is signed in with the first one's
// ticket, to a server of its own, and both come on the account switch; the
// second one's attempt is over.
TEST(KerberosAccounts, TheSecondSignsInWithTheFirstOnesTicket) {
  testsupport::LocalKdc kdc;
  ASSERT_TRUE(kdc.Start());
  conference::ServerOptions options;
  options.kerberos = true;
  auto users = Users();
  users[0].password.clear();  // alice signs in by her ticket only
  AgentFixture agent(options, users);
  testsupport::TestServer secondServer(options, users);
  ASSERT_TRUE(secondServer.Start());
  agent.WriteSettings([&](TIniMngKOVE& s) {
    s.enabless = 1;
    s.newlogin = 1;
    s.talk_port2 = secondServer.port();
  });
  agent.WriteKerberos(kdc.serviceName());
  agent.Start();
  ASSERT_TRUE(AM->_CPortalSlave1->kerberosauthnow());

  AM->LoginBtn->click();
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->CoreConnected() && AM->_CPortalSlave2->CoreConnected(); },
                       20s))
      << "session 1 " << AM->_CPortalSlave1->CoreConnected() << ", session 2 " << AM->_CPortalSlave2->CoreConnected();
  for (testsupport::TestServer* server : {&agent.server(), &secondServer}) {
    const auto proof = (*server)->WaitFor<serverlink::TMessageKOVE_KERB_AUTH>(testsupport::LocalKdc::kUser);
    ASSERT_TRUE(proof);
    EXPECT_EQ(proof->UserName(), testsupport::LocalKdc::kUser);
    EXPECT_EQ((*server)->Connections(testsupport::LocalKdc::kUser), 1);
  }
  EXPECT_EQ(AM->_CPortalSlave2->PortSlaveDbId(), 1);
  EXPECT_EQ(AM->ConnSwitch->count(), 2);
  EXPECT_FALSE(AM->PerSession(2)._tryinglogin) << "its attempt is over";
}

// The calls page lists the lost calls of the accounts signed in: one that
// loses its link takes its rows away until it is back, so that every row
// listed can be joined.
TEST(TwoAccountsLostCalls, AnAccountsRowsLeaveWithItsLinkAndComeBackWithIt) {
  AgentFixture agent(Users());
  ASSERT_TRUE(agent.StartSignedInToBoth("alice", "bob"));
  agent.DriveTimersByHand();
  AM->_IniMngKOVE->auto_login = 1;
  serverlink::TCPortalSlave* shown = AM->_CPortalSlave;
  serverlink::TCPortalSlave* other =
      shown == AM->_CPortalSlave1.get() ? AM->_CPortalSlave2.get() : AM->_CPortalSlave1.get();
  const std::string otherLogin = other->Fusername;
  // A missed call on each account, as the server reports one.
  shown->AppendLostCall(3, "carol Tester", "room-1", "Plans", 30, false, false, true);
  other->AppendLostCall(3, "dave Tester", "room-2", "Budget", 30, false, false, true);
  const auto callers = [] {
    QStringList listed;
    for (int row = 0; row < AM->grid_lostcall->rowCount(); ++row) listed << AM->grid_lostcall->item(row, 1)->text();
    listed.sort();
    return listed.join(QStringLiteral(", ")).toStdString();
  };
  ASSERT_EQ(callers(), "From: carol Tester, From: dave Tester");

  ASSERT_EQ(agent.server()->Disconnect(otherLogin), 1);
  ASSERT_TRUE(RunUntil([&] { return !other->CoreConnected(); }));
  EXPECT_EQ(callers(), "From: carol Tester");
  EXPECT_NE(shown->GetLostCallAllByRowOrdId(0), nullptr) << "the row listed is the signed-in account's";

  AM->CheckQuorvaneRun();
  ASSERT_TRUE(AM->CheckWait->isActive());
  for (int tick = 0; tick < 10; ++tick) AM->CheckWaitTimer();
  AM->CheckQuorvaneRun();
  ASSERT_TRUE(RunUntil([&] { return other->CoreConnected(); }, 10s));
  EXPECT_TRUE(RunUntil([&] { return callers() == "From: carol Tester, From: dave Tester"; })) << callers();
}

// alice's link drops while bob stays signed in, and her sign-in is then
// refused: her password changed meanwhile.
class FirstAccountRefused : public testing::Test {
 protected:
  FirstAccountRefused() : agent(Users()) {}

  void SetUp() override {
    ASSERT_TRUE(agent.StartSignedInToBoth("alice", "bob"));
    agent.DriveTimersByHand();
    AM->_IniMngKOVE->auto_login = 1;
    ASSERT_TRUE(agent.RefusedOnItsReturn(1, "alice"));
  }

  // The user picks an account in the switch's list.
  static void PickInSwitch(int index) {
    QComboBox& accounts = *AM->ConnSwitch;
    accounts.showPopup();
    QAbstractItemView& list = *accounts.view();
    list.setCurrentIndex(list.model()->index(index, 0));
    QTest::keyClick(&list, Qt::Key_Return);
  }

  AgentFixture agent;
};

TEST_F(FirstAccountRefused, HerFormComesBackWhileBobStaysAndSignsHerInBesideHim) {
  EXPECT_TRUE(AM->LoginPager->isVisibleTo(AM));
  EXPECT_FALSE(AM->MainPager->isVisibleTo(AM));
  EXPECT_EQ(Warning().toStdString(), "alice@127.0.0.1: not connected\r\nPassword is wrong");
  EXPECT_TRUE(WarningIsRed());
  EXPECT_TRUE(AM->LoginBtn->isEnabled());
  EXPECT_TRUE(AM->GroupBox1->isEnabled());
  EXPECT_EQ(AM->UserloginName->text(), QStringLiteral("alice"));
  EXPECT_EQ(AM->LoginPassword->text(), QString()) << "the refused password is typed again";
  EXPECT_FALSE(AM->GroupBox3->isEnabled()) << "bob's account is signed in";
  EXPECT_EQ(AM->ConnSwitch->count(), 1);
  EXPECT_TRUE(AM->_CPortalSlave2->CoreConnected());
  // The watchdog leaves the form to the user.
  AM->CheckQuorvaneRun();
  EXPECT_TRUE(AM->LoginPager->isVisibleTo(AM));
  EXPECT_FALSE(AM->CheckWait->isActive());

  QTest::keyClicks(AM->LoginPassword, QStringLiteral("secret"));
  QTest::mouseClick(AM->LoginBtn, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->CoreConnected(); }, 10s));

  EXPECT_TRUE(AM->MainPager->isVisibleTo(AM));
  EXPECT_FALSE(AM->LoginPager->isVisibleTo(AM));
  EXPECT_EQ(AM->ConnSwitch->count(), 2);
  EXPECT_TRUE(AM->GroupBox3->isEnabled());
  EXPECT_TRUE(AM->_CPortalSlave2->CoreConnected());
  EXPECT_EQ(agent.server()->Connections("bob"), 1) << "bob was not signed in again";
  EXPECT_EQ(AM->_IniMngKOVE->user_pass2, "secret") << "bob's account stored as he signed in";
}

TEST_F(FirstAccountRefused, TheSwitchLeadsBackToBobsContacts) {
  ASSERT_TRUE(AM->LoginPager->isVisibleTo(AM));

  PickInSwitch(0);

  EXPECT_TRUE(AM->MainPager->isVisibleTo(AM));
  EXPECT_FALSE(AM->LoginPager->isVisibleTo(AM));
  EXPECT_EQ(AM->_CPortalSlave, AM->_CPortalSlave2.get());
  EXPECT_TRUE(AM->GroupBox3->isEnabled());
  AM->CheckQuorvaneRun();
  EXPECT_TRUE(AM->MainPager->isVisibleTo(AM)) << "the form does not come back by itself";
  // Her first sign-in and the refused one went out, and nothing more.
  for (int sent = 0; sent < 2; ++sent) ASSERT_TRUE(agent.server()->WaitFor<serverlink::TMessageKOVE_AUTH_REQ>("alice"));
  EXPECT_FALSE(agent.server()->WaitFor<serverlink::TMessageKOVE_AUTH_REQ>("alice", 1s));
}

// With the second account's boxes left empty, the first account signs in
// alone: no warning about the empty one stays, and nothing counts down to it.
TEST(SecondAccountLeftEmpty, TheFirstSignsInWithoutARedLineOrACountdown) {
  AgentFixture agent(Users());
  agent.WriteSettings([](TIniMngKOVE& s) {
    s.enabless = 1;
    s.newlogin = 1;
    s.auto_login = 1;
  });
  agent.Start();
  agent.DriveTimersByHand();
  AM->UserloginName->setText(QStringLiteral("alice"));
  AM->LoginPassword->setText(QStringLiteral("secret"));
  AM->UserloginName2->clear();
  AM->LoginPassword2->clear();
  QTest::mouseClick(AM->LoginBtn, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->CoreConnected(); }, 10s));
  testsupport::Settle(300ms);

  EXPECT_FALSE(WarningIsRed()) << Warning().toStdString();
  EXPECT_FALSE(Warning().contains(QStringLiteral("User can not be blank"))) << Warning().toStdString();
  EXPECT_TRUE(AM->MainPager->isVisibleTo(AM));
  for (const auto& balloon : agent.shell().balloons())
    EXPECT_FALSE(balloon.text.contains(QStringLiteral("Auto login enabled"))) << balloon.title.toStdString();
  AM->CheckQuorvaneRun();
  EXPECT_FALSE(AM->CheckWait->isActive()) << "no sign-in of the empty account is due";
  EXPECT_EQ(AM->ConnSwitch->count(), 1);
}

}  // namespace
