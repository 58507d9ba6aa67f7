/*
 * Drives the routing page of the expert setup window with mouse and keyboard, then reads the
 * settings files back. Routes opens a window on a started configurator, brings the page to the
 * front and types into cells. Each test adds, fills, deletes or saves rows through the page's own
 * buttons and compares the stored texts, the messages or a newly opened window.
 */
#include "configurator/advancedsetup.h"
#include "configurator/mainwindow.h"
#include "platform/profile.h"
#include "support/boxwatcher.h"
#include "support/setupdriving.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::BoxWatcher;
using testsupport::child;
using testsupport::click;

// The routing page of a new expert setup window.
class Routes {
 public:
  explicit Routes(testsupport::StartedConfigurator& started) : window(*started.main) {
    window.show();
    // An editor in a window without the focus closes at once.
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    // The page must be the current tab, because the table has to be visible for its cells to be
    // clicked.
    child<QTabWidget>(window, "main")->setCurrentWidget(child<QWidget>(window, "routing"));
    table = child<QTableWidget>(window, "route_grid");
  }
  // Types into a cell as a user does: a double click, the text, Return.
  void type(int row, int column, const QString& text) {
    const QRect area = table->visualRect(table->model()->index(row, column));
    // The first click makes the cell current, and the double click then opens its editor.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, area.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, area.center());
    QLineEdit* editor = nullptr;
    // An editor that is closed but not yet deleted is still a child of the viewport, so only a
    // visible one is taken.
    for (QLineEdit* open : table->viewport()->findChildren<QLineEdit*>())
      if (open->isVisible()) editor = open;
    // A failed ASSERT leaves only this method; typeRow and the test go on.
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // Return commits the cell and closes its editor through posted events;
    // the closed editor goes before the next cell opens its own.
    QCoreApplication::sendPostedEvents();
    // The plain call above can leave deferred deletions waiting, so they are asked for by their
    // type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(cell(row, column), text);
  }
  void typeRow(int row, const QString& host, const QString& mask, const QString& gateway) {
    type(row, 0, host);
    type(row, 1, mask);
    type(row, 2, gateway);
  }
  QString cell(int row, int column) const {
    // A cell that was never filled has no item and reads as an empty text.
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
  }

  TNon_typical_config window;
  // Owned by the window above and valid only as long as it lives.
  QTableWidget* table;
};

// The default "(none)" tells a missing key from one stored as an empty text, which the test of the
// empty rows relies on.
std::string routeKey(testsupport::ConfiguratorInstallation& install, const char* file, const char* key) {
  return platform::Profile(install.dataFile(file)).readString("ROUTING", key, "(none)");
}

