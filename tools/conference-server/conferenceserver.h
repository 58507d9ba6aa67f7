#pragma once

#include "tools/conference-server/conference.h"
#include "tools/conference-server/linkfaults.h"
#include "tools/conference-server/messagecodec.h"
#include "tools/conference-server/serveroptions.h"
#include "tools/conference-server/userdirectory.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The conference server as a library: it runs on a thread of its own with its
// own event loop, so a test drives agents on its main thread and talks to the
// server through the calls below, from any thread. Every call answers within
// its time-out, also while the server stops; none of them waits for the
// server's thread without one.

namespace conference {

using namespace std::chrono_literals;

class ConferenceServer {
 public:
  ConferenceServer(ServerOptions options, std::vector<UserRecord> users);
  ~ConferenceServer();
  ConferenceServer(const ConferenceServer&) = delete;
  ConferenceServer& operator=(const ConferenceServer&) = delete;

  // Reads the message key, starts the thread and listens; false with the
  // reason when it cannot.
  bool Start(std::string& error);
  void Stop();
  std::uint16_t port() const { return port_; }
  std::uint16_t httpPort() const { return httpPort_; }

  // The first message of that type from that user not taken yet (the empty
  // login: from a connection that is not signed in). Meanwhile the calling
  // thread's own events are processed, so agents on it keep running.
  std::optional<ReceivedMessage> Next(const std::string& login, std::int32_t type,
                                      std::chrono::milliseconds timeout = 5s);
  template <class M>
  std::unique_ptr<M> WaitFor(const std::string& login, std::chrono::milliseconds timeout = 5s) {
    const auto received = Next(login, M::kInfo.typeId, timeout);
    return received ? Decoded<M>(received->message.body) : nullptr;
  }

  // Each answers how many connections it reached; -1 when the server did not
  // answer in time. The login rules are Conference's.
  int Push(const std::string& login, const WireMessage& message);
  template <class M>
  int Push(const std::string& login, M& message) {
    return Push(login, Wire(message));
  }
  int PushTogether(const std::string& login, const std::vector<WireMessage>& messages);
  int PushNotice(const std::string& login, const std::string& text);
  int ForceStatus(const std::string& login, std::int32_t status);
  int SendBad(const std::string& login, BadFrame kind);
  int SendUndecodable(const std::string& login);
  int SetLinkFaults(const std::string& login, const LinkFaults& faults);
  int Disconnect(const std::string& login);
  // The connections a login names, as the calls above count them.
  int Connections(const std::string& login);

  // Runs `work` on the server's thread, without waiting for it; false once
  // the server has stopped. A test holds the server's event loop this way.
  bool RunOnServerThread(std::function<void()> work);

  void SetRedirect(std::optional<Redirect> redirect);
  void SetNextSignInResult(const std::string& login, std::int32_t result,
                           const std::string& errorMsg = {});
  void SetVersion(const std::string& version);

  std::optional<UserSnapshot> User(const std::string& login);
  std::vector<RoomSnapshot> Rooms();

 private:
  class Thread;

  // Runs `work` on the server's thread and gives its result, or `fallback`
  // when the server is gone or does not answer within the time-out.
  template <class R>
  R Call(std::function<R(Conference&)> work, R fallback);
  void Keep(const ReceivedMessage& message);

  ServerOptions options_;
  std::vector<UserRecord> users_;
  std::unique_ptr<Thread> thread_;
  std::optional<MessageCodec> codec_;  // the server's, for work done on the caller's thread
  std::uint16_t port_ = 0;
  std::uint16_t httpPort_ = 0;

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<ReceivedMessage> received_;
};

}  // namespace conference
