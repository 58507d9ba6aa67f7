#pragma once

#include <QString>

namespace foundation {

// What the foundation's windows ask of the main window, when there is one.
// The main window registers itself once it exists and withdraws before it goes.
class MainWindowInfo {
 public:
  // The base font size of every window (8 at 120 dots per inch, else 9).
  virtual int GetFontSize() const = 0;
  // Path of the skin's information picture; empty before the skin is loaded.
  virtual QString symbolpathinfo() const = 0;

 protected:
  ~MainWindowInfo() = default;
};

// The base font size when there is no main window.
inline constexpr int kFontSizeWithoutMainWindow = 9;

namespace detail {
inline MainWindowInfo* registeredMainWindow = nullptr;
}

// nullptr withdraws it. Main thread only, like every window.
inline void setMainWindowInfo(MainWindowInfo* info) { detail::registeredMainWindow = info; }
// nullptr when there is no main window.
inline MainWindowInfo* mainWindowInfo() { return detail::registeredMainWindow; }

}  // namespace foundation
