// Two accounts signed in at once: what one account's reconnection does to the
// other's windows, the form of an account refused beside the other, the test
// helper that switches between them, the calls page of both, and the group chat
// window that writes and keeps as the account shown.
#include "support/agentfixture.h"
#include "support/callpeer.h"
#include "support/localkdc.h"
#include "support/screenshot.h"
#include "support/windowmanager.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <optional>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "agent/chathistory.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/chatsingle.h"
#include "agent/dialogs/kovecall.h"
#include "agent/dialogs/koveoption.h"
#include "foundation/richediturl.h"
#include "foundation/scrambler.h"
#include "foundation/texts.h"
#include "serverlink/messages/catalogue_calls.h"
#include "serverlink/messages/catalogue_session.h"
#include "support/sessionowner.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::CallPeer;
using agenttest::Warning;
using agenttest::WarningIsRed;
using serverlink::TMessageKOVE_INVITE_REPLY;
using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::RunUntil;
using testsupport::SessionOwner;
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

// alice on the first server (127.0.0.1), bob on the second (localhost), and a
// conference carol called each of them to.
void CalledOnTwoServers(AgentFixture& agent, testsupport::TestServer& secondServer) {
  ASSERT_TRUE(secondServer.Start());
  agent.WriteSettings([&](TIniMngKOVE& s) {
    s.enabless = 1;
    s.newlogin = 1;
    s.talk_server_address2 = "localhost";
    s.talk_port2 = secondServer.port();
  });
  agent.Start();
  ASSERT_TRUE(agent.SignInBoth("alice", "bob"));
  AM->_CPortalSlave1->AppendLostCall(3, "carol Tester", "room-1", "Plans", 30, false, false, true);
  AM->_CPortalSlave2->AppendLostCall(3, "carol Tester", "room-2", "Budget", 30, false, false, true);
}

// A live row's hint names the server of the account it came to, whichever
// account is shown; the hints of what is over and of the join column do not.
TEST(TwoAccountsLostCalls, EveryLiveRowsHintNamesItsAccountsServer) {
  testsupport::TestServer secondServer({}, Users());
  AgentFixture agent(Users());
  ASSERT_NO_FATAL_FAILURE(CalledOnTwoServers(agent, secondServer));
  AM->_CPortalSlave2->AppendLostCall(1, "alice Tester", "room-3", "", 1, false, false, true);
  AM->_CPortalSlave2->CheckCallLost();  // a minute's call is over at the first tick
  const auto text = [](int id) { return MSG_LKoveMsgStr(id, 0); };
  for (const int shown : {1, 2}) {
    SCOPED_TRACE(shown);
    agent.ShowAccount(shown);
    AM->OnUpdateCallLost();
    ASSERT_EQ(AM->grid_lostcall->rowCount(), 3);
    QStringList hints;
    for (int row = 0; row < 3; ++row)
      hints << AM->grid_lostcallGridHint(row, 1) + QStringLiteral(" | ") + AM->grid_lostcallGridHint(row, 2);
    QStringList expected{text(148) + QStringLiteral(" | ") + text(150),
                         text(156) + QStringLiteral(" @ 127.0.0.1 | ") + text(151) + QStringLiteral(" (Plans)"),
                         text(156) + QStringLiteral(" @ localhost | ") + text(151) + QStringLiteral(" (Budget)")};
    hints.sort();
    expected.sort();
    EXPECT_EQ(hints, expected);
  }
}

