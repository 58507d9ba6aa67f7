#include "tools/conference-server/serverconnection.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace conference {

using namespace std::chrono_literals;
using serverlink::kCompressedBit;
using serverlink::kFrameHeaderSize;
using serverlink::TwspTXpacket;

namespace {

std::string DataFrame(const std::string& payload) {
  TwspTXpacket packet;
  packet.Msg = payload;
  return serverlink::wspWriteFrame(packet, 0, true);
}

// A bare header with its check word; no payload follows it.
std::string Header(std::uint32_t kind, std::int32_t id, std::uint32_t length) {
  std::string header(kFrameHeaderSize, '\0');
  const auto put = [&header](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
  };
  put(4, kind);
  put(8, static_cast<std::uint32_t>(id));
  put(12, length);
  put(0, serverlink::wspCRCInt(header.data() + 4, kFrameHeaderSize - 4));
  return header;
}

}  // namespace

ServerConnection::ServerConnection(QTcpSocket* socket, Timing timing, const LinkFaults& faults,
                                   const std::string& early, QObject* parent)
    : QObject(parent), socket_(socket), timing_(timing), faults_(faults) {
  socket_->setParent(this);
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  peer_ =
      socket_->peerAddress().toString().toStdString() + ":" + std::to_string(socket_->peerPort());
  connect(socket_, &QTcpSocket::readyRead, this, &ServerConnection::Readable);
  connect(socket_, &QTcpSocket::disconnected, this, &ServerConnection::Finish);
  connect(socket_, &QTcpSocket::errorOccurred, this, &ServerConnection::Finish);

  trickleTimer_.setSingleShot(true);
  connect(&trickleTimer_, &QTimer::timeout, this, &ServerConnection::Trickle);
  ackTimer_.setSingleShot(true);
  connect(&ackTimer_, &QTimer::timeout, this, &ServerConnection::AckTimedOut);
  connect(&pingTimer_, &QTimer::timeout, this, &ServerConnection::PingTick);
  if (timing_.pingInterval.count() > 0) pingTimer_.start(timing_.pingInterval);

  // The early bytes go first; whoever created the connection sets its
  // handlers before any of them is read.
  received_ = early;
  QTimer::singleShot(0, this, [this] { Take(socket_->readAll().toStdString()); });
}

ServerConnection::~ServerConnection() {
  socket_->disconnect(this);
  socket_->abort();
}

void ServerConnection::Send(const std::string& payload) { Enqueue({DataFrame(payload), 1}); }

void ServerConnection::SendTogether(const std::vector<std::string>& payloads) {
  Outgoing together{{}, 0};
  for (const std::string& payload : payloads) {
    together.bytes += DataFrame(payload);
    ++together.acks;
  }
  Enqueue(std::move(together));
}

void ServerConnection::SendBad(BadFrame kind, const std::string& payload) {
  switch (kind) {
    case BadFrame::CheckWord: {
      std::string frame = DataFrame(payload);
      frame[0] = static_cast<char>(frame[0] ^ 0x5A);
      Enqueue({std::move(frame), 1});
      return;
    }
    // The agent cannot frame anything after these, so nothing answers them.
    case BadFrame::NegativeLength:
      Enqueue({Header(kCompressedBit, 0, 0xFFFFFFF0u), 0});
      return;
    case BadFrame::HugeLength:
      Enqueue({Header(kCompressedBit, 0, 0x7FFFFFFFu), 0});
      return;
    case BadFrame::CorruptCompressed: {
      TwspTXpacket packet;
      packet.Msg = "these bytes are no zlib stream";
      Enqueue({serverlink::wspWriteFrame(packet, kCompressedBit, false), 0});
      return;
    }
  }
}

void ServerConnection::SetFaults(const LinkFaults& faults) { faults_ = faults; }

void ServerConnection::Close() {
  if (closed_) return;
  Finish();
  socket_->disconnectFromHost();
}

void ServerConnection::Readable() {
  if (closed_) return;
  const QByteArray bytes = socket_->readAll();
  if (!bytes.isEmpty()) Take(bytes.toStdString());
}

