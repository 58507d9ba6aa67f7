#pragma once

// One tunnel instance: its settings, the blocking probe, the local listener and
// the connections it carries.

#include "ferrolink/notifier.h"
#include "ferrolink/socketio.h"
#include "ferrolink/tunnel.h"

#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ferrolink {

class Instance {
 public:
  // number 1 or 2: the default port and its environment variable.
  explicit Instance(int number);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  int init(const Settings& settings);
  int start();
  int stop();
  int checkConn();
  int checkListener(int port);
  int initProxyLogin(const char* proxyName, const char* user, const char* password);
  Notifier& notifier() { return notifier_; }

 private:
  // A relay's place is free once its sockets are closed; its thread is joined
  // once it has also told the program, which may take a while.
  struct RelayState {
    std::atomic<bool> closed{false};
    std::atomic<bool> finished{false};
  };
  struct Relay {
    std::thread thread;
    std::shared_ptr<RelayState> state;
  };
  using Operation = std::shared_ptr<Canceller>;

  int listenPort() const;
  std::string tag() const;
  Credentials firstCredentials(const Settings& settings) const;
  Credentials login() const;
  TunnelContext contextFor(const Canceller& op, const Settings& settings);
  void acceptLoop(Socket listener, Operation op);
  void carry(Socket agent, Operation op, std::shared_ptr<RelayState> state);
  void reapFinishedRelays();
  // True when the connection is one of checkListener's: it is marked as seen.
  bool takeListenerCheck(int fd);

  const int number_;
  Notifier notifier_;

  mutable std::mutex mutex_;
  std::condition_variable probeEnded_;
  Settings settings_;
  Credentials login_;
  int foundMode_ = 0;  // what the last probe found, 0 for nothing
  // Running probes: the thread that runs each, and its cancel signal.
  std::vector<std::pair<std::thread::id, Operation>> probes_;
  Operation listening_;  // the listener and the connections it accepted
  std::thread listener_;
  std::list<Relay> relays_;
  // checkListener's connections under way, by the port each comes from.
  struct ListenerCheck {
    int to = 0;
    bool accepted = false;
  };
  std::map<int, ListenerCheck> listenerChecks_;
  std::condition_variable listenerCheckAccepted_;
};

}  // namespace ferrolink
