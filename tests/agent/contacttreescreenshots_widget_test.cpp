// The contacts page and the search page as a user sees them, under Xvfb.
#include "support/contacttreepage.h"
#include "support/screenshot.h"

#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "agent/contacthandler.h"

namespace {

using agenttest::ContactPage;
using testsupport::RunUntil;

// The pictures behind the controls may lie under them.
const QStringList kBackgrounds = {QStringLiteral("ContactView"), QStringLiteral("MainPanelPager"),
                                  QStringLiteral("ButtonPanel"), QStringLiteral("MsgPanel")};

// The first entry names the groups, split by $, and each later line lists one group's numbers. 2,
// 3, 4 and 6 stand under (All contacts) and one more group, 5 only under (All contacts), and Empty
// has none. Qt reads a single & in menu text as a shortcut mark, so R&D shows whole there only
// when the & is doubled.
const std::string kGroups =
    "[GROUP1]\r\n"
    "QVGroupList=(All contacts)$Work$Empty$R&D\r\n"
    "(All contacts)=M$O$2$3$4$5$6\r\n"
    "Work=N$O$4$2\r\n"
    "Empty=N$C\r\n"
    "R&D=N$O$3$6\r\n";

// Joins the problems into one string, so comparing it with "" both demands that there are none and
// prints them when there are.
std::string Problems(QWidget& window, const char* name) {
  return testsupport::screenshotProblems(window, QLatin1String(name), kBackgrounds).join("\n").toStdString();
}

TEST(ContactTreeScreenshots, GroupsASelectionAndTheContextMenu) {
  if (!testsupport::runsUnderXvfb()) return;
  ContactPage page(kGroups);
  page.Peer("bob", 1);
  page.Peer("carla", 2);
  page.Peer("dan", 101);
  ASSERT_TRUE(RunUntil([&] { return page.Contact("Work", "Bob Baker")->ImageIndex() == 2; }));
  // Clicks need the tree laid out on the screen.
  page.am().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.am()));
  // The two rows lie in different groups, so the selection has to span groups to count 2.
  page.Select({page.Contact("Work", "Bob Baker"), page.Contact("R&D", "Eve Moss")});
  EXPECT_EQ(page.am().tree_gestione->selectedItems().size(), 2);
  EXPECT_EQ(Problems(page.am(), "contacts-page"), "");

  // The menu the right button opens over the selection.
  TMyTreeNode* at = page.Contact("Work", "Bob Baker");
  page.am().tree_gestioneContextPopup(page.At(at));
  QMenu* menu = page.am().findChild<QMenu*>("UserSelMenu");
  ASSERT_NE(menu, nullptr);
  // At() gives a point in the viewport, but popup() wants screen coordinates. popup() also returns
  // at once, where exec() would hold the test until the menu closed.
  menu->popup(page.am().tree_gestione->viewport()->mapToGlobal(page.At(at)));
  QMenu* moveTo = page.am().findChild<QMenu*>("MoveTo_PM");
  menu->setActiveAction(moveTo->menuAction());
  ASSERT_TRUE(RunUntil([&] { return menu->isVisible(); }));
  EXPECT_EQ(testsupport::screenshotProblems(*menu, QStringLiteral("contacts-menu")).join("\n").toStdString(), "");
  menu->hide();
}

TEST(ContactTreeScreenshots, SearchResults) {
  if (!testsupport::runsUnderXvfb()) return;
  ContactPage page(kGroups);
  page.am().show();  // the page is chosen on the shown window
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.am()));
  page.am().findChild<QTabWidget*>("MainPager")->setCurrentWidget(page.am().SearchPager);
  QLineEdit* box = page.am().NameSearch;
  box->setFocus();
  box->clear();
  // A blank asks for everybody; the box is cleared first so that the blank is the whole query.
  QTest::keyClicks(box, " ");
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_TRUE(RunUntil([&] { return page.am().grid_search_new->rowCount() == 6; }));
  EXPECT_EQ(Problems(page.am(), "search-results"), "");
}

}  // namespace
