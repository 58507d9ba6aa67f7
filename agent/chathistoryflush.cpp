/*
 * Runs fdatasync on a single background thread fed by a queue. A request puts a State in the
 * queue, the thread works on the front one, and callers ask or wait through that same State, which
 * they share with the queue. One mutex guards the queue and the States in it. A request that fails
 * before it reaches the queue is answered with a State already done, so its errno arrives the same
 * way as that of a failed flush.
 */
#include "agent/chathistoryflush.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chathistory {

struct Flush::State {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  bool begun = false;
  bool done = false;
  int error = 0;
};

namespace {

// One thread for every history's flushes, in the order they were asked.
class Flusher {
 public:
  static Flusher& instance() {
    static Flusher flusher;
    return flusher;
  }

  std::shared_ptr<Flush::State> start(int fd) {
    auto state = std::make_shared<Flush::State>();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(state, errno);
    state->device = st.st_dev;
    state->inode = st.st_ino;
    std::lock_guard lock(mutex_);
    // A flush already begun may miss bytes written since, so only one still waiting is joined.
    // Device and inode recognize the file whatever descriptor it was opened with.
    for (const std::shared_ptr<Flush::State>& waiting : queue_)
      if (!waiting->begun && waiting->device == st.st_dev && waiting->inode == st.st_ino) return waiting;
    state->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (state->fd < 0) {
      state->done = true;
      state->error = errno;
      return state;
    }
    queue_.push_back(state);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
    return state;
  }

  bool done(const Flush::State& state) {
    std::lock_guard lock(mutex_);
    return state.done;
  }

  void wait(const Flush::State& state) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return state.done; });
  }

 private:
  Flusher() = default;
  // At the program's end, after what was asked is flushed.
  ~Flusher() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  static std::shared_ptr<Flush::State> failed(std::shared_ptr<Flush::State> state, int error) {
    state->done = true;
    state->error = error;
    return state;
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // The wait ends with an empty queue only when stopping, so what is still queued is flushed
      // before the thread returns.
      if (queue_.empty()) return;
      const std::shared_ptr<Flush::State> state = queue_.front();
      state->begun = true;
      // Unlocked during the flush, so requests are not held up by the disk. Others only add at the
      // back, so the pop below removes this same State.
      lock.unlock();
      int error = 0;
      while (::fdatasync(state->fd) != 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      ::close(state->fd);
      lock.lock();
      state->fd = -1;
      state->error = error;
      state->done = true;
      queue_.pop_front();
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<std::shared_ptr<Flush::State>> queue_;
  std::thread thread_;
  bool stopping_ = false;
};

}  // namespace

std::shared_ptr<Flush> Flush::start(int fd) { return std::make_shared<Flush>(Flusher::instance().start(fd)); }

bool Flush::done() const { return Flusher::instance().done(*state_); }

void Flush::wait() const { Flusher::instance().wait(*state_); }

int Flush::error() const {
  wait();
  return state_->error;
}

}  // namespace chathistory
