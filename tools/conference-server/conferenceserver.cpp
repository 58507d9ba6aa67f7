/*
 * Owns the listeners and the conference on a dedicated thread and turns blocking calls from other
 * threads into work queued there. ConferenceServer::Start creates the thread, whose run builds a
 * ServerCore on its own stack, listens and enters the event loop; accepted sockets, directly or
 * through the HTTP gate, become connections attached to the Conference. Control goes in through
 * Call and Post, with results coming back in a future; received messages come out through Keep
 * into a mutex-guarded queue that Next searches. Post and run share one mutex, so work is queued
 * only while the core exists.
 */
#include "tools/conference-server/conferenceserver.h"

#include "foundation/scrambler.h"
#include "tools/conference-server/httptunnel.h"
#include "tools/conference-server/serverconnection.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <future>

namespace conference {

namespace {

// Bounds how long Call waits for the server's thread. It limits only the waiting: work that was
// queued may still run after its caller has given up.
constexpr auto kAnswerTime = 5s;
constexpr auto kHttpHeadTime = 10s;

// The longest queue of connections waiting to be accepted that the system
// allows: a crowd signing in at once waits in it, not for TCP's retry.
int SystemListenBacklog() {
  // The file holds one number: if it reads 4096, that is the result. A missing file, text that is
  // no number, or zero falls through to the compile-time SOMAXCONN.
  std::ifstream limit("/proc/sys/net/core/somaxconn");
  int most = 0;
  if (limit >> most && most > 0) return most;
  return SOMAXCONN;
}

// The listeners and the connections' lifetimes, on the server's thread.
class ServerCore : public QObject {
 public:
  ServerCore(const ServerOptions& options, std::vector<UserRecord> users, std::string key,
             std::function<void(const ReceivedMessage&)> keep)
      : options_(options), conference_(options, std::move(users), std::move(key)) {
    // Set before Listen can accept anyone, so the first message of the first connection is kept
    // too.
    conference_.onReceived = std::move(keep);
    // One signal may stand for several waiting sockets, so the loop takes them until none is left;
    // a later signal that finds the queue empty does nothing.
    connect(&main_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = main_.nextPendingConnection()) AddConnection(socket, {});
    });
    connect(&http_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = http_.nextPendingConnection()) {
        // A socket from the HTTP port is not a connection yet. It becomes one when the gate calls
        // onTunnel, and `rest` then goes in as the connection's early input, which is empty for
        // the main port.
        auto* gate = new HttpTunnelGate(socket, kHttpHeadTime, this);
        gate->onLog = options_.log;
        gate->onTunnel = [this](QTcpSocket* tunnel, const std::string& rest) {
          AddConnection(tunnel, rest);
        };
      }
    });
  }

  bool Listen(std::string& error) {
    // QHostAddress parses numeric addresses and looks up no names, so a host name gives a null
    // address and is refused here.
    const QHostAddress address(QString::fromStdString(options_.bindAddress));
    if (address.isNull()) {
      error = "not an address to listen on: " + options_.bindAddress;
      return false;
    }
    // Qt uses the backlog size when listen is called, so both sizes must be set before either
    // listener opens.
    main_.setListenBacklogSize(SystemListenBacklog());
    http_.setListenBacklogSize(SystemListenBacklog());
    if (!main_.listen(address, options_.port)) {
      error = "cannot listen on port " + std::to_string(options_.port) + ": " +
              main_.errorString().toStdString();
      return false;
    }
    // If this port fails, the main one is open already. It closes when run, having skipped the
    // event loop, destroys the core.
    if (options_.httpTunnel && !http_.listen(address, options_.httpPort)) {
      error = "cannot listen on HTTP port " + std::to_string(options_.httpPort) + ": " +
              http_.errorString().toStdString();
      return false;
    }
    // The ports are asked of the listeners, not taken from the options: with port 0 the system
    // picks a free one, and only serverPort knows which.
    if (options_.log)
      options_.log(
          "listening on " + options_.bindAddress + ":" + std::to_string(main_.serverPort()) +
          (options_.httpTunnel ? ", HTTP port " + std::to_string(http_.serverPort()) : "") +
          ", protocol version " + options_.version);
    return true;
  }

  std::uint16_t port() const { return main_.serverPort(); }
  std::uint16_t httpPort() const { return options_.httpTunnel ? http_.serverPort() : 0; }
  Conference& conference() { return conference_; }

 private:
  void AddConnection(QTcpSocket* socket, const std::string& early) {
    const ServerConnection::Timing timing{options_.pingInterval, options_.ackTimeout};
    // The connection is a child of this object, while conference_ is a member. Members are
    // destroyed before QObject deletes children, so connections still here at the end outlive the
    // conference.
    conference_.Attach(new ServerConnection(socket, timing, {}, early, this));
  }

  ServerOptions options_;
  QTcpServer main_;
  QTcpServer http_;
  Conference conference_;
};

}  // namespace