// A person's double click on the join column of the other account's row joins
// once, as that account, and elsewhere in the row does nothing; when the
// conference is over the contacts page comes to the front, as it does after
// every conference not entered from the sessions page.
TEST(TwoAccountsLostCalls, ADoubleClickJoinsAsTheRowsAccountAndTheContactsComeBackAfter) {
  testsupport::TestServer secondServer({}, Users());
  AgentFixture agent(Users());
  ASSERT_NO_FATAL_FAILURE(CalledOnTwoServers(agent, secondServer));
  agent.ShowAccount(1);
  AM->show();
  AM->MainPager->setCurrentWidget(AM->CallPager);
  AM->OnUpdateCallLost();
  QTableWidget& grid = *AM->grid_lostcall;
  ASSERT_EQ(grid.rowCount(), 2);
  int bobs = -1;
  for (int row = 0; row < 2; ++row)
    if (AM->grid_lostcallGridHint(row, 1).endsWith(QStringLiteral(" @ localhost"))) bobs = row;
  ASSERT_NE(bobs, -1);

  // A person's double click: a click, then the second press that makes it double.
  const auto doubleClick = [&](int column) {
    const QPoint at = grid.visualRect(grid.model()->index(bobs, column)).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
  };
  doubleClick(1);
  EXPECT_FALSE(agent.installation().waitForRecord(500ms).has_value()) << "only the join column joins";
  doubleClick(2);
  const auto record = agent.installation().waitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->value("room"), "room-2");
  EXPECT_EQ(record->value("user"), "bob");
  EXPECT_EQ(AM->_CPortalSlave2->ConfName(), "room-2");
  EXPECT_EQ(AM->_CPortalSlave1->ConfName(), "");
  EXPECT_EQ(agenttest::Warning(), QString()) << "joined once, not refused for the conference just entered";
  EXPECT_EQ(AM->PerSession(1).FMYState, 3);
  EXPECT_EQ(AM->PerSession(2).FMYState, 3);

  ASSERT_TRUE(agenttest::EndMediaClient());
  ASSERT_TRUE(RunUntil([] { return !AM->_QV_is_running; }, 10s));
  EXPECT_EQ(AM->MainPager->currentWidget(), AM->UserPager);
  EXPECT_EQ(AM->PerSession(1).FMYState, 1);
  EXPECT_EQ(AM->PerSession(2).FMYState, 1);
}

std::string Bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

struct Kept {
  std::string id, name, text;
  bool operator==(const Kept&) const = default;
};
void PrintTo(const Kept& k, std::ostream* out) { *out << k.id << " " << k.name << ": " << k.text; }

class GroupChatOfTwoAccounts : public testing::Test {
 protected:
  GroupChatOfTwoAccounts() : agent(Users()) {}

  void SetUp() override {
    ASSERT_TRUE(agent.StartSignedInToBoth("alice", "bob"));
    ASSERT_TRUE(testsupport::SignedIn(agent.server(), carol, "carol"));
    ASSERT_TRUE(RunUntil([] {
      return AM->_CPortalSlave1->GetKOVEAgentStatusByDbId(3) == 1 && AM->_CPortalSlave2->GetKOVEAgentStatusByDbId(3) == 1;
    }));
  }
  void TearDown() override { agent.Stop(); }

  // The session signed in as `login`.
  static serverlink::TCPortalSlave& Account(const std::string& login) {
    return AM->_CPortalSlave1->Fusername == login ? *AM->_CPortalSlave1 : *AM->_CPortalSlave2;
  }
  void Show(const std::string& login) { agent.ShowAccount(Account(login).CoreId()); }

