#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

// The machine's suspend and resume, as logind reports them on the system bus
// (PrepareForSleep of org.freedesktop.login1). While the machine is awake a
// "delay" sleep inhibitor is held, so a program told of the sleep can finish
// what it must (sign out) before the machine sleeps: logind waits until the
// inhibitor goes, at most its InhibitDelayMaxSec. Reports arrive on the
// object's thread through its event loop.
namespace platform {

class PowerWatch : public QObject {
  Q_OBJECT
 public:
  enum class State {
    Stopped,   // not started
    Starting,  // waiting for logind's answer to the inhibitor
    Watching,
    NoBus,     // nothing will be reported
    NoLogind,  // nothing will be reported
  };

  // `who` names the program to logind and in the list of inhibitors.
  explicit PowerWatch(const QString& who, QDBusConnection bus = QDBusConnection::systemBus(),
                      QObject* parent = nullptr);
  ~PowerWatch() override;

  // Starts watching and takes the inhibitor. Without a bus, unavailable() is
  // raised before this returns; without logind, once its answer is in.
  void start();
  // The program is ready for the sleep reported by suspending(): the inhibitor
  // goes. Nothing while the machine is awake.
  void readyForSleep();

  State state() const { return state_; }
  bool holdsInhibitor() const { return inhibitor_.isValid(); }

 signals:
  // The machine is about to sleep; answer with readyForSleep().
  void suspending();
  // The machine is awake again; the inhibitor is being taken again.
  void resumed();
  // There is no system bus or no logind on it: suspend and resume will not be
  // reported. Raised once.
  void unavailable(const QString& reason);
  // logind refused the inhibitor: suspend and resume are still reported, but the
  // machine may sleep before the program is ready.
  void inhibitorRefused(const QString& reason);

 private slots:
  void onPrepareForSleep(bool sleeping);
  void onInhibitReply(QDBusPendingCallWatcher* call);

 private:
  void takeInhibitor();
  void subscribe(bool on);

  QString who_;
  QDBusConnection bus_;
  State state_ = State::Stopped;
  QDBusUnixFileDescriptor inhibitor_;
  QDBusPendingCallWatcher* pending_ = nullptr;
  bool sleeping_ = false;
  bool ready_ = false;  // readyForSleep() came during this sleep
  bool subscribed_ = false;
};

}  // namespace platform