// Its mutex guards core_, the start-up results and started_. The core itself is touched only on
// this thread; others reach it through Post.
class ConferenceServer::Thread : public QThread {
 public:
  Thread(const ServerOptions& options, std::vector<UserRecord> users, std::string key,
         std::function<void(const ReceivedMessage&)> keep)
      : options_(options), users_(std::move(users)), key_(std::move(key)), keep_(std::move(keep)) {}

  // Ends the event loop and waits until run has returned, so no work or callback is running once
  // the destructor is done.
  ~Thread() override {
    quit();
    wait();
  }

  // True once listening; false with the reason when that failed.
  bool WaitListening(std::string& error, std::uint16_t& port, std::uint16_t& httpPort) {
    std::unique_lock lock(mutex_);
    // started_ is set after success and failure alike, so this wait ends either way; core_ then
    // tells which it was.
    ready_.wait(lock, [this] { return started_; });
    error = error_;
    port = port_;
    httpPort = httpPort_;
    return core_ != nullptr;
  }

  // False once the server has stopped.
  bool Post(std::function<void(Conference&)> work) {
    std::lock_guard lock(mutex_);
    if (!core_) return false;
    // The lock is held until the work is queued. run clears core_ under the same lock before the
    // core is destroyed, so the pointer cannot go stale in between. Work still queued when the
    // core dies is dropped by Qt without running.
    ServerCore* core = core_;
    QMetaObject::invokeMethod(
        core, [core, work = std::move(work)] { work(core->conference()); }, Qt::QueuedConnection);
    return true;
  }

 protected:
  void run() override {
    // Built here and not in the constructor, because a QObject belongs to the thread that creates
    // it: sockets, timers and handlers must all live on this one.
    ServerCore core(options_, std::move(users_), std::move(key_), std::move(keep_));
    std::string error;
    const bool listening = core.Listen(error);
    {
      std::lock_guard lock(mutex_);
      core_ = listening ? &core : nullptr;
      error_ = error;
      port_ = core.port();
      httpPort_ = core.httpPort();
      started_ = true;
    }
    ready_.notify_all();
    // After a failed Listen there is no loop to run; the thread goes straight to its end.
    if (listening) exec();
    // Declared after the core, so the lock is released before the core is destroyed, and by then
    // Post sees null and returns false.
    std::lock_guard lock(mutex_);
    core_ = nullptr;
  }

 private:
  const ServerOptions options_;
  std::vector<UserRecord> users_;
  std::string key_;
  std::function<void(const ReceivedMessage&)> keep_;

  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  ServerCore* core_ = nullptr;
  std::string error_;
  std::uint16_t port_ = 0;
  std::uint16_t httpPort_ = 0;
};

ConferenceServer::ConferenceServer(ServerOptions options, std::vector<UserRecord> users)
    : options_(std::move(options)), users_(std::move(users)) {}

// Stop must come before the members go: the thread calls Keep, which uses mutex_, arrived_ and
// received_, and these would be destroyed before thread_.
ConferenceServer::~ConferenceServer() { Stop(); }

bool ConferenceServer::Start(std::string& error) {
  if (thread_) {
    error = "the server runs already";
    return false;
  }
  std::string key;
  try {
    key = OPAQUE_DeploymentKeys().MessageKey;
  } catch (const std::exception& e) {
    error = std::string("cannot read the message key: ") + e.what();
    return false;
  }
  // Must precede the next statement, which moves the key away.
  codec_.emplace(key);
  // The options and users are copied, so a start after Stop begins again from the original
  // directory, without the changes of the earlier run.
  thread_ = std::make_unique<Thread>(options_, users_, std::move(key),
                                     [this](const ReceivedMessage& message) { Keep(message); });
  // Named before the start, since Qt gives the name to the system's thread when it starts.
  thread_->setObjectName("conference-server");
  thread_->start();
  if (!thread_->WaitListening(error, port_, httpPort_)) {
    thread_.reset();
    return false;
  }
  return true;
}

// Destroying the thread object quits and joins it. Does nothing when not started; messages already
// kept can still be taken with Next.
void ConferenceServer::Stop() { thread_.reset(); }

bool ConferenceServer::RunOnServerThread(std::function<void()> work) {
  // True means queued, not finished.
  return thread_ && thread_->Post([work = std::move(work)](Conference&) { work(); });
}

// Runs on the server's thread, while Next may be searching on another.
void ConferenceServer::Keep(const ReceivedMessage& message) {
  {
    std::lock_guard lock(mutex_);
    received_.push_back(message);
  }
  arrived_.notify_all();
}

