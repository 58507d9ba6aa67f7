// The contact tree under a large contact list, through the whole agent: the
// main window signs in to the conference server program as a user with n
// contacts in three stored groups (the main group holds all, "Work" and
// "Friends" half each), with "a" typed in the filter box. Measured in CPU time
// of the agent's thread (the server runs in a process of its own), with the
// agent's peak resident memory from its start (peak_rss_kb):
//   SignInTree      - from the click on the sign-in button until the tree
//                     shows every contact the filter lets through, sorted:
//                     the sign-in replies decoded, the contact list built,
//                     the groups read, filtered, inserted, sorted;
//   ConnectedFilter - after it, the "Connected" item of the Show menu.

#include <benchmark/benchmark.h>
#include <time.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "agent/contacthandler.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "agentworkplace.h"
#include "eventloopwait.h"
#include "residentmemory.h"

namespace {

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Contact i: odd ones are "anna..." (through the filter), even ones
// "Bruno..." (not), in no order; every third one online.
bool Online(int id) { return id % 3 == 0; }
bool PassesFilter(int id) { return id % 2 == 1; }

// The users file: alice and her n contacts.
std::string UsersFile(int count) {
  std::string file = "[1]\nlogin=alice\npassword=secret\nname=Alice\ncontacts=";
  for (int id = 2; id <= count + 1; ++id) file += (id > 2 ? "," : "") + std::to_string(id);
  file += "\n";
  for (int id = 2; id <= count + 1; ++id) {
    const int key = static_cast<int>((static_cast<long long>(id) * 7919) % count);
    file += "[" + std::to_string(id) + "]\nlogin=user" + std::to_string(id) + "\npassword=x\nname=" +
            (PassesFilter(id) ? "anna" : "Bruno") + std::to_string(key) + "\nsurname=Rossi" +
            std::to_string(count - key) + "\n";
    if (Online(id)) file += "autoreply=away\n";  // online without an agent
  }
  return file;
}

// A port nobody listens on now.
quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

std::string StoredGroups(int count) {
  std::string all, work, friends;
  for (int id = 2; id <= count + 1; ++id) {
    all += "$" + std::to_string(id);
    (id % 2 ? work : friends) += "$" + std::to_string(id);
  }
  return "[GROUP1]\r\nQVGroupList=(All contacts)$Work$Friends\r\n(All contacts)=M$O" + all + "\r\nWork=N$O" + work +
         "\r\nFriends=N$O" + friends + "\r\n";
}

int MainGroupCount() {
  const TMyTreeNode* main = AM && AM->_ContactHnd ? AM->_ContactHnd->ExistGroup("(All contacts)") : nullptr;
  return main ? main->childCount() : -1;
}

// The agent with its forms, ready to sign in as alice with n contacts.
class SignInBench {
 public:
  explicit SignInBench(int count) : count_(count) {
    // The server is a process of its own, so the memory measured is the agent's.
    const QString users = folder_.filePath(QStringLiteral("users.ini"));
    std::ofstream(users.toStdString(), std::ios::binary) << UsersFile(count);
    port_ = FreePort();
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(QStringLiteral(QUORVANE_CONFERENCE_SERVER),
                  {QStringLiteral("--users"), users, QStringLiteral("--port"), QString::number(port_),
                   QStringLiteral("--version"), QStringLiteral("20120515"),  // groups kept in the settings file
                   QStringLiteral("--ping-interval"), QStringLiteral("0"), QStringLiteral("--quiet")});
    ok_ = server_.waitForStarted() && WaitUntil([this] { return Listening(); }, std::chrono::seconds(60));
    workplace_ = std::make_unique<AgentWorkplace>([this](TIniMngKOVE& s) {
      s.talk_port = s.talk_port2 = port_;
      s.Comtype = 0;
      s.ComMode = 0;
      s.log_level = 2;  // the default: trace lines are not written
      s.confirmclose = 0;
    });
    std::ofstream(AgentWorkplace::settingsPath(), std::ios::binary | std::ios::app) << StoredGroups(count);
    // Each size's peak is its own.
    ResetPeakResident();
    agentforms::CreateForms({{}, QUORVANE_AGENT_FOLDER});
    ok_ = ok_ && AM;
    if (ok_) AM->AgentToFilter->setText(QStringLiteral("a"));
  }
  ~SignInBench() {
    agentforms::DestroyForms();
    server_.terminate();
    if (!server_.waitForFinished(10000)) server_.kill();
    server_.waitForFinished();
  }

  bool ok() const { return ok_; }
  int shown() const { return (count_ + 1) / 2; }
  int connected() const {
    int n = 0;
    for (int id = 2; id <= count_ + 1; ++id) n += PassesFilter(id) && Online(id);
    return n;
  }

  // The thread's CPU seconds from the click to the whole tree.
  double SignIn() {
    AM->UserloginName->setText(QStringLiteral("alice"));
    AM->LoginPassword->setText(QStringLiteral("secret"));
    const double start = threadSeconds();
    AM->LoginBtn->click();
    ok_ = WaitUntil([this] { return MainGroupCount() == shown(); });
    return threadSeconds() - start;
  }
  double ConnectedFilter() {
    const double start = threadSeconds();
    AM->Action("ShowConn_PM")->trigger();
    const double used = threadSeconds() - start;
    ok_ = MainGroupCount() == connected();
    return used;
  }

 private:
  bool Listening() const {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port_);
    return probe.waitForConnected(200);
  }

  int count_;
  bool ok_ = false;
  QTemporaryDir folder_;
  QProcess server_;
  quint16 port_ = 0;
  std::unique_ptr<AgentWorkplace> workplace_;
};

// One agent per iteration; `filterToo` measures the filter after the sign-in.
void Run(benchmark::State& state, bool filterToo) {
  for (auto _ : state) {
    SignInBench bench(static_cast<int>(state.range(0)));
    double used = bench.ok() ? bench.SignIn() : 0;
    if (filterToo && bench.ok()) used = bench.ConnectedFilter();
    if (!bench.ok()) {
      state.SkipWithError("the tree did not show what the filters let through");
      return;
    }
    state.SetIterationTime(used);
    state.counters["shown"] = MainGroupCount();
    state.counters["peak_rss_kb"] = static_cast<double>(PeakResidentKb());
  }
}

void BM_SignInTree(benchmark::State& state) { Run(state, false); }
void BM_ConnectedFilter(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_SignInTree)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectedFilter)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
