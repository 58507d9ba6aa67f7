#include "ferrolink/instance.h"

#include "ferrolink/httphead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include <unistd.h>

namespace ferrolink {

namespace {

bool pairsGiven(const Settings& s) {
  switch (s.mode) {
    case RPROXY_MODE_DIRECT: return s.direct.usable();
    case RPROXY_MODE_HTTP: return s.http.usable();
    case RPROXY_MODE_HTTP_PROXY: return s.http.usable() && s.proxy.usable();
    default: return s.direct.usable() || s.http.usable();
  }
}

std::string tagOf(const Settings& s) { return " (#" + std::to_string(s.instanceValue) + ")"; }

constexpr std::size_t kMaxRelays = 16;
// A connection to the listener of the same machine is taken at once; this is
// for a machine under heavy load.
constexpr std::chrono::seconds kListenerCheckTime{2};

}  // namespace

Instance::Instance(int number) : number_(number) {}

Instance::~Instance() {
  stop();
  // A connection that stopped its own instance from a callback was not waited for.
  std::list<Relay> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(relays_);
  }
  for (Relay& r : left) r.thread.join();
}

int Instance::init(const Settings& settings) {
  if (settings.mode < RPROXY_MODE_DIRECT || settings.mode > RPROXY_MODE_AUTO) return -1;
  if (!pairsGiven(settings)) return -2;
  std::lock_guard lock(mutex_);
  settings_ = settings;
  foundMode_ = 0;
  return 0;
}

int Instance::initProxyLogin(const char*, const char* user, const char* password) {
  std::lock_guard lock(mutex_);
  login_ = {user ? user : "", password ? password : ""};
  return 0;
}

Credentials Instance::login() const {
  std::lock_guard lock(mutex_);
  return login_;
}

int Instance::listenPort() const {
  const char* text = std::getenv(number_ == 1 ? "FERROLINK_PORT1" : "FERROLINK_PORT2");
  char* end = nullptr;
  long port = text ? std::strtol(text, &end, 10) : 0;
  if (!text || *end != '\0' || port < 1 || port > 65535) return number_ == 1 ? 8014 : 8016;
  return static_cast<int>(port);
}

int Instance::start() {
  int port = listenPort();
  Operation op;
  {
    std::lock_guard lock(mutex_);
    if (listening_ && !listening_->cancelled()) return 1;
    Socket listener = listenLoopback(port);
    if (listener.valid()) {
      op = std::make_shared<Canceller>();
      listener_ = std::thread(&Instance::acceptLoop, this, std::move(listener), op);
      listening_ = op;
    }
  }
  std::string where = "127.0.0.1:" + std::to_string(port);
  if (!op) {
    const int error = errno;
    notifier_.log("Impossible to listen on " + where + ": " + errnoText(error), RPROXY_LOG_ERROR);
    return error == EADDRINUSE ? 0 : -1;
  }
  notifier_.log(*op, "Listening on " + where, RPROXY_LOG_INFO);
  return 1;
}

int Instance::stop() {
  const std::thread::id self = std::this_thread::get_id();
  std::vector<Operation> cancelled;
  std::thread listener;
  {
    std::lock_guard lock(mutex_);
    for (auto& probe : probes_) {
      probe.second->cancel();
      cancelled.push_back(probe.second);
    }
    if (listening_) listening_->cancel();
    listener = std::move(listener_);
  }
  listenerCheckAccepted_.notify_all();
  // The listener calls nothing back, so it is never the calling thread; once it
  // has ended no further connection is added.
  if (listener.joinable()) listener.join();
  std::list<Relay> ended;
  {
    std::lock_guard lock(mutex_);
    for (auto it = relays_.begin(); it != relays_.end();) {
      auto next = std::next(it);
      if (it->thread.get_id() != self) ended.splice(ended.end(), relays_, it);
      it = next;
    }
  }
  for (Relay& r : ended) r.thread.join();
  // Every wait of a cancelled probe, its name lookups included, gives way at once.
  std::unique_lock lock(mutex_);
  probeEnded_.wait(lock, [&] {
    return std::none_of(probes_.begin(), probes_.end(), [&](const auto& probe) {
      return probe.first != self && std::find(cancelled.begin(), cancelled.end(), probe.second) != cancelled.end();
    });
  });
  return 1;
}

