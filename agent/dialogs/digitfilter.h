#pragma once

#include <QObject>

class QWidget;

// Lets only digits and control keys through to the boxes it watches, as the
// number boxes of the dialogs expect.
class TDigitFilter : public QObject {
 public:
  explicit TDigitFilter(QObject* parent) : QObject(parent) {}
  void Watch(QWidget* box);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
