/*
 * Registers or unregisters the media client's components by running an outside tool once for each
 * component file in the chosen folder. registerComponents lists the folder, lets isComponent pick
 * the files on the fixed list and hands each to ExecAndWait, which starts the tool and waits in a
 * nested event loop for its exit code; reasonText then turns that code into a text id. A file that
 * fails is reported and the loop goes on with the next. The window still handles events during the
 * wait, so its buttons are disabled and FWaiting is set for the whole run.
 */
#include "configurator/advancedsetup.h"
#include "configurator/componentnames.h"
#include "configurator/configtexts.h"
#include "configurator/mainwindow.h"
#include "configurator/setupwindow.h"
#include "platform/process.h"

#include <QDir>
#include <QEventLoop>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <cstring>

namespace {

// Only the letters a to z differ in case.
bool sameName(const QString& file, const char* name) {
  const QByteArray bytes = file.toUtf8();
  // Equal lengths keep name[i] inside the string in the loop below. "xjq_tunnel2.DLL" matches
  // "XJQ_Tunnel2.dll": 15 bytes each, and the differing letters are lowered on both sides.
  if (bytes.size() != static_cast<qsizetype>(std::strlen(name))) return false;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(bytes[i]) != lower(name[i])) return false;
  }
  return true;
}

bool isComponent(const QString& file) {
  return std::any_of(std::begin(configurator::kComponentNames), std::end(configurator::kComponentNames),
                     [&](const char* name) { return sameName(file, name); });
}

// The reasons the registration tool gives by its exit code.
int reasonText(int exitCode) {
  // Gives a text id; 0 marks a code without a text of its own, and registerComponents then falls
  // back to text 312.
  switch (exitCode) {
    case 1: return 307;
    case 2: return 308;
    case 3: return 309;
    case 4: return 311;
    case 5: return 310;
    default: return 0;
  }
}

}  // namespace

int TNon_typical_config::ExecAndWait(const std::string& program, const std::vector<std::string>& arguments) {
  QEventLoop wait;
  int exitCode = platform::kNoExitCode;
  // Set by the callback, so that an end reported before exec() is reached is not waited for:
  // quit() does nothing to a loop that is not running yet, and exec() would then never return.
  bool ended = false;
  const bool started = platform::processRunner().startWithTimeout(
      program, arguments, FProcessTimeout,
      [&](int code) {
        exitCode = code;
        ended = true;
        wait.quit();
      },
      &wait);
  if (!started) {
    FErrorText = ConfigText(317, FLanguage);
    main_.DisplayMessageBox(3, FErrorText, 1);
    return -1;
  }
  // The window goes on painting meanwhile; the user cannot leave it or start
  // another registration.
  if (!ended) wait.exec();
  return exitCode;
}

void TNon_typical_config::registerComponents(bool unregister) {
  const int l = FLanguage;
  const QDir folder(FComponentFolder);
  // The empty path needs its own test, because QDir takes it as the current directory, which
  // exists.
  if (FComponentFolder.isEmpty() || !folder.exists()) {
    FErrorText = ConfigText(306, l);
    main_.DisplayMessageBox(3, FErrorText, 1);
    return;
  }
  const QString what = ConfigText(unregister ? 319 : 318, l);
  FWaiting = true;
  // Enabled again after the try block, so a std::exception on the way does not leave the window
  // locked.
  for (QWidget* w : std::initializer_list<QWidget*>{main, nTS_ok_btn, adv_ok, adv_cancel, adv_reset}) w->setEnabled(false);
  try {
    component_->clear();
    component_->addItems(folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
    for (int row = 0; row < component_->count(); ++row) {
      const QString file = component_->item(row)->text();
      if (!isComponent(file)) continue;
      // The options come before the file: "/s", then "/u" when unregistering, then the full path.
      std::vector<std::string> arguments{"/s"};
      if (unregister) arguments.push_back("/u");
      arguments.push_back(QDir(FComponentFolder).filePath(file).toStdString());
      const int code = ExecAndWait(FRegistrarPath, arguments);
      if (code == 0) continue;
      QString message;
      // Exit code 3 while registering gives text 318, text 309, "::", the file name, and on a
      // second line text 299 with ":3".
      if (const int reason = reasonText(code))
        message = what + ConfigText(reason, l) + QStringLiteral("::") + file + QLatin1Char('\n') + ConfigText(299, l) +
                  QLatin1Char(':') + QString::number(code);
      else if (unregister)
        message = what + ConfigText(312, l);
      else
        message = what + ConfigText(312, l) + QStringLiteral("::") + file + QStringLiteral(" UNKNOWN ERROR");
      main_.DisplayMessageBox(3, message, 1);
    }
  } catch (const std::exception& e) {
    if (unregister) {
      main_.DisplayMessageBox_(1, QStringLiteral("ERROR"), 1, fromSetting(e.what()));
    } else {
      FErrorText = ConfigText(313, l);
      main_.DisplayMessageBox(3, FErrorText, 1);
    }
  }
  for (QWidget* w : std::initializer_list<QWidget*>{main, nTS_ok_btn, adv_ok, adv_cancel, adv_reset}) w->setEnabled(true);
  FWaiting = false;
}
