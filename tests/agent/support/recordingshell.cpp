/*
 * Records each request by name, even one it refuses, and mimics the tray's answers through two
 * flags. available_ decides whether addIcon succeeds, and shown_ whether later changes and
 * balloons take effect.
 */
#include "support/recordingshell.h"

// Answers as the desktop would: without a tray nothing is shown and an icon
// that is not shown cannot be changed.
bool RecordingShell::addIcon(const QIcon& icon, const QString& tip) {
  calls_ << "addIcon";
  icon_ = icon;
  tip_ = tip;
  shown_ = available_;
  return shown_;
}

bool RecordingShell::modifyIcon(const QIcon& icon) {
  calls_ << "modifyIcon";
  if (!shown_) return false;
  icon_ = icon;
  return true;
}

void RecordingShell::setTip(const QString& tip) {
  calls_ << "setTip";
  tip_ = tip;
}

bool RecordingShell::deleteIcon() {
  calls_ << "deleteIcon";
  const bool was = shown_;
  shown_ = false;
  return was;
}

void RecordingShell::showBalloon(const QString& title, const QString& text) {
  calls_ << "showBalloon";
  if (shown_) balloons_.push_back({title, text});
}

void RecordingShell::alert(QWidget* window, int durationMs) {
  calls_ << "alert";
  if (window) alerts_.push_back({window, durationMs});
}

void RecordingShell::setAvailable(bool available) {
  // Worked out before available_ is overwritten, so a repeated setAvailable(true) emits nothing.
  const bool cameBack = available && !available_;
  available_ = available;
  // A returning tray does not bring the icon back; that takes a new addIcon.
  if (!available) shown_ = false;
  if (cameBack) emit trayAvailable();
}

// Forgets the records only: the icon, its tip and both flags stay.
void RecordingShell::clear() {
  calls_.clear();
  balloons_.clear();
  alerts_.clear();
}
