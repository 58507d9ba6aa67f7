#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace serverlink {

// An event that stays signalled until it is reset. The main window owns one,
// created signalled, so that only one proxy-credential prompt of either session
// is open at a time: a probe thread waits for it, resets it and asks; the
// prompt's handler sets it again.
class TManualResetEvent {
 public:
  explicit TManualResetEvent(bool signalled) : signalled_(signalled) {}
  TManualResetEvent(const TManualResetEvent&) = delete;
  TManualResetEvent& operator=(const TManualResetEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  bool IsSet() const;
  // Waits and resets in one step, so two waiters never both get it.
  bool WaitAndReset(std::chrono::milliseconds timeout);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_;
};

}  // namespace serverlink
