#include "tagger/backgroundwrite.h"

#include <exception>

namespace tagger {

BackgroundWrite::~BackgroundWrite() {
  if (thread_.joinable()) thread_.join();
}

bool BackgroundWrite::start(Write write, Done done) {
  if (running_) return false;
  if (thread_.joinable()) thread_.join();
  running_ = true;
  thread_ = std::thread([this, write = std::move(write), done = std::move(done)] {
    QString error;
    try {
      write([this](double part) { emit progressed(static_cast<int>(part * 100)); });
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
      if (error.isEmpty()) error = QStringLiteral("the file could not be written");
    }
    // Dropped when this object has gone first.
    QMetaObject::invokeMethod(
        this,
        [this, done, error] {
          thread_.join();
          running_ = false;
          done(error);
        },
        Qt::QueuedConnection);
  });
  return true;
}

}  // namespace tagger
