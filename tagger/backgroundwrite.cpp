#include "tagger/backgroundwrite.h"

#include <exception>
#include <sys/resource.h>
#include <unistd.h>

namespace tagger {

namespace {

// How often the window learns how far a write has come.
constexpr int kProgressIntervalMs = 50;
// The write yields the processor to the window's thread (Linux gives each
// thread a niceness of its own).
constexpr int kWriterNiceness = 10;

}  // namespace

BackgroundWrite::BackgroundWrite() {
  progressTimer_.setInterval(kProgressIntervalMs);
  connect(&progressTimer_, &QTimer::timeout, this, [this] { emit progressed(percent_.load()); });
}

BackgroundWrite::~BackgroundWrite() {
  if (thread_.joinable()) thread_.join();
}

bool BackgroundWrite::start(Write write, Done done) {
  if (running_) return false;
  // The last write's thread has ended by now, or all but.
  if (thread_.joinable()) thread_.join();
  running_ = true;
  percent_ = 0;
  progressTimer_.start();
  // The writing thread takes no lock the window's thread waits for: it
  // publishes its progress in an atomic and posts its end once.
  thread_ = std::thread([this, write = std::move(write), done = std::move(done)] {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWriterNiceness);
    QString error;
    try {
      write([this](double part) { percent_ = static_cast<int>(part * 100); });
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
      if (error.isEmpty()) error = QStringLiteral("the file could not be written");
    }
    // Dropped when this object has gone first.
    QMetaObject::invokeMethod(
        this,
        [this, done, error] {
          running_ = false;
          progressTimer_.stop();
          done(error);
        },
        Qt::QueuedConnection);
  });
  return true;
}

}  // namespace tagger
