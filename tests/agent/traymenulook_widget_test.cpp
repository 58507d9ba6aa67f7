// The tray menu as the agent draws it, under Xvfb at 96 and 120 dpi: the band
// with its word, the items' texts right of it, the separator's line.
#include "support/agentfixture.h"
#include "support/screenshot.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QStyle>

#include <gtest/gtest.h>

#include <algorithm>

#include "agent/traymenuband.h"
#include "foundation/colors.h"

namespace {

using agenttest::AgentFixture;
using testsupport::RunUntil;

const QColor kBand = foundation::colorFromBgr(0xFEB783);
constexpr int kBandHeight = TTrayMenuBand::kHeight;

// The menu as painted, one pixel of the picture to one of the menu, measured
// from the inside of its frame.
class MenuPicture {
 public:
  // As the X server shows it: the band is painted over the menu's own painting.
  explicit MenuPicture(QMenu& menu)
      : image_(menu.screen()->grabWindow(menu.winId()).toImage().convertToFormat(QImage::Format_RGB32)),
        ratio_(qreal(image_.width()) / menu.width()),
        frame_(menu.style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, &menu)) {}
  QColor At(int x, int y) const {
    return image_.pixelColor(int((x + frame_) * ratio_ + 0.5), int((y + frame_) * ratio_ + 0.5));
  }
  int Height() const { return int(image_.height() / ratio_ + 0.5) - 2 * frame_; }
  // The rows in [left, right) with a pixel of white text on the band (drawn
  // smoothed: far redder than the band's blue).
  std::pair<int, int> RowsWithWhite(int left, int right, int top, int bottom) const {
    int first = -1, last = -1;
    for (int y = top; y < std::min(bottom, Height()); ++y)
      for (int x = left; x < right; ++x)
        if (At(x, y).red() > 0xC0) {
          if (first < 0) first = y;
          last = y;
        }
    return {first, last};
  }
  // The leftmost column in the rows of `area` whose pixel is darker than the
  // menu's colour.
  int FirstInkColumn(const QRect& area) const {
    for (int x = area.left(); x <= area.right(); ++x)
      for (int y = area.top(); y <= area.bottom(); ++y)
        if (At(x, y).lightness() < 128) return x;
    return -1;
  }

 private:
  QImage image_;
  qreal ratio_;
  int frame_;
};

QRect ItemRect(QMenu& menu, const char* name) {
  const int frame = menu.style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, &menu);
  return menu.actionGeometry(menu.findChild<QAction*>(QLatin1String(name))).translated(-frame, -frame);
}

TEST(TrayMenuLook, TheBandAndTheItemsFollowTheirMeasures) {
  if (!testsupport::runsUnderXvfb()) return;
  AgentFixture agent;
  ASSERT_TRUE(agent.StartSignedInAutomatically());
  QMenu& menu = *AM->SysTrayMenu;
  menu.popup(QPoint(200, 200));
  ASSERT_TRUE(RunUntil([&] { return menu.isVisible(); }));
  EXPECT_EQ(testsupport::screenshotProblems(menu, QStringLiteral("agent-traymenu-look")).join('\n').toStdString(), "");
  const bool dpi120 = AM->Is120Dpi();
  const int bandWidth = dpi120 ? 24 : 20;
  const int wordBottom = dpi120 ? 67 : 58;
  const MenuPicture picture(menu);

  // The band: 20 (24) pixels wide, 92 high from the top.
  EXPECT_EQ(picture.At(bandWidth - 1, 2), kBand);
  EXPECT_EQ(picture.At(1, std::min(90, picture.Height() - 2)), kBand);
  EXPECT_NE(picture.At(bandWidth + 1, 2), kBand);
  if (picture.Height() > 94) EXPECT_NE(picture.At(1, 93), kBand) << "the band ends at 92";
  // Its white word ends at its baseline's start and reads upwards from there.
  const auto [top, bottom] = picture.RowsWithWhite(0, bandWidth, 0, kBandHeight);
  ASSERT_GE(top, 0) << "no word on the band";
  EXPECT_LE(bottom, wordBottom);
  EXPECT_GE(bottom, wordBottom - 2);
  EXPECT_GT(bottom - top, 20) << "a word, not a mark";

  // The items' texts begin right of the band.
  for (const char* item : {"OpenKOVE1", "Quit1"}) {
    const QRect row = ItemRect(menu, item);
    const int ink = picture.FirstInkColumn(QRect(bandWidth, row.top() + 2, row.width() - bandWidth, row.height() - 4));
    EXPECT_GT(ink, bandWidth) << item;
    EXPECT_LT(ink, bandWidth + 12) << item;
  }
  // The separator is a light line one pixel below its top, from x = 17.
  const QRect separator = ItemRect(menu, "N1");
  EXPECT_EQ(picture.At(bandWidth + 4, separator.top() + 1), QColor(0xC8, 0xC8, 0xC8));
  EXPECT_EQ(picture.At(menu.width() - 8, separator.top() + 1), QColor(0xC8, 0xC8, 0xC8));
  menu.hide();
}

}  // namespace
