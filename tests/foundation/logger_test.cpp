/*
 * Queues records with AppendLog, runs ProcessLog by hand in place of the timer, and compares the
 * lines that reached an in-memory window. The fixture wires one logger to one FakeWindow, whose
 * two flags let a test make it unplaced or make it throw. Only the burst test calls Start and lets
 * the event loop deliver the tick.
 */
#include "foundation/logger.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Keeps lines in memory. When failing is set, AddLine throws before it stores, so a failed line
// leaves no trace in the list.
class FakeWindow : public LogSink {
 public:
  bool placed = true;
  bool failing = false;
  std::vector<std::string> lines;

  bool IsPlaced() const override { return placed; }
  void AddLine(const std::string& line) override {
    if (failing) throw std::runtime_error("window gone");
    lines.push_back(line);
  }
  int LineCount() const override { return static_cast<int>(lines.size()); }
  void Clear() override { lines.clear(); }
};

std::unique_ptr<TSysLog> entry(int level, const std::string& text) {
  auto record = std::make_unique<TSysLog>();
  record->SetLvl(level);
  record->SetText(text);
  return record;
}

// A logger feeding a window that is shown.
class Logger : public testing::Test {
 protected:
  // The logger is given the address of window, so window is declared first and outlives the logger
  // on destruction.
  Logger() { logger.SetGrid(&window); }
  FakeWindow window;
  TLogger3 logger;
};

TEST_F(Logger, OneTickShowsEverythingQueuedInOrderAndDropsLowLevels) {
  logger.SetLevel(loglvl::Info);
  logger.AppendLog(entry(loglvl::Info, "one"));
  logger.AppendLog(entry(loglvl::Debug, "too low"));
  logger.AppendLog(entry(loglvl::Critical, "two"));
  // A null record in the middle must be passed over without holding back "three" behind it.
  logger.AppendLog(nullptr);
  logger.AppendLog(entry(loglvl::Warning, "three"));
  logger.ProcessLog();
  EXPECT_EQ(window.lines, (std::vector<std::string>{"one", "two", "three"}));
  logger.ProcessLog();  // nothing left: each record is shown once
  EXPECT_EQ(window.lines.size(), 3u);
}

TEST_F(Logger, ExceptionEntryTakesNineLines) {
  logger.AppendLog(entry(loglvl::Error, "Exception in X"));
  logger.ProcessLog();
  const std::string e73(73, 'E');
  // Two blank lines and two rows of 73 E's stand on each side of the text: 2 + 2 + 1 + 2 + 2 = 9.
  EXPECT_EQ(window.lines, (std::vector<std::string>{"", "", e73, e73, "EE Exception in X", e73, e73, "", ""}));
}

TEST_F(Logger, RecordsWithoutAShownWindowAreFreedUnseen) {
  logger.SetGrid(nullptr);
  logger.AppendLog(entry(loglvl::Error, "no window"));
  logger.ProcessLog();
  logger.SetGrid(&window);
  window.placed = false;
  logger.AppendLog(entry(loglvl::Error, "window not placed"));
  logger.ProcessLog();
  // Placing the window and ticking again shows that the record was dropped by the earlier tick,
  // not kept for later.
  window.placed = true;
  logger.ProcessLog();
  EXPECT_TRUE(window.lines.empty());
}

TEST_F(Logger, WindowIsClearedOnceItHoldsMoreThanTenThousandLines) {
  // Starts at 9999 lines. The first record makes 10000, which stays. The next makes 10001 and
  // triggers the clear, which takes that line with it, so only the record after it remains.
  window.lines.assign(TLogger3::kMaxWindowLines - 1, "old");
  logger.AppendLog(entry(loglvl::Error, "line 10000"));
  logger.ProcessLog();
  EXPECT_EQ(window.lines.size(), 10000u);
  logger.AppendLog(entry(loglvl::Error, "line 10001"));
  logger.AppendLog(entry(loglvl::Error, "after the clear"));
  logger.ProcessLog();
  EXPECT_EQ(window.lines, std::vector<std::string>{"after the clear"});
}

TEST_F(Logger, AFailingWindowLosesOnlyItsEntry) {
  window.failing = true;
  logger.AppendLog(entry(loglvl::Error, "lost"));
  EXPECT_NO_THROW(logger.ProcessLog());
  window.failing = false;
  logger.AppendLog(entry(loglvl::Error, "shown"));
  logger.ProcessLog();
  EXPECT_EQ(window.lines, std::vector<std::string>{"shown"});
}

TEST_F(Logger, TerminatedLoggerRefusesRecords) {
  logger.AppendLog(entry(loglvl::Error, "queued before"));
  // Neither the record queued before this call nor the one appended after it may reach the window.
  logger.Terminate();
  logger.AppendLog(entry(loglvl::Error, "after"));
  logger.ProcessLog();
  EXPECT_TRUE(window.lines.empty());
}

TEST_F(Logger, TheTickDrainsABurstAtOnce) {
  logger.SetLevel(loglvl::Trace);
  logger.Start();
  for (int i = 0; i < 200; ++i) logger.AppendLog(entry(loglvl::Info, std::to_string(i)));
  QElapsedTimer waited;
  waited.start();
  // Five ticks bound the wait, so a logger that never drains fails the size check instead of
  // hanging. That check is an ASSERT because the loop after it indexes 200 lines.
  while (window.lines.size() < 200 && waited.elapsed() < 5 * TLogger3::kTickMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(window.lines.size(), 200u);  // at two records a second this would take 100 s
  for (int i = 0; i < 200; ++i) EXPECT_EQ(window.lines[static_cast<std::size_t>(i)], std::to_string(i));
}

}  // namespace
