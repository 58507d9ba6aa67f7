#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

namespace taggertest {

// Answers the modal dialogs that open while it lives, in order, as a user
// would; each one answered is described in shown(). A dialog that opens when
// no answer is left is noted as "unexpected: ..." and dismissed, so a test
// never hangs on it.
class DialogScript : public QObject {
 public:
  using Answer = std::function<void(QWidget& dialog)>;
  DialogScript();
  DialogScript& then(Answer answer);
  bool finished() const { return answers_.empty(); }
  const QStringList& shown() const { return shown_; }

 private:
  void poll();
  std::deque<Answer> answers_;
  QPointer<QWidget> last_;
  QTimer timer_;
  QStringList shown_;
};

// One of the tagger's boxes: presses its ConYes or ConNo.
DialogScript::Answer press(const char* buttonName);
DialogScript::Answer choose(QMessageBox::StandardButton button);
// A file dialog: chooses `path` and accepts.
DialogScript::Answer chooseFile(const QString& path);

// "<title>|<message>" for the tagger's boxes (and "|<details>" for the one
// with details), the text of a standard message box, else the window title.
QString describe(QWidget& dialog);

}  // namespace taggertest
