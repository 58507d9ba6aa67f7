#pragma once

#include <QApplication>

// The agent's application object: an exception that no handler caught goes
// to the main window, which shows and logs it, and the run goes on.
class TAgentApplication : public QApplication {
  Q_OBJECT

 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override;
};
