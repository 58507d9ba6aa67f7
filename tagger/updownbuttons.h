#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A pair of arrow buttons that step the number in their edit, within a range.
namespace tagger {

class UpDownButtons : public QWidget {
  Q_OBJECT

 public:
  UpDownButtons(QLineEdit* associate, int minimum, int maximum, QWidget* parent = nullptr);

  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

 signals:
  // The user changed the edit's number with an arrow.
  void stepped();

 private:
  void step(int by);

  QLineEdit* associate_;
  int minimum_;
  int maximum_;
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace tagger