  // alice's, of the first session, is the data folder's one group history, as
  // with one account; bob's is his own.
  std::string GroupHistory(const std::string& login) const {
    const std::string file = OPAQUE_encodeKOVE_TF("MultipleChat") + ".xml";
    if (login == "alice") return agent.agentFolder() + "XMLChat/" + file;
    return agent.agentFolder() + "XMLChat/bob_2/MultipleChat/" + file;
  }
  static std::vector<Kept> KeptIn(const std::string& path) {
    EXPECT_TRUE(RunUntil([] {
      for (ChatHistory* history : Chat_Kove->Histories())
        if (history->waiting()) return false;
      return true;
    }));
    std::vector<Kept> kept;
    if (const auto document = ChatHistory::parse(Bytes(path)))
      for (const ChatHistory::Entry& e : document->entries) kept.push_back({e.senderId, e.senderName, e.message});
    return kept;
  }
  static QStringList Recipients() {
    QStringList ids;
    for (int row = 0; row < Chat_Kove->PrefList->rowCount(); ++row) ids << Chat_Kove->PrefList->item(row, 2)->text();
    ids.sort();
    return ids;
  }
  static void WriteTo(int contactId, const QString& text) {
    for (int row = 0; row < Chat_Kove->PrefList->rowCount(); ++row)
      if (Chat_Kove->PrefList->item(row, 2)->text() == QString::number(contactId)) Chat_Kove->PrefList->selectRow(row);
    QTest::keyClicks(Chat_Kove->SendText, text);
    QTest::keyClick(Chat_Kove->SendText, Qt::Key_Return);
  }
  // The view's line of that text, "<name>--> [hh.mm] <text>" as shown.
  static QString LineWith(const QString& text) {
    for (const QString& line : Chat_Kove->allmsg->toPlainText().split(QLatin1Char('\n')))
      if (line.endsWith(text)) return line;
    return {};
  }

  AgentFixture agent;
  SessionOwner carol;
};

// The window opened for alice and left open while the user turns to bob:
// his name, his contacts, his line to carol, his history.
TEST_F(GroupChatOfTwoAccounts, AfterASwitchTheOpenWindowWritesAsTheShownAccount) {
  Show("alice");
  AM->CHATClick();
  ASSERT_TRUE(Chat_Kove->isVisible());
  ASSERT_EQ(Chat_Kove->MyName->text(), QStringLiteral("alice Tester"));

  Show("bob");
  EXPECT_EQ(Chat_Kove->MyName->text(), QStringLiteral("bob Tester"));
  EXPECT_EQ(Recipients(), (QStringList{QStringLiteral("1"), QStringLiteral("3")})) << "bob's contacts";
  WriteTo(3, QStringLiteral("bob is here"));

  EXPECT_TRUE(carol.WaitForEvent("OnMessageRcv(2,\"bob Tester\",\"bob is here\",0,0)"));
  EXPECT_TRUE(LineWith(QStringLiteral("bob is here")).startsWith(QStringLiteral("bob Tester-->")))
      << LineWith(QStringLiteral("bob is here")).toStdString();
  EXPECT_THAT(KeptIn(GroupHistory("bob")), ElementsAre(Kept{"2", "bob Tester", "bob is here"}));
  EXPECT_THAT(KeptIn(GroupHistory("alice")), testing::IsEmpty());
}

// What carol writes to each account is kept by that account alone; a line
// from one account to the other is the sender's own and the receiver's.
TEST_F(GroupChatOfTwoAccounts, EachAccountKeepsItsOwnGroupHistory) {
  // The group history an agent of one account wrote goes on as alice's.
  const std::string shared = GroupHistory("alice");
  ChatHistory::Document before;
  before.entries = {{"3", "carol Tester", "2013/05/27 09.00.00", "from an older agent"}};
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(agent.agentFolder() + "XMLChat")));
  std::ofstream(shared, std::ios::binary) << ChatHistory::serialize(before);

  Show("alice");
  carol.session->send_KOVE_SEND_MSG(1, "to alice");
  carol.session->send_KOVE_SEND_MSG(2, "to bob");
  ASSERT_TRUE(RunUntil([] { return !LineWith(QStringLiteral("to bob")).isEmpty(); }));
  AM->CHATClick();
  WriteTo(2, QStringLiteral("alice to bob"));
  ASSERT_TRUE(RunUntil([&] {
    const int slot = AM->GetChatWindowOrdId(Account("bob").CoreId(), 1);
    return slot >= 0 && AM->_chatwndlist[slot]->allmsg->toPlainText().contains(QStringLiteral("alice to bob"));
  }));

  EXPECT_THAT(KeptIn(shared), ElementsAre(Kept{"3", "carol Tester", "from an older agent"},
                                          Kept{"3", "carol Tester", "to alice"},
                                          Kept{"1", "alice Tester", "alice to bob"}));
  EXPECT_THAT(KeptIn(GroupHistory("bob")),
              ElementsAre(Kept{"3", "carol Tester", "to bob"}, Kept{"1", "alice Tester", "alice to bob"}));
  EXPECT_TRUE(Chat_Kove->allmsg->toPlainText().contains(QStringLiteral("from an older agent")));

  // bob's view is his history: alice's line is a peer's there, in green.
  Show("bob");
  const QString view = Chat_Kove->allmsg->toPlainText();
  EXPECT_FALSE(view.contains(QStringLiteral("to alice"))) << view.toStdString();
  EXPECT_FALSE(view.contains(QStringLiteral("from an older agent"))) << view.toStdString();
  EXPECT_TRUE(view.contains(QStringLiteral("to bob"))) << view.toStdString();
  EXPECT_EQ(view.count(QStringLiteral("alice to bob")), 1) << view.toStdString();
}

