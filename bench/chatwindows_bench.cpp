// The chat windows' cost in a long session, through the whole agent signed in
// to the in-process conference server:
//   ChatLinesMemory - a contact's lines of 100 bytes, each shown in the group
//                     window and the contact's window and stored in both
//                     histories; bytes_per_line is the peak resident memory
//                     gained per line, after a first hundred lines have made
//                     the windows and opened the histories, and
//                     heap_bytes_per_line what the main thread's allocations
//                     gained per line;
//   HugeMessageReceived - the longest message a server can send;
//   HugeHistoryOpened   - a contact's window opened on a history holding one
//                         message of 16 MiB or 50 MB;
//   for both the longest pause of the event loop (max_pause_ms, a timer
//   ticking every 5 ms) and the peak resident memory above the text itself
//   (peak_above_text_mb);
//   LineBurst - contacts who write at once, each window open already: the
//               longest pause of the event loop until every line is shown in
//               both windows and stored in both histories (max_pause_ms), the
//               main thread's CPU time per line (cpu_us_per_line), and the
//               flushes to the disk the agent's own code asked (syncs,
//               main_sync_ms: the time the main thread waited in them);
//               with QUORVANE_BENCH_FLUSH_MS=n each flush takes n ms longer.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/chathistory.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/chatsingle.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "agentworkplace.h"
#include "eventloopwait.h"
#include "residentmemory.h"
#include "foundation/datetime.h"
#include "foundation/richediturl.h"
#include "platform/paths.h"
#include "serverlink/messages/catalogue_calls.h"
#include "tools/conference-server/conferenceserver.h"
#include "tools/conference-server/messagecodec.h"

// The flushes the agent's own code asks, counted and timed: the benchmark
// binary's own definitions take the calls of the code linked into it.
namespace {

std::atomic<long> syncs{0};
std::atomic<long long> mainSyncNs{0};
std::thread::id mainThread;

// QUORVANE_BENCH_FLUSH_MS, when set, makes each flush take that much longer,
// as a disk busy with other work answers.
std::chrono::milliseconds SlowDisk() {
  const char* slower = std::getenv("QUORVANE_BENCH_FLUSH_MS");
  return std::chrono::milliseconds(slower ? std::atoi(slower) : 0);
}

template <typename Real>
int Timed(const char* name, int fd) {
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, name));
  static const std::chrono::milliseconds slower = SlowDisk();
  const auto start = std::chrono::steady_clock::now();
  if (slower.count() > 0) std::this_thread::sleep_for(slower);
  const int result = real(fd);
  ++syncs;
  if (std::this_thread::get_id() == mainThread)
    mainSyncNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  return result;
}


}  // namespace

extern "C" int fdatasync(int fd) { return Timed<int (*)(int)>("fdatasync", fd); }
extern "C" int fsync(int fd) { return Timed<int (*)(int)>("fsync", fd); }

