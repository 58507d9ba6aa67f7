// The lists of the main window and of the contact-request windows as a user
// sees them at 96 and at 120 dpi, under Xvfb: every column in view, no
// horizontal scroll bar.
#include "support/callpeer.h"
#include "support/contacttreepage.h"
#include "support/screenshot.h"

#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "agent/dialogs/invrecv.h"
#include "agent/dialogs/invsend.h"

namespace {

using agenttest::ContactPage;
using testsupport::RunUntil;

const QStringList kBackgrounds = {QStringLiteral("ContactView"), QStringLiteral("MainPanelPager"),
                                  QStringLiteral("ButtonPanel"), QStringLiteral("MsgPanel")};

// What a user would find wrong with a list: columns that need more room than
// the list has, or a scroll bar to reach them.
std::string Overflow(const QTableWidget& grid) {
  int total = 0;
  for (int c = 0; c < grid.columnCount(); ++c)
    if (!grid.isColumnHidden(c)) total += grid.columnWidth(c);
  std::string wrong;
  if (total > grid.viewport()->width())
    wrong += "columns of " + std::to_string(total) + " pixels in a list of " +
             std::to_string(grid.viewport()->width()) + "; ";
  if (grid.horizontalScrollBar()->isVisible()) wrong += "a horizontal scroll bar";
  return wrong;
}

void ShowPage(TAM& am, QWidget* page) {
  am.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&am));
  am.findChild<QTabWidget*>("MainPager")->setCurrentWidget(page);
}

// Fills one list as the user would find it and answers the window that shows it.
struct GridCase {
  const char* name;
  std::function<QWidget*(ContactPage&)> fill;
  std::function<QTableWidget*(TAM&)> grid;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

QWidget* SearchResults(ContactPage& page) {
  TAM& am = page.am();
  ShowPage(am, am.SearchPager);
  am.NameSearch->setFocus();
  am.NameSearch->clear();
  QTest::keyClicks(am.NameSearch, " ");
  QTest::keyClick(am.NameSearch, Qt::Key_Return);
  EXPECT_TRUE(RunUntil([&] { return am.grid_search_new->rowCount() == 6; }));
  return &am;
}

QWidget* LostCalls(ContactPage& page) {
  TAM& am = page.am();
  auto& session = agenttest::AgentSession();
  session.AppendLostCall(2, "Bob Baker", "room-1", "Quarterly budget review", 30, false, false, true);
  session.AppendLostCall(3, "Carla Conti", "room-2", "Plans", 45, false, false, true);
  session.AppendLostCall(4, "Dan Dunmore-Featherstonehaugh", "room-3", "", 20, false, false, true);
  am.OnUpdateCallLost();
  EXPECT_EQ(am.grid_lostcall->rowCount(), 3);
  ShowPage(am, am.CallPager);
  return &am;
}

QWidget* SavedSessions(ContactPage& page) {
  TAM& am = page.am();
  const std::string folder = page.agent().clientFolder() + "Session/";
  QDir().mkpath(QString::fromStdString(folder));
  for (const char* name : {"weekly review.tpq", "design meeting with the suppliers.tpq", "a.tpq"})
    std::ofstream(folder + name) << "[session]\n";
  am.FindFiles(folder, "*.tpq", true);
  EXPECT_EQ(am.grid_sessions->rowCount(), 3);
  ShowPage(am, am.SessionPager);
  return &am;
}

QWidget* SentRequests(ContactPage&) {
  InvSend->ModifyList(3, "carla Conti", "Hello Carla, may I add you?", 46001.5, 0);
  InvSend->ModifyList(4, "dan Dunmore-Featherstonehaugh", "", 46002.5, 0);
  return InvSend.data();
}

QWidget* ReceivedRequests(ContactPage&) {
  InvRecv->ModifyList(2, "bob Baker", "Hello, may I join your contacts?", 46000.5, 0, 0);
  InvRecv->ModifyList(3, "carla Conti", "", 46001.5, 3, 0);
  return InvRecv.data();
}

class GridsAtBothDpis : public testing::TestWithParam<GridCase> {};

TEST_P(GridsAtBothDpis, ShowEveryColumnWithoutAScrollBar) {
  if (!testsupport::runsUnderXvfb()) return;
  const GridCase& c = GetParam();
  ContactPage page("");
  // Qt scales a 120-dpi screen as a whole: its fonts report 96 dpi, so the
  // lists keep the layouts they have at 96, in pixels Qt scales.
  EXPECT_FALSE(page.am().Is120Dpi());
  QWidget* window = c.fill(page);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(testsupport::screenshotProblems(*window, QStringLiteral("grid-") + QLatin1String(c.name), kBackgrounds)
                .join("\n")
                .toStdString(),
            "");
  QTableWidget* grid = c.grid(page.am());
  ASSERT_TRUE(grid->isVisible());
  EXPECT_EQ(Overflow(*grid), "") << "at " << testsupport::screenshotDpi() << " dpi";
  window->hide();
}

INSTANTIATE_TEST_SUITE_P(
    Lists, GridsAtBothDpis,
    testing::Values(GridCase{"search", SearchResults, [](TAM& am) { return am.grid_search_new; }},
                    GridCase{"lostcalls", LostCalls, [](TAM& am) { return am.grid_lostcall; }},
                    GridCase{"sessions", SavedSessions, [](TAM& am) { return am.grid_sessions; }},
                    GridCase{"invsend", SentRequests, [](TAM&) { return InvSend->grid_invite; }},
                    GridCase{"invrecv", ReceivedRequests, [](TAM&) { return InvRecv->grid_invite; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
