#pragma once

#include "serverlink/session/mainthreadcall.h"
#include "serverlink/session/manualresetevent.h"
#include "serverlink/tunnel/httpconn.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace serverlink {

// The tunnel probe of one sign-in: reads the tunnel library's version and runs
// its blocking network probe on a thread of its own. The library calls the
// thread's receivers on its own threads; log lines wait in a locked queue
// that the session drains on the main thread (Writelog), every other report
// reaches the session's handlers as a queued call on the main thread.
//
// Nothing waits on the main thread except a proxy-credential request: the
// prompt is opened on the main thread, which goes on with its events, and the
// thread waits in slices for the user's answer, so Terminate always ends the
// wait: the session can stop the library and wait for the thread without
// ever waiting on itself.
class TQVConnThd {
 public:
  using LogHandler = std::function<void(const std::string& text, int level)>;
  using ErrorHandler = std::function<void(const std::string& text, int code)>;
  using ConnHandler = std::function<void(int mode, const std::string& address, int port, int realConn)>;
  using DisconnHandler = std::function<void()>;
  // probed is false when the version query failed and no probe ran.
  using ExitHandler = std::function<void(bool probed)>;
  // Called once the user has answered and the library has the answer: the
  // thread then returns to the library. Any thread; a call after the wait
  // gave up does nothing.
  using ProxyLoginAnswer = std::function<void()>;
  // True when the prompt was raised: its owner then calls `answered` and sets
  // the gate again, whatever the answer. False: nobody asks, the thread
  // returns to the library at once and the gate opens.
  using ProxyLoginHandler = std::function<bool(const std::string& proxyName, const std::string& user,
                                               const std::string& password, ProxyLoginAnswer answered)>;

  static constexpr std::chrono::milliseconds kWaitSlice{100};

  // Created suspended: nothing runs before Resume.
  explicit TQVConnThd(std::shared_ptr<platform::MainThreadMailbox> mainThread);
  // Terminates and waits a bounded time; a thread that has not ended by then
  // finishes alone, holding what it uses.
  ~TQVConnThd();
  TQVConnThd(const TQVConnThd&) = delete;
  TQVConnThd& operator=(const TQVConnThd&) = delete;

  // Keeps the binding and points its callbacks at the thread's receivers.
  void SetHTTPConn(std::shared_ptr<THTTPConn> binding);
  void SetProxyLoginEvent(std::shared_ptr<TManualResetEvent> gate);
  void SetCoreId(int coreId);
  void SetOnHttpConnLog(LogHandler handler);
  void SetOnHttpConnError(ErrorHandler handler);
  void SetOnHttpConn(ConnHandler handler);
  void SetOnHttpDisconn(DisconnHandler handler);
  void SetOnHttpExit(ExitHandler handler);
  void SetOnHttpProxyLogin(ProxyLoginHandler handler);

  void Resume();
  // Asks the thread to end: the probe is skipped if it has not begun, its end
  // is not reported, and a wait for the proxy gate or for the prompt's answer
  // gives up.
  void Terminate();
  bool Terminated() const;
  // Points the library's callbacks at the thread again and stops the library
  // instance of the core, which ends a running probe.
  void Stop();
  // True when the thread has ended (or never ran) within the time.
  bool WaitFor(std::chrono::milliseconds timeout);
  // Main thread: hands every queued library log line to the log handler.
  void Writelog();

 private:
  struct Shared;
  struct Prompt;

  static void Execute(const std::shared_ptr<Shared>& shared);
  static void PointCallbacks(const std::shared_ptr<Shared>& shared);
  static void AskProxyLogin(const std::shared_ptr<Shared>& shared, const std::string& proxyName,
                            const std::string& user, const std::string& password);

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace serverlink
