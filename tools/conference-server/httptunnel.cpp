/*
 * Answers the first HTTP request on a fresh connection, then either hands the socket on as a raw
 * tunnel or refuses it. The constructor takes over the socket, wires its signals and starts the
 * deadline; Readable gathers bytes until a whole head is there and accepts CONNECT or goes to
 * Refuse. Once answered_ is set, neither later bytes nor the timer can cause a second answer.
 */
#include "tools/conference-server/httptunnel.h"

#include "ferrolink/httphead.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace conference {

namespace http = ferrolink::http;

HttpTunnelGate::HttpTunnelGate(QTcpSocket* socket, std::chrono::milliseconds timeout,
                               QObject* parent)
    : QObject(parent), socket_(socket) {
  socket_->setParent(this);
  connect(socket_, &QTcpSocket::readyRead, this, &HttpTunnelGate::Readable);
  connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (!answered_) Refuse(408, "Request Timeout", "no request head in time");
    deleteLater();
  });
  timer_.start(timeout);
  // Bytes that came in before the connect above may raise no further signal, so one look is
  // scheduled. It runs from the event loop, which gives the creator time to set onTunnel and
  // onLog.
  QTimer::singleShot(0, this, &HttpTunnelGate::Readable);
}

void HttpTunnelGate::Readable() {
  if (answered_) return;
  received_ += socket_->readAll().toStdString();
  const std::size_t length = http::headLength(received_);
  if (length == 0) {
    if (received_.size() > http::kMaxHeadSize) Refuse(400, "Bad Request", "no end of the head");
    return;
  }
  const auto request = http::parseRequestHead(std::string_view(received_).substr(0, length));
  if (!request) return Refuse(400, "Bad Request", "not an HTTP request");
  if (request->method != "CONNECT")
    return Refuse(405, "Method Not Allowed", request->method + " " + request->target);

  answered_ = true;
  const std::string head = http::responseHead(200, "Connection established");
  socket_->write(head.data(), static_cast<qint64>(head.size()));
  if (onLog)
    onLog("tunnel to " + request->target + " opens for " +
          socket_->peerAddress().toString().toStdString());
  // The gate lets go before the handover: its slots no longer see the tunnel's traffic, and
  // without a parent the socket outlives the gate.
  socket_->disconnect(this);
  socket_->setParent(nullptr);
  QTcpSocket* socket = socket_;
  socket_ = nullptr;
  timer_.stop();
  if (onTunnel) onTunnel(socket, received_.substr(length));
  deleteLater();
}

void HttpTunnelGate::Refuse(int status, const char* reason, const std::string& why) {
  answered_ = true;
  if (onLog)
    onLog("HTTP port refuses " + socket_->peerAddress().toString().toStdString() + ": " + why);
  const std::string head = http::responseHead(
      status, reason, {{"Allow", "CONNECT"}, {"Content-Length", "0"}, {"Connection", "close"}});
  socket_->write(head.data(), static_cast<qint64>(head.size()));
  // Closes after the answer is written out; the disconnected signal then deletes the gate, or the
  // timer, still running, does if the peer lingers.
  socket_->disconnectFromHost();
}

}  // namespace conference
