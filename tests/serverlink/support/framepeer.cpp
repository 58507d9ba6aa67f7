/*
 * Plays the remote end of a framed connection inside the Qt event loop. Incoming bytes pass
 * through the TLS filter if there is one, then received cuts them into frames; send takes the
 * opposite way. Nothing moves unless the loop runs, which is what waitUntil and settle are for.
 */
#include "support/framepeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/socket.h>

#include "support/framebytes.h"

namespace serverlink::fixture {

bool waitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

void settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Reads a little-endian word, highest byte first: 07 00 00 00 gives 7. The caller makes sure that
// four bytes are there.
static std::uint32_t wordAt(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

FramePeer::FramePeer(SSL_CTX* tls) : tls_(tls) {
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QTcpServer::newConnection, [this] {
    client_ = server_.nextPendingConnection();
    if (tls_) filter_ = std::make_unique<TSSLFilter>(false, tls_);
    QObject::connect(client_, &QTcpSocket::readyRead, [this] {
      std::string bytes = client_->readAll().toStdString();
      if (!filter_) return received(bytes);
      nread_ += bytes;
      // Update can also produce bytes for the peer, such as handshake replies. The empty send
      // writes them out and may add to aread_, so the plain text is taken only afterwards.
      filter_->Update(nread_, nwrite_, awrite_, aread_);
      send({});
      received(aread_);
      aread_.clear();
    });
  });
}

void FramePeer::received(const std::string& plain) {
  pending_ += plain;
  // One read may hold several frames or part of one. A length word of 7 makes a frame of 16 + 7 =
  // 23 bytes; with fewer pending, the rest is awaited.
  while (pending_.size() >= 16) {
    std::size_t size = 16 + wordAt(pending_, 12);
    if (pending_.size() < size) break;
    frames_.push_back(pending_.substr(0, size));
    pending_.erase(0, size);
  }
}

void FramePeer::send(const std::string& bytes) {
  std::string out = bytes;
  if (filter_) {
    awrite_ += bytes;
    filter_->Update(nread_, nwrite_, awrite_, aread_);
    out.swap(nwrite_);
    nwrite_.clear();
  }
  client_->write(out.data(), static_cast<qint64>(out.size()));
  client_->flush();
}

// Needs a frame already received; its kind word, at offset 4, is echoed.
void FramePeer::ack() { send(sealedFrame(wordAt(frames_.back(), 4), -1, "WSP_ACK")); }

void FramePeer::ping() { send(sealedFrame(0, -2, "")); }

void FramePeer::close() { client_->disconnectFromHost(); }

void FramePeer::reset() {
  // Lingering for zero seconds makes the close send a reset instead of an orderly end.
  const linger now{1, 0};
  ::setsockopt(static_cast<int>(client_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
  client_->abort();
}

void FramePeer::closeTls() {
  std::string notice;
  filter_->Shutdown(notice);
  client_->write(notice.data(), static_cast<qint64>(notice.size()));
  client_->flush();
}

}  // namespace serverlink::fixture
