#pragma once

// One TCP connection to one destination, carrying frames stop-and-wait: frames
// wait in a queue, one is on the wire at a time, the next goes when the peer
// has acknowledged it. Everything runs on the thread that owns the channel.

#include <QObject>
#include <QTcpSocket>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "serverlink/transport/frame.h"
#include "serverlink/transport/framereader.h"
#include "serverlink/transport/tlsfilter.h"

namespace serverlink {

// A destination: host name or dotted address, and port.
struct TwspChanIPinfo {
  std::string adrs;
  std::int32_t port = 0;
};

enum class TClientStatus { NONE = 0, CONNECTING = 1, IDLE = 4, WAIT_ACK = 5 };

// Delivery result of a queued frame.
enum TwspCommHand : int {
  wspCommHandNIL = 0,
  wspCommHandACK = 1,  // acknowledged
  wspCommHandNAK = 2,  // the connection failed or closed first
  wspCommHandTIM = 3,  // no acknowledgement in time
  wspConnectTIM = 4,   // no connection in time
};

inline constexpr std::size_t kSendQueueLimit = 100000;
inline constexpr std::int32_t kFirstWaitMs = 15000;

struct ChannelEvents {
  // Each queued frame gets exactly one result; elapsed is the ms its wait ran.
  std::function<void(std::int32_t elapsed, TwspCommHand result, const TwspHNDpacket&)> OnSockHND;
  std::function<void(TwspRXpacket&&)> OnSockSTR;  // the packet is the handler's to take
  std::function<void(const std::string& localAddress)> OnSockConnect;
  std::function<void(const std::string& address, std::int32_t port)> OnSockDisconnect;
  std::function<void(int code, const std::string& host, std::int32_t port)> OnSockError;
  std::function<void(const std::string& address, std::int32_t port, std::int32_t socket)>
      OnPingFailed;
};

// The state of one connection: receive buffer, send queue, clocks, and the
// reactions to the socket.
class TSocketStatus final : private FrameSink {
 public:
  TSocketStatus(QTcpSocket& socket, const ChannelEvents& events, const TwspChanIPinfo& destination,
                std::unique_ptr<TSSLFilter> filter, std::function<void()> postSendNext);

  // 0 queued, -2 the channel is closed, -3 the queue is full.
  int Send(const TwspTXpacket& packet);
  // Frames from received (plaintext) bytes; 0, or -1 when the stream broke.
  int OnRead(std::string_view bytes);
  // Writes at once, ahead of the queue; 0 or -1.
  int SafeSendText(const std::string& bytes);
  // Puts the head of the queue on the wire when nothing is in flight, at
  // once, or after the frames being read, then compresses the frames handed
  // over during that read; ends a channel whose write failed.
  void RXPostMessage();
  // True when the channel is finished and must be freed.
  bool CheckTimeOut(platform::Tick now);
  int ElementCount() const { return static_cast<int>(MsgList.size()); }
  void LogFatal(const std::string& text) const;

  // Socket notifications.
  void Connected();
  void Readable();
  void Disconnected();
  void Failed(QAbstractSocket::SocketError code);
  // Closes the socket; the disconnection is reported once.
  void Close();

  TClientStatus state() const { return ClientStat; }
  bool finished() const { return ToBeFree; }

  std::int32_t ping_interval = 30;  // seconds
  bool FCompress = true;
  std::uint32_t ChanID = 0;

 private:
  int sendAck(const std::string& ack) override;
  void onAck(const std::string& payload) override;
  void onPing() override;
  void onData(TwspRXpacket packet) override;
  void logFatal(const std::string& text) override { LogFatal(text); }
  void onWrongCheckWord(const std::string& text) override;
  bool reading() const override { return !linkClosed && !writeFailed; }

  // The head's wait ends with `result`: it leaves the queue and is reported.
  void reportHead(TwspCommHand result, const TwspHNDpacket& hnd, const char* where);
  // Ends the channel on a time-out: `report` raises what the time-out tells.
  void expire(const std::function<void()>& report);
  int writeRaw(const std::string& bytes);
  void readAvailable();
  template <typename F> void raise(const char* where, F&& event) const;

  QTcpSocket& Socket;
  const ChannelEvents& events;
  TwspChanIPinfo destination;
  std::unique_ptr<TSSLFilter> SSLFilter;
  std::function<void()> postSendNext;

  static constexpr std::size_t kReadChunk = 64 * 1024;
  std::unique_ptr<char[]> readChunk;  // what one read takes from the socket
  std::string buf;                  // receive buffer
  HeadFrameInflation headInflation;  // of a partial frame in it
  struct TQueuedFrame {
    std::string bytes;  // the whole frame, or its payload until framed
    std::uint32_t MsgID = 0;
    bool framed = true;
  };
  const std::string& framed(TQueuedFrame& queued) const;
  std::deque<TQueuedFrame> MsgList;  // head first
  platform::Tick TimeOut = 0;       // start of the running wait; 0 when none
  std::int32_t DeltaTimeOut = kFirstWaitMs;
  TClientStatus ClientStat = TClientStatus::NONE;
  std::int32_t WakeUp = 0;  // ticks since the queue was last offered
  bool pingR_enable = false;
  platform::Tick last_pingR = 0;
  bool ToBeFree = false;
  bool linkClosed = false;
  bool inRead = false;  // the frames of one read are being handled
  bool writeFailed = false;  // the socket refused a write: the link is gone
  int wrongCheckWords = 0;  // frames of this connection whose check word did not match
  std::string remoteAddr;
  std::int32_t remotePort = 0;
  std::string localAddr;
  std::string nread, nwrite, awrite, aread;  // TLS buffers
};

class TwspTalkChan : public QObject {
  Q_OBJECT
 public:
  explicit TwspTalkChan(QObject* owner = nullptr);
  ~TwspTalkChan() override;

  // Opens the connection; with a TLS context the bytes pass a TLS filter.
  void Init(const TwspChanIPinfo& destination, std::uint32_t chanId, std::int32_t pingInterval,
            SSL_CTX* context);
  // 0 queued, -2 closed, -3 queue full, -1 after a logged failure.
  int Send(const TwspTXpacket& packet);
  // Closes the connection now; its events are raised before this returns.
  int Disconnect();
  bool CheckTimeOut(platform::Tick now);

  bool finished() const { return !ss || ss->finished(); }
  const TSocketStatus* status() const { return ss.get(); }
  QTcpSocket& socket() { return *Fclientsocket; }

  ChannelEvents events;
  bool FCompress = true;
  std::int32_t ping_interval = 60;

 private:
  QTcpSocket* Fclientsocket;
  std::unique_ptr<TSocketStatus> ss;
  TwspChanIPinfo IP;
};

}  // namespace serverlink
