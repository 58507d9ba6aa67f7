#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace serverlink {

// How a worker thread hands work to the main thread: a queued call on the
// receiving object, never a wait. Once the receiver closes the mailbox (first
// thing in its destructor) nothing more is posted, and what was posted before
// goes with the object, so a late worker cannot reach a destroyed receiver.
class MainThreadMailbox {
 public:
  explicit MainThreadMailbox(QObject* receiver) : receiver_(receiver) {}

  // False once the mailbox is closed.
  bool Post(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    if (!receiver_) return false;
    return QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
  }

  void Close() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
  }

 private:
  std::mutex mutex_;
  QObject* receiver_;
};

}  // namespace serverlink
