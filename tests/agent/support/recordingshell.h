#pragma once

#include "agent/desktopshell.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <vector>

// A desktop for tests: it keeps what the agent asked of it and lets the test
// play the user at the icon and the tray going and coming back.
class RecordingShell : public DesktopShell {
  Q_OBJECT
 public:
  struct Balloon {
    QString title;
    QString text;
  };
  struct Alert {
    QPointer<QWidget> window;
    int durationMs;
  };

  using DesktopShell::DesktopShell;

  bool isAvailable() const override { return available_; }
  bool addIcon(const QIcon& icon, const QString& tip) override;
  bool modifyIcon(const QIcon& icon) override;
  void setTip(const QString& tip) override;
  bool deleteIcon() override;
  bool iconShown() const override { return shown_; }
  void showBalloon(const QString& title, const QString& text) override;
  void alert(QWidget* window, int durationMs = 0) override;

  // The tray goes (the icon with it) or comes back; coming back is reported.
  void setAvailable(bool available);
  // The user at the icon.
  void rightClick(const QPoint& globalPosition) { emit contextRequested(globalPosition); }
  void click() { emit activated(Activation::Click); }
  void doubleClick() { emit activated(Activation::DoubleClick); }

  // Every call in order, as "addIcon", "modifyIcon", "setTip", "deleteIcon",
  // "showBalloon", "alert".
  const QStringList& calls() const { return calls_; }
  const QIcon& icon() const { return icon_; }
  const QString& tip() const { return tip_; }
  const std::vector<Balloon>& balloons() const { return balloons_; }
  const std::vector<Alert>& alerts() const { return alerts_; }
  void clear();

 private:
  bool available_ = true;
  bool shown_ = false;
  QIcon icon_;
  QString tip_;
  QStringList calls_;
  std::vector<Balloon> balloons_;
  std::vector<Alert> alerts_;
};
