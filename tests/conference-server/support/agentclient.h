#pragma once

#include "serverlink/transport/portalcore.h"
#include "tools/conference-server/messagecodec.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace servertest {

using namespace std::chrono_literals;

// The server as an agent reaches it: the message classes and their frame,
// scrambled under the scrambler's own message key, over the transport's
// portal core, all on the test's thread.
class AgentClient {
 public:
  explicit AgentClient(std::uint16_t port);

  void Send(const conference::WireMessage& message);
  template <class M>
  void Send(M& message) {
    Send(conference::Wire(message));
  }
  template <class M>
  void SendSigned(M& message) {
    message.SetDbId(dbid);
    message.SetCookie(cookie);
    Send(message);
  }

  // Runs the thread's events until a message of M's type has come, and takes
  // it; other messages stay for later.
  template <class M>
  std::unique_ptr<M> Await(std::chrono::milliseconds timeout = 5s) {
    const auto message = Take(M::kInfo.typeId, timeout);
    return message ? conference::Decoded<M>(message->body) : nullptr;
  }

  // The sign-in result; dbid and cookie are kept.
  std::int32_t SignIn(const std::string& login, const std::string& password);

  std::int32_t dbid = -1;
  std::string cookie;

 private:
  std::optional<conference::WireMessage> Take(std::int32_t type, std::chrono::milliseconds timeout);

  serverlink::TCPortalCore core_;
  std::deque<conference::WireMessage> inbox_;
};

}  // namespace servertest
