// Where one-to-one chat windows go, the snap to the main window and the
// popup's corner: plain geometry on a desktop of 1920 x 1080.
#include "agent/chatplacement.h"

#include <gtest/gtest.h>

#include <ostream>

namespace chatplacement {
void PrintTo(const Rect& r, std::ostream* out) {
  *out << "(" << r.Left << "," << r.Top << ")-(" << r.Right << "," << r.Bottom << ")";
}
}  // namespace chatplacement

namespace {

using chatplacement::Rect;
using chatplacement::RectOf;
using chatplacement::Screen;
using chatplacement::SkipList;

constexpr int kW = 300, kH = 240;  // a chat window

// The main window at (800, 100), 356 x 700, on a 1920 x 1080 desktop.
Screen Desktop(Rect main = RectOf(800, 100, 356, 700)) {
  Screen s;
  s.desktop = RectOf(0, 0, 1920, 1080);
  s.main = main;
  return s;
}

Rect Window() { return RectOf(0, 0, kW, kH); }

struct ByMainCase {
  const char* name;
  Screen screen;
  SkipList skip;
  bool found;
  int left, top;  // the spot, when found
};

Screen With(Screen s, std::initializer_list<std::pair<int, Rect>> windows) {
  for (const auto& [slot, r] : windows) s.windows[slot] = r;
  return s;
}

class BesideTheMainWindow : public testing::TestWithParam<ByMainCase> {};

TEST_P(BesideTheMainWindow, FindsTheSpot) {
  const ByMainCase& c = GetParam();
  Rect r = Window();
  ASSERT_EQ(chatplacement::ByMain(c.screen, r, &c.skip), c.found);
  if (c.found) {
    EXPECT_EQ(r.Left, c.left);
    EXPECT_EQ(r.Top, c.top);
  }
}

// The main window's right edge is 1156, its bottom 800; a window placed beside
// it at the top covers 100..340, the next one 340..580, then 580..820.
const Rect kRight0 = RectOf(1156, 100, kW, kH);
const Rect kRight1 = RectOf(1156, 340, kW, kH);
const Rect kRight2 = RectOf(1156, 580, kW, kH);

INSTANTIATE_TEST_SUITE_P(
    Cases, BesideTheMainWindow,
    testing::Values(
        ByMainCase{"Empty", Desktop(), {}, true, 1156, 100},
        ByMainCase{"StackedOnce", With(Desktop(), {{0, kRight0}}), {}, true, 1156, 340},
        // The lower window sits in slot 0.
        ByMainCase{"TwoStacked", With(Desktop(), {{0, kRight1}, {5, kRight0}}), {}, true, 1156, 580},
        // Below the main window's bottom a window is no base: the left side is used.
        ByMainCase{"PastTheBottom", With(Desktop(), {{0, kRight0}, {1, kRight1}, {2, kRight2}}), {}, true, 500, 100},
        ByMainCase{"OwnSlotSkipped", With(Desktop(), {{3, kRight0}}), {3}, true, 1156, 100},
        ByMainCase{"FlushRight", Desktop(RectOf(1564, 100, 356, 700)), {}, true, 1264, 100},
        // The right candidate's corner lies on the desktop's right edge: inside.
        ByMainCase{"OnTheEdge", Desktop(RectOf(1264, 100, 356, 700)), {}, true, 1620, 100},
        ByMainCase{"NoRoomEitherSide", Desktop(RectOf(100, 100, 1700, 700)), {}, false, 0, 0},
        ByMainCase{"NoScreen", [] { Screen s = Desktop(); s.desktop.reset(); return s; }(), {}, false, 0, 0}),
    [](const testing::TestParamInfo<ByMainCase>& info) { return std::string(info.param.name); });

// A tall window crossing the middle of the candidate holds none of its corners,
// nor does the candidate hold one of the tall window's.
TEST(ChatPlacement, AWindowCrossingTheSpotWithoutACornerInsideIsAnObstacle) {
  const Screen s = With(Desktop(), {{0, RectOf(1200, 50, 40, 400)}});
  EXPECT_FALSE(chatplacement::Available(s, RectOf(1156, 100, kW, kH - 1), nullptr));
  const SkipList itself{0};
  EXPECT_TRUE(chatplacement::Available(s, RectOf(1156, 100, kW, kH - 1), &itself));
}

TEST(ChatPlacement, EdgesTouchingCountAsOverlap) {
  const Screen s = With(Desktop(), {{0, RectOf(100, 100, kW, kH)}});
  EXPECT_FALSE(chatplacement::Available(s, RectOf(400, 100, kW, kH), nullptr));
  EXPECT_TRUE(chatplacement::Available(s, RectOf(401, 100, kW, kH), nullptr));
}

TEST(ChatPlacement, CascadeGoesBelowTheFirstWindowWithRoomAndSkipsEveryBaseTried) {
  // Slot 0 sits at the bottom of the desktop: nothing fits below it.
  const Screen s = With(Desktop(), {{0, RectOf(100, 830, kW, kH)}, {2, RectOf(600, 100, kW, kH)}});
  Rect r = Window();
  SkipList skip{7};
  ASSERT_TRUE(chatplacement::ByChat(s, r, skip));
  EXPECT_EQ(r, RectOf(600, 128, kW, kH));
  EXPECT_EQ(skip, (SkipList{7, 0, 1, 2}));
}

TEST(ChatPlacement, CascadeWithoutRoomFails) {
  const Screen s = With(Desktop(), {{4, RectOf(100, 830, kW, kH)}});
  Rect r = Window();
  SkipList skip;
  EXPECT_FALSE(chatplacement::ByChat(s, r, skip));
  EXPECT_EQ(skip.size(), 30u);
}

struct SnapCase {
  const char* name;
  Rect window;
  Rect snapped;
};

class Magnet : public testing::TestWithParam<SnapCase> {};

TEST_P(Magnet, SnapsWithinTenPixels) {
  const Rect main = RectOf(800, 100, 356, 700);  // right 1156, bottom 800
  EXPECT_EQ(chatplacement::SnapToMain(GetParam().window, main), GetParam().snapped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Magnet,
    testing::Values(SnapCase{"RightSide", RectOf(1163, 300, kW, kH), RectOf(1156, 300, kW, kH)},
                    SnapCase{"RightSideTopsAligned", RectOf(1150, 108, kW, kH), RectOf(1156, 100, kW, kH)},
                    SnapCase{"LeftSide", RectOf(491, 300, kW, kH), RectOf(500, 300, kW, kH)},
                    SnapCase{"Below", RectOf(900, 806, kW, kH), RectOf(900, 800, kW, kH)},
                    SnapCase{"TooFar", RectOf(1167, 300, kW, kH), RectOf(1167, 300, kW, kH)},
                    SnapCase{"NotBeside", RectOf(1160, 900, kW, kH), RectOf(1160, 900, kW, kH)}),
    [](const testing::TestParamInfo<SnapCase>& info) { return std::string(info.param.name); });

TEST(ChatPlacement, PopupSitsOnTheTaskBarOrAboveTheCorner) {
  const Rect monitor = RectOf(0, 0, 1920, 1080);
  using chatplacement::Point;
  using chatplacement::TaskBarEdge;
  EXPECT_EQ(chatplacement::PopupSpot(monitor, TaskBarEdge::Bottom, 40, 190, 130), (Point{1730, 910}));
  EXPECT_EQ(chatplacement::PopupSpot(monitor, TaskBarEdge::Bottom, 40, 190, 160), (Point{1730, 880}));
  EXPECT_EQ(chatplacement::PopupSpot(monitor, TaskBarEdge::Left, 0, 190, 130), (Point{1730, 905}));
  // A second monitor to the right.
  EXPECT_EQ(chatplacement::PopupSpot(RectOf(1920, 0, 1280, 1024), TaskBarEdge::Top, 30, 190, 160),
            (Point{3010, 819}));
}

}  // namespace
