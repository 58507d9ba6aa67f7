/*
 * Draws the panel off screen with grab() and compares single pixels with exact colours, so a
 * painting that is off by one column fails. The first test takes an unconfigured panel; the others
 * set size, pen, brush or arc before the grab, because the image shows the panel as it is at that
 * moment.
 */
#include "foundation/roundpanel.h"

#include "foundation/colors.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

using foundation::colorFromBgr;
using foundation::TRoundPanel;

TEST(RoundPanel, DefaultsAreAGreyRoundedRectangleOnBlue) {
  TRoundPanel panel;
  EXPECT_EQ(panel.size(), QSize(300, 300));
  EXPECT_EQ(panel.Arc(), 100);
  const QImage img = panel.grab().toImage();
  EXPECT_EQ(img.pixelColor(2, 2), QColor(0x00, 0x80, 0xC0));      // outside the round corner
  EXPECT_EQ(img.pixelColor(150, 150), QColor(0xE9, 0xE9, 0xE9));  // the fill
  EXPECT_EQ(img.pixelColor(0, 150), QColor(Qt::black));           // the outline touches the edge
  EXPECT_EQ(img.pixelColor(299, 150), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(150, 299), QColor(Qt::black));
}

struct PenCase {
  int width;
  int outlineFrom;  // first and last column of the outline at mid-height
  int outlineTo;
};

void PrintTo(const PenCase& c, std::ostream* os) { *os << "pen" << c.width; }

class RoundPanelPen : public testing::TestWithParam<PenCase> {};

TEST_P(RoundPanelPen, OutlineLiesWhollyInsideThePanel) {
  const PenCase c = GetParam();
  TRoundPanel panel;
  panel.resize(120, 80);
  panel.SetArc(20);
  panel.SetBrush(QBrush(Qt::white));
  panel.SetBackgroundColor(colorFromBgr(foundation::clBlue));
  panel.SetPen(QPen(QBrush(Qt::red), c.width));
  const QImage img = panel.grab().toImage();
  // Row 40 is half the height of 80 and clear of the corner arcs, so the outline is a straight
  // stripe here. With a pen of 3, columns 0 to 2 and 117 to 119 are red and their inner neighbours
  // white; a pen of 0 still paints one column.
  const int y = 40;
  for (int x = 0; x <= 10; ++x) {
    const QColor expected = x < c.outlineFrom ? QColor(Qt::blue) : x <= c.outlineTo ? QColor(Qt::red) : QColor(Qt::white);
    EXPECT_EQ(img.pixelColor(x, y), expected) << "left column " << x;
    EXPECT_EQ(img.pixelColor(119 - x, y), expected) << "right column " << 119 - x;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, RoundPanelPen,
                         testing::Values(PenCase{0, 0, 0}, PenCase{1, 0, 0}, PenCase{3, 0, 2}, PenCase{4, 0, 3}));

TEST(RoundPanel, ArcIsTheSizeOfTheCornerEllipse) {
  TRoundPanel panel;
  panel.resize(100, 100);
  panel.SetPen(QPen(Qt::NoPen));
  panel.SetArc(0);
  EXPECT_EQ(panel.grab().toImage().pixelColor(1, 1), QColor(0xE9, 0xE9, 0xE9));
  panel.SetArc(60);
  // An arc of 60 is a circle of radius 30 around (30, 30): (5, 5) lies about 35 from that centre,
  // outside it, and (20, 20) about 14, inside.
  EXPECT_EQ(panel.grab().toImage().pixelColor(5, 5), QColor(0x00, 0x80, 0xC0));
  EXPECT_EQ(panel.grab().toImage().pixelColor(20, 20), QColor(0xE9, 0xE9, 0xE9));
}

}  // namespace