// A sign-out leaves the window open with nobody to write to; the next
// sign-in lists the contacts again.
TEST_F(GroupChatOfTwoAccounts, ASignOutOfBothEmptiesTheRecipients) {
  Show("alice");
  AM->CHATClick();
  ASSERT_FALSE(Recipients().isEmpty());
  AM->SineOut_mClick();
  ASSERT_TRUE(RunUntil([] { return AM->ConnSwitch->count() == 1; }));
  EXPECT_EQ(Recipients(), (QStringList{QStringLiteral("1"), QStringLiteral("3")})) << "bob's, shown now";
  AM->SineOut_mClick();
  ASSERT_TRUE(RunUntil([] { return !AM->_CPortalSlave1->CoreConnected() && !AM->_CPortalSlave2->CoreConnected(); }));
  EXPECT_TRUE(Chat_Kove->isVisible());
  EXPECT_EQ(Chat_Kove->PrefList->rowCount(), 0);
  QTest::keyClicks(Chat_Kove->SendText, QStringLiteral("anyone?"));
  EXPECT_FALSE(Chat_Kove->send_btn->isEnabled());

  ASSERT_TRUE(agent.SignInBoth("alice", "bob"));
  EXPECT_TRUE(RunUntil([] { return Chat_Kove->PrefList->rowCount() == 2; }));
}

// The window's presence label reads the language chosen in Options, signed
// out (Options signs out first) and signed in again.
TEST_F(GroupChatOfTwoAccounts, ThePresenceLabelFollowsASwitchOfLanguage) {
  Show("alice");
  AM->CHATClick();
  ASSERT_EQ(Chat_Kove->ChatStatusLbl->text(), MSG_LKoveMsgStr(70, language::English));
  for (const int chosen : {language::Italian, language::English, language::Arabic}) {
    SCOPED_TRACE(chosen);
    AM->Option1Click();
    ASSERT_TRUE(RunUntil([] { return KOVEOPTION->isVisible(); }));
    KOVEOPTION->G_L->setCurrentIndex(chosen);
    KOVEOPTION->SAVE_INI->click();
    EXPECT_EQ(Chat_Kove->ChatStatusLbl->text(), MSG_LKoveMsgStr(110, chosen)) << "signed out";
    ASSERT_TRUE(agent.SignInBoth("alice", "bob"));
    EXPECT_EQ(Chat_Kove->ChatStatusLbl->text(), MSG_LKoveMsgStr(70, chosen)) << "signed in";
  }
}

class TwoAccountsOnScreen : public testing::TestWithParam<int> {};

