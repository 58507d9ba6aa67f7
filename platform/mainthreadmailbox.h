#pragma once

#include <QObject>

#include <functional>
#include <mutex>

namespace platform {

// How a worker thread hands work to the main thread: a queued call on the
// receiving object, never a wait. Once the receiver closes the mailbox (first
// thing in its destruction) nothing more is posted, and what was posted before
// goes with the object, so a late worker cannot reach a destroyed receiver.
class MainThreadMailbox {
 public:
  explicit MainThreadMailbox(QObject* receiver = nullptr) : receiver_(receiver) {}
  MainThreadMailbox(const MainThreadMailbox&) = delete;
  MainThreadMailbox& operator=(const MainThreadMailbox&) = delete;

  // False once the mailbox is closed.
  bool Post(std::function<void()> call);
  void Close();
  // Points the mailbox at `receiver`, opening it again if it was closed; false
  // when it pointed there already.
  bool Open(QObject* receiver);

 private:
  std::mutex mutex_;
  QObject* receiver_;  // guarded by mutex_; nullptr: closed
};

}  // namespace platform
