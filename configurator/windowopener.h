#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

// What an opener reports when a window cannot be had: its creation raised,
// or something else failed. Each gets the exception text.
struct OpenFailures {
  std::function<void(const QString& details)> creation;
  std::function<void(const QString& details)> other;
};

// How every setup window is opened: a new instance on each call, owned by
// `opener` until the program ends; then `mayShow` looks at the opener's
// failure flags (and the window, which is null when its creation raised), and
// only when it agrees is the window shown modally. Returns the window.
QDialog* OpenSetupWindow(QWidget& opener, const std::function<QDialog*()>& create,
                         const std::function<bool(QDialog* window)>& mayShow, const OpenFailures& failures);
