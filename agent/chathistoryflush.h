#pragma once

#include <memory>

// The flush to the disk of what a history wrote in place, made by a thread of
// its own, so that the main thread never waits for the disk: the bytes are in
// the file as soon as they are written (an agent killed then leaves them),
// and the flush only makes them outlast a crash of the system.
namespace chathistory {

class Flush {
 public:
  // Flushes the file open at `fd` (with a descriptor of its own, so `fd` may
  // close at once). A flush of the same file that has not begun yet covers
  // this write too and is the one answered.
  static std::shared_ptr<Flush> start(int fd);

  bool done() const;
  void wait() const;
  // Once done: 0, or the errno of the flush that failed.
  int error() const;

  struct State;
  explicit Flush(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

}  // namespace chathistory
