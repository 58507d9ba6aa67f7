#pragma once

#include <array>
#include <optional>
#include <vector>

// Where the chat windows go on the screen, as plain geometry: the spot of a new
// one-to-one window (beside the main window, stacked under the chat windows
// already there, the right side first; else 28 pixels below one of them), the
// snap of a moved chat window to the main window's edges, and the corner of the
// new-message popup beside the task bar.
namespace chatplacement {

// Screen pixels; Right = Left + width and Bottom = Top + height.
struct Rect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const Rect&) const = default;
};
inline Rect RectOf(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

inline constexpr int kSlots = 30;
inline constexpr int kCascadeStep = 28;

// What the placement looks at.
struct Screen {
  std::optional<Rect> desktop;  // every monitor together; none without a screen
  Rect main;                    // the main window
  // The one-to-one windows by slot; empty where a slot holds no window or one
  // the user closed.
  std::array<std::optional<Rect>, kSlots> windows;
};

// Slots whose windows are no obstacle; the caller lists its own.
using SkipList = std::vector<int>;

// Free: both corners on the desktop, edges included, and no overlap with a
// window that counts, edges included.
bool Available(const Screen& screen, const Rect& candidate, const SkipList* skip);
// Beside the main window: `rect` gives the size and takes the spot found.
bool ByMain(const Screen& screen, Rect& rect, const SkipList* skip);
// Cascaded below an open window; every window tried as a base joins `skip`.
bool ByChat(const Screen& screen, Rect& rect, SkipList& skip);

// A window moved within `distance` of the main window's edges lies against them.
Rect SnapToMain(const Rect& window, const Rect& main, int distance = 10);

enum class TaskBarEdge { Left, Top, Right, Bottom };
// The popup's top-left corner on the monitor: on the task bar at the right
// edge when the bar is at the bottom, else 45 pixels above the bottom corner.
struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
Point PopupSpot(const Rect& monitor, TaskBarEdge edge, int taskBarHeight, int width, int height);

}  // namespace chatplacement
