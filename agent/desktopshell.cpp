/*
 * Implements DesktopShell on Qt's tray icon. addIcon shows the icon, and only while it is shown do
 * modifyIcon and showBalloon act; deleteIcon hides it. Where a session bus exists, the panel's
 * watcher is followed too: its loss makes modifyIcon fail, and its return lifts that and emits
 * trayAvailable.
 */
#include "agent/desktopshell.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>

namespace {

// Panels that draw tray icons for other programs register this name.
const char kTrayWatcher[] = "org.kde.StatusNotifierWatcher";

class QtDesktopShell final : public DesktopShell {
 public:
  // tray_ is both a member and a child of this object. Members are destroyed before the QObject
  // base, so it has left the child list before the base deletes its children.
  explicit QtDesktopShell(QObject* parent) : DesktopShell(parent), tray_(this) {
    connect(&tray_, &QSystemTrayIcon::activated, this, &QtDesktopShell::report);
    // Only a session that has a bus: asking for one elsewhere would start one.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
      auto* watcher = new QDBusServiceWatcher(kTrayWatcher, QDBusConnection::sessionBus(),
                                              QDBusServiceWatcher::WatchForOwnerChange, this);
      connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { trayGone_ = true; });
      connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        // Cleared before the signal, so that a slot calling modifyIcon at once is not refused by
        // the old flag.
        trayGone_ = false;
        emit trayAvailable();
      });
    }
  }

  bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  bool addIcon(const QIcon& icon, const QString& tip) override {
    tray_.setIcon(icon);
    tray_.setToolTip(tip);
    // Icon and tip stay set even when this gives false.
    if (!isAvailable()) return false;
    tray_.show();
    return tray_.isVisible();
  }

  // Asks the bus nothing: the watchdog calls it every 30 seconds.
  bool modifyIcon(const QIcon& icon) override {
    // isVisible tells only what show and hide last asked for and stays true when the panel goes
    // away, hence the extra flag.
    if (!tray_.isVisible() || trayGone_) return false;
    tray_.setIcon(icon);
    return true;
  }

  void setTip(const QString& tip) override { tray_.setToolTip(tip); }

  bool deleteIcon() override {
    // Read before hide clears it; a second call in a row gives false.
    const bool shown = tray_.isVisible();
    tray_.hide();
    return shown;
  }

  bool iconShown() const override { return tray_.isVisible(); }

  void showBalloon(const QString& title, const QString& text) override {
    if (tray_.isVisible() && QSystemTrayIcon::supportsMessages())
      tray_.showMessage(title, text, QSystemTrayIcon::Information);
  }

  void alert(QWidget* window, int durationMs) override {
    if (window) QApplication::alert(window, durationMs);
  }

 private:
  void report(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
      // The activation carries no position, so the cursor's is taken.
      case QSystemTrayIcon::Context: emit contextRequested(QCursor::pos()); break;
      case QSystemTrayIcon::Trigger: emit activated(Activation::Click); break;
      case QSystemTrayIcon::DoubleClick: emit activated(Activation::DoubleClick); break;
      default: break;  // the middle button has no use
    }
  }

  QSystemTrayIcon tray_;
  bool trayGone_ = false;  // the panel's watcher left the bus
};

}  // namespace

// With a parent given, the returned pointer must be destroyed before that parent, which would
// otherwise delete the object first.
std::unique_ptr<DesktopShell> makeDesktopShell(QObject* parent) { return std::make_unique<QtDesktopShell>(parent); }
