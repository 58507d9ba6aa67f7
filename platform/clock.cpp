/*
 * Supplies the millisecond tick from the steady clock, or from a replacement function when one is
 * set.
 */
#include "platform/clock.h"

#include <chrono>
#include <mutex>

namespace platform {
namespace {

std::mutex sourceLock;
std::function<Tick()>& source() {
  static std::function<Tick()> s;
  return s;
}

Tick steadyTick() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<Tick>(static_cast<std::uint64_t>(ms));
}

}  // namespace

Tick tickNow() {
  // Held while the source runs, so a source must not call tickNow() or setTickSource() itself.
  std::lock_guard<std::mutex> guard(sourceLock);
  return source() ? source()() : steadyTick();
}

void setTickSource(std::function<Tick()> s) {
  std::lock_guard<std::mutex> guard(sourceLock);
  source() = std::move(s);
}

}  // namespace platform
