// MentavoTagger: stores a quiz on each slide of a presentation.
#include "platform/quitsignals.h"
#include "tagger/startup.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Only the name: a display name would be added to every window's caption.
  QApplication::setApplicationName(QStringLiteral("QuorVane\u2122 - MentaVo tagger"));
  // A signal during the start (a box of the window's own may be up) ends the
  // tagger as soon as the start returns.
  static bool ending = false;
  static QPointer<tagger::TMtTagger> shown;
  platform::QuitOnSignals([] {
    ending = true;
    if (shown)
      shown->exitOnceWritten();
    else
      QApplication::quit();
  });
  const std::unique_ptr<tagger::TMtTagger> window = tagger::startTagger(QApplication::arguments());
  if (!window || ending) return 0;
  shown = window.get();
  return app.exec();
}
