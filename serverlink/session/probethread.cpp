#include "serverlink/session/probethread.h"

#include <utility>

namespace serverlink {

namespace {
// How long the destructor waits for a thread whose library has been stopped.
constexpr std::chrono::milliseconds kEndWait{5000};
}  // namespace

struct TQVConnThd::Shared {
  explicit Shared(std::shared_ptr<platform::MainThreadMailbox> mailbox) : mainThread(std::move(mailbox)) {}

  void post(std::function<void()> call) const { mainThread->Post(std::move(call)); }

  std::shared_ptr<platform::MainThreadMailbox> mainThread;
  std::shared_ptr<THTTPConn> binding;
  std::shared_ptr<TManualResetEvent> gate;
  int coreId = -1;

  // Set on the main thread before the thread runs, read-only afterwards.
  LogHandler onLog;
  ErrorHandler onError;
  ConnHandler onConn;
  DisconnHandler onDisconn;
  ExitHandler onExit;
  ProxyLoginHandler onProxyLogin;

  std::atomic<bool> terminated{false};

  std::mutex logLock;  // _cs_log
  std::deque<std::pair<std::string, int>> logQueue;

  std::mutex endLock;
  std::condition_variable endChanged;
  bool ended = false;
};

// One proxy-credential request on its way to the main thread. Whoever ends up
// not handing the gate to the prompt's handler sets it again when the request
// goes, so the gate is never left closed: not when the session did not raise
// the prompt, not when the thread gave up, not when the call was dropped.
struct TQVConnThd::Prompt {
  explicit Prompt(std::shared_ptr<TManualResetEvent> event) : gate(std::move(event)) {}
  ~Prompt() {
    if (!raised) gate->SetEvent();
  }

  std::shared_ptr<TManualResetEvent> gate;
  // The wait is over: the user answered, or nobody was asked.
  void End() {
    {
      std::lock_guard hold(lock);
      answered = true;
    }
    changed.notify_all();
  }