TEST(RoutingPage, TwoSavedRoutesAreInBothFilesAndShownAgain) {
  BoxWatcher boxes;
  testsupport::StartedConfigurator started;
  {
    // This window is closed before the second one opens, so the rows seen again come from what was
    // saved and not from this table.
    Routes routes(started);
    ASSERT_EQ(routes.table->rowCount(), 1);
    routes.typeRow(0, "10.1.0.0", "255.255.0.0", "192.168.1.1");
    click(routes.window, "route_add");
    ASSERT_EQ(routes.table->rowCount(), 2);
    routes.typeRow(1, "10.2.0.0", "255.255.255.0", "192.168.1.2");
    click(routes.window, "route_save");
  }
  for (const char* file : {"ConfigZT.ini", "RouteZT.ini"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(routeKey(started.install, file, "host"), "10.1.0.0,10.2.0.0,");
    EXPECT_EQ(routeKey(started.install, file, "mask"), "255.255.0.0,255.255.255.0,");
    EXPECT_EQ(routeKey(started.install, file, "gateway"), "192.168.1.1,192.168.1.2,");
  }
  Routes again(started);
  // Saving ends each list with a comma, so empty rows follow the two routes and the exact count is
  // left open.
  ASSERT_GE(again.table->rowCount(), 2);
  EXPECT_EQ(again.cell(0, 0), "10.1.0.0");
  EXPECT_EQ(again.cell(1, 1), "255.255.255.0");
  EXPECT_EQ(again.cell(1, 2), "192.168.1.2");
  EXPECT_THAT(boxes.messages(), IsEmpty());
}

TEST(RoutingPage, APartRowOrACellThatIsNoAddressIsRefusedAndNothingIsSaved) {
  struct Case {
    const char* name;
    QString host, mask, gateway;
    QString refusal;
  };
  const Case cases[] = {
      {"no gateway", "10.1.0.0", "255.255.0.0", "", "Route 2 is not complete: a route needs a host, a net mask and a gateway."},
      {"a short mask", "10.1.0.0", "1.2.3", "192.168.1.1", "Route 2: \"1.2.3\" is not a dotted IPv4 address."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxWatcher boxes;
    testsupport::StartedConfigurator started;
    // Both files are kept as they were before the page was opened, to be compared whole after the
    // refusal.
    const std::string config = started.install.readData("ConfigZT.ini");
    const std::string route = started.install.readData("RouteZT.ini");
    Routes routes(started);
    // The first row is complete and valid, so the test also shows that one bad row holds back the
    // good ones.
    routes.typeRow(0, "10.9.0.0", "255.255.0.0", "192.168.1.9");
    click(routes.window, "route_add");
    routes.typeRow(1, c.host, c.mask, c.gateway);
    click(routes.window, "route_save");
    // Exactly one message is expected, and it names route 2 because the bad row is the second.
    EXPECT_THAT(boxes.messages(), ElementsAre(c.refusal));
    EXPECT_EQ(started.install.readData("ConfigZT.ini"), config);
    EXPECT_EQ(started.install.readData("RouteZT.ini"), route);
  }
}

TEST(RoutingPage, DeleteRemovesTheRowOfTheCurrentCellOnly) {
  testsupport::StartedConfigurator started([](testsupport::ConfiguratorInstallation& install) {
    platform::Profile routes(install.dataFile("RouteZT.ini"));
    routes.writeString("ROUTING", "host", "10.1.0.0,10.2.0.0,10.3.0.0");
    routes.writeString("ROUTING", "mask", "255.0.0.0,255.0.0.0,255.0.0.0");
    routes.writeString("ROUTING", "gateway", "10.0.0.1,10.0.0.2,10.0.0.3");
  });
  Routes routes(started);
  // These lists have no trailing comma, so three routes and the one empty row make four.
  ASSERT_EQ(routes.table->rowCount(), 4);
  // One click in the mask column of the third route is enough: the current cell decides which row
  // goes, and no whole row is selected.
  const QRect cell = routes.table->visualRect(routes.table->model()->index(2, 1));
  QTest::mouseClick(routes.table->viewport(), Qt::LeftButton, {}, cell.center());
  click(routes.window, "route_delete");
  ASSERT_EQ(routes.table->rowCount(), 3);
  EXPECT_EQ(routes.cell(0, 0), "10.1.0.0");
  EXPECT_EQ(routes.cell(1, 0), "10.2.0.0");
  // The empty row has moved up into the place of the deleted third route.
  EXPECT_EQ(routes.cell(2, 0), "");
  click(routes.window, "route_save");
  EXPECT_EQ(routeKey(started.install, "RouteZT.ini", "host"), "10.1.0.0,10.2.0.0,");
  EXPECT_EQ(routeKey(started.install, "RouteZT.ini", "gateway"), "10.0.0.1,10.0.0.2,");
}

TEST(RoutingPage, EmptyRowsSaveThreeEmptyTextsAndUnsavedRowsAreGoneNextTime) {
  testsupport::StartedConfigurator started;
  {
    // Both rows are empty when saved, so neither is stored and each key is written as an empty
    // text.
    Routes routes(started);
    click(routes.window, "route_add");
    click(routes.window, "route_save");
    EXPECT_EQ(routeKey(started.install, "ConfigZT.ini", "host"), "");
    EXPECT_EQ(routeKey(started.install, "ConfigZT.ini", "mask"), "");
    EXPECT_EQ(routeKey(started.install, "ConfigZT.ini", "gateway"), "");
    // Typed after the last save and dropped with the window, so the next window must not show it.
    routes.typeRow(0, "10.1.0.0", "255.0.0.0", "10.0.0.1");
  }
  Routes again(started);
  EXPECT_EQ(again.table->rowCount(), 1);
  EXPECT_EQ(again.cell(0, 0), "");
}

}  // namespace
