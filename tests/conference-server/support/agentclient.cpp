/*
 * Keeps the messages that the portal core hands over in an inbox, from which a test takes them by
 * type. Sending runs the other way: type and body go into a frame, which is encoded, scrambled and
 * given to the core as a packet. Take runs the thread's events while it searches the inbox. SignIn
 * stores the dbid and cookie that signed messages need, so it comes before them.
 */
#include "support/agentclient.h"

#include "foundation/scrambler.h"
#include "support/serverfixture.h"

namespace servertest {

using namespace serverlink;

AgentClient::AgentClient(std::uint16_t port) {
  OPAQUE_InitTF();
  core_.DefineDestPak("127.0.0.1", port);
  core_.SetOnMsgReceived([this](const std::string& payload) {
    const TKOVEBaseMessage frame(OPAQUE_decodeKOVE_TF(payload));
    inbox_.push_back({frame.MType(), frame.Body()});
  });
  core_.Start();
}

void AgentClient::Send(const conference::WireMessage& message) {
  TKOVEBaseMessage frame;
  frame.SetMType(message.type);
  frame.SetBody(message.body);
  TwspTXpacket packet;
  packet.TimeOut = 60000;
  packet.Msg = OPAQUE_encodeKOVE_TF(frame.Encode());
  core_.CommSend(packet);
}

std::optional<conference::WireMessage> AgentClient::Take(std::int32_t type,
                                                         std::chrono::milliseconds timeout) {
  std::optional<conference::WireMessage> taken;
  WaitUntil(
      [&] {
        for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
          // With types A, B, A waiting, taking B leaves both As in their order.
          if (it->type != type) continue;
          taken = std::move(*it);
          inbox_.erase(it);
          return true;
        }
        return false;
      },
      timeout);
  return taken;
}

std::int32_t AgentClient::SignIn(const std::string& login, const std::string& password) {
  const auto request = SignInRequest(login, password);
  Send(*request);
  const auto reply = Await<TMessageKOVE_AUTH_REPLY>();
  // On a time-out dbid and cookie keep their earlier values.
  if (!reply) return -1;
  dbid = reply->DbId();
  cookie = reply->Cookie();
  return reply->Result();
}

}  // namespace servertest
