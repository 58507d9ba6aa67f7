// The two request counters under the contact tree: a click on either opens
// the list it counts, with the requests the server reported.
#include "support/agentfixture.h"
#include "support/callevents.h"

#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "agent/dialogs/invrecv.h"
#include "agent/dialogs/invsend.h"
#include "agent/forms.h"

namespace {

using agenttest::AgentFixture;
using namespace std::chrono_literals;
using testsupport::RunUntil;

conference::ServerOptions ByConsent() {
  conference::ServerOptions options;
  options.contactRequests = true;
  return options;
}

// A session asks only users it has found.
bool Found(serverlink::TCPortalSlave& session, const std::string& login,
           const std::function<bool()>& answered) {
  return session.send_KOVE_SEARCH_REQ(0, login, "", "") && RunUntil(answered);
}

TEST(RequestCounters, EachCounterOpensTheListItCounts) {
  // Nobody is anybody's contact yet.
  AgentFixture agent{ByConsent(), {testsupport::User(1, "alice", {}), testsupport::User(2, "bob", {}),
                                   testsupport::User(3, "carol", {})}};
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  testsupport::SessionOwner bob{1};
  ASSERT_TRUE(testsupport::SignedIn(agent.server(), bob, "bob"));

  // alice asks carol; bob asks alice.
  ASSERT_TRUE(Found(*AM->_CPortalSlave, "carol", [] { return AM->grid_search_new->rowCount() > 0; }));
  auto carol = testsupport::Texts({"3"});
  ASSERT_TRUE(AM->_CPortalSlave->send_KOVE_SAVE_PREF_REQ(carol, true, "Hello carol"));
  ASSERT_TRUE(Found(*bob.session, "alice", [&] { return bob.Logged("Received a KOVE_SEARCH_REPLY message"); }));
  auto alice = testsupport::Texts({"1"});
  ASSERT_TRUE(bob.session->send_KOVE_SAVE_PREF_REQ(alice, true, "Hello alice"));
  ASSERT_TRUE(RunUntil([] { return InvSend->GetRowNumber() == "1" && InvRecv->GetRowNumber() == "1"; }));

  AM->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(AM));
  struct Case {
    const char* counter;
    TInviteListForm* list;
    QString requester;
  };
  for (const Case& c : {Case{"ISend", InvSend, QStringLiteral("carol Tester")},
                        Case{"IRecv", InvRecv, QStringLiteral("bob Tester")}}) {
    SCOPED_TRACE(c.counter);
    auto* counter = AM->findChild<QLabel*>(QLatin1String(c.counter));
    ASSERT_NE(counter, nullptr);
    ASSERT_TRUE(counter->isVisible());
    EXPECT_EQ(counter->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_FALSE(c.list->isVisible());
    QTest::mouseClick(counter, Qt::LeftButton);
    EXPECT_TRUE(c.list->isVisible());
    EXPECT_TRUE(c.list->grid_invite->isVisibleTo(c.list));
    ASSERT_NE(c.list->grid_invite->item(0, 2), nullptr);
    EXPECT_EQ(c.list->grid_invite->item(0, 2)->text(), c.requester);
    c.list->hide();
  }
}

// Each account keeps its request links and lists across the account switch:
// the server tells of requests when they change, never at a switch.
TEST(RequestCounters, FollowTheAccountShownAcrossTheSwitch) {
  // Nobody is anybody's contact yet.
  AgentFixture agent{ByConsent(), {testsupport::User(1, "alice", {}), testsupport::User(2, "bob", {}),
                                   testsupport::User(3, "carol", {})}};
  ASSERT_TRUE(agent.StartSignedInToBoth("alice", "bob"));
  testsupport::SessionOwner carol{3};
  ASSERT_TRUE(testsupport::SignedIn(agent.server(), carol, "carol"));
  ASSERT_TRUE(Found(*carol.session, "alice", [&] { return carol.Logged("Received a KOVE_SEARCH_REPLY message"); }));
  auto alice = testsupport::Texts({"1"});
  ASSERT_TRUE(carol.session->send_KOVE_SAVE_PREF_REQ(alice, true, "Hello alice"));
  serverlink::TCPortalSlave& bob = *AM->SessionByCoreId(2);
  ASSERT_TRUE(Found(bob, "carol", [&] { return agent.CountLogged("Received a KOVE_SEARCH_REPLY message") > 0; }));
  auto asked = testsupport::Texts({"3"});
  ASSERT_TRUE(bob.send_KOVE_SAVE_PREF_REQ(asked, true, "Hello carol"));
  // Each session has its two lists of the sign-in and one request more.
  ASSERT_TRUE(RunUntil([&] { return agent.CountLogged("Received a KOVE_INVITE_NEW_CONTACT message") == 6; }));

  AM->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(AM));
  // alice was asked by carol; bob asked carol.
  const auto expectCountsOf = [](int coreId) {
    SCOPED_TRACE(testing::Message() << "account " << coreId << " shown");
    const QString sent = coreId == 1 ? "(0)" : "(1)", received = coreId == 1 ? "(1)" : "(0)";
    ASSERT_TRUE(RunUntil([] { return AM->ISend->isVisible() && AM->IRecv->isVisible(); }, 3s));
    EXPECT_TRUE(AM->ISend->text().endsWith(sent)) << AM->ISend->text().toStdString();
    EXPECT_TRUE(AM->IRecv->text().endsWith(received)) << AM->IRecv->text().toStdString();
  };
  const int first = AM->_CPortalSlave->CoreId();
  expectCountsOf(first);
  for (const int shown : {3 - first, first, 3 - first}) {
    agent.ShowAccount(shown);
    expectCountsOf(shown);
  }
}

}  // namespace