namespace {

using namespace std::chrono_literals;

conference::UserRecord User(std::int32_t dbid, const std::string& login, std::vector<std::int32_t> contacts) {
  conference::UserRecord user;
  user.dbid = dbid;
  user.login = login;
  user.password = "secret";
  user.name = login;
  user.surname = "Tester";
  user.contacts = std::move(contacts);
  return user;
}

conference::ServerOptions QuietServer() {
  conference::ServerOptions options;
  options.keepReceived = false;
  options.pingInterval = 0ms;
  return options;
}

// alice and her contacts: bob (2), then "peer3", "peer4" ... up to `contacts`.
std::vector<conference::UserRecord> Users(int contacts) {
  std::vector<std::int32_t> hers;
  for (int i = 0; i < contacts; ++i) hers.push_back(2 + i);
  std::vector<conference::UserRecord> users = {User(1, "alice", hers)};
  for (int i = 0; i < contacts; ++i) users.push_back(User(2 + i, i == 0 ? "bob" : "peer" + std::to_string(2 + i), {1}));
  return users;
}

// alice's agent, signed in, bob her contact (and others, when asked); their
// lines come from the server.
class SignedInAgent {
 public:
  explicit SignedInAgent(int contacts = 1) : server_(QuietServer(), Users(contacts)) {
    OPAQUE_InitTF();  // the server's message key
    std::string error;
    if (!server_.Start(error)) return;
    workplace_ = std::make_unique<AgentWorkplace>([this](TIniMngKOVE& s) {
      s.talk_port = s.talk_port2 = server_.port();
      s.Comtype = 0;
      s.ComMode = 0;
      s.log_level = 2;
      s.confirmclose = 0;
    });
    agentforms::CreateForms({{}, QUORVANE_AGENT_FOLDER});
    if (!AM) return;
    AM->UserloginName->setText(QStringLiteral("alice"));
    AM->LoginPassword->setText(QStringLiteral("secret"));
    AM->LoginBtn->click();
    ok_ = WaitUntil([] { return AM->_CPortalSlave1 && AM->_CPortalSlave1->CoreConnected() &&
                                AM->_CPortalSlave1->KOVEAgentPrefList()->GetCount() > 0; },
                    30s);
  }
  ~SignedInAgent() {
    agentforms::DestroyForms();
    server_.Stop();
  }
  bool ok() const { return ok_; }

  // A line of `from` to alice, as the server sends it.
  static conference::WireMessage Received(std::int32_t from, const std::string& text) {
    serverlink::TMessageKOVE_RECV_MSG message;
    auto record = std::make_unique<serverlink::TKOVEAgentMsg>();
    record->SetFrom_dbid(from);
    record->SetTo_dbid(1);
    record->SetFrom_name(from == 2 ? "bob Tester" : "peer" + std::to_string(from) + " Tester");
    record->SetMsg(text);
    message.SetStruct_msg(std::move(record));
    return conference::Wire(message);
  }
  bool From(std::int32_t contact, const std::string& text) { return server_.Push("alice", Received(contact, text)) == 1; }
  bool FromBob(const std::string& text) { return From(2, text); }
  // `lines` written to the agent's connection at once, as a backlog may come.
  bool Together(const std::vector<conference::WireMessage>& lines) { return server_.PushTogether("alice", lines) == 1; }
  // `lines` queued at the server, which sends each once the last is acknowledged.
  bool Queued(const std::vector<conference::WireMessage>& lines) {
    return std::all_of(lines.begin(), lines.end(),
                       [this](const conference::WireMessage& line) { return server_.Push("alice", line) == 1; });
  }

  static TChatSingle_Kove* WindowOf(std::int32_t contact) {
    const int slot = AM->GetChatWindowOrdId(1, contact);
    return slot < 0 ? nullptr : AM->_chatwndlist[slot].data();
  }
  static TChatSingle_Kove* BobsWindow() { return WindowOf(2); }
  // Each of the first `contacts` contacts' windows shows more than `lines`
  // lines, the group window more than `groupLines`, and every history is written.
  static bool AllShown(int contacts, int lines, int groupLines) {
    if (!Chat_Kove || Chat_Kove->allmsg->document()->blockCount() <= groupLines || Chat_Kove->History().waiting())
      return false;
    for (int i = 0; i < contacts; ++i) {
      TChatSingle_Kove* window = WindowOf(2 + i);
      if (!window || window->allmsg->document()->blockCount() <= lines || window->History().waiting()) return false;
    }
    return true;
  }
  // Lines in the contact's view and the group view (each with the empty
  // block that follows them), and both histories written.
  static bool Shown(int lines, int groupLines) {
    TChatSingle_Kove* window = BobsWindow();
    return window && window->allmsg->document()->blockCount() > lines &&
           Chat_Kove->allmsg->document()->blockCount() > groupLines && !window->History().waiting() &&
           !Chat_Kove->History().waiting();
  }
  static bool Shown(int lines) { return Shown(lines, lines); }
  // The group view shows more than `lines` lines, stored or not.
  static bool Arrived(int lines) { return Chat_Kove && Chat_Kove->allmsg->document()->blockCount() > lines; }

