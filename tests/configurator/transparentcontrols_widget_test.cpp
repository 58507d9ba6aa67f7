/*
 * Checks the radio group and the two transparent button controls as real widgets: button layout,
 * clamping of columns and index, click signals and background painting. Each test builds its own
 * group or window, so no state passes from one to the next. The layout, click and painting tests
 * show their widget before they measure, click or grab it.
 */
#include "configurator/transparentcontrols.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Numbering starts at 1, so the button at index 1 reads "Choice 2"; a count of 0 gives an empty
// list.
QStringList items(int count) {
  QStringList list;
  for (int i = 1; i <= count; ++i) list << QStringLiteral("Choice %1").arg(i);
  return list;
}

// Five items over two columns need three rows, since 5 / 2 rounds up, which leaves two items for
// the second column.
TEST(RadioGroup, ButtonsFillColumnsTopToBottomThenLeftToRight) {
  TTrRadioGroup group;
  group.resize(300, 120);
  group.SetColumns(2);
  group.SetItems(items(5));
  group.show();
  ASSERT_EQ(group.Buttons().size(), 5);
  std::map<int, std::vector<int>> columns;  // left edge -> tops, in item order
  for (TTrGroupButton* button : group.Buttons()) {
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(group.rect().contains(button->geometry())) << button->text().toStdString();
    columns[button->x()].push_back(button->y());
  }
  // The map sorts by left edge, so its first entry is the leftmost column and its last the
  // rightmost.
  ASSERT_EQ(columns.size(), 2u);
  const std::vector<int>& first = columns.begin()->second;
  const std::vector<int>& second = columns.rbegin()->second;
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_LT(first[0], first[1]);
  EXPECT_LT(first[1], first[2]);
  EXPECT_EQ(second[0], first[0]);
  EXPECT_EQ(second[1], first[1]);
  // Items 1 to 3 in the first column, 4 and 5 in the second, below the caption.
  EXPECT_EQ(group.Buttons()[3]->x(), columns.rbegin()->first);
  EXPECT_GT(first[0], group.fontMetrics().height());
  // Rows do not overlap.
  EXPECT_LE(group.Buttons()[0]->geometry().bottom(), group.Buttons()[1]->y());
}

TEST(RadioGroup, ColumnsAndItemIndexStayInRange) {
  TTrRadioGroup group;
  group.SetItems(items(3));
  // Pairs of the value set and the value held: the count is clamped to 1..16, so 20 becomes 16 and
  // -4 becomes 1.
  const std::pair<int, int> columns[] = {{0, 1}, {20, 16}, {-4, 1}, {16, 16}, {3, 3}};
  for (const auto& [set, held] : columns) {
    group.SetColumns(set);
    EXPECT_EQ(group.Columns(), held) << "Columns " << set;
  }
  // With three items the index runs from -1, nothing checked, to 2: 9 is held as 2 and -5 as -1.
  const std::pair<int, int> indexes[] = {{9, 2}, {-5, -1}, {1, 1}, {2, 2}, {-1, -1}};
  for (const auto& [set, held] : indexes) {
    group.SetItemIndex(set);
    EXPECT_EQ(group.ItemIndex(), held) << "ItemIndex " << set;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(group.Buttons()[i]->isChecked(), i == held) << "ItemIndex " << set;
  }
  group.SetItemIndex(2);
  // Index 2 no longer exists with two items, so the selection moves to the last one left, not to
  // -1.
  group.SetItems(items(2));
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_TRUE(group.Buttons()[1]->isChecked());
  EXPECT_EQ(group.Buttons()[1]->text(), "Choice 2");
}

TEST(RadioGroup, OneClickEventForEachClickAndNoneForAProgramChange) {
  TTrRadioGroup group;
  group.resize(200, 120);
  group.SetItems(items(3));
  group.show();
  QSignalSpy clicks(&group, &TCustomTrRadioGroup::OnClick);
  group.SetItemIndex(1);
  group.SetItems(items(4));
  EXPECT_EQ(clicks.count(), 0);

  QTest::mouseClick(group.Buttons()[2], Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(group.ItemIndex(), 2);
  EXPECT_TRUE(group.Buttons()[2]->isChecked());
  EXPECT_FALSE(group.Buttons()[1]->isChecked());
  QTest::mouseClick(group.Buttons()[2], Qt::LeftButton);  // the checked one again
  EXPECT_EQ(clicks.count(), 2);
  EXPECT_EQ(group.ItemIndex(), 2);
  QTest::mouseClick(group.Buttons()[0], Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 3);
  EXPECT_EQ(group.ItemIndex(), 0);

  group.setEnabled(false);
  QTest::mouseClick(group.Buttons()[3], Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 3);
  EXPECT_EQ(group.ItemIndex(), 0);
}

// Off, a control fills its own background and hides the picture behind it.
TEST(TransparentControls, TransparentShowsTheParentsPicture) {
  QWidget window;
  window.resize(200, 80);
  QPalette picture = window.palette();
  picture.setColor(QPalette::Window, QColor(0x20, 0x80, 0x40));
  window.setPalette(picture);
  window.setAutoFillBackground(true);
  auto* box = new TTrCheckBox(&window);
  box->setGeometry(10, 10, 150, 30);
  auto* radio = new TTrRadioButton(&window);
  radio->setGeometry(10, 45, 150, 30);
  window.show();

  const QColor green(0x20, 0x80, 0x40);
  const auto cornerOf = [&window](QWidget* control) {
    // The control's geometry and the grabbed image share the window's coordinates, so the point
    // needs no mapping.
    return window.grab().toImage().pixelColor(control->geometry().bottomRight() - QPoint(2, 2));
  };
  for (QWidget* control : std::initializer_list<QWidget*>{box, radio}) {
    EXPECT_TRUE(control->property("Transparent").toBool());
    EXPECT_EQ(cornerOf(control), green);
    control->setProperty("Transparent", false);
    EXPECT_EQ(cornerOf(control), control->palette().color(control->backgroundRole()));
    // Children inherit the window's palette, so a control that filled itself with the inherited
    // green would pass the line above; this one rules that out.
    EXPECT_NE(cornerOf(control), green);
  }
}

}  // namespace