int Instance::checkListener(int port) {
  Operation op;
  {
    std::lock_guard lock(mutex_);
    if (!listening_ || listening_->cancelled()) return 0;
    op = listening_;
  }
  // The port the connection comes from is known, and listed, before any
  // listener can accept it: the accept loop cannot take it for the agent's.
  int from = 0;
  Socket probe = boundLoopbackClient(from);
  if (!probe.valid()) return 0;
  {
    std::lock_guard lock(mutex_);
    listenerChecks_[from] = {port, false};
  }
  const Clock::time_point deadline = Clock::now() + kListenerCheckTime;
  const bool connected = connectLoopback(probe, port, deadline, *op).empty();
  bool accepted = false;
  {
    std::unique_lock lock(mutex_);
    if (connected)
      listenerCheckAccepted_.wait_until(lock, deadline,
                                        [&] { return listenerChecks_[from].accepted || op->cancelled(); });
    accepted = listenerChecks_[from].accepted;
    listenerChecks_.erase(from);
  }
  // Nothing is reported: RProxy_Stop does not wait for a check, and nothing
  // may fire once it has returned.
  return accepted ? 1 : 0;
}

bool Instance::takeListenerCheck(int fd) {
  const std::optional<LoopbackEnds> ends = loopbackEnds(fd);
  if (!ends) return false;
  std::lock_guard lock(mutex_);
  const auto check = listenerChecks_.find(ends->from);
  // The two ends name one connection on this machine: the one checkListener made.
  if (check == listenerChecks_.end() || check->second.to != ends->to) return false;
  check->second.accepted = true;
  listenerCheckAccepted_.notify_all();
  return true;
}

Credentials Instance::firstCredentials(const Settings& settings) const {
  if (settings.proxyAuth && !settings.proxyCredentials.empty()) return settings.proxyCredentials;
  return login();
}

int Instance::checkConn() {
  auto op = std::make_shared<Canceller>();
  Settings s;
  {
    std::lock_guard lock(mutex_);
    probes_.emplace_back(std::this_thread::get_id(), op);
    s = settings_;
  }
  TunnelContext context = contextFor(*op, s);
  // Ask the owner through the callback, then retry with what it gave.
  context.askCredentials = [this, &op](const std::string& proxyName, const Credentials& tried) {
    notifier_.proxyLogin(*op, proxyName, tried.user);
    return login();
  };
  notifier_.log(*op, std::string("Probe, ") + modeName(s.mode) + " mode" + tagOf(s), RPROXY_LOG_INFO);
  Tunnel t;
  int mode = s.mode;
  for (int candidate : modesToTry(s)) {
    mode = candidate;
    const Endpoint& hop = firstHop(s, mode);
    notifier_.log(*op, std::string("Trying ") + modeName(mode) + " via " + http::authority(hop.host, hop.port),
                  RPROXY_LOG_DEBUG);
    t = openTunnel(mode, s, context);
    if (t.socket.valid() || op->cancelled()) break;
    notifier_.log(*op, t.text, RPROXY_LOG_WARNING);
  }
  const Endpoint& hop = firstHop(s, mode);
  bool found = t.socket.valid();
  if (found) {
    notifier_.log(*op, std::string("Server reached, ") + modeName(mode) + " mode", RPROXY_LOG_INFO);
  } else {
    notifier_.error(*op, t.text, t.error);
  }
  notifier_.connect(*op, mode, hop.host, hop.port, found ? 1 : 0);
  {
    std::lock_guard lock(mutex_);
    if (found && !op->cancelled()) foundMode_ = mode;
    probes_.erase(std::find_if(probes_.begin(), probes_.end(), [&](const auto& probe) { return probe.second == op; }));
  }
  probeEnded_.notify_all();
  return found ? 1 : 0;
}

