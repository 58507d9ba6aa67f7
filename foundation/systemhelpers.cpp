/*
 * Answers questions about the system by asking the platform layer and reshaping its results: facts
 * become one text, read faults become exceptions, a list of addresses becomes one dotted text.
 * Finding the task bar takes two steps: TaskBarFromScreen works on two rectangles alone, and
 * UT_FindTaskBar feeds it the primary screen's values and falls back to the bottom edge.
 */
#include "foundation/systemhelpers.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "foundation/error.h"
#include "platform/paths.h"

int GetOS() { return 10; }

std::string OsTextOf(const platform::OsFacts& facts) {
  const platform::ReleaseNumbers& n = facts.numbers;
  return facts.system + " " + facts.release + " Version " + std::to_string(n.major) + "." +
         std::to_string(n.minor) + " Build " + std::to_string(n.patch) + " " + facts.version;
}

std::string UT_GetOS() { return OsTextOf(platform::osFacts()); }

std::vector<platform::AddressRow> GetAddressTable() {
  platform::AddressTableRead read = platform::readAddressTable();
  switch (read.fault) {
    case platform::AddressTableRead::Fault::Listing:
      throw foundation::Error("GetAddressTable(): Error: " + std::to_string(read.code));
    case platform::AddressTableRead::Fault::Row:
      throw foundation::Error("GetAddressTable(): Error2: " + std::to_string(read.code));
    case platform::AddressTableRead::Fault::None:
      break;
  }
  // A member of a local object is not moved by a plain return, so std::move is what avoids copying
  // the rows.
  return std::move(read.rows);
}

std::string UT_GetIPFromHost(const std::string& host) {
  std::vector<platform::Ipv4> addresses = platform::lookupHost(host);
  // The empty test must come first, as back() on an empty vector is undefined.
  return addresses.empty() ? std::string() : platform::toDotted(addresses.back());
}

std::string UT_getpath() { return platform::programFolder(); }

bool UT_IsStrANumber(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string UT_GetCommonApplFolder() { return platform::dataRoot(); }

std::string UT_GetCommonAppAgentFolder() { return platform::agentDataFolder(); }

std::string UT_GetCommonAppClientFolder() { return platform::clientDataFolder(); }

std::optional<TaskBarPlace> TaskBarFromScreen(const QRect& geometry, const QRect& available) {
  // QRect's right() and bottom() are the last pixels inside, hence the + 1 and - 1 below. On a
  // 1920x1080 screen at the origin with 1920x1040 available, the bottoms are 1079 and 1039, so the
  // bottom strip covers y 1040 to 1079 and is 40 thick.
  const QRect& g = geometry;
  const QRect& a = available;
  // Bottom first, so that a tie keeps the usual place.
  const TaskBarPlace strips[] = {
      {TaskBarBottom, QRect(QPoint(g.left(), a.bottom() + 1), g.bottomRight())},
      {TaskBarTop, QRect(g.topLeft(), QPoint(g.right(), a.top() - 1))},
      {TaskBarLeft, QRect(g.topLeft(), QPoint(a.left() - 1, g.bottom()))},
      {TaskBarRight, QRect(QPoint(a.right() + 1, g.top()), g.bottomRight())},
  };
  // Must keep the order of `strips`, since one index reads both arrays; that index is not the
  // TaskBarEdge value.
  const int thickness[] = {g.bottom() - a.bottom(), a.top() - g.top(), a.left() - g.left(),
                           g.right() - a.right()};
  int widest = 0;
  for (int i = 1; i < 4; ++i)
    if (thickness[i] > thickness[widest]) widest = i;
  // An available area that reaches beyond the screen gives negative values, which count as no
  // strip too.
  if (thickness[widest] <= 0) return std::nullopt;
  return strips[widest];
}

int UT_FindTaskBar(QRect& rect) {
  // The cast gives null without an application object and also for a plain QCoreApplication, which
  // has no screens to ask.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return TaskBarBottom;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return TaskBarBottom;
  std::optional<TaskBarPlace> place = TaskBarFromScreen(screen->geometry(), screen->availableGeometry());
  if (!place) return TaskBarBottom;
  rect = place->rect;
  return place->edge;
}

bool UT_PointInRect(const QPoint& point, const QRect& rect) {
  return rect.left() <= point.x() && point.x() <= rect.right() && rect.top() <= point.y() &&
         point.y() <= rect.bottom();
}

std::string UTF8ToISO_8859_1(const std::string& text) { return text; }
