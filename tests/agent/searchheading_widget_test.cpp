// The heading over the server's search results counts the rows the list
// holds: adding a found person takes the row away, and the count with it.
#include "support/agentfixture.h"

#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "agent/forms.h"
#include "foundation/texts.h"

namespace {

using agenttest::AgentFixture;
using testsupport::RunUntil;

QString Found(int rows) {
  return rows == 1 ? MSG_LKoveMsgStr(344, 0)
                   : MSG_LKoveMsgStr(345, 0).replace(QStringLiteral("#Num"), QString::number(rows));
}

TEST(SearchHeading, FollowsTheRowsLeftAsFoundPeopleAreAdded) {
  AgentFixture agent{{testsupport::User(1, "alice", {}), testsupport::User(3, "carol", {}),
                      testsupport::User(4, "carla", {})}};
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  AM->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(AM));
  AM->MainPager->setCurrentWidget(AM->SearchPager);
  QTableWidget* found = AM->findChild<QTableWidget*>(QStringLiteral("grid_search_new"));
  auto* heading = AM->findChild<QLabel*>(QStringLiteral("QVContact"));
  ASSERT_TRUE(found && heading);

  ASSERT_TRUE(AM->_CPortalSlave->send_KOVE_SEARCH_REQ(0, "car", "", ""));
  ASSERT_TRUE(RunUntil([&] { return found->rowCount() == 2 && found->isVisible(); }));
  EXPECT_EQ(heading->text().toStdString(), Found(2).toStdString());
  for (const int left : {1, 0}) {
    // The add cell of the first row.
    QTest::mouseClick(found->viewport(), Qt::LeftButton, {}, found->visualItemRect(found->item(0, 2)).center());
    ASSERT_EQ(found->rowCount(), left);
    EXPECT_EQ(heading->text().toStdString(), Found(left).toStdString());
    EXPECT_TRUE(heading->isVisible());
  }
}

}  // namespace