TunnelContext Instance::contextFor(const Canceller& op, const Settings& settings) {
  TunnelContext context{op};
  context.log = [this, &op](const std::string& text, int level) { notifier_.log(op, text, level); };
  context.credentials = firstCredentials(settings);
  // Without anyone to ask, the one retry uses what RProxy_InitProxyLogin gave
  // when that differs from what was refused.
  context.askCredentials = [this](const std::string&, const Credentials& tried) {
    Credentials given = login();
    bool same = given.user == tried.user && given.password == tried.password;
    return same ? Credentials{} : given;
  };
  return context;
}

void Instance::acceptLoop(Socket listener, Operation op) {
  while (!op->cancelled()) {
    Socket agent = acceptConnection(listener.fd(), *op);
    reapFinishedRelays();
    if (!agent.valid()) {
      // Out of descriptors or the like: give the system a moment.
      if (!op->cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    // A check of the listener carries nothing: it is closed at once.
    if (takeListenerCheck(agent.fd())) continue;
    // Every connection is carried with the owner's proxy account: only the
    // owner's own programs may use it, and only so many at once.
    const std::optional<uid_t> peer = peerUser(agent.fd());
    if (!peer || *peer != ::geteuid()) {
      notifier_.log(*op, "Refused a connection of another user" + (peer ? " (" + std::to_string(*peer) + ")" : ""),
                    RPROXY_LOG_WARNING);
      continue;
    }
    auto state = std::make_shared<RelayState>();
    std::lock_guard lock(mutex_);
    const auto carrying = std::count_if(relays_.begin(), relays_.end(), [](const Relay& r) { return !r.state->closed; });
    if (static_cast<std::size_t>(carrying) >= kMaxRelays) {
      notifier_.log(*op, "Refused a connection: " + std::to_string(kMaxRelays) + " are carried already",
                    RPROXY_LOG_WARNING);
      continue;
    }
    try {
      relays_.push_back({std::thread(&Instance::carry, this, std::move(agent), op, state), state});
    } catch (const std::system_error&) {
      // No thread for it: the connection is closed, the agent sees it end.
    }
  }
}

void Instance::carry(Socket agent, Operation op, std::shared_ptr<RelayState> state) {
  Settings s;
  int found;
  {
    std::lock_guard lock(mutex_);
    s = settings_;
    found = foundMode_;
  }
  TunnelContext context = contextFor(*op, s);
  Tunnel t;
  int mode = 0;
  for (int candidate : found ? std::vector<int>{found} : modesToTry(s)) {
    mode = candidate;
    t = openTunnel(mode, s, context);
    if (t.socket.valid() || op->cancelled()) break;
  }
  if (t.socket.valid()) {
    notifier_.log(*op, std::string("Carrying a connection, ") + modeName(mode) + " mode" + tagOf(s),
                  RPROXY_LOG_INFO);
    notifier_.wqpConnect(*op, mode);
    relay(agent.fd(), t.socket.fd(), std::move(t.pending), *op);
    notifier_.log(*op, "Tunnel closed" + tagOf(s), RPROXY_LOG_INFO);
  } else {
    notifier_.log(*op, "Impossible to open the tunnel: " + t.text, RPROXY_LOG_ERROR);
  }
  // Closed before the report, so the agent already sees the end when it is told.
  agent = Socket();
  t.socket = Socket();
  state->closed = true;
  notifier_.disconnect(*op);
  state->finished = true;
}

void Instance::reapFinishedRelays() {
  std::list<Relay> ended;
  {
    std::lock_guard lock(mutex_);
    for (auto it = relays_.begin(); it != relays_.end();) {
      auto next = std::next(it);
      if (it->state->finished) ended.splice(ended.end(), relays_, it);
      it = next;
    }
  }
  for (Relay& r : ended) r.thread.join();
}

}  // namespace ferrolink
