#include "agent/chatplacement.h"

#include <algorithm>
#include <cstdlib>

namespace chatplacement {

namespace {

bool Inside(int x, int y, const Rect& r) { return r.Left <= x && x <= r.Right && r.Top <= y && y <= r.Bottom; }

bool Overlap(const Rect& a, const Rect& b) {
  return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

bool Skipped(const SkipList* skip, int slot) {
  return skip && std::find(skip->begin(), skip->end(), slot) != skip->end();
}

// The windows beside the main window on one side that a new one may go under,
// in slot order.
template <class Visit>
bool Stacked(const Screen& screen, const SkipList* skip, bool rightSide, Visit&& visit) {
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::optional<Rect>& r = screen.windows[slot];
    if (!r || Skipped(skip, slot) || r->Bottom > screen.main.Bottom) continue;
    if (rightSide ? r->Left != screen.main.Right : r->Right != screen.main.Left) continue;
    if (visit(*r)) return true;
  }
  return false;
}

}  // namespace

// Corners alone miss a window that crosses the candidate without holding a
// corner of it, as a tall one beside a wide one does, so any overlap counts.
bool Available(const Screen& screen, const Rect& c, const SkipList* skip) {
  if (!screen.desktop) return false;
  const Rect& d = *screen.desktop;
  if (!Inside(c.Left, c.Top, d) || !Inside(c.Right, c.Bottom, d)) return false;
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::optional<Rect>& r = screen.windows[slot];
    if (r && !Skipped(skip, slot) && Overlap(c, *r)) return false;
  }
  return true;
}

// The candidates tested are a pixel (at the top) or two (stacked) shorter than
// the window, so the spot may begin on the lower edge line of the window above.
bool ByMain(const Screen& screen, Rect& rect, const SkipList* skip) {
  const int w = rect.Width(), h = rect.Height();
  const Rect& m = screen.main;
  for (const bool rightSide : {true, false}) {
    const int left = rightSide ? m.Right : m.Left - w;
    Rect c{left, m.Top, left + w, m.Top + h - 1};
    if (Available(screen, c, skip)) {
      rect = c;
      return true;
    }
    const bool found = Stacked(screen, skip, rightSide, [&](const Rect& r) {
      c = {left, r.Bottom + 1, left + w, r.Bottom + 1 + h - 2};
      if (!Available(screen, c, skip)) return false;
      c.Top = r.Bottom;
      c.Bottom = c.Top + h;
      return true;
    });
    rect = c;
    if (found) return true;
  }
  return false;
}

bool ByChat(const Screen& screen, Rect& rect, SkipList& skip) {
  const int w = rect.Width(), h = rect.Height();
  for (int slot = 0; slot < kSlots; ++slot) {
    if (Skipped(&skip, slot)) continue;
    skip.push_back(slot);
    const std::optional<Rect>& r = screen.windows[slot];
    if (!r) continue;
    const Rect c{r->Left, r->Top + kCascadeStep, r->Left + w, r->Top + kCascadeStep + h};
    rect = c;
    if (Available(screen, c, &skip)) return true;
  }
  return false;
}

Rect SnapToMain(const Rect& window, const Rect& main, int distance) {
  auto near = [distance](int a, int b) { return std::abs(a - b) <= distance; };
  Rect r = window;
  auto shiftX = [&r](int dx) { r.Left += dx, r.Right += dx; };
  auto shiftY = [&r](int dy) { r.Top += dy, r.Bottom += dy; };
  const bool besideVertically = r.Top <= main.Bottom + distance && main.Top <= r.Bottom + distance;
  const bool besideHorizontally = r.Left <= main.Right + distance && main.Left <= r.Right + distance;
  bool dockedSide = false, dockedEnd = false;
  if (besideVertically) {
    if (near(r.Left, main.Right)) shiftX(main.Right - r.Left), dockedSide = true;
    else if (near(r.Right, main.Left)) shiftX(main.Left - r.Right), dockedSide = true;
  }
  if (besideHorizontally && !dockedSide) {
    if (near(r.Top, main.Bottom)) shiftY(main.Bottom - r.Top), dockedEnd = true;
    else if (near(r.Bottom, main.Top)) shiftY(main.Top - r.Bottom), dockedEnd = true;
  }
  // Against a side, the ends line up when they are close; against an end, the sides.
  if (dockedSide) {
    if (near(r.Top, main.Top)) shiftY(main.Top - r.Top);
    else if (near(r.Bottom, main.Bottom)) shiftY(main.Bottom - r.Bottom);
  }
  if (dockedEnd) {
    if (near(r.Left, main.Left)) shiftX(main.Left - r.Left);
    else if (near(r.Right, main.Right)) shiftX(main.Right - r.Right);
  }
  return r;
}

Point PopupSpot(const Rect& monitor, TaskBarEdge edge, int taskBarHeight, int width, int height) {
  const int left = monitor.Left + monitor.Width() - width;
  if (edge == TaskBarEdge::Bottom) return {left, monitor.Top + monitor.Height() - taskBarHeight - height};
  return {left, monitor.Top + monitor.Height() - height - 45};
}

}  // namespace chatplacement
