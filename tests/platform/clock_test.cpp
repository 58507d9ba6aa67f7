/*
 * Checks the wrapping 32-bit tick counter, with fixed values, an injected source and the real
 * clock.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Clock, ElapsedIsCorrectAcrossTheWrap) {
  // The subtraction is modulo 2^32: 0x10 to reach zero and 0x10 beyond it make 0x20.
  EXPECT_EQ(platform::tickElapsed(0xFFFFFFF0u, 0x10u), 0x20u);
  EXPECT_EQ(platform::tickElapsed(100u, 350u), 250u);
}

TEST(Clock, InjectedSourceReplacesSteadyClock) {
  platform::Tick now = 0xFFFFFFFEu;
  platform::setTickSource([&] { return now; });
  EXPECT_EQ(platform::tickNow(), 0xFFFFFFFEu);
  now += 5;
  EXPECT_EQ(platform::tickNow(), 3u);
  // The source refers to the local now, so it must be removed before this test returns.
  platform::setTickSource({});
}

TEST(Clock, SteadyClockAdvances) {
  platform::Tick a = platform::tickNow();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The bound is below the 20 ms slept, to allow for coarse ticks.
  EXPECT_GE(platform::tickElapsed(a, platform::tickNow()), 15u);
}

}  // namespace