std::optional<ReceivedMessage> ConferenceServer::Next(const std::string& login, std::int32_t type,
                                                      std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  QThread* self = QThread::currentThread();
  // Events are processed only where the thread has a dispatcher, and not on the server's own
  // thread, where that would start its handlers inside one another.
  const bool pump = self->eventDispatcher() != nullptr && self != thread_.get();
  std::unique_lock lock(mutex_);
  while (true) {
    // Searched before the deadline is checked, so a message already there is returned even with a
    // time-out of zero. The oldest match is taken and the others keep their order.
    const auto found =
        std::find_if(received_.begin(), received_.end(), [&](const ReceivedMessage& m) {
          return m.message.type == type && LowerAscii(m.login) == LowerAscii(login);
        });
    if (found != received_.end()) {
      ReceivedMessage message = std::move(*found);
      received_.erase(found);
      return message;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    if (pump) {
      // Unlocked because event handlers may take long or call Next themselves, and Keep needs the
      // mutex meanwhile.
      lock.unlock();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      lock.lock();
    }
    // A short wait, so that this thread's events get their turn again even when no message
    // arrives.
    arrived_.wait_for(lock, 2ms);
  }
}

template <class R>
R ConferenceServer::Call(std::function<R(Conference&)> work, R fallback) {
  // Shared because std::function must be copyable and a promise is not, and because the work may
  // outlive this call after a time-out.
  auto answer = std::make_shared<std::promise<R>>();
  std::future<R> future = answer->get_future();
  const bool posted =
      thread_ && thread_->Post([answer, work = std::move(work)](Conference& conference) {
        try {
          answer->set_value(work(conference));
        } catch (...) {
          // An exception must not escape into the server's event loop; it travels in the future
          // and becomes the fallback.
          answer->set_exception(std::current_exception());
        }
      });
  // A call that never ran drops its promise, which wakes the future as well.
  if (!posted || future.wait_for(kAnswerTime) != std::future_status::ready) return fallback;
  try {
    return future.get();
  } catch (...) {
    return fallback;
  }
}

int ConferenceServer::Push(const std::string& login, const WireMessage& message) {
  // Arguments are captured by copy, since late work may run after the caller's have gone. The
  // fallback -1 differs from 0, which means that no connection was reached.
  return Call<int>([=](Conference& c) { return c.Push(login, message); }, -1);
}

int ConferenceServer::PushTogether(const std::string& login,
                                   const std::vector<WireMessage>& messages) {
  // Empty until Start has read the key for the first time.
  if (!codec_) return -1;
  // Made on this thread: thousands of messages would keep the server's
  // thread from answering in time.
  std::vector<Conference::ReadyMessage> ready;
  ready.reserve(messages.size());
  for (const WireMessage& message : messages) ready.push_back({Describe(message), codec_->Payload(message)});
  return Call<int>([=, ready = std::move(ready)](Conference& c) { return c.PushTogether(login, ready); }, -1);
}

int ConferenceServer::PushNotice(const std::string& login, const std::string& text) {
  return Call<int>([=](Conference& c) { return c.PushNotice(login, text); }, -1);
}

int ConferenceServer::ForceStatus(const std::string& login, std::int32_t status) {
  return Call<int>([=](Conference& c) { return c.ForceStatus(login, status); }, -1);
}

int ConferenceServer::SendBad(const std::string& login, BadFrame kind) {
  return Call<int>([=](Conference& c) { return c.SendBad(login, kind); }, -1);
}

int ConferenceServer::SendUndecodable(const std::string& login) {
  return Call<int>([=](Conference& c) { return c.SendUndecodable(login); }, -1);
}

int ConferenceServer::SetLinkFaults(const std::string& login, const LinkFaults& faults) {
  return Call<int>([=](Conference& c) { return c.SetLinkFaults(login, faults); }, -1);
}

int ConferenceServer::Disconnect(const std::string& login) {
  return Call<int>([=](Conference& c) { return c.Disconnect(login); }, -1);
}

int ConferenceServer::Connections(const std::string& login) {
  return Call<int>([=](Conference& c) { return c.Connections(login); }, -1);
}

void ConferenceServer::SetRedirect(std::optional<Redirect> redirect) {
  // The bool only gives Call something to return. Waiting for it means the change is normally in
  // force when this returns.
  Call<bool>(
      [=](Conference& c) {
        c.SetRedirect(redirect);
        return true;
      },
      false);
}

void ConferenceServer::SetNextSignInResult(const std::string& login, std::int32_t result,
                                           const std::string& errorMsg) {
  Call<bool>(
      [=](Conference& c) {
        c.SetNextSignInResult(login, result, errorMsg);
        return true;
      },
      false);
}

void ConferenceServer::SetVersion(const std::string& version) {
  Call<bool>(
      [=](Conference& c) {
        c.SetVersion(version);
        return true;
      },
      false);
}

std::optional<UserSnapshot> ConferenceServer::User(const std::string& login) {
  return Call<std::optional<UserSnapshot>>([=](Conference& c) { return c.User(login); },
                                           std::nullopt);
}

std::vector<RoomSnapshot> ConferenceServer::Rooms() {
  return Call<std::vector<RoomSnapshot>>([](Conference& c) { return c.Rooms(); }, {});
}

}  // namespace conference
