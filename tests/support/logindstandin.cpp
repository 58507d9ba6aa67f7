/*
 * Puts an object and a well-known name on the bus at the given address and answers Inhibit with
 * the write end of a new pipe, keeping the read end. Once the last copy of a write end is closed,
 * the kernel reports the read end as ready, which is how held() tells inhibitors still held from
 * released ones.
 */
#include "support/logindstandin.h"

#include <QDBusMessage>

#include <poll.h>
#include <unistd.h>

namespace testsupport {

namespace {
const char kConnection[] = "logind-stand-in";
}

LogindStandIn::LogindStandIn(const std::string& address)
    : bus_(QDBusConnection::connectToBus(QString::fromStdString(address), kConnection)) {
  // The object comes first, so that whoever sees the name appear finds it there; if it fails, the
  // name is not claimed.
  owns_ = bus_.registerObject("/org/freedesktop/login1", this, QDBusConnection::ExportAllSlots) &&
          bus_.registerService("org.freedesktop.login1");
}

LogindStandIn::~LogindStandIn() {
  bus_.unregisterService("org.freedesktop.login1");
  bus_.unregisterObject("/org/freedesktop/login1");
  QDBusConnection::disconnectFromBus(kConnection);
  for (int fd : inhibitors_) ::close(fd);
}

void LogindStandIn::prepareForSleep(bool sleeping) {
  QDBusMessage signal =
      QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
  signal << sleeping;
  bus_.send(signal);
}

int LogindStandIn::held() const {
  int count = 0;
  for (int fd : inhibitors_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 0) ++count;  // a closed write end makes the read end readable
  }
  return count;
}

QDBusUnixFileDescriptor LogindStandIn::Inhibit(const QString& what, const QString& who, const QString& why,
                                               const QString& mode) {
  // Noted before the refusal, so refused requests are listed too.
  asked.push_back({what, who, why, mode});
  if (refuse) {
    sendErrorReply(QDBusError::AccessDenied, "Permission denied");
    return {};
  }
  int ends[2];
  if (::pipe(ends) != 0) return {};
  inhibitors_.push_back(ends[0]);
  // Our own ends[1] must be closed afterwards, or held() would count this inhibitor for ever.
  QDBusUnixFileDescriptor handed(ends[1]);  // a copy of its own
  ::close(ends[1]);
  return handed;
}

}  // namespace testsupport