  std::mutex lock;
  std::condition_variable changed;
  bool abandoned = false;  // the thread stopped waiting before the call ran
  bool answered = false;   // the thread may return to the library
  bool raised = false;     // the handler got the prompt and sets the gate itself
};

TQVConnThd::TQVConnThd(std::shared_ptr<platform::MainThreadMailbox> mainThread)
    : shared_(std::make_shared<Shared>(std::move(mainThread))) {}

TQVConnThd::~TQVConnThd() {
  Terminate();
  if (!WaitFor(kEndWait)) worker_.detach();
}

void TQVConnThd::SetHTTPConn(std::shared_ptr<THTTPConn> binding) {
  shared_->binding = std::move(binding);
  PointCallbacks(shared_);
}

void TQVConnThd::SetProxyLoginEvent(std::shared_ptr<TManualResetEvent> gate) { shared_->gate = std::move(gate); }
void TQVConnThd::SetCoreId(int coreId) { shared_->coreId = coreId; }
void TQVConnThd::SetOnHttpConnLog(LogHandler handler) { shared_->onLog = std::move(handler); }
void TQVConnThd::SetOnHttpConnError(ErrorHandler handler) { shared_->onError = std::move(handler); }
void TQVConnThd::SetOnHttpConn(ConnHandler handler) { shared_->onConn = std::move(handler); }
void TQVConnThd::SetOnHttpDisconn(DisconnHandler handler) { shared_->onDisconn = std::move(handler); }
void TQVConnThd::SetOnHttpExit(ExitHandler handler) { shared_->onExit = std::move(handler); }
void TQVConnThd::SetOnHttpProxyLogin(ProxyLoginHandler handler) { shared_->onProxyLogin = std::move(handler); }

void TQVConnThd::Resume() {
  if (worker_.joinable()) return;
  worker_ = std::thread([shared = shared_] {
    Execute(shared);
    {
      std::lock_guard lock(shared->endLock);
      shared->ended = true;
    }
    shared->endChanged.notify_all();
  });
}

void TQVConnThd::Terminate() { shared_->terminated = true; }

bool TQVConnThd::Terminated() const { return shared_->terminated; }

void TQVConnThd::Stop() {
  if (!shared_->binding) return;
  PointCallbacks(shared_);
  if (shared_->coreId == 1)
    shared_->binding->Stop();
  else
    shared_->binding->Stop2();
}

bool TQVConnThd::WaitFor(std::chrono::milliseconds timeout) {
  if (!worker_.joinable()) return true;
  std::unique_lock lock(shared_->endLock);
  if (!shared_->endChanged.wait_for(lock, timeout, [this] { return shared_->ended; })) return false;
  lock.unlock();
  worker_.join();
  return true;
}

void TQVConnThd::Writelog() {
  std::deque<std::pair<std::string, int>> lines;
  {
    std::lock_guard lock(shared_->logLock);
    lines.swap(shared_->logQueue);
  }
  if (!shared_->onLog) return;
  for (const auto& [text, level] : lines) shared_->onLog(text, level);
}

void TQVConnThd::Execute(const std::shared_ptr<Shared>& shared) {
  if (!shared->binding) return;
  PointCallbacks(shared);
  const std::string core = std::to_string(shared->coreId);
  auto postLog = [&shared](std::string text, int level) {
    shared->post([shared, text = std::move(text), level] {
      if (shared->onLog) shared->onLog(text, level);
    });
  };
  auto postExit = [&shared](bool probed) {
    shared->post([shared, probed] {
      if (shared->onExit) shared->onExit(probed);
    });
  };

  std::string version;
  try {
    version = shared->coreId == 1 ? shared->binding->GetVersion() : shared->binding->GetVersion2();
  } catch (const std::exception& e) {
    postLog(e.what(), 5);
    postLog("Impossible to get the DLL version", 5);
    postExit(false);
    return;
  }
  postLog("DLL version: " + version + " (#" + core + ")", 2);

  if (shared->terminated) return;
  if (shared->coreId == 1)
    shared->binding->CheckConn();
  else
    shared->binding->CheckConn2();
  // A probe that was stopped has nothing to report: a new sign-in or the
  // session's end stopped it.
  if (!shared->terminated) postExit(true);
}

void TQVConnThd::PointCallbacks(const std::shared_ptr<Shared>& shared) {
  // The binding outlives this thread object: its handlers must not keep the
  // shared state alive, and do nothing once it has gone.
  std::weak_ptr<Shared> weak = shared;
  THTTPConn& binding = *shared->binding;
  binding.SetOnHTTPConnLog([weak](const std::string& text, int level) {
    if (auto s = weak.lock()) {
      std::lock_guard lock(s->logLock);
      s->logQueue.emplace_back(text, level);
    }
  });
  binding.SetOnHTTPConnError([weak](const std::string& text, int code) {
    if (auto s = weak.lock())
      s->post([s, text, code] {
        if (s->onError) s->onError(text, code);
      });
  });
  binding.SetOnHTTPConnConnect([weak](int mode, const std::string& address, int port, int ok) {
    if (auto s = weak.lock())
      s->post([s, mode, address, port, ok] {
        if (s->onConn) s->onConn(mode, address, port, ok);
      });
  });
  binding.SetOnHTTPConnDisconnect([weak] {
    if (auto s = weak.lock())
      s->post([s] {
        if (s->onDisconn) s->onDisconn();
      });
  });
  binding.SetOnHTTPProxyLogin([weak](const std::string& proxyName, const std::string& user,
                                     const std::string& password) {
    if (auto s = weak.lock()) AskProxyLogin(s, proxyName, user, password);
  });
}

void TQVConnThd::AskProxyLogin(const std::shared_ptr<Shared>& shared, const std::string& proxyName,
                               const std::string& user, const std::string& password) {
  if (!shared->gate) return;
  while (!shared->gate->WaitAndReset(kWaitSlice))
    if (shared->terminated) return;

  auto prompt = std::make_shared<Prompt>(shared->gate);
  shared->post([shared, prompt, proxyName, user, password] {
    {
      std::lock_guard lock(prompt->lock);
      if (prompt->abandoned) return;
    }
    // The answer comes when the user gives it; the handler only opens the prompt.
    std::weak_ptr<Prompt> waiting = prompt;
    const auto answered = [waiting] {
      if (const auto p = waiting.lock()) p->End();
    };
    const bool raised = shared->onProxyLogin && shared->onProxyLogin(proxyName, user, password, answered);
    {
      std::lock_guard lock(prompt->lock);
      prompt->raised = raised;
    }
    if (!raised) prompt->End();
  });

  std::unique_lock lock(prompt->lock);
  while (!prompt->answered) {
    if (shared->terminated) {
      prompt->abandoned = true;
      return;
    }
    prompt->changed.wait_for(lock, kWaitSlice);
  }
}

}  // namespace serverlink
