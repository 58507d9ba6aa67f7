#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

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

// Runs `work` on a thread of its own, for a call that may block (a name
// lookup, a Kerberos step), and hands its result to `done` through the
// mailbox; once the mailbox is closed the result goes nowhere.
template <class Result>
void RunOffMainThread(const std::shared_ptr<MainThreadMailbox>& mailbox, std::function<Result()> work,
                      std::function<void(Result)> done) {
  std::thread([mailbox, work = std::move(work), done = std::move(done)]() mutable {
    Result result = work();
    mailbox->Post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
  }).detach();
}

}  // namespace serverlink