// The windows a user of two accounts looks at: the calls page with a row of
// each account and after a conference entered from it, the group window
// turned to the account in front, signed out, and in another language.
TEST_P(TwoAccountsOnScreen, TheCallsPageAndTheGroupWindowShowTheAccountInFront) {
  if (!testsupport::runsUnderXvfb({96})) return;
  std::optional<testsupport::WindowManager> openbox;
  ASSERT_TRUE(openbox.emplace().runs()) << openbox->problem();
  const int chosen = GetParam();
  const int next = chosen == language::English ? language::Italian : language::English;
  const auto name = [chosen](const char* what) { return QStringLiteral("%1-%2").arg(QLatin1String(what)).arg(chosen); };
  AgentFixture agent(Users());
  ASSERT_TRUE(agent.StartSignedInToBoth("alice", "bob", [chosen](TIniMngKOVE& s) { s.language = chosen; }));
  SessionOwner carol;
  ASSERT_TRUE(testsupport::SignedIn(agent.server(), carol, "carol"));
  agent.ShowAccount(1);
  AM->show();

  AM->_CPortalSlave1->AppendLostCall(3, "carol Tester", "room-1", "Plans", 30, false, false, true);
  AM->_CPortalSlave2->AppendLostCall(3, "carol Tester", "room-2", "Budget", 30, false, false, true);
  AM->MainPager->setCurrentWidget(AM->CallPager);
  AM->OnUpdateCallLost();
  QTableWidget& grid = *AM->grid_lostcall;
  ASSERT_EQ(grid.rowCount(), 2);
  const QStringList behindThePages = {QStringLiteral("ContactView"), QStringLiteral("MainPanelPager"),
                                      QStringLiteral("MsgPanel")};
  EXPECT_EQ(testsupport::screenshotProblems(*AM, name("two-accounts-calls"), behindThePages).join("\n").toStdString(),
            "");
  int bobs = -1;
  for (int row = 0; row < 2; ++row)
    if (AM->_CPortalSlave2->GetLostCallAllByRowOrdId(row)) bobs = row;
  ASSERT_NE(bobs, -1);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(bobs, 2)).center());
  const auto record = agent.installation().waitForRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->value("user"), "bob");
  ASSERT_TRUE(agenttest::EndMediaClient());
  ASSERT_TRUE(RunUntil([] { return !AM->_QV_is_running; }, 10s));
  EXPECT_EQ(AM->MainPager->currentWidget(), AM->UserPager);
  EXPECT_EQ(testsupport::screenshotProblems(*AM, name("two-accounts-calls-after"), behindThePages)
                .join("\n")
                .toStdString(),
            "");

  AM->CHATClick();
  agent.ShowAccount(2);
  ASSERT_TRUE(Chat_Kove->isVisible());
  EXPECT_EQ(Chat_Kove->MyName->text(), QStringLiteral("bob Tester"));
  EXPECT_EQ(Chat_Kove->PrefList->rowCount(), 2);
  Chat_Kove->move(0, 0);
  EXPECT_EQ(testsupport::screenshotProblems(*Chat_Kove, name("two-accounts-group")).join("\n").toStdString(), "");
  AM->SineOut_mClick();
  AM->SineOut_mClick();
  ASSERT_TRUE(RunUntil([] { return !AM->_CPortalSlave1->CoreConnected() && !AM->_CPortalSlave2->CoreConnected(); }));
  EXPECT_EQ(Chat_Kove->PrefList->rowCount(), 0);
  EXPECT_EQ(testsupport::screenshotProblems(*Chat_Kove, name("two-accounts-group-signedout")).join("\n").toStdString(),
            "");
  AM->Option1Click();
  ASSERT_TRUE(RunUntil([] { return KOVEOPTION->isVisible(); }));
  KOVEOPTION->G_L->setCurrentIndex(next);
  KOVEOPTION->SAVE_INI->click();
  EXPECT_EQ(Chat_Kove->ChatStatusLbl->text(), MSG_LKoveMsgStr(110, next));
  EXPECT_EQ(testsupport::screenshotProblems(*Chat_Kove, name("two-accounts-group-relabelled")).join("\n").toStdString(),
            "");
}

INSTANTIATE_TEST_SUITE_P(Languages, TwoAccountsOnScreen, testing::Values(language::English, language::Italian),
                         [](const auto& info) { return info.param == language::English ? "English" : "Italian"; });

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
