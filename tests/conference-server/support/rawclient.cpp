/*
 * Reads the server's byte stream into one buffer and cuts whole frames, then messages, from its
 * front. Fill is the step that waits for the socket on behalf of these readers, and whatever they
 * do not use stays buffered for the next call. NextMessage acknowledges what it takes, while
 * NextFrame leaves that to the caller. A fresh client must sign in before it sends signed
 * messages, since they carry the dbid and cookie of the reply.
 */
#include "support/rawclient.h"

#include "support/serverfixture.h"

#include "foundation/scrambler.h"
#include "serverlink/transport/frame.h"

#include <QHostAddress>

#include <gtest/gtest.h>

namespace servertest {

using namespace serverlink;

bool RawFrame::checkWordMatches() const {
  // The check word covers all that follows its own four bytes, so at least those four must be
  // there.
  return wspCRCInt(bytes.data() + 4, bytes.size() - 4) == wspWordAt(bytes, 0);
}

bool RawFrame::compressed() const { return (kind & kCompressedBit) != 0; }

RawClient::RawClient(std::uint16_t port) : codec_(OPAQUE_DeploymentKeys().MessageKey) {
  socket_.connectToHost(QHostAddress::LocalHost, port);
  socket_.waitForConnected(5000);
}

void RawClient::Write(const std::string& bytes) {
  socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
  socket_.waitForBytesWritten(5000);
}

void RawClient::SendMessage(const conference::WireMessage& message) {
  TwspTXpacket packet;
  packet.Msg = codec_.Payload(message);
  Write(wspWriteFrame(packet, 0, true));
}

std::chrono::milliseconds RawClient::Left(std::chrono::steady_clock::time_point deadline) {
  // Clamped because Qt's socket waits take -1 as no time limit; a passed deadline gives 0, which
  // Fill treats as out of time.
  return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now()));
}

bool RawClient::Fill(std::chrono::steady_clock::time_point deadline) {
  const auto left = Left(deadline);
  if (left.count() <= 0) return false;
  // Bytes Qt already holds are taken without waiting, since waitForReadyRead returns only for new
  // data.
  if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(static_cast<int>(left.count())))
    return false;
  buffer_ += socket_.readAll().toStdString();
  ++reads_;
  return true;
}

std::optional<std::string> RawClient::NextBytes(std::size_t count,
                                                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (buffer_.size() < count)
    if (!Fill(deadline)) return std::nullopt;
  // Reached only with enough bytes; after a time-out the partial bytes remain buffered for the
  // next call.
  std::string bytes = buffer_.substr(0, count);
  buffer_.erase(0, count);
  return bytes;
}

std::optional<RawFrame> RawClient::NextFrame(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (buffer_.size() < kFrameHeaderSize)
    if (!Fill(deadline)) return std::nullopt;
  const auto length = static_cast<std::int32_t>(wspWordAt(buffer_, 12));
  // Checked before the cast: -16 as a size would be enormous, and the loop below would wait for it
  // until the deadline.
  if (length < 0) return std::nullopt;
  while (buffer_.size() < kFrameHeaderSize + static_cast<std::size_t>(length))
    if (!Fill(deadline)) return std::nullopt;
  RawFrame frame;
  frame.bytes = buffer_.substr(0, kFrameHeaderSize + static_cast<std::size_t>(length));
  buffer_.erase(0, frame.bytes.size());
  frame.kind = wspWordAt(frame.bytes, 4);
  frame.id = static_cast<std::int32_t>(wspWordAt(frame.bytes, 8));
  frame.payload = frame.bytes.substr(kFrameHeaderSize);
  return frame;
}

void RawClient::Ack(const RawFrame& frame) {
  std::string ack;
  wspShakeReply(frame.bytes, kAckReply, ack);
  Write(ack);
}

std::optional<conference::WireMessage> RawClient::NextMessage(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // One deadline spans the loop, so a stream of pings cannot prolong the wait.
  while (const auto frame = NextFrame(Left(deadline))) {
    // This test stands before Ack, or the client would acknowledge acknowledgements.
    if (frame->id == kAckId) continue;
    Ack(*frame);
    if (frame->id == kPingId) continue;
    std::string payload = frame->payload;
    if (frame->compressed()) {
      std::string error;
      if (wspInflate(frame->payload, kMaxPayloadBytes, payload, error) != InflateResult::Ok)
        return std::nullopt;
    }
    return codec_.Read(payload);
  }
  return std::nullopt;
}

std::int32_t RawClient::SignIn(const std::string& login, const std::string& password) {
  const auto request = SignInRequest(login, password);
  SendMessage(*request);
  const auto reply = Next<TMessageKOVE_AUTH_REPLY>();
  if (!reply) return -1;
  dbid = reply->DbId();
  cookie = reply->Cookie();
  return reply->Result();
}

bool RawClient::WaitClosed(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (socket_.state() == QAbstractSocket::ConnectedState) {
    const auto left = Left(deadline);
    if (left.count() <= 0) return false;
    // Waits at most 50 ms at a time, then looks at the socket state again. Bytes that arrive
    // meanwhile are kept for later reads.
    if (socket_.waitForReadyRead(static_cast<int>(std::min<long long>(left.count(), 50))))
      buffer_ += socket_.readAll().toStdString();
  }
  return true;
}

}  // namespace servertest

namespace servertest {

std::unique_ptr<RawClient> SignedIn(std::uint16_t port, const std::string& login,
                                    const std::string& password) {
  auto client = std::make_unique<RawClient>(port);
  const std::int32_t result = client->SignIn(login, password);
  EXPECT_EQ(result, 0) << login << " does not sign in";
  if (result != 0) return nullptr;
  // Stops at the first 150 ms without a message. Reading also acknowledges each one, which lets
  // the server send the next.
  while (client->NextMessage(150ms)) {
  }
  return client;
}

void AliceSignedIn::SetUp() {
  server = StartServer(QuietOptions());
  ASSERT_TRUE(server);
  alice = SignedIn(server->port(), "alice", "wonder");
  ASSERT_TRUE(alice);
}

}  // namespace servertest