void ServerConnection::Take(const std::string& bytes) {
  // The agent's own reader, so both sides read frames by the same rules.
  if (serverlink::wspReadFrames(received_, bytes, *this) == 0) return;
  Log("ERROR: the frames from " + peer_ + " cannot be read any more; closing");
  Close();
}

void ServerConnection::Enqueue(Outgoing outgoing) {
  if (closed_) return;
  queue_.push_back(std::move(outgoing));
  WriteNext();
}

void ServerConnection::WriteNext() {
  while (!closed_ && acksAwaited_ == 0 && !queue_.empty()) {
    const Outgoing& head = queue_.front();
    Write(head.bytes);
    if (head.acks == 0) {
      queue_.pop_front();
      continue;
    }
    acksAwaited_ = head.acks;
    ackTimer_.start(timing_.ackTimeout);
  }
}

void ServerConnection::Write(const std::string& bytes) {
  if (closed_) return;
  if (faults_.singleByteChunks || !trickle_.empty()) {
    const bool idle = trickle_.empty();
    trickle_ += bytes;
    if (idle) Trickle();
    return;
  }
  socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// One byte per write, a millisecond apart, so that each leaves on its own.
void ServerConnection::Trickle() {
  if (closed_ || trickle_.empty()) return;
  socket_->write(trickle_.data(), 1);
  trickle_.erase(0, 1);
  if (!trickle_.empty()) trickleTimer_.start(1ms);
}

void ServerConnection::PingTick() {
  if (!faults_.pinging || closed_ || acksAwaited_ > 0 || !queue_.empty()) return;
  TwspTXpacket ping;
  ping.MsgID = static_cast<std::uint32_t>(serverlink::kPingId);
  Enqueue({serverlink::wspWriteFrame(ping, 0, true), 1});
}

void ServerConnection::AckTimedOut() {
  Log("ERROR: no acknowledgement from " + peer_ + " within " +
      std::to_string(timing_.ackTimeout.count()) + " ms; closing");
  Close();
}

void ServerConnection::Finish() {
  if (closed_) return;
  closed_ = true;
  ackTimer_.stop();
  pingTimer_.stop();
  trickleTimer_.stop();
  if (onClosed) onClosed();
}

void ServerConnection::Log(const std::string& line) const {
  if (onLog) onLog(line);
}

int ServerConnection::sendAck(const std::string& ack) {
  // A frame picked by its message is known only once its payload is read,
  // which comes next.
  if (faults_.withholdAckOfType != 0) {
    heldAck_ = ack;
    return 0;
  }
  Acknowledge(ack);
  return 0;
}

void ServerConnection::Acknowledge(const std::string& ack) {
  if (faults_.closeInsteadOfAck) {
    Log("closing " + peer_ + " instead of acknowledging its frame");
    Close();
    return;
  }
  if (faults_.withholdAcks) return;
  const int copies = faults_.duplicateAcks ? 2 : 1;
  if (faults_.ackDelay.count() > 0) {
    QTimer::singleShot(faults_.ackDelay, this, [this, ack, copies] {
      for (int i = 0; i < copies; ++i) Write(ack);
    });
    return;
  }
  for (int i = 0; i < copies; ++i) Write(ack);
}

void ServerConnection::onAck(const std::string&) {
  if (acksAwaited_ == 0) {
    Log("WARNING: an acknowledgement from " + peer_ + " answers no frame");
    return;
  }
  if (--acksAwaited_ > 0) return;
  ackTimer_.stop();
  queue_.pop_front();
  WriteNext();
}

void ServerConnection::onData(serverlink::TwspRXpacket packet) {
  if (heldAck_) {
    const std::string ack = std::move(*heldAck_);
    heldAck_.reset();
    const std::int32_t type = typeOf ? typeOf(packet.Msg) : -1;
    if (type == faults_.withholdAckOfType)
      Log("withholding the acknowledgement of a message of type " + std::to_string(type) + " from " + peer_);
    else
      Acknowledge(ack);
  }
  if (!closed_ && onPayload) onPayload(packet.Msg);
}

}  // namespace conference
