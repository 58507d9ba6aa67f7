// MentavoTagger: stores a quiz on each slide of a presentation.
#include "tagger/startup.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Only the name: a display name would be added to every window's caption.
  QApplication::setApplicationName(QStringLiteral("QuorVane\u2122 - MentaVo tagger"));
  const std::unique_ptr<tagger::TMtTagger> window = tagger::startTagger(QApplication::arguments());
  if (!window) return 0;
  return app.exec();
}
