#include "tagger/startup.h"

#include <QTimer>

namespace tagger {

std::unique_ptr<TMtTagger> startTagger(const QStringList& arguments) {
  auto window = std::make_unique<TMtTagger>();
  if (window->refusedToRun()) return nullptr;
  window->show();
  if (arguments.size() > 1 && !arguments[1].isEmpty()) {
    const QString path = arguments[1];
    QTimer::singleShot(0, window.get(), [w = window.get(), path] { w->openPresentation(path); });
  }
  return window;
}

}  // namespace tagger
