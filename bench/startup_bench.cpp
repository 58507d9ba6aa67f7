// The agent's start-up as a user waits for it: from a new process to the
// event loop idling with the sign-in page current, beside an empty Qt widget
// program. Each run is a forked child, so every run pays the whole start-up
// (Qt's platform, fonts, the skin, the settings, the two sessions); the
// parent reads the child's wall time, CPU time and peak resident memory.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "agent/application.h"
#include "agent/forms.h"
#include "agentworkplace.h"

namespace {

// Runs `child` in a forked process, which ends with its result and calls
// Idle() once its loop idles; gives the time until then and the child's
// usage over its whole run.
struct ChildUsage {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  long peakRssKb = 0;
  bool ok = false;
};

int idlePipe = -1;

void Idle() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(idlePipe, &byte, 1);
}

ChildUsage RunChild(const std::function<int()>& child) {
  int fds[2];
  ChildUsage usage;
  if (::pipe(fds) != 0) return usage;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    idlePipe = fds[1];
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::_exit(child());
  }
  ::close(fds[1]);
  char byte = 0;
  const bool idled = pid > 0 && ::read(fds[0], &byte, 1) == 1;
  usage.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(fds[0]);
  int status = 0;
  rusage used{};
  if (pid < 0 || ::wait4(pid, &status, 0, &used) != pid || !idled) return usage;
  usage.cpuSeconds = used.ru_utime.tv_sec + used.ru_stime.tv_sec + (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
  usage.peakRssKb = used.ru_maxrss;
  usage.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return usage;
}

void Report(benchmark::State& state, const std::function<int()>& child) {
  double cpu = 0;
  long rss = 0;
  for (auto _ : state) {
    const ChildUsage usage = RunChild(child);
    if (!usage.ok) {
      state.SkipWithError("the child did not reach an idle loop");
      return;
    }
    state.SetIterationTime(usage.wallSeconds);
    cpu += usage.cpuSeconds;
    rss = std::max(rss, usage.peakRssKb);
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
  state.counters["peak_rss_kb"] = static_cast<double>(rss);
}

int argcOne = 1;
char programName[] = "startup_bench";
char* argvOne[] = {programName, nullptr};

void BM_EmptyQtWidgetProgram(benchmark::State& state) {
  Report(state, [] {
    QApplication app(argcOne, argvOne);
    QMainWindow window;
    QTimer::singleShot(0, &app, [] {
      Idle();
      QApplication::quit();
    });
    return QApplication::exec();
  });
}

void BM_AgentUntilTheSignInPage(benchmark::State& state) {
  const AgentWorkplace workplace;
  Report(state, [] {
    QApplication app(argcOne, argvOne);
    QApplication::setQuitOnLastWindowClosed(false);
    agentforms::CreateForms({{}, QUORVANE_AGENT_FOLDER});
    if (agentapp::Terminated() || !AM) return 1;
    int result = 1;
    // The first pass of the loop with nothing left to do.
    QTimer::singleShot(0, &app, [&] {
      result = AM->LoginPager->currentWidget() == AM->LoginTab ? 0 : 1;
      Idle();
      QApplication::quit();
    });
    QApplication::exec();
    agentforms::DestroyForms();
    return result;
  });
}

}  // namespace

BENCHMARK(BM_EmptyQtWidgetProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AgentUntilTheSignInPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_MAIN();
