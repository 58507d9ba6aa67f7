#pragma once

#include <QMutex>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <string>

#include "foundation/syslog.h"

// Where the logger shows its entries: the log window, or anything that behaves
// like it. Used on the main thread only.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // False while the window is not placed in a parent window: nothing is written then.
  virtual bool IsPlaced() const = 0;
  virtual void AddLine(const std::string& line) = 0;
  virtual int LineCount() const = 0;
  virtual void Clear() = 0;
};

// Feeds the log window from a queue, so the components that log never wait on
// the window's output. Every tick shows all that was queued since the last one,
// oldest first, so the window never falls behind the producers.
class TLogger3 : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTickMs = 500;
  static constexpr int kMaxWindowLines = 10000;

  explicit TLogger3(QObject* parent = nullptr);
  ~TLogger3() override;

  // Takes the record; ignored once the logger is terminated.
  void AppendLog(std::unique_ptr<TSysLog> record);
  // Attaches the log window; nullptr detaches it. Not owned.
  void SetGrid(LogSink* window);
  // Records below this level are dropped unseen.
  void SetLevel(int level);

  void Start();
  // Stops the ticks; queued records are freed unseen and later ones refused.
  void Terminate();

  // One tick: shows or drops every queued record, in order.
  void ProcessLog();

 private:
  void WriteLogToGridKOVE(const std::string& text);

  std::deque<std::unique_ptr<TSysLog>> _pool;
  int _log_level = loglvl::Info;
  LogSink* _KOVEMemo = nullptr;
  QMutex _cs;  // AppendLog may come from any thread
  bool _terminated = false;
  QTimer _tick;
};
