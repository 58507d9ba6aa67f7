/*
 * Creates a setup window, gives it to its opener and runs it modally if allowed, passing
 * exceptions from either stage to the matching failure callback.
 */
#include "configurator/windowopener.h"

#include "platform/codepage.h"

#include <QDialog>

#include <exception>

namespace {

QString textOf(const std::exception& e) { return platform::fromCodePage(e.what()); }

}  // namespace

QDialog* OpenSetupWindow(QWidget& opener, const std::function<QDialog*()>& create,
                         const std::function<bool(QDialog* window)>& mayShow, const OpenFailures& failures) {
  QDialog* window = nullptr;
  try {
    window = create();
    // Passing the window's own flags keeps it a separate dialog; setParent without them would
    // embed it.
    if (window && window->parent() != &opener) window->setParent(&opener, window->windowFlags());
  } catch (const std::exception& e) {
    failures.creation(textOf(e));
  }
  try {
    if (mayShow(window) && window) window->exec();
  } catch (const std::exception& e) {
    failures.other(textOf(e));
  }
  return window;
}
