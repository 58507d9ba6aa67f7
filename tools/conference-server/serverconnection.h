#pragma once

#include "serverlink/transport/framereader.h"
#include "tools/conference-server/linkfaults.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTcpSocket;

namespace conference {

// One accepted agent connection seen from the server's side of the transport:
// every frame the agent sends is checked and acknowledged at once, ahead of
// anything queued; the server's own frames go compressed, one at a time, each
// after the acknowledgement of the one before. The server pings while the line
// is idle and closes a connection whose acknowledgement does not come in time.
class ServerConnection : public QObject, private serverlink::FrameSink {
  Q_OBJECT

 public:
  struct Timing {
    std::chrono::milliseconds pingInterval{30000};  // 0: never
    std::chrono::milliseconds ackTimeout{60000};
  };

  // Takes the socket over; `early` holds bytes already read from it.
  ServerConnection(QTcpSocket* socket, Timing timing, const LinkFaults& faults,
                   const std::string& early = {}, QObject* parent = nullptr);
  ~ServerConnection() override;

  // A data frame's payload (inflated) arrived.
  std::function<void(const std::string& payload)> onPayload;
  // The connection is over, from either side; raised once.
  std::function<void()> onClosed;
  std::function<void(const std::string& line)> onLog;
  // The message type a payload holds, -1 when it holds none: for the faults
  // that pick frames by their message.
  std::function<std::int32_t(const std::string& payload)> typeOf;

  void Send(const std::string& payload);
  // Several data frames written as one piece; each is acknowledged on its own.
  void SendTogether(const std::vector<std::string>& payloads);
  void SendBad(BadFrame kind, const std::string& payload);

  void SetFaults(const LinkFaults& faults);
  void Close();
  bool IsOpen() const { return !closed_; }
  const std::string& peer() const { return peer_; }

 private:
  // What waits to be written: one frame, several written together, or bytes
  // that no acknowledgement answers.
  struct Outgoing {
    std::string bytes;
    int acks = 1;
  };

  void Readable();
  void Take(const std::string& bytes);
  void Enqueue(Outgoing outgoing);
  void WriteNext();
  void Write(const std::string& bytes);
  void Trickle();
  void PingTick();
  void AckTimedOut();
  void Finish();
  void Log(const std::string& line) const;
  // Writes the acknowledgement of a received frame, as the faults say.
  void Acknowledge(const std::string& ack);

  // The transport's reader, for one whole frame at a time.
  int sendAck(const std::string& ack) override;
  void onAck(const std::string& payload) override;
  void onPing() override {}
  void onData(serverlink::TwspRXpacket packet) override;
  void logFatal(const std::string& text) override { Log(text); }
  bool reading() const override { return !closed_; }

  QTcpSocket* socket_;
  Timing timing_;
  LinkFaults faults_;
  std::string peer_;
  std::string received_;
  std::deque<Outgoing> queue_;
  int acksAwaited_ = 0;  // of the head of the queue, once it is written
  std::string trickle_;  // bytes still to write one by one
  // The acknowledgement of the frame being read, while its message decides.
  std::optional<std::string> heldAck_;
  QTimer trickleTimer_;
  QTimer pingTimer_;
  QTimer ackTimer_;
  bool closed_ = false;
};

}  // namespace conference
