#pragma once

#include "dialogscript.h"
#include "presentationfixture.h"
#include "support/tempfolder.h"
#include "platform/process.h"
#include "tagger/mttagger.h"

#include <QAction>
#include <QPushButton>
#include <QStringList>

#include <memory>
#include <string>

namespace taggertest {

// The tagger's window over a private runtime folder with a fixture
// presentation beside it. LibreOffice is not run unless `withOffice`: the
// slide pictures it would make then never come, and the slides show their
// texts.
class TaggerWindow {
 public:
  explicit TaggerWindow(const FixtureOptions& options = {}, bool withOffice = false);
  ~TaggerWindow();

  tagger::TMtTagger& window() { return *window_; }
  std::string presentation() const { return folder_.file("lesson.pptx"); }
  const testsupport::TempFolder& folder() const { return folder_; }

  template <typename T = QWidget>
  T* find(const char* name) {
    return window_->findChild<T*>(QLatin1String(name));
  }
  QAction* action(const char* name) { return find<QAction>(name); }
  void click(const char* button) { find<QPushButton>(button)->click(); }
  QString text(const char* widget);
  bool enabled(const char* widget) { return find(widget)->isEnabled(); }

  // Chooses the presentation in the open dialog.
  void open(const std::string& path);
  // Waits for the end of a save the window runs; false when it did not end.
  bool waitForSave();
  // Ends the window and starts the tagger anew as its program does, with
  // `commandLine` as the program's arguments (its own name first).
  void restart(const QStringList& commandLine);

 private:
  testsupport::TempFolder folder_;
  testsupport::ScopedEnv runtime_;
  platform::RecordingProcessRunner runner_;
  bool recording_;
  std::unique_ptr<tagger::TMtTagger> window_;
};

}  // namespace taggertest
