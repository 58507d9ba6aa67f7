/*
 * Holds two implementations of DesktopShell, the recording fake and the shell from
 * makeDesktopShell, to one list of expectations. A Desktop of callbacks plays the user and the
 * tray, so the expectations do not know which shell they drive. For the real shell, Panel stands
 * in for the tray watcher and the notification service on a session bus. Its two exported objects
 * run on a separate thread and record what the shell sends, and a mutex guards each record because
 * the test thread polls it. One more test covers a platform without a tray.
 */
#include "agent/desktopshell.h"

#include "support/childprocess.h"
#include "support/privatebus.h"
#include "support/recordingshell.h"
#include "support/screenshot.h"
#include "support/tempfolder.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>
#include <QPixmap>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

using testsupport::spinUntil;

QIcon square(Qt::GlobalColor color) {
  QPixmap pixmap(16, 16);
  pixmap.fill(color);
  return QIcon(pixmap);
}

// How a test plays the user and the desktop for one kind of shell.
struct Desktop {
  std::function<void()> click, rightClick, trayGoes, trayReturns;
  // Title and text of each balloon in order of arrival; the contract reads the front one.
  std::function<std::vector<std::pair<QString, QString>>()> balloons;
};

// Puts the shell's signals into one list, so a test can check their order across signals as well
// as their number.
struct Heard {
  explicit Heard(DesktopShell& shell) {
    QObject::connect(&shell, &DesktopShell::activated, [this](DesktopShell::Activation how) {
      said.push_back(how == DesktopShell::Activation::Click ? "click" : "double click");
    });
    QObject::connect(&shell, &DesktopShell::contextRequested, [this](const QPoint&) { said.push_back("context"); });
    QObject::connect(&shell, &DesktopShell::trayAvailable, [this] { said.push_back("tray"); });
  }
  std::vector<std::string> said;
};

// What the agent relies on, the same for the desktop's shell and for the fake
// the agent's tests use.
void expectTheShellsContract(DesktopShell& shell, const Desktop& desktop) {
  // Connected before the first call, so the sizes 1, 2 and 3 awaited below count from the very
  // start.
  Heard heard(shell);
  ASSERT_TRUE(shell.isAvailable());
  ASSERT_TRUE(shell.addIcon(square(Qt::red), "quorvaneHovrel"));
  EXPECT_TRUE(shell.iconShown());
  EXPECT_TRUE(shell.modifyIcon(square(Qt::green)));

  // Behind a bus the signal arrives some time after the click. Waiting for size 1 before the right
  // click fixes the order that is compared afterwards.
  desktop.click();
  ASSERT_TRUE(spinUntil([&] { return heard.said.size() == 1; }));
  desktop.rightClick();
  ASSERT_TRUE(spinUntil([&] { return heard.said.size() == 2; }));
  EXPECT_EQ(heard.said, (std::vector<std::string>{"click", "context"}));

  shell.showBalloon("You are connected also as:", "bob@hovrel");
  ASSERT_TRUE(spinUntil([&] { return !desktop.balloons().empty(); }));
  EXPECT_EQ(desktop.balloons().front(), std::make_pair(QString("You are connected also as:"), QString("bob@hovrel")));

  // The loss may reach the shell late, so both answers are polled: the tray is gone, and changing
  // the icon fails.
  desktop.trayGoes();
  EXPECT_TRUE(spinUntil([&] { return !shell.isAvailable(); }));
  EXPECT_TRUE(spinUntil([&] { return !shell.modifyIcon(square(Qt::blue)); }))
      << "the watchdog must see that the icon is gone";
  desktop.trayReturns();
  // Exactly 3 entries, after "click" and "context", also shows that losing the tray raised none of
  // the recorded signals.
  ASSERT_TRUE(spinUntil([&] { return heard.said.size() == 3; }));
  EXPECT_EQ(heard.said.back(), "tray");
  // The result is deliberately not part of the contract here, unlike the deletion below. What
  // counts is that an icon can be added again afterwards.
  shell.deleteIcon();
  EXPECT_TRUE(shell.addIcon(square(Qt::red), "quorvaneHovrel"));

  // With the icon deleted once, changing it or deleting it a second time must answer false.
  EXPECT_TRUE(shell.deleteIcon());
  EXPECT_FALSE(shell.iconShown());
  EXPECT_FALSE(shell.modifyIcon(square(Qt::green)));
  EXPECT_FALSE(shell.deleteIcon());
}

// The fake needs no bus: each callback calls straight into it, and its balloons are reduced to the
// title and text pairs the contract compares.
TEST(RecordingShellTest, KeepsTheShellsContract) {
  RecordingShell shell;
  Desktop desktop;
  desktop.click = [&] { shell.click(); };
  desktop.rightClick = [&] { shell.rightClick(QPoint(100, 200)); };
  desktop.trayGoes = [&] { shell.setAvailable(false); };
  desktop.trayReturns = [&] { shell.setAvailable(true); };
  desktop.balloons = [&] {
    std::vector<std::pair<QString, QString>> seen;
    for (const RecordingShell::Balloon& b : shell.balloons()) seen.emplace_back(b.title, b.text);
    return seen;
  };
  expectTheShellsContract(shell, desktop);
}

TEST(DesktopShellTest, WithoutATrayNothingIsShown) {
  // The offscreen platform has no tray, as a desktop without a panel.
  auto shell = makeDesktopShell();
  EXPECT_FALSE(shell->isAvailable());
  EXPECT_FALSE(shell->addIcon(square(Qt::red), "quorvaneHovrel"));
  EXPECT_FALSE(shell->iconShown());
  EXPECT_FALSE(shell->modifyIcon(square(Qt::green)));
  // Neither call returns anything to check; they pass by coming back without a tray, and alert
  // also with a null window.
  shell->showBalloon("title", "text");
  QWidget window;
  window.show();
  shell->alert(&window);
  shell->alert(nullptr);
  EXPECT_FALSE(shell->deleteIcon());
}

