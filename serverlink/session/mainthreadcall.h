#pragma once

#include "platform/mainthreadmailbox.h"

#include <functional>
#include <memory>
#include <thread>

namespace serverlink {

// Runs `work` on a thread of its own, for a call that may block (a name
// lookup, a Kerberos step), and hands its result to `done` through the
// mailbox; once the mailbox is closed the result goes nowhere.
template <class Result>
void RunOffMainThread(const std::shared_ptr<platform::MainThreadMailbox>& mailbox, std::function<Result()> work,
                      std::function<void(Result)> done) {
  std::thread([mailbox, work = std::move(work), done = std::move(done)]() mutable {
    Result result = work();
    mailbox->Post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
  }).detach();
}

}  // namespace serverlink
