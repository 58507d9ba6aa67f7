#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>

class QWidget;

// What the agent asks of the desktop: its icon in the notification area with a
// tip, balloon messages beside it, the clicks on it, and a window's taskbar
// entry asking for attention. The agent runs without a tray too: every call
// answers or does nothing, and isAvailable() says whether anyone sees the icon.
class DesktopShell : public QObject {
  Q_OBJECT
 public:
  enum class Activation {
    Click,        // left button released
    DoubleClick,
  };
  Q_ENUM(Activation)

  using QObject::QObject;

  // A tray is there to show the icon.
  virtual bool isAvailable() const = 0;
  // Adds the icon; true when the desktop shows it.
  virtual bool addIcon(const QIcon& icon, const QString& tip) = 0;
  // Changes the picture of the icon in place; false when there is no icon to
  // change, as when the tray went away.
  virtual bool modifyIcon(const QIcon& icon) = 0;
  virtual void setTip(const QString& tip) = 0;
  // Removes the icon; false when there was none.
  virtual bool deleteIcon() = 0;
  virtual bool iconShown() const = 0;
  // An information balloon at the icon; nothing without one.
  virtual void showBalloon(const QString& title, const QString& text) = 0;
  // The window's taskbar entry asks for attention for `durationMs`, or until the
  // window is activated with 0.
  virtual void alert(QWidget* window, int durationMs = 0) = 0;

 signals:
  // The icon's context menu is asked for, at this point of the screen.
  void contextRequested(const QPoint& globalPosition);
  void activated(DesktopShell::Activation how);
  // A tray appeared again after it had gone (a panel restarted): an icon must be
  // added anew.
  void trayAvailable();
};

// The desktop's own: QSystemTrayIcon and QApplication::alert. Needs a QApplication.
std::unique_ptr<DesktopShell> makeDesktopShell(QObject* parent = nullptr);
