#include "support/testprocess.h"

#include "platform/foldertree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

using namespace std::chrono_literals;

// A process, told apart from a later one of the same number by its start time.
struct Descendant {
  pid_t pid = 0;
  unsigned long long startTime = 0;
  std::string name;
  bool operator==(const Descendant&) const = default;
};

struct ProcessEntry {
  Descendant who;
  pid_t parent = 0;
  char state = 0;
};

std::vector<ProcessEntry> allProcesses() {
  std::vector<ProcessEntry> all;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string number = entry.path().filename();
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "stat");
    std::string stat;
    std::getline(file, stat);
    // "pid (name) state ppid ... starttime(22nd) ...": the name may hold blanks and brackets.
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    ProcessEntry p;
    p.who.pid = static_cast<pid_t>(std::stol(number));
    p.who.name = stat.substr(open + 1, close - open - 1);
    std::istringstream fields(stat.substr(close + 1));
    fields >> p.state >> p.parent;
    std::string skipped;
    for (int field = 5; field < 22; ++field) fields >> skipped;
    fields >> p.who.startTime;
    if (fields) all.push_back(p);
  }
  return all;
}

// Live processes (not zombies) below `ancestor`.
std::vector<Descendant> liveDescendantsOf(pid_t ancestor) {
  const std::vector<ProcessEntry> all = allProcesses();
  std::multimap<pid_t, const ProcessEntry*> children;
  for (const ProcessEntry& p : all) children.emplace(p.parent, &p);
  std::vector<Descendant> found;
  std::vector<pid_t> below{ancestor};
  for (std::size_t i = 0; i < below.size(); ++i) {
    const auto [first, last] = children.equal_range(below[i]);
    for (auto it = first; it != last; ++it) {
      below.push_back(it->second->who.pid);
      if (it->second->state != 'Z' && it->second->state != 'X') found.push_back(it->second->who);
    }
  }
  return found;
}

std::string folders;

void pointAt(const char* variable, const std::string& folder) {
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  ::setenv(variable, folder.c_str(), 1);
}

void makePrivateFolders() {
  std::string base = (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
  if (!::mkdtemp(base.data())) {
    std::perror("no private folders for the test process");
    std::exit(1);
  }
  folders = base;
  const std::string home = base + "/home";
  pointAt("HOME", home);
  pointAt("XDG_CONFIG_HOME", home + "/.config");
  pointAt("XDG_STATE_HOME", home + "/.local/state");
  pointAt("XDG_DATA_HOME", home + "/.local/share");
  pointAt("XDG_CACHE_HOME", home + "/.cache");
  pointAt("QUORVANE_DATA_ROOT", base + "/data");
  pointAt("XDG_RUNTIME_DIR", base + "/runtime");
}

// The test process's ending signals reach it through the keeper.
volatile sig_atomic_t keptProcess = 0;
void passOn(int signal) {
  if (keptProcess > 0) ::kill(keptProcess, signal);
}

// Orphans come to the keeper as their parents go: killed and reaped round
// after round until the keeper has no child left. One that cannot end (stuck
// in the kernel) is given up after a while, so the run goes on.
void endEveryDescendant() {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    for (const Descendant& d : liveDescendantsOf(::getpid())) ::kill(d.pid, SIGKILL);
    pid_t reaped = 0;
    while ((reaped = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
    }
    if ((reaped < 0 && errno == ECHILD) || std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(10ms);
  }
}

[[noreturn]] void keep(pid_t test) {
  keptProcess = test;
  struct sigaction pass {};
  pass.sa_handler = passOn;
  ::sigemptyset(&pass.sa_mask);
  pass.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::sigaction(signal, &pass, nullptr);
  int status = 0;
  for (;;) {
    int ended = 0;
    const pid_t pid = ::waitpid(-1, &ended, 0);
    if (pid == test) {
      status = ended;
      break;
    }
    if (pid < 0 && errno != EINTR) break;
  }
  endEveryDescendant();
  platform::removeFolderTree(folders);
  if (WIFSIGNALED(status)) {
    // Ends as the test process did, so the runner reports the same; its core is the one that counts.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(WTERMSIG(status), SIG_DFL);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, WTERMSIG(status));
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// What a test started ends with it, whatever its outcome: a process left
// running would hold a lock or a port that the next test takes for its own.
class EndWhatEachTestStarted : public testing::EmptyTestEventListener {
 public:
  // `keeper` adopts what the test process's children leave.
  explicit EndWhatEachTestStarted(pid_t keeper) : keeper_(keeper) {}

 private:
  // The processes that belong to the test process: below it, or adopted by its keeper.
  std::vector<Descendant> family() const {
    std::vector<Descendant> all = liveDescendantsOf(keeper_);
    std::erase_if(all, [](const Descendant& d) { return d.pid == ::getpid(); });
    return all;
  }

  void OnTestStart(const testing::TestInfo&) override { before_ = family(); }

  void OnTestEnd(const testing::TestInfo& test) override {
    for (auto waited = 0ms; waited < 5s; waited += 10ms) {
      std::vector<Descendant> left = family();
      std::erase_if(left, [&](const Descendant& d) { return std::find(before_.begin(), before_.end(), d) != before_.end(); });
      if (left.empty()) return;
      for (const Descendant& d : left) {
        if (waited == 0ms)
          std::fprintf(stderr, "%s.%s left process %d (%s) running: killed\n", test.test_suite_name(), test.name(),
                       static_cast<int>(d.pid), d.name.c_str());
        ::kill(d.pid, SIGKILL);
      }
      std::this_thread::sleep_for(10ms);
    }
  }

  pid_t keeper_;
  std::vector<Descendant> before_;
};

}  // namespace

const std::string& privateFolders() { return folders; }

void isolateTestProcess() {
  makePrivateFolders();
  // Whatever its parent was, a process started below the keeper stays below it.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t self = ::getpid();
  const pid_t test = ::fork();
  if (test < 0) {
    std::perror("no keeper for the test process");
    std::exit(1);
  }
  if (test > 0) keep(test);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != self) ::_exit(1);  // the keeper is gone already
  testing::UnitTest::GetInstance()->listeners().Append(new EndWhatEachTestStarted(self));
}

}  // namespace testsupport
