#include "platform/power.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {
namespace {

const char kService[] = "org.freedesktop.login1";
const char kPath[] = "/org/freedesktop/login1";
const char kManager[] = "org.freedesktop.login1.Manager";

bool meansNoLogind(const QDBusError& error) {
  return error.type() == QDBusError::ServiceUnknown || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
         error.name().startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

}  // namespace

PowerWatch::PowerWatch(const QString& who, QDBusConnection bus, QObject* parent)
    : QObject(parent), who_(who), bus_(std::move(bus)) {}

PowerWatch::~PowerWatch() { subscribe(false); }

// Only logind's own signals count: the connection matches the sender against
// the name's owner, so another program on the bus cannot fake a sleep.
void PowerWatch::subscribe(bool on) {
  if (on == subscribed_) return;
  subscribed_ = on;
  if (on)
    bus_.connect(kService, kPath, kManager, "PrepareForSleep", this, SLOT(onPrepareForSleep(bool)));
  else
    bus_.disconnect(kService, kPath, kManager, "PrepareForSleep", this, SLOT(onPrepareForSleep(bool)));
}

void PowerWatch::start() {
  if (state_ != State::Stopped) return;
  if (!bus_.isConnected()) {
    state_ = State::NoBus;
    emit unavailable("no system bus: " + bus_.lastError().message());
    return;
  }
  state_ = State::Starting;
  subscribe(true);
  takeInhibitor();
}

void PowerWatch::takeInhibitor() {
  if (inhibitor_.isValid() || pending_) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, "Inhibit");
  call << QString("sleep") << who_ << QString("Signing out before the machine sleeps") << QString("delay");
  pending_ = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(pending_, &QDBusPendingCallWatcher::finished, this, &PowerWatch::onInhibitReply);
}

void PowerWatch::onInhibitReply(QDBusPendingCallWatcher* call) {
  pending_ = nullptr;
  // The reply holds a copy of the descriptor: it must go for the inhibitor to end.
  call->deleteLater();
  const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
  if (reply.isError()) {
    if (state_ == State::Starting && meansNoLogind(reply.error())) {
      state_ = State::NoLogind;
      subscribe(false);
      emit unavailable("logind is not on the system bus: " + reply.error().message());
      return;
    }
    state_ = State::Watching;
    emit inhibitorRefused(reply.error().name() + ": " + reply.error().message());
    return;
  }
  state_ = State::Watching;
  // An answer that comes after the program said it was ready would only hold the sleep off.
  if (!(sleeping_ && ready_)) inhibitor_ = reply.value();
}

void PowerWatch::onPrepareForSleep(bool sleeping) {
  if (state_ != State::Starting && state_ != State::Watching) return;
  if (sleeping == sleeping_) return;  // logind says each change once; a repeat changes nothing
  sleeping_ = sleeping;
  ready_ = false;
  if (sleeping) {
    emit suspending();
    return;
  }
  takeInhibitor();
  emit resumed();
}

void PowerWatch::readyForSleep() {
  if (!sleeping_) return;  // awake, the inhibitor stays for the next sleep
  ready_ = true;
  inhibitor_ = QDBusUnixFileDescriptor();
}

}  // namespace platform
