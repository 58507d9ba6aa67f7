#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QRect>

#include "platform/sysinfo.h"

// The small questions the programs ask the system: its version, the local
// addresses, a host's address, the data folders, where the task bar sits. None of
// them keeps state or logs; each may be called from any thread, except
// UT_FindTaskBar, which reads the screens and so belongs to the GUI thread.

// The version code that layout decisions use: 10 stands for a current system,
// which every Linux desktop is.
int GetOS();

// "Linux <release> Version <major>.<minor> Build <patch> <kernel version>", the
// text sent with the sign-in and written to the logs.
std::string UT_GetOS();
// The same text from given facts.
std::string OsTextOf(const platform::OsFacts& facts);

// The machine's IPv4 addresses, in the system's order. Raises foundation::Error
// "GetAddressTable(): Error: <code>" when the addresses cannot be listed and
// "GetAddressTable(): Error2: <code>" when one of them cannot be read.
std::vector<platform::AddressRow> GetAddressTable();

// The last IPv4 address the name resolves to, as dotted text; empty when it does
// not resolve.
std::string UT_GetIPFromHost(const std::string& host);

// The running program's folder, with a trailing '/'.
std::string UT_getpath();

// True when every character is a digit '0' to '9'; true for the empty text.
bool UT_IsStrANumber(const std::string& text);

// The common data folder, without a trailing '/'.
std::string UT_GetCommonApplFolder();
// The agent's data folder, with a trailing '/'.
std::string UT_GetCommonAppAgentFolder();
// The media client's data folder, with a trailing '/'. Only builds the path.
std::string UT_GetCommonAppClientFolder();

enum TaskBarEdge : int { TaskBarLeft = 0, TaskBarTop = 1, TaskBarRight = 2, TaskBarBottom = 3 };

struct TaskBarPlace {
  int edge = TaskBarBottom;
  QRect rect;
};

// The task bar as the strip of the screen that panels keep out of the available
// area; the widest strip wins, bottom first on a tie. Nothing when the two agree.
std::optional<TaskBarPlace> TaskBarFromScreen(const QRect& geometry, const QRect& available);

// The primary screen's task bar: fills `rect` and gives its edge. Without a
// screen, or with no strip kept free, gives TaskBarBottom and leaves `rect` as it is.
int UT_FindTaskBar(QRect& rect);

// True when the point lies in the rectangle, all four edges included.
bool UT_PointInRect(const QPoint& point, const QRect& rect);

// The wire carries the 8-bit texts as typed: the text comes back unchanged.
std::string UTF8ToISO_8859_1(const std::string& text);
