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
//   (peak_above_text_mb).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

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

// alice's agent, signed in, bob her contact; bob's lines come from the server.
class SignedInAgent {
 public:
  SignedInAgent() : server_(QuietServer(), {User(1, "alice", {2}), User(2, "bob", {1})}) {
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

  bool FromBob(const std::string& text) {
    serverlink::TMessageKOVE_RECV_MSG message;
    auto record = std::make_unique<serverlink::TKOVEAgentMsg>();
    record->SetFrom_dbid(2);
    record->SetTo_dbid(1);
    record->SetFrom_name("bob Tester");
    record->SetMsg(text);
    message.SetStruct_msg(std::move(record));
    return server_.Push("alice", message) == 1;
  }

  static TChatSingle_Kove* BobsWindow() {
    const int slot = AM->GetChatWindowOrdId(1, 2);
    return slot < 0 ? nullptr : AM->_chatwndlist[slot].data();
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
    const auto pushedYet = [&] {
      if (before < 0 && pushed.wait_for(0s) == std::future_status::ready) {
        if (!pushed.get() || SignedInAgent::Arrived(2)) return true;
        before = ResetPeakResident();
      }
      return before >= 0;
    };
    const double pause = LongestPauseMs([] {}, [&] { return pushedYet() && SignedInAgent::Shown(2); }, ok);
    if (!ok || before < 0) {
      state.SkipWithError(ok ? "the message arrived before the server's push returned: no peak of its own"
                             : "the message did not reach both windows and both histories");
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

}  // namespace
