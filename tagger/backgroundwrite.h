#pragma once

#include "tagger/zippackage.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

// Writes a presentation on a thread of its own, so that the window goes on
// while a large package is rewritten. One write at a time.
namespace tagger {

class BackgroundWrite : public QObject {
  Q_OBJECT

 public:
  // Runs on the writing thread; a failure is thrown.
  using Write = std::function<void(const WriteProgress& progress)>;
  // Runs on this object's thread once the write has ended: the failure's
  // text, empty when it succeeded.
  using Done = std::function<void(const QString& error)>;

  BackgroundWrite();
  // Waits for a write under way: a file is never left half written.
  ~BackgroundWrite() override;

  bool running() const { return running_; }
  // False, and nothing starts, while another write runs.
  bool start(Write write, Done done);

 signals:
  // How far the write has come, in percent.
  void progressed(int percent);

 private:
  std::thread thread_;
  bool running_ = false;
  std::atomic<int> percent_{0};
  QTimer progressTimer_;
};

}  // namespace tagger
