#include "tagger/startup.h"

#include "tagger/workfolder.h"

#include <QScreen>
#include <QTimer>

namespace tagger {

namespace {

// In the middle of the free area of the screen it opens on: a window manager
// left to place it may put it partly below the screen's edge.
void PlaceInFreeArea(QWidget& window) {
  const QRect free = window.screen()->availableGeometry();
  QRect place(QPoint(), window.size().boundedTo(free.size()));
  place.moveCenter(free.center());
  window.move(place.topLeft());
}

}  // namespace

std::unique_ptr<TMtTagger> startTagger(const QStringList& arguments) {
  removeAbandonedWorkFolders();
  auto window = std::make_unique<TMtTagger>();
  if (window->refusedToRun()) return nullptr;
  PlaceInFreeArea(*window);
  window->show();
  if (arguments.size() > 1 && !arguments[1].isEmpty()) {
    const QString path = arguments[1];
    QTimer::singleShot(0, window.get(), [w = window.get(), path] { w->openPresentation(path); });
  }
  return window;
}

}  // namespace tagger
