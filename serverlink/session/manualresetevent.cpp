/*
 * Guards one flag with a mutex and wakes waiting threads through a condition variable when it is
 * set.
 */
#include "serverlink/session/manualresetevent.h"

namespace serverlink {

void TManualResetEvent::SetEvent() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  changed_.notify_all();
}

void TManualResetEvent::ResetEvent() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

bool TManualResetEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return signalled_;
}

// An event already set returns at once; on a timeout the flag is left alone.
bool TManualResetEvent::WaitAndReset(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [this] { return signalled_; })) return false;
  signalled_ = false;
  return true;
}

}  // namespace serverlink
