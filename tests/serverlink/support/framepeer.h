#pragma once

#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serverlink/transport/tlsfilter.h"

namespace serverlink::fixture {

// Spins the event loop until `done` holds or `ms` pass; returns `done()`.
bool waitUntil(const std::function<bool()>& done, int ms = 5000);
// Spins the event loop for `ms`, to show that nothing more happens.
void settle(int ms = 100);

// The far end of a channel on loopback: accepts one connection, cuts what it
// receives into frames by their length words, and writes what a test tells it.
// Given a TLS context it speaks TLS as the accepting side.
class FramePeer {
 public:
  explicit FramePeer(SSL_CTX* tls = nullptr);
  quint16 port() const { return server_.serverPort(); }
  bool connected() const { return client_ && client_->state() == QAbstractSocket::ConnectedState; }
  QTcpSocket* client() const { return client_; }

  const std::vector<std::string>& frames() const { return frames_; }
  void send(const std::string& bytes);
  void ack();               // acknowledges the last frame received
  void ping();              // a ping with kind word 0 and no payload
  void close();             // closes the connection from this end
  void reset();             // ends it at once with a reset, as a peer that is gone
  void closeTls();          // sends the TLS close notice

 private:
  void received(const std::string& plain);

  SSL_CTX* tls_;
  std::unique_ptr<TSSLFilter> filter_;
  std::string nread_, nwrite_, awrite_, aread_;
  QTcpServer server_;
  QTcpSocket* client_ = nullptr;
  std::string pending_;
  std::vector<std::string> frames_;
};

}  // namespace serverlink::fixture
