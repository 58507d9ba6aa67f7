#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

class QTcpSocket;

namespace conference {

// A connection to the server's HTTP port until it becomes a tunnel: the agent
// (through its tunnel library, possibly through a proxy) asks with CONNECT;
// after the answer 200 the connection carries the transport exactly as the
// main port does. Anything else is answered with an HTTP error and closed.
class HttpTunnelGate : public QObject {
  Q_OBJECT

 public:
  HttpTunnelGate(QTcpSocket* socket, std::chrono::milliseconds timeout, QObject* parent = nullptr);

  // The socket is handed over (it is no longer the gate's), with the bytes
  // that followed the request head.
  std::function<void(QTcpSocket* socket, const std::string& rest)> onTunnel;
  std::function<void(const std::string& line)> onLog;

 private:
  void Readable();
  void Refuse(int status, const char* reason, const std::string& why);

  QTcpSocket* socket_;
  std::string received_;
  QTimer timer_;
  bool answered_ = false;
};

}  // namespace conference
