#pragma once

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

// Runs the event loop until `done` answers true, looking every 10 ms (a
// waiting loop costs the thread no CPU time); false when the time ran out.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(300)) {
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  look.start(10);
  QTimer::singleShot(limit, &loop, [&] { loop.exit(1); });
  return loop.exec() == 0;
}