 private:
  conference::ConferenceServer server_;
  std::unique_ptr<AgentWorkplace> workplace_;
  bool ok_ = false;
};

// The bytes the main arena's allocations and the large ones mapped on their
// own hold now (other threads' arenas not counted).
std::size_t MainHeapInUse() {
  const struct mallinfo2 heap = ::mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

std::string Line(int i) {
  std::string text = "line " + std::to_string(i) + " ";
  text.resize(100, 'x');
  return text;
}

void BM_ChatLinesMemory(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  constexpr int kWarmUp = 100;
  for (auto _ : state) {
    SignedInAgent agent;
    bool ok = agent.ok();
    for (int i = 0; ok && i < kWarmUp; ++i) ok = agent.FromBob(Line(i));
    // Each view begins with the date line.
    ok = ok && WaitUntil([] { return SignedInAgent::Shown(kWarmUp); });
    const long before = ResetPeakResident();
    const std::size_t heapBefore = MainHeapInUse();
    // Lines come in tens, as a lively peer writes them.
    for (int i = 0; ok && i < lines; i += 10) {
      for (int j = i; ok && j < std::min(i + 10, lines); ++j) ok = agent.FromBob(Line(kWarmUp + j));
      ok = ok && WaitUntil([&] { return SignedInAgent::Shown(kWarmUp + i); });
    }
    ok = ok && WaitUntil([&] { return SignedInAgent::Shown(kWarmUp + lines); });
    if (!ok) {
      state.SkipWithError("the lines did not reach both windows and both histories");
      return;
    }
    const long peak = PeakResidentKb();
    state.counters["bytes_per_line"] = static_cast<double>(peak - before) * 1024 / lines;
    state.counters["resident_gain_kb"] = static_cast<double>(ResidentKb("VmRSS") - before);
    // What the lines' allocations hold, apart from where glibc lays them:
    // beside bytes_per_line it tells a line that costs more from freed
    // blocks that stay resident.
    state.counters["heap_bytes_per_line"] =
        (static_cast<double>(MainHeapInUse()) - static_cast<double>(heapBefore)) / lines;
  }
}
BENCHMARK(BM_ChatLinesMemory)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The longest gap between the ticks of a 5 ms timer while `work` runs and
// until `done`.
double LongestPauseMs(const std::function<void()>& work, const std::function<bool()>& done, bool& ok) {
  QElapsedTimer clock;
  qint64 last = 0, longest = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  clock.start();
  tick.start(5);
  work();
  ok = ok && WaitUntil(done, 600s);
  const qint64 now = clock.elapsed();
  return static_cast<double>(std::max(longest, now - last));
}

const double kMb = 1024.0 * 1024.0;

// The longest text a server can send: it goes in hexadecimal form into a
// body that goes so again, in a frame of at most 16 MiB.
constexpr int kLargestChatText = (4 << 20) - 4096;

void BM_HugeMessageReceived(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    SignedInAgent agent;
    bool ok = agent.ok() && agent.FromBob("hello") && WaitUntil([] { return SignedInAgent::Shown(1); });
    std::string text(size, 'y');
    // Pushed from a thread of its own: the server's encoding, which its call
    // waits for, is neither the agent's pause nor its memory. The peak starts
    // once the server has queued the frame, before the agent has it whole.
    std::future<bool> pushed = std::async(std::launch::async, [&] { return agent.FromBob(text); });
    long before = -1;
    bool returned = false, sent = false;
    const auto pushedYet = [&] {
      if (!returned && pushed.wait_for(0s) == std::future_status::ready) {
        returned = true;
        sent = pushed.get();
        if (sent && !SignedInAgent::Arrived(2)) before = ResetPeakResident();
      }
      return returned;
    };
    const double pause = LongestPauseMs([] {}, [&] { return pushedYet() && SignedInAgent::Shown(2); }, ok);
    if (!ok || !sent || before < 0) {
      state.SkipWithError(!ok     ? "the message did not reach both windows and both histories"
                          : !sent ? "the server did not take the message in time"
                                  : "the message arrived before the server's push returned: no peak of its own");
      return;
    }
    state.counters["max_pause_ms"] = pause;
    state.counters["peak_above_text_mb"] = static_cast<double>(PeakResidentKb() - before) / 1024 - size / kMb;
  }
}
BENCHMARK(BM_HugeMessageReceived)->Arg(kLargestChatText)->Iterations(1)->Unit(benchmark::kMillisecond);

// bob's history holds one message of n bytes; his next line opens his window, which replays it.
void BM_HugeHistoryOpened(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    SignedInAgent agent;
    bool ok = agent.ok();
    {
      ChatHistory history = ChatHistory::oneToOne(platform::agentDataFolder(), {"alice", false, 1}, {}, {});
      history.setPeer(2, "bob");
      history.open(false);
      history.append("bob Tester", 2, Now(), std::string(size, 'y'), true);
    }
    const long before = ResetPeakResident();
    // The date line and the message replayed, then the line; the group window shows the line alone.
    const double pause = LongestPauseMs([&] { ok = ok && agent.FromBob("hello"); },
                                        [] { return SignedInAgent::Shown(3, 1); }, ok);
    if (!ok) {
      state.SkipWithError("the window did not open with its history");
      return;
    }
    state.counters["max_pause_ms"] = pause;
    state.counters["peak_above_text_mb"] = static_cast<double>(PeakResidentKb() - before) / 1024 - size / kMb;
  }
}
BENCHMARK(BM_HugeHistoryOpened)->Arg(16 << 20)->Arg(50'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

double ThreadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// `contacts` contacts write `each` lines of 100 bytes each, in turn, once a
// first line of each has opened its window: queued at the server at once and
// sent as fast as the channel takes them, or (`together`) written to the
// connection in one piece, as a backlog may come, and read in one turn.
void BM_LineBurst(benchmark::State& state) {
  const int contacts = static_cast<int>(state.range(0)), each = static_cast<int>(state.range(1));
  const bool together = state.range(2) != 0;
  mainThread = std::this_thread::get_id();
  for (auto _ : state) {
    SignedInAgent agent(contacts);
    bool ok = agent.ok();
    for (int c = 0; ok && c < contacts; ++c) ok = agent.From(2 + c, Line(0));
    ok = ok && WaitUntil([&] { return SignedInAgent::AllShown(contacts, 1, contacts); }, 60s);
    std::vector<conference::WireMessage> burst;
    for (int i = 1; i <= each; ++i)
      for (int c = 0; c < contacts; ++c) burst.push_back(SignedInAgent::Received(2 + c, Line(i)));
    // The first lines' writes go by.
    WaitUntil([] { return false; }, 1s);
    syncs = 0;
    mainSyncNs = 0;
    const double cpuBefore = ThreadCpuMs();
    QElapsedTimer wall;
    wall.start();
    // Pushed from a thread of its own: the server's encoding is not the agent's work.
    std::future<bool> pushed;
    const double pause = LongestPauseMs(
        [&] { pushed = std::async(std::launch::async, [&] { return together ? agent.Together(burst) : agent.Queued(burst); }); },
        [&] { return SignedInAgent::AllShown(contacts, 1 + each, contacts * (1 + each)); }, ok);
    const double burstMs = static_cast<double>(wall.elapsed());
    const double cpuMs = ThreadCpuMs() - cpuBefore;
    if (!ok || !pushed.get()) {
      state.SkipWithError("the lines did not reach every window and every history");
      return;
    }
    state.counters["max_pause_ms"] = pause;
    state.counters["burst_ms"] = burstMs;
    state.counters["cpu_us_per_line"] = cpuMs * 1e3 / (contacts * each);
    state.counters["syncs"] = static_cast<double>(syncs.load());
    state.counters["main_sync_ms"] = static_cast<double>(mainSyncNs.load()) / 1e6;
  }
}
BENCHMARK(BM_LineBurst)
    ->ArgNames({"contacts", "each", "together"})
    ->Args({1, 300, 0})
    ->Args({30, 10, 0})
    ->Args({30, 100, 0})
    ->Args({1, 300, 1})
    ->Args({30, 10, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
