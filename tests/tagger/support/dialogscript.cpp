/*
 * Answers modal dialogs from a timer, since the test's own code is held up in the dialog's nested
 * event loop while one is open. Each poll looks for a new active modal dialog, records its text
 * through describe() and runs the next queued answer on it. The answers built here do nothing when
 * the widget they expect is missing.
 */
#include "dialogscript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>

namespace taggertest {

DialogScript::DialogScript() {
  timer_.setInterval(5);
  connect(&timer_, &QTimer::timeout, this, &DialogScript::poll);
  timer_.start();
}

DialogScript& DialogScript::then(Answer answer) {
  answers_.push_back(std::move(answer));
  return *this;
}

void DialogScript::poll() {
  QWidget* dialog = QApplication::activeModalWidget();
  // An answered dialog can stay active for a few polls; last_ keeps it from being answered twice.
  if (!dialog || dialog == last_ || !dialog->isVisible()) return;
  last_ = dialog;
  if (answers_.empty()) {
    shown_ << QStringLiteral("unexpected: ") + describe(*dialog);
    if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
    return;
  }
  shown_ << describe(*dialog);
  // Taken off the queue before it runs, because an answer can open another dialog whose event loop
  // calls poll() again.
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  answer(*dialog);
}

DialogScript::Answer press(const char* buttonName) {
  // Only the pointer is captured, so the name must live as long as the answer, as a string literal
  // does.
  return [buttonName](QWidget& dialog) {
    if (auto* b = dialog.findChild<QAbstractButton*>(QLatin1String(buttonName))) b->click();
  };
}

DialogScript::Answer choose(QMessageBox::StandardButton button) {
  return [button](QWidget& dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&dialog))
      if (QAbstractButton* b = box->button(button)) b->click();
  };
}

DialogScript::Answer chooseFile(const QString& path) {
  return [path](QWidget& dialog) {
    if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
      files->selectFile(path);
      // Queued: accepting a name that is there asks first, and that question
      // is answered by the next poll.
      QTimer::singleShot(0, files, [files] { static_cast<QDialog*>(files)->accept(); });  // QFileDialog hides its own accept()
    }
  };
}

QString describe(QWidget& dialog) {
  if (auto* box = qobject_cast<QMessageBox*>(&dialog)) return box->text();
  const auto* title = dialog.findChild<QLabel*>(QStringLiteral("mType_"));
  const auto* message = dialog.findChild<QLabel*>(QStringLiteral("mMsg_"));
  if (!title || !message) return dialog.windowTitle();
  // Zero-width spaces are taken out so that tests can compare plain text.
  QString text = title->text() + QLatin1Char('|') + QString(message->text()).remove(QChar(0x200B));
  if (const auto* details = dialog.findChild<QPlainTextEdit*>(QStringLiteral("tech_details")))
    text += QLatin1Char('|') + details->toPlainText();
  return text;
}

}  // namespace taggertest
