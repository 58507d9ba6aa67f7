// MentavoTagger: stores a quiz on each slide of a presentation.
#include "tagger/mttagger.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Only the name: a display name would be added to every window's caption.
  QApplication::setApplicationName(QStringLiteral("QuorVane\u2122 - MentaVo tagger"));
  tagger::TMtTagger window;
  if (window.refusedToRun()) return 0;
  window.show();
  return app.exec();
}
