/*
 * Post, Close and Open share one mutex, so once Close has returned no Post can still be using the
 * old receiver.
 */
#include "platform/mainthreadmailbox.h"

#include <QMetaObject>

namespace platform {

bool MainThreadMailbox::Post(std::function<void()> call) {
  const std::lock_guard hold(mutex_);
  if (!receiver_) return false;
  // The call is queued, so it does not run under the mutex.
  return QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
}

void MainThreadMailbox::Close() {
  const std::lock_guard hold(mutex_);
  receiver_ = nullptr;
}

bool MainThreadMailbox::Open(QObject* receiver) {
  const std::lock_guard hold(mutex_);
  if (receiver_ == receiver) return false;
  receiver_ = receiver;
  return true;
}

}  // namespace platform
