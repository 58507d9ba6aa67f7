#pragma once

#include <QTimer>
#include <QWidget>

// The spinner of the waiting and loading pages: a ring of dots whose bright
// one turns while the page waits. Frames come from the event loop's timer, so
// nothing waits on it; a stopped spinner draws nothing.
class TWaitAnimation : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDots = 12;
  static constexpr int kFrameMs = 80;

  explicit TWaitAnimation(QWidget* parent = nullptr);

  void Start();
  void Stop();
  bool IsRunning() const { return _timer.isActive(); }
  // The dot drawn brightest, 0 to kDots - 1.
  int Frame() const { return _frame; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer _timer;
  int _frame = 0;
};
