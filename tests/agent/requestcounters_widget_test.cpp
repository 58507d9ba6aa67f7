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

}  // namespace
