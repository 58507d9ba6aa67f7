/*
 * Runs one tagger window over a temporary folder that serves as its runtime folder and holds its
 * presentation. The constructor sets the environment, the process runner and the file before the
 * window exists; the destructor and restart end the old window before anything else. open answers
 * the file dialog from a script.
 */
#include "taggerwindow.h"

#include "support/childprocess.h"
#include "tagger/startup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <sys/stat.h>

namespace taggertest {

TaggerWindow::TaggerWindow(const FixtureOptions& options, bool withOffice)
    : runtime_("XDG_RUNTIME_DIR", folder_.path()), recording_(!withOffice) {
  ::chmod(folder_.path().c_str(), 0700);
  if (recording_) platform::setProcessRunner(&runner_);
  writePresentation(presentation(), options);
  window_ = std::make_unique<tagger::TMtTagger>();
}

TaggerWindow::~TaggerWindow() {
  window_.reset();
  if (recording_) platform::setProcessRunner(nullptr);
}

QString TaggerWindow::text(const char* widget) {
  QWidget* w = find(widget);
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  // A missing widget reads the same as an empty field.
  return {};
}

bool TaggerWindow::waitForSave() {
  return testsupport::spinUntil([&] { return !window_->saving(); }, std::chrono::seconds(60));
}

void TaggerWindow::restart(const QStringList& commandLine) {
  window_.reset();
  window_ = tagger::startTagger(commandLine);
}

void TaggerWindow::open(const std::string& path) {
  // The script must be in place before the trigger opens the dialog.
  DialogScript script;
  script.then(chooseFile(QString::fromStdString(path)));
  action("mnuopen")->trigger();
}

}  // namespace taggertest
