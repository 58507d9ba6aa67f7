#include "support/windowmanager.h"

#include <QStandardPaths>

#include <chrono>

#include "support/childprocess.h"
#include "support/screenshot.h"

namespace testsupport {

using namespace std::chrono_literals;

WindowManager::WindowManager() {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
  if (program.isEmpty()) {
    problem_ = "openbox is not installed";
    return;
  }
  openbox_ = std::make_unique<ChildProcess>(program.toStdString(), std::vector<std::string>{"--sm-disable"});
  if (!spinUntil(windowManagerRuns, 30s)) problem_ = "openbox did not start: " + openbox_->errors(1s);
}

WindowManager::~WindowManager() = default;

}  // namespace testsupport
