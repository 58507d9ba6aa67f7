/*
 * Checks locks that processes share by name, each backed by a file in the runtime folder. Taking a
 * lock means constructing a NamedLock, whose status tells whether it is held here, held elsewhere
 * or not available, and destroying it lets go; isNamedLockHeld only asks. Helper processes take
 * the same names, to show that a lock is seen across processes and ends with its holder.
 */
#include "platform/namedlock.h"
#include "platform/runtimeobject.h"

#include "support/childprocess.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

using platform::isNamedLockHeld;
using platform::NamedLock;
using testsupport::ChildProcess;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Every test gets a runtime folder of its own.
class NamedLockTest : public testing::Test {
 protected:
  std::string runtime() const { return temp_.path() + "/quorvane/"; }

  // The order of these two members matters: env_ is built from the path of temp_, and it is
  // destroyed first, so the variable never names a deleted folder.
  TempFolder temp_;
  ScopedEnv env_{"XDG_RUNTIME_DIR", temp_.path()};
};

TEST_F(NamedLockTest, NameMapsToOneFileInsideTheRuntimeFolder) {
  const struct {
    std::string name;
    std::string file;  // empty: no file at all
  } cases[] = {
      {"Global\\XJQ_SPK", "XJQ_SPK.lock"},
      {"Local\\XJQ_KOVE", "XJQ_KOVE.lock"},
      {"XJQ_CONFIG", "XJQ_CONFIG.lock"},
      {"Global\\../../etc/x", "%2E%2E%2F%2E%2E%2Fetc%2Fx.lock"},
      {"Global\\a\\b", "a%5Cb.lock"},
      {"a b\xA7", "a%20b%A7.lock"},
      {"a%20b", "a%2520b.lock"},  // cannot meet the name above
      {"Global\\", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::runtimeObjectPath(c.name, ".lock"), c.file.empty() ? "" : runtime() + c.file);
  }
}

TEST_F(NamedLockTest, HoldingAndProbingAreDistinct) {
  EXPECT_FALSE(isNamedLockHeld("Global\\XJQ_SPK"));
  EXPECT_FALSE(exists(runtime() + "XJQ_SPK.lock")) << "a probe creates nothing";
  {
    NamedLock lock("Global\\XJQ_SPK");
    ASSERT_EQ(lock.status(), NamedLock::Status::Held);
    EXPECT_TRUE(isNamedLockHeld("Global\\XJQ_SPK"));
    EXPECT_TRUE(isNamedLockHeld("Global\\XJQ_SPK")) << "a probe does not take the lock away";
    // A second object in the same process is turned away too, so the lock belongs to the object,
    // not to the process.
    EXPECT_EQ(NamedLock("Global\\XJQ_SPK").status(), NamedLock::Status::HeldElsewhere);
    EXPECT_FALSE(isNamedLockHeld("Global\\XJQ_KOVE"));
    EXPECT_TRUE(NamedLock("Global\\XJQ_KOVE").held());
  }
  EXPECT_FALSE(isNamedLockHeld("Global\\XJQ_SPK"));
  EXPECT_TRUE(NamedLock("Global\\XJQ_SPK").held());
}

TEST_F(NamedLockTest, ProbesDoNotMakeAHolderThinkTheLockIsTaken) {
  // The agent probes every few seconds while the media client may be starting.
  std::atomic<bool> stop{false};
  std::thread prober([&] {
    while (!stop) isNamedLockHeld("Global\\XJQ_SPK");
  });
  // Each pass takes the lock and releases it again while the other thread keeps asking. If a probe
  // took the lock exclusively even for a moment, some of the 300 attempts would fail.
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    NamedLock lock("Global\\XJQ_SPK");
    // Counted, not asserted: an ASSERT would leave the test with the thread unjoined, and that
    // ends the whole process.
    if (!lock.held()) ++refused;
  }
  stop = true;
  prober.join();
  EXPECT_EQ(refused, 0);
}

TEST_F(NamedLockTest, WithoutARuntimeFolderNothingIsHeld) {
  TempFolder other;
  other.write("quorvane", "a file where the folder should be");
  ScopedEnv env("XDG_RUNTIME_DIR", other.path());
  EXPECT_EQ(NamedLock("Global\\XJQ_SPK").status(), NamedLock::Status::Unavailable);
  EXPECT_FALSE(isNamedLockHeld("Global\\XJQ_SPK"));
}

TEST_F(NamedLockTest, AnotherProcessHoldsUntilItEndsOrCrashes) {
  for (bool crash : {false, true}) {
    SCOPED_TRACE(crash ? "crash" : "normal end");
    ChildProcess holder(PLATFORM_PEER_PATH, {"hold", "Global\\XJQ_SPK"});
    // The child reports once it has tried for the lock, so the checks below cannot run too early.
    ASSERT_EQ(holder.readLine(), "held");
    EXPECT_TRUE(isNamedLockHeld("Global\\XJQ_SPK"));
    EXPECT_EQ(NamedLock("Global\\XJQ_SPK").status(), NamedLock::Status::HeldElsewhere);
    if (crash) {
      // Nothing waits between this and the next probe, so the test needs the child to be gone when
      // kill() returns.
      holder.kill();
    } else {
      holder.closeInput();
      ASSERT_EQ(holder.waitForExit(), 0);
    }
    EXPECT_FALSE(isNamedLockHeld("Global\\XJQ_SPK"));
    EXPECT_TRUE(NamedLock("Global\\XJQ_SPK").held());
  }
}

TEST_F(NamedLockTest, AnotherProcessSeesOurLock) {
  NamedLock lock("Global\\XJQ_KOVE");
  ASSERT_TRUE(lock.held());
  ChildProcess second(PLATFORM_PEER_PATH, {"hold", "Global\\XJQ_KOVE"});
  EXPECT_EQ(second.readLine(), "elsewhere");
}

TEST_F(NamedLockTest, AProgramStartedByTheHolderDoesNotKeepTheLock) {
  auto lock = std::make_unique<NamedLock>("Global\\XJQ_KOVE");
  ASSERT_TRUE(lock->held());
  // It speaks once its program runs, when descriptors closed on exec are gone.
  ChildProcess started("/bin/sh", {"-c", "echo running; exec sleep 30"});
  // The shell turns into sleep and stays alive, so a lock descriptor it had inherited would still
  // hold the lock after the reset below.
  ASSERT_EQ(started.readLine(), "running");
  lock.reset();
  EXPECT_FALSE(isNamedLockHeld("Global\\XJQ_KOVE"));
}

}  // namespace
