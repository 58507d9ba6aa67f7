// A history's lines written in place reach the file at once, and its flush to
// the disk is made by a thread of its own: the main thread does not wait for
// the disk, and a flush that fails has the lines written again.
#include "agent/chathistory.h"

#include "support/chathistoryfixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The disk as the flushes of the files under `folder` meet it: held until let
// go, or failing with EIO. This binary's own fdatasync and fsync take the
// calls of the code linked into it.
struct Disk {
  std::mutex mutex;
  std::condition_variable changed;
  std::string folder;
  bool held = false;
  bool failing = false;
  int failingFrom = INT_MAX;  // the flush (counted from 1) from which on every one fails
  int begun = 0;    // flushes of files under the folder
  int flushes = 0;  // of those, ended
  std::atomic<int> onTheMainThread{0};
  std::thread::id mainThread = std::this_thread::get_id();
};

Disk& disk() {
  static Disk d;
  return d;
}

int flushed(const char* call, int fd) {
  using Real = int (*)(int);
  const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, call));
  char name[PATH_MAX] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t got = ::readlink(link.c_str(), name, sizeof name - 1);
  Disk& d = disk();
  std::unique_lock lock(d.mutex);
  if (d.folder.empty() || got <= 0 || !std::string(name).starts_with(d.folder)) {
    lock.unlock();
    return real(fd);
  }
  if (std::this_thread::get_id() == d.mainThread) ++d.onTheMainThread;
  ++d.begun;
  d.changed.notify_all();
  d.changed.wait_for(lock, std::chrono::seconds(3), [&] { return !d.held; });
  const bool fails = d.failing || d.flushes + 1 >= d.failingFrom;
  lock.unlock();
  const int result = fails ? (errno = EIO, -1) : real(fd);
  lock.lock();
  ++d.flushes;
  d.changed.notify_all();
  return result;
}

}  // namespace

extern "C" int fdatasync(int fd) { return flushed("fdatasync", fd); }
extern "C" int fsync(int fd) { return flushed("fsync", fd); }

