#include "serverlink/transport/transportchannel.h"

#include <QHostAddress>

#include <sys/socket.h>

#include <exception>

#include "serverlink/transport/fatallog.h"

namespace serverlink {
namespace {

template <typename F>
void guardedCall(const TSocketStatus* owner, const char* where, F&& run) {
  try {
    run();
  } catch (const std::exception& e) {
    owner->LogFatal(std::string(where) + e.what());
  } catch (...) {
    owner->LogFatal(std::string(where) + "unknown failure");
  }
}

}  // namespace

TSocketStatus::TSocketStatus(QTcpSocket& socket, const ChannelEvents& events,
                             const TwspChanIPinfo& destination, std::unique_ptr<TSSLFilter> filter,
                             std::function<void()> postSendNext)
    : Socket(socket),
      events(events),
      destination(destination),
      SSLFilter(std::move(filter)),
      postSendNext(std::move(postSendNext)),
      TimeOut(platform::tickNow()),
      ClientStat(TClientStatus::CONNECTING),
      remoteAddr(destination.adrs),
      remotePort(destination.port) {}

template <typename F>
void TSocketStatus::raise(const char* where, F&& event) const {
  guardedCall(this, where, std::forward<F>(event));
}

void TSocketStatus::LogFatal(const std::string& text) const { transportFatalBanner(text); }

int TSocketStatus::Send(const TwspTXpacket& packet) {
  if (ClientStat == TClientStatus::NONE) return -2;
  if (MsgList.size() >= kSendQueueLimit) return -3;
  // Handed over while a read frees the line, behind frames that go first: it
  // is compressed once the head is on the wire, not before.
  if (inRead && !MsgList.empty())
    MsgList.push_back({packet.Msg, packet.MsgID, false});
  else
    MsgList.push_back({wspWriteFrame(packet, ChanID, FCompress), packet.MsgID, true});
  DeltaTimeOut = static_cast<std::int32_t>(packet.TimeOut);
  // An idle channel puts the frame on the wire now; a round through the event
  // loop would only hold it back. One whose write failed ends at that round,
  // not inside the sender.
  if (!writeFailed) RXPostMessage();
  return 0;
}

int TSocketStatus::OnRead(std::string_view bytes) {
  last_pingR = platform::tickNow();
  return wspReadFrames(buf, bytes, *this, &headInflation);
}

int TSocketStatus::writeRaw(const std::string& bytes) {
  if (bytes.empty()) return 0;
  if (Socket.state() != QAbstractSocket::ConnectedState) return -1;
  // Straight to the kernel while nothing waits in the socket's buffer, which
  // would write only at the event loop's next pass.
  std::size_t sent = 0;
  if (Socket.bytesToWrite() == 0) {
    const ssize_t n = ::send(static_cast<int>(Socket.socketDescriptor()), bytes.data(), bytes.size(),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent = static_cast<std::size_t>(n);
  }
  if (sent == bytes.size()) return 0;
  // The rest, or all after a refusal, goes through the socket's own buffer: a
  // frame always leaves whole, and a broken connection is reported by the
  // socket as ever.
  const auto rest = static_cast<qint64>(bytes.size() - sent);
  if (Socket.write(bytes.data() + sent, rest) == rest) return 0;
  LogFatal("ERROR in TSocketStatus.SafeSendText(): Send(): " + Socket.errorString().toStdString());
  // The socket itself says nothing of a write it refused (the peer is gone)
  // and reads nothing more: the channel ends once the frames being read are
  // handled, or at the event loop's next pass.
  if (!writeFailed) {
    writeFailed = true;
    if (!inRead) postSendNext();
  }
  return -1;
}

int TSocketStatus::SafeSendText(const std::string& bytes) {
  if (!SSLFilter) return writeRaw(bytes);
  awrite += bytes;
  if (SSLFilter->Update(nread, nwrite, awrite, aread) != 0) return -1;
  std::string out;
  out.swap(nwrite);
  return writeRaw(out);
}

const std::string& TSocketStatus::framed(TQueuedFrame& queued) const {
  if (!queued.framed) {
    TwspTXpacket packet;
    packet.Msg = std::move(queued.bytes);
    packet.MsgID = queued.MsgID;
    queued.bytes = wspWriteFrame(packet, ChanID, FCompress);
    queued.framed = true;
  }
  return queued.bytes;
}

void TSocketStatus::RXPostMessage() {
  if (inRead) return;
  if (writeFailed) return Close();
  if (ToBeFree) return;
  if (ClientStat == TClientStatus::IDLE && !MsgList.empty()) {
    TimeOut = platform::tickNow();
    ClientStat = TClientStatus::WAIT_ACK;
    // A head the socket does not take runs into its acknowledgement time-out.
    SafeSendText(framed(MsgList.front()));
  }
  // The frames not yet compressed are at the back.
  for (auto it = MsgList.rbegin(); it != MsgList.rend() && !it->framed; ++it) framed(*it);
}

void TSocketStatus::reportHead(TwspCommHand result, const TwspHNDpacket& hnd, const char* where) {
  if (MsgList.empty()) return;
  auto elapsed =
      TimeOut ? static_cast<std::int32_t>(platform::tickElapsed(TimeOut, platform::tickNow())) : 0;
  TimeOut = 0;
  MsgList.pop_front();
  if (events.OnSockHND) raise(where, [&] { events.OnSockHND(elapsed, result, hnd); });
}

void TSocketStatus::expire(const std::function<void()>& report) {
  // Finished before any event, so a packet that a handler sends meanwhile goes
  // to a new channel, not to this one.
  ToBeFree = true;
  ClientStat = TClientStatus::NONE;
  pingR_enable = false;
  report();
  Close();
}

bool TSocketStatus::CheckTimeOut(platform::Tick now) {
  if (ToBeFree) return true;
  auto ranOut = [&](platform::Tick since, std::int64_t allowed) {
    return static_cast<std::int64_t>(platform::tickElapsed(since, now)) > allowed;
  };
  if (ClientStat == TClientStatus::CONNECTING && ranOut(TimeOut, DeltaTimeOut)) {
    expire([&] { reportHead(wspConnectTIM, {}, "ERROR in TSocketStatus.CheckTimeOut(): FOnSockHND_1(): "); });
    return true;
  }
  if (pingR_enable && ranOut(last_pingR, static_cast<std::int64_t>(ping_interval) * 1500)) {
    const auto sock = static_cast<std::int32_t>(Socket.socketDescriptor());
    expire([&] {
      if (events.OnPingFailed)
        raise("ERROR in TSocketStatus.CheckTimeOut(): FOnPingFailed_1(): ",
              [&] { events.OnPingFailed(remoteAddr, remotePort, sock); });
    });
    return true;
  }
  if (ClientStat == TClientStatus::WAIT_ACK) {
    if (!ranOut(TimeOut, DeltaTimeOut)) return false;
    expire([&] { reportHead(wspCommHandTIM, {}, "ERROR in TSocketStatus.CheckTimeOut(): FOnSockHND_2(): "); });
    return true;
  }
  // Nothing in flight: a waiting frame is offered again every fifth tick.
  if (++WakeUp > 4) {
    WakeUp = 0;
    postSendNext();
  }
  return false;
}

void TSocketStatus::Connected() {
  ClientStat = TClientStatus::IDLE;
  Socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  Socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  remoteAddr = Socket.peerAddress().toString().toStdString();
  remotePort = Socket.peerPort();
  localAddr = Socket.localAddress().toString().toStdString();
  // The client speaks first in TLS: an empty write starts the handshake.
  if (SSLFilter) SafeSendText({});
  RXPostMessage();
  if (events.OnSockConnect)
    raise("ERROR in TwspTalkChan.FCSOnConnect(): ", [&] { events.OnSockConnect(localAddr); });
}

void TSocketStatus::Readable() {
  try {
    readAvailable();
  } catch (const std::exception& e) {
    LogFatal(std::string("ERROR in TwspTalkChan.FCSOnRead(): OnRead(): ") + e.what());
    Close();
  }
}

void TSocketStatus::readAvailable() {
  // The socket is unbuffered: one read of what the kernel holds, with no size
  // query first. The end of the stream shows only here, as a failed read.
  if (!readChunk) readChunk = std::make_unique<char[]>(kReadChunk);
  const qint64 got = Socket.read(readChunk.get(), static_cast<qint64>(kReadChunk));
  if (got < 0) {
    const auto code = Socket.error();
    if (code == QAbstractSocket::RemoteHostClosedError) return Disconnected();
    return Failed(code);
  }
  if (got == 0) return;
  // Plain bytes are framed where the read put them; TLS ones once decrypted.
  std::string_view bytes(readChunk.get(), static_cast<std::size_t>(got));
  std::string plain;
  if (SSLFilter) {
    nread += bytes;
    int rc = SSLFilter->Update(nread, nwrite, awrite, aread);
    if (rc != 0) {
      // A close notice from the peer is an ordinary end of the connection.
      if (rc != TSSLFilter::kPeerClosed) LogFatal("ERROR in TwspTalkChan.FCSOnRead(): SSLFilter.Update()");
      Close();
      return;
    }
    std::string out;
    out.swap(nwrite);
    writeRaw(out);
    plain.swap(aread);
    if (plain.empty()) return;
    bytes = plain;
  }
  // The frames that came together are all read before the next frame goes
  // out: an acknowledgement repeated among them must not pass for that one's.
  inRead = true;
  const int result = OnRead(bytes);
  inRead = false;
  if (result != 0) return Close();
  RXPostMessage();  // or the end of a channel whose write failed
}

void TSocketStatus::onWrongCheckWord(const std::string& text) {
  // The fatal log is never rotated: a peer must not be able to fill it.
  if (wrongCheckWords++ == 0) LogFatal(text);
}

void TSocketStatus::Disconnected() {
  if (linkClosed) return;
  linkClosed = true;
  if (wrongCheckWords > 1)
    transportFatal("ERROR in TSocketStatus.OnRead(): " + std::to_string(wrongCheckWords - 1) +
                   " more frames with a wrong check word from " + remoteAddr + ":" + std::to_string(remotePort));
  ToBeFree = true;
  ClientStat = TClientStatus::NONE;
  pingR_enable = false;
  // Nothing still queued goes out any more: each frame is reported.
  while (!MsgList.empty())
    reportHead(wspCommHandNAK, {}, "ERROR in TwspTalkChan.FCSOnDisconnect(): ");
  if (events.OnSockDisconnect)
    raise("ERROR in TwspTalkChan.FCSOnDisconnect(): ",
          [&] { events.OnSockDisconnect(remoteAddr, remotePort); });
}

void TSocketStatus::Failed(QAbstractSocket::SocketError code) {
  // The peer closing is a disconnection, reported by the socket's own signal.
  if (linkClosed || code == QAbstractSocket::RemoteHostClosedError) return;
  const bool waiting = ClientStat == TClientStatus::WAIT_ACK || ClientStat == TClientStatus::CONNECTING;
  ToBeFree = true;
  ClientStat = TClientStatus::NONE;
  pingR_enable = false;
  if (waiting) reportHead(wspCommHandNAK, {}, "ERROR in TwspTalkChan.FCSOnError(): ");
  if (events.OnSockError)
    raise("ERROR in TwspTalkChan.FCSOnError(): ",
          [&] { events.OnSockError(static_cast<int>(code), destination.adrs, destination.port); });
  Close();
}

void TSocketStatus::Close() {
  if (linkClosed) return;
  if (SSLFilter && Socket.state() == QAbstractSocket::ConnectedState) {
    std::string notice;
    SSLFilter->Shutdown(notice);
    writeRaw(notice);
    Socket.flush();
  }
  Socket.abort();
  Disconnected();  // when the socket was not connected it raised nothing
}

int TSocketStatus::sendAck(const std::string& ack) { return SafeSendText(ack); }

void TSocketStatus::onAck(const std::string& payload) {
  // Only the frame on the wire can be acknowledged; a stray or repeated
  // acknowledgement must not take a waiting frame off the queue.
  if (ClientStat != TClientStatus::WAIT_ACK) return;
  TwspHNDpacket hnd;
  wspShakeXtract(payload, hnd);
  ClientStat = TClientStatus::IDLE;
  reportHead(wspCommHandACK, hnd, "ERROR in TSocketStatus.OnRead(): FOnSockHND(): ");
}

void TSocketStatus::onPing() {
  pingR_enable = true;
  last_pingR = platform::tickNow();
}

void TSocketStatus::onData(TwspRXpacket packet) {
  packet.SrcIPadrs = remoteAddr;
  packet.SrcIPport = remotePort;
  packet.sckt = static_cast<std::int32_t>(Socket.socketDescriptor());
  packet.IsSSL = SSLFilter != nullptr;
  if (events.OnSockSTR) events.OnSockSTR(std::move(packet));  // the reader logs a failing handler
}

TwspTalkChan::TwspTalkChan(QObject* owner) : QObject(owner), Fclientsocket(new QTcpSocket(this)) {
  connect(Fclientsocket, &QTcpSocket::connected, this, [this] { if (ss) ss->Connected(); });
  connect(Fclientsocket, &QTcpSocket::readyRead, this, [this] { if (ss) ss->Readable(); });
  connect(Fclientsocket, &QTcpSocket::disconnected, this, [this] { if (ss) ss->Disconnected(); });
  connect(Fclientsocket, &QTcpSocket::errorOccurred, this,
          [this](QAbstractSocket::SocketError code) { if (ss) ss->Failed(code); });
}

TwspTalkChan::~TwspTalkChan() {
  // A channel being freed raises nothing more.
  Fclientsocket->disconnect(this);
  ss.reset();
}

void TwspTalkChan::Init(const TwspChanIPinfo& destination, std::uint32_t chanId,
                        std::int32_t pingInterval, SSL_CTX* context) {
  IP = destination;
  ping_interval = pingInterval;
  std::unique_ptr<TSSLFilter> filter;
  try {
    if (context) filter = std::make_unique<TSSLFilter>(true, context);
  } catch (const std::exception& e) {
    // Without its filter the channel never opens; the pool frees it at its next tick.
    transportFatalBanner(std::string("ERROR in TwspTalkChan.Init(): ") + e.what());
    return;
  }
  ss = std::make_unique<TSocketStatus>(*Fclientsocket, events, IP, std::move(filter), [this] {
    QMetaObject::invokeMethod(this, [this] { ss->RXPostMessage(); }, Qt::QueuedConnection);
  });
  ss->ChanID = chanId;
  ss->ping_interval = ping_interval;
  ss->FCompress = FCompress;
  Fclientsocket->connectToHost(QString::fromStdString(IP.adrs), static_cast<quint16>(IP.port),
                               QIODevice::ReadWrite | QIODevice::Unbuffered);
}

int TwspTalkChan::Send(const TwspTXpacket& packet) {
  if (!ss) return -2;
  try {
    return ss->Send(packet);
  } catch (const std::exception& e) {
    ss->LogFatal(std::string("ERROR in TwspTalkChan.Send(): ") + e.what());
    return -1;
  }
}

int TwspTalkChan::Disconnect() {
  if (ss) ss->Close();
  return 0;
}

bool TwspTalkChan::CheckTimeOut(platform::Tick now) { return !ss || ss->CheckTimeOut(now); }

}  // namespace serverlink
