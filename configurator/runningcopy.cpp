/*
 * Passes one window message between two copies of the program: the later copy posts it to the
 * window class, and the earlier copy's listener raises a window.
 */
#include "configurator/runningcopy.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cstdio>

namespace runningcopy {

bool KnockAndSayWhy() {
  const bool answered = platform::postWindowMessage(kWindowClass, {kToFront, 0, 0});
  std::fputs(answered ? "Setuvia: the configurator runs already; its window comes to the front\n"
                      : "Setuvia: the configurator runs already\n",
             stderr);
  return answered;
}

std::unique_ptr<platform::WindowMessageListener> AnswerKnocks(QWidget& mainWindow) {
  // The guarded pointer turns null when the main window is destroyed, so a late message is
  // answered with 0.
  QPointer<QWidget> main(&mainWindow);
  return std::make_unique<platform::WindowMessageListener>(kWindowClass, [main](const platform::WindowMessage& m) {
    if (m.message != kToFront) return 0;
    // A modal window blocks the main window, so it has to be the one raised.
    QWidget* front = QApplication::activeModalWidget();
    if (!front) front = main;
    if (!front) return 0;
    if (front->isMinimized()) front->showNormal();
    front->raise();
    front->activateWindow();
    return 1;
  });
}

}  // namespace runningcopy
