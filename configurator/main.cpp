// Setuvia, the configurator of the media client's settings. It reads no
// arguments; a second copy brings the running one to the front and ends. No
// application display name is set: X11 would append it to every window's own
// title.
#include "configurator/mainwindow.h"
#include "configurator/runningcopy.h"
#include "platform/namedlock.h"
#include "platform/paths.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const platform::NamedLock instance("Global\\XJQ_CONFIG");
  if (instance.status() == platform::NamedLock::Status::HeldElsewhere) {
    runningcopy::KnockAndSayWhy();
    return 0;
  }

  TClient_Configuator window(platform::programFolder());
  if (window.EndAsked()) return 0;
  const auto knocks = runningcopy::AnswerKnocks(window);
  window.show();
  return app.exec();
}
