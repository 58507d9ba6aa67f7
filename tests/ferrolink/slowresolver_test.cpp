// A resolver that takes its time: stopping the instance must not wait for it.
//
// This test program puts its own getaddrinfo in front of the system's (the
// library looks the name up through it): one name hangs until the test lets
// it go, or for at most ten seconds; every other name resolves as usual.

#include "support/libraryinstance.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>

namespace {

constexpr char kSlowName[] = "slow-resolver.test";

struct SlowResolver {
  std::mutex mutex;
  std::condition_variable changed;
  int entered = 0;
  int returned = 0;
  bool release = false;
};

SlowResolver& resolver() {
  static SlowResolver r;
  return r;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
  using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (!node || std::strcmp(node, kSlowName) != 0) return real(node, service, hints, result);
  SlowResolver& r = resolver();
  std::unique_lock lock(r.mutex);
  ++r.entered;
  r.changed.notify_all();
  r.changed.wait_for(lock, std::chrono::seconds(10), [&r] { return r.release; });
  ++r.returned;
  r.changed.notify_all();
  return EAI_NONAME;
}

namespace {

using namespace ferrolinktest;
using namespace std::chrono_literals;

class SlowResolverProbe : public LibraryTest {};

// The server's name does not answer; the user signs in again, which stops the
// probe: the stop comes back at once, and the probe ends without a report.
TEST_F(SlowResolverProbe, StopDoesNotWaitForTheLookup) {
  SlowResolver& r = resolver();
  Recorder recorder(kFirst);
  ASSERT_EQ(initInstance(kFirst, {.mode = 1, .direct = {kSlowName, 8014}}), 0);
  auto probe = std::async(std::launch::async, [] { return kFirst.checkConn(); });
  {
    std::unique_lock lock(r.mutex);
    ASSERT_TRUE(r.changed.wait_for(lock, 5s, [&r] { return r.entered == 1; }));
  }

  EXPECT_EQ(kFirst.stop(), 1);
  {
    std::lock_guard lock(r.mutex);
    EXPECT_EQ(r.returned, 0) << "the stop waited for the lookup";
  }
  EXPECT_EQ(probe.wait_for(2s), std::future_status::ready);
  const int events = recorder.events();

  {
    std::lock_guard lock(r.mutex);
    r.release = true;
  }
  r.changed.notify_all();
  EXPECT_EQ(probe.get(), 0);
  {
    std::unique_lock lock(r.mutex);
    EXPECT_TRUE(r.changed.wait_for(lock, 5s, [&r] { return r.returned == 1; }));
  }
  // The abandoned lookup's answer reaches nobody.
  EXPECT_EQ(recorder.events(), events);
  EXPECT_TRUE(recorder.connects().empty());
  EXPECT_TRUE(recorder.errors().empty());
}

}  // namespace
