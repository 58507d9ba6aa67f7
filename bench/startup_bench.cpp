// The agent's start-up as a user waits for it: from a new process to the
// event loop idling with the sign-in page current, beside an empty Qt widget
// program with no window and one that shows a plain window. Here the agent
// finds no tray and shows its window, so the program with a window is its
// like: both pay a platform window, a backing store and one paint (each
// child paints once before it ends). Each run is a forked child, so every
// run pays the whole start-up (Qt's platform, fonts, the skin, the settings,
// the two sessions); the parent reads the child's wall time, CPU time and
// peak resident memory.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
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
  std::string error;  // empty when the child idled and ended well
};

int idlePipe = -1;

void Idle() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(idlePipe, &byte, 1);
}

// A child that has not idled, or not ended after idling, within this bound is
// killed and reported; the bench never waits for ever on one.
constexpr int kChildBoundMs = 20000;

bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  pollfd watched{fd, POLLIN, 0};
  return left.count() > 0 && ::poll(&watched, 1, static_cast<int>(left.count())) == 1;
}

// Reaps the child by the deadline, killing it when it is late.
bool Reap(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status, rusage& used) {
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t reaped = ::wait4(pid, &status, WNOHANG, &used);
    if (reaped == pid) return true;
    if (reaped < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(pid, SIGKILL);
  ::wait4(pid, &status, 0, &used);
  return false;
}

ChildUsage RunChild(const std::function<int()>& child) {
  int fds[2];
  ChildUsage usage;
  if (::pipe(fds) != 0) {
    usage.error = "no pipe to the child";
    return usage;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::milliseconds(kChildBoundMs);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    idlePipe = fds[1];
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::_exit(child());
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    usage.error = "cannot fork the child";
    return usage;
  }
  char byte = 0;
  const bool idled = WaitReadable(fds[0], deadline) && ::read(fds[0], &byte, 1) == 1;
  usage.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(fds[0]);
  int status = 0;
  rusage used{};
  const bool ended = Reap(pid, idled ? deadline : std::chrono::steady_clock::now(), status, used);
  if (!idled) {
    usage.error = "the child did not reach an idle loop";
  } else if (!ended) {
    usage.error = "the child did not end after its loop idled";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    usage.error = "the child failed";
  }
  usage.cpuSeconds = used.ru_utime.tv_sec + used.ru_stime.tv_sec + (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
  usage.peakRssKb = used.ru_maxrss;
  return usage;
}

void Report(benchmark::State& state, const std::function<int()>& child) {
  double cpu = 0;
  long rss = 0;
  for (auto _ : state) {
    const ChildUsage usage = RunChild(child);
    if (!usage.error.empty()) {
      state.SkipWithError(usage.error.c_str());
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

// An empty widget program, its main window shown or not.
int EmptyProgram(bool showWindow) {
  QApplication app(argcOne, argvOne);
  QMainWindow window;
  if (showWindow) window.show();
  QTimer::singleShot(0, &app, [] {
    Idle();
    QCoreApplication::exit(0);
  });
  return QApplication::exec();
}

void BM_EmptyQtWidgetProgram(benchmark::State& state) {
  Report(state, [] { return EmptyProgram(false); });
}

void BM_EmptyQtWidgetWindow(benchmark::State& state) {
  Report(state, [] { return EmptyProgram(true); });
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
      // exit(), not quit(): quit() asks the windows to close first, and the
      // agent's main window refuses, as it only hides to the tray.
      QCoreApplication::exit(0);
    });
    QApplication::exec();
    agentforms::DestroyForms();
    return result;
  });
}

}  // namespace

BENCHMARK(BM_EmptyQtWidgetProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EmptyQtWidgetWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AgentUntilTheSignInPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_MAIN();
