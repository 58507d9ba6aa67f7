#pragma once

#include "serverlink/messages/catalogue.h"

#include <cstdint>
#include <memory>
#include <string>

// The message layer of the server: message frames scrambled under the message
// key that the agents use, as the payload of transport frames.

namespace conference {

// A message as the server passes it around: its type id and body text.
struct WireMessage {
  std::int32_t type = 0;
  std::string body;
};

template <class M>
WireMessage Wire(M& message) {
  return {M::kInfo.typeId, message.Encode()};
}

// Raises foundation::Error when the body does not read as an M.
template <class M>
std::unique_ptr<M> Decoded(const std::string& body) {
  auto message = std::make_unique<M>();
  message->Decode(body);
  return message;
}

// The message's log line: the form its class logs, with secrets masked; a type
// without a class, or a body its class cannot read, is named by its id.
std::string Describe(const WireMessage& message);

class MessageCodec {
 public:
  explicit MessageCodec(std::string messageKey) : key_(std::move(messageKey)) {}

  // The message frame of any type id, scrambled.
  std::string Payload(const WireMessage& message) const;
  // Any bytes, scrambled as a frame would be.
  std::string Scramble(const std::string& bytes) const;
  // Raises foundation::Error when the payload is not a scrambled message frame.
  WireMessage Read(const std::string& payload) const;

 private:
  std::string key_;
};

}  // namespace conference