// A panel on the session bus as desktops have it: the watcher that tray icons
// register with, and the notification service that shows balloons. It answers
// from a thread of its own, since the tray asks it questions and waits.
class PanelWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
 public:
  // A watcher without a host would mean that nobody draws the icons, so the answer is fixed.
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const {
    QMutexLocker lock(&mutex);
    return QStringList(item);
  }
  // The icon's service and path, once it has registered.
  std::optional<std::pair<QString, QString>> registeredItem() const {
    QMutexLocker lock(&mutex);
    if (item.isEmpty()) return std::nullopt;
    // An argument such as "/some/path" is an object path, so the service is the caller's own bus
    // name. Anything else, such as ":1.5", is itself the service, and its icon sits at the
    // protocol's default path.
    return item.startsWith('/') ? std::make_pair(sender, item) : std::make_pair(item, QString("/StatusNotifierItem"));
  }
  mutable QMutex mutex;
  QString item, sender;

 public slots:
  void RegisterStatusNotifierItem(const QString& service) {
    QMutexLocker lock(&mutex);
    item = service;
    // message() is valid only while a D-Bus call is being handled, so the caller's name is kept
    // now.
    sender = message().service();
  }
  void RegisterStatusNotifierHost(const QString&) {}
};

class PanelNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  std::vector<std::pair<QString, QString>> shown() const {
    QMutexLocker lock(&mutex);
    return balloons;
  }
  mutable QMutex mutex;
  std::vector<std::pair<QString, QString>> balloons;

 public slots:
  uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
              const QVariantMap&, int) {
    QMutexLocker lock(&mutex);
    balloons.emplace_back(summary, body);
    // The count after appending serves as the id: 1 for the first balloon, so never 0 and no id
    // twice.
    return static_cast<uint>(balloons.size());
  }
  QStringList GetCapabilities() { return {"body"}; }
  void CloseNotification(uint) {}
};

class Panel {
 public:
  explicit Panel(const std::string& address)
      : bus_(QDBusConnection::connectToBus(QString::fromStdString(address), "panel")) {
    thread_.start();
    // The objects change threads before they are registered, so no bus call is delivered to them
    // on the test's thread. The service names come last, so whoever sees a name finds its object
    // in place.
    watcher_.moveToThread(&thread_);
    notifications_.moveToThread(&thread_);
    bus_.registerObject("/StatusNotifierWatcher", &watcher_,
                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    bus_.registerObject("/org/freedesktop/Notifications", &notifications_, QDBusConnection::ExportAllSlots);
    bus_.registerService("org.freedesktop.Notifications");
    start();
  }
  // The objects leave the bus before their thread stops. Waiting for the thread matters because a
  // QThread must not be destroyed while it runs.
  ~Panel() {
    bus_.unregisterObject("/StatusNotifierWatcher");
    bus_.unregisterObject("/org/freedesktop/Notifications");
    QDBusConnection::disconnectFromBus("panel");
    thread_.quit();
    thread_.wait();
  }
  // Only the watcher's name comes and goes; its object and the notification service stay
  // registered.
  void start() { bus_.registerService("org.kde.StatusNotifierWatcher"); }
  void stop() { bus_.unregisterService("org.kde.StatusNotifierWatcher"); }
  // The user at the icon: the panel calls the icon's own methods.
  bool call(const char* method) {
    const auto item = watcher_.registeredItem();
    if (!item) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(item->first, item->second, "org.kde.StatusNotifierItem", method);
    // The x and y of the screen position that both methods take. send() does not wait for a reply,
    // so true means sent, not handled.
    call << 100 << 200;
    return bus_.send(call);
  }
  PanelWatcher& watcher() { return watcher_; }
  PanelNotifications& notifications() { return notifications_; }

 private:
  QDBusConnection bus_;
  QThread thread_;
  PanelWatcher watcher_;
  PanelNotifications notifications_;
};

TEST(DesktopShellTest, KeepsTheShellsContractWithAPanelOnTheSessionBus) {
  // Declared outside the block so that bus and variable last until the test ends.
  std::unique_ptr<testsupport::PrivateBus> sessionBus;
  std::unique_ptr<testsupport::ScopedEnv> address;
  if (testsupport::screenshotDpi() == 0) {  // the parent starts the bus the child under Xvfb joins
    if (testsupport::PrivateBus::program().empty()) GTEST_SKIP() << "no dbus-daemon (Debian package dbus-daemon)";
    sessionBus = std::make_unique<testsupport::PrivateBus>();
    ASSERT_FALSE(sessionBus->address().empty()) << "dbus-daemon did not start";
    address = std::make_unique<testsupport::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", sessionBus->address());
  }
  if (!testsupport::runsUnderXvfb({96})) return;

  // The panel is on the bus before the shell is made, so the shell finds a tray from the start.
  Panel panel(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString());
  auto shell = makeDesktopShell();
  Desktop desktop;
  // The icon may register only after addIcon has returned, so the call is repeated until there is
  // an item to send it to. The right click comes later and needs no such wait.
  desktop.click = [&] { ASSERT_TRUE(spinUntil([&] { return panel.call("Activate"); })); };
  desktop.rightClick = [&] { ASSERT_TRUE(panel.call("ContextMenu")); };
  desktop.trayGoes = [&] { panel.stop(); };
  desktop.trayReturns = [&] { panel.start(); };
  desktop.balloons = [&] { return panel.notifications().shown(); };
  expectTheShellsContract(*shell, desktop);
}

}  // namespace

#include "desktopshell_widget_test.moc"
