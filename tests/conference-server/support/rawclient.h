#pragma once

#include "tools/conference-server/conferenceserver.h"
#include "tools/conference-server/messagecodec.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace servertest {

using namespace std::chrono_literals;

// One transport frame as it came off the wire.
struct RawFrame {
  std::string bytes;
  std::uint32_t kind = 0;
  std::int32_t id = 0;
  std::string payload;  // as sent: still compressed when the kind says so

  bool checkWordMatches() const;
  bool compressed() const;
};

// A bare transport client: it writes and reads frames byte for byte, so tests
// see exactly what the server writes and can send it anything.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port);

  bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
  void Write(const std::string& bytes);
  // A compressed data frame, as agents send their messages.
  void SendMessage(const conference::WireMessage& message);
  template <class M>
  void SendMessage(M& message) {
    SendMessage(conference::Wire(message));
  }
  // Fills DbId and Cookie from the sign-in.
  template <class M>
  void SendSigned(M& message) {
    message.SetDbId(dbid);
    message.SetCookie(cookie);
    SendMessage(message);
  }

  // The next `count` bytes the server writes.
  std::optional<std::string> NextBytes(std::size_t count, std::chrono::milliseconds timeout = 5s);
  // The next whole frame, whatever its id.
  std::optional<RawFrame> NextFrame(std::chrono::milliseconds timeout = 5s);
  // The next message: acknowledgements are skipped, pings and data frames
  // acknowledged.
  std::optional<conference::WireMessage> NextMessage(std::chrono::milliseconds timeout = 5s);
  template <class M>
  std::unique_ptr<M> Next(std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (const auto message = NextMessage(Left(deadline)))
      if (message->type == M::kInfo.typeId) return conference::Decoded<M>(message->body);
    return nullptr;
  }
  void Ack(const RawFrame& frame);

  // Result of the server's sign-in reply; dbid and cookie are kept.
  std::int32_t SignIn(const std::string& login, const std::string& password);

  bool WaitClosed(std::chrono::milliseconds timeout = 5s);
  // How many reads brought the bytes taken so far.
  int reads() const { return reads_; }
  const conference::MessageCodec& codec() const { return codec_; }

  std::int32_t dbid = -1;
  std::string cookie;

 private:
  static std::chrono::milliseconds Left(std::chrono::steady_clock::time_point deadline);
  bool Fill(std::chrono::steady_clock::time_point deadline);

  QTcpSocket socket_;
  std::string buffer_;
  int reads_ = 0;
  conference::MessageCodec codec_;
};

}  // namespace servertest

namespace servertest {

// A client signed in as that user, once the messages that follow the sign-in
// reply (contact lists, groups, requests) have passed.
std::unique_ptr<RawClient> SignedIn(std::uint16_t port, const std::string& login,
                                    const std::string& password);

// A quiet server with alice signed in.
class AliceSignedIn : public testing::Test {
 protected:
  void SetUp() override;

  std::unique_ptr<conference::ConferenceServer> server;
  std::unique_ptr<RawClient> alice;
};

}  // namespace servertest