namespace {

using namespace historytest;

class Flushing : public ChatHistoryTest {
 protected:
  Flushing() {
    std::lock_guard lock(disk().mutex);
    disk().folder = agentFolder();
    disk().held = disk().failing = false;
    disk().failingFrom = INT_MAX;
    disk().flushes = disk().begun = 0;
    disk().onTheMainThread = 0;
  }
  ~Flushing() override {
    let(false, false);
    std::lock_guard lock(disk().mutex);
    disk().folder.clear();
  }
  void let(bool held, bool failing, int failingFrom = INT_MAX) {
    std::lock_guard lock(disk().mutex);
    disk().held = held;
    disk().failing = failing;
    disk().failingFrom = failingFrom;
    disk().changed.notify_all();
  }
  int flushesSoFar() {
    std::lock_guard lock(disk().mutex);
    return disk().flushes;
  }
  // Until `count` flushes of the folder's files have begun.
  bool flushesBegun(int count) {
    std::unique_lock lock(disk().mutex);
    return disk().changed.wait_for(lock, std::chrono::seconds(5), [&] { return disk().begun >= count; });
  }
  // Until `count` flushes of the folder's files have ended.
  bool flushesEnded(int count) {
    std::unique_lock lock(disk().mutex);
    return disk().changed.wait_for(lock, std::chrono::seconds(5), [&] { return disk().flushes >= count; });
  }
  std::vector<std::string> stored() {
    std::vector<std::string> out;
    for (const Entry& e : readDocument(peerFile("bob", 5)).entries) out.push_back(e.message);
    return out;
  }
};

TEST_F(Flushing, AWriteInPlaceIsInTheFileWhileTheDiskHoldsItsFlush) {
  ChatHistory history = single(5, "bob");
  history.open(false);
  history.append("Bob", 5, at(9, 0), "first", true);
  disk().onTheMainThread = 0;
  let(true, false);

  const auto start = std::chrono::steady_clock::now();
  history.append("Bob", 5, at(9, 1), "second", true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(disk().onTheMainThread, 0);
  EXPECT_FALSE(history.waiting());
  EXPECT_EQ(stored(), (std::vector<std::string>{"first", "second"}));
  let(false, false);
}

// A count that grows a digit would have the whole file written: the line goes
// in place at once, and the count follows, one history at a time.
TEST_F(Flushing, ACountThatGrowsADigitFollowsItsLineOneHistoryAtATime) {
  const std::string bobs = peerFile("bob", 5), carols = peerFile("carol", 6);
  writeFile(bobs, ChatHistory::serialize(numbered(3, "9")));
  writeFile(carols, ChatHistory::serialize(numbered(3, "9")));
  ChatHistory bob = single(5, "bob"), carol = single(6, "carol");
  bob.open(false);
  carol.open(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));

  bob.append("Bob", 5, at(9, 0), "to bob", false);
  carol.append("Carol", 6, at(9, 0), "to carol", false);
  EXPECT_EQ(readDocument(bobs).unread, "10");
  const Document carolsNow = readDocument(carols);
  EXPECT_EQ(carolsNow.unread, "9");
  ASSERT_EQ(carolsNow.entries.size(), 4u);
  EXPECT_EQ(carolsNow.entries.back().message, "to carol");
  EXPECT_FALSE(carol.waiting());

  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  carol.flush();
  EXPECT_EQ(readDocument(carols).unread, "10");
  EXPECT_EQ(readDocument(carols).entries.size(), 4u);
}

// Two writes in place flushing at once, the second one's flush failing: that
// write is taken back out of the file, the first stays, and the second's
// lines go in again by a write of the whole file, flushed before it takes the
// name: once when the disk takes it, else they wait and the window says so.
struct FailedFlushCase {
  const char* name;
  bool diskFailsAgain;
  std::vector<std::string> stored;
  std::vector<std::string> notices;
};

void PrintTo(const FailedFlushCase& c, std::ostream* out) { *out << c.name; }

class FailedFlush : public Flushing, public testing::WithParamInterface<FailedFlushCase> {};

TEST_P(FailedFlush, HasTheLinesWrittenAgain) {
  ChatHistory history = single(5, "bob");
  history.open(false);
  const int made = flushesSoFar();
  let(true, false);
  history.append("Bob", 5, at(9, 0), "first", true);
  ASSERT_TRUE(flushesBegun(made + 1));
  history.append("Bob", 5, at(9, 1), "second", true);
  let(false, false, made + 2);
  ASSERT_TRUE(flushesEnded(made + 2));
  let(false, GetParam().diskFailsAgain);

  // The next write after the failure is known.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do history.flush();
  while (logged_.empty() && std::chrono::steady_clock::now() < until);
  EXPECT_EQ(stored(), GetParam().stored);
  EXPECT_EQ(history.waiting(), GetParam().diskFailsAgain);
  EXPECT_EQ(notices_, GetParam().notices);
  EXPECT_EQ(keptFiles().size(), GetParam().diskFailsAgain ? 1u : 0u);
  ASSERT_FALSE(logged_.empty());
  EXPECT_NE(logged_[0].find("cannot flush " + peerFile("bob", 5) + " to the disk: " + std::strerror(EIO)),
            std::string::npos)
      << logged_[0];

  let(false, false);
  history.flush();
  EXPECT_EQ(stored(), (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(history.waiting());
}

INSTANTIATE_TEST_SUITE_P(
    Disks, FailedFlush,
    testing::Values(FailedFlushCase{"FailsOnce", false, {"first", "second"}, {}},
                    FailedFlushCase{"FailsAgain", true, {"first"}, {"unwritable"}}),
    [](const testing::TestParamInfo<FailedFlushCase>& info) { return info.param.name; });

}  // namespace
