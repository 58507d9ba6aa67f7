// Setuvia, the configurator of the media client's settings. It reads no
// arguments; a second copy ends at once, without a word. No application
// display name is set: X11 would append it to every window's own title.
#include "configurator/mainwindow.h"
#include "platform/namedlock.h"
#include "platform/paths.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const platform::NamedLock instance("Global\\XJQ_CONFIG");
  if (instance.status() == platform::NamedLock::Status::HeldElsewhere) return 0;

  TClient_Configuator window(platform::programFolder());
  if (window.EndAsked()) return 0;
  window.show();
  return app.exec();
}
