/*
 * Passes log records from the threads that append them to the sink on the main thread. AppendLog
 * queues under the mutex, and each timer tick runs ProcessLog, which empties the queue and writes
 * what reaches the level. Terminate is final, as nothing resets _terminated.
 */
#include "foundation/logger.h"

#include <QMutexLocker>

TLogger3::TLogger3(QObject* parent) : QObject(parent) {
  _tick.setObjectName("LogTick");
  _tick.setInterval(kTickMs);
  connect(&_tick, &QTimer::timeout, this, &TLogger3::ProcessLog);
}

TLogger3::~TLogger3() { Terminate(); }

void TLogger3::AppendLog(std::unique_ptr<TSysLog> record) {
  if (!record) return;
  QMutexLocker lock(&_cs);
  if (_terminated) return;
  _pool.push_back(std::move(record));
}

void TLogger3::SetGrid(LogSink* window) { _KOVEMemo = window; }

void TLogger3::SetLevel(int level) { _log_level = level; }

void TLogger3::Start() {
  if (!_terminated) _tick.start();
}

void TLogger3::Terminate() {
  _tick.stop();
  QMutexLocker lock(&_cs);
  _terminated = true;
  _pool.clear();
}

void TLogger3::ProcessLog() {
  std::deque<std::unique_ptr<TSysLog>> batch;
  {
    QMutexLocker lock(&_cs);
    // Only the swap is done under the lock, so appending never waits on the sink, and a sink that
    // logs while being written to cannot deadlock.
    batch.swap(_pool);
  }
  for (const auto& record : batch)
    if (record->Lvl() >= _log_level) WriteLogToGridKOVE(record->Text());
}

void TLogger3::WriteLogToGridKOVE(const std::string& text) {
  try {
    if (!_KOVEMemo || !_KOVEMemo->IsPlaced()) return;
    for (const auto& line : LogEntryLines(text)) _KOVEMemo->AddLine(line);
    // Checked after the whole entry is in: 10000 lines stay, while 10001 empty the window, this
    // entry included.
    if (_KOVEMemo->LineCount() > kMaxWindowLines) _KOVEMemo->Clear();
  } catch (...) {
    // The window's trouble must not reach the tick; the entry is lost.
  }
}
