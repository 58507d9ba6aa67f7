#pragma once

// Loopback peers for tests of the tunnel: an echo server, the server's HTTP
// port that opens a tunnel on CONNECT, and a CONNECT proxy with optional Basic
// authentication. Each takes a free port on 127.0.0.1, serves every connection
// on a thread of its own, and closes and joins everything when destroyed.

#include "ferrolink/httphead.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

using namespace std::chrono_literals;

class LoopbackService {
 public:
  virtual ~LoopbackService();
  LoopbackService(const LoopbackService&) = delete;
  LoopbackService& operator=(const LoopbackService&) = delete;

  int port() const { return port_; }
  int connections() const { return connections_.load(); }

 protected:
  LoopbackService();
  // Called at the end of the derived constructor, and first in its destructor.
  void begin();
  void end();
  virtual void serve(int fd) = 0;
  // Sockets a peer opens itself, so that end() unblocks them too.
  void track(int fd);
  void untrack(int fd);

 private:
  void acceptLoop();

  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<int> open_;
  bool ending_ = false;
};

// Sends `greeting` on every connection, then echoes what it receives.
class EchoServer : public LoopbackService {
 public:
  explicit EchoServer(std::string greeting = {});
  ~EchoServer() override;

 private:
  void serve(int fd) override;
  const std::string greeting_;
};

// A peer that first reads an HTTP request, and keeps the heads it received.
class HttpPeer : public LoopbackService {
 public:
  std::vector<ferrolink::http::RequestHead> requests();
  // Waits until at least n requests arrived.
  bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout = 5s);

 protected:
  // The request at the start of the connection; `rest` keeps what followed it.
  std::optional<ferrolink::http::RequestHead> receiveRequest(int fd, std::string& rest);

 private:
  std::mutex mutex_;
  std::vector<ferrolink::http::RequestHead> requests_;
};

// The server's HTTP port: answers a CONNECT with `status` and, on 200, sends
// `greeting` in the same segment as its head and then echoes.
class TunnelEndpoint : public HttpPeer {
 public:
  explicit TunnelEndpoint(std::string greeting = {}, int status = 200);
  ~TunnelEndpoint() override;

 private:
  void serve(int fd) override;
  const std::string greeting_;
  const int status_;
};

// An HTTP proxy for CONNECT. With a required authorization, a request without
// exactly that Proxy-Authorization value gets 407 and the connection closes.
class ConnectProxy : public HttpPeer {
 public:
  struct Options {
    std::string requiredAuthorization;  // e.g. "Basic YWxp..."; empty: none asked
    int refuseWith = 0;                 // answer every request with this status
    bool silent = false;                // read the request, never answer
    int upstreamPort = 0;               // carry every tunnel to 127.0.0.1 here, whatever its target
  };
  explicit ConnectProxy(Options options);
  ConnectProxy() : ConnectProxy(Options{}) {}
  ~ConnectProxy() override;

 private:
  void serve(int fd) override;
  const Options options_;
};

// A blocking client of a loopback port.
class TestClient {
 public:
  explicit TestClient(int port);
  ~TestClient();
  bool connected() const { return fd_ >= 0; }
  bool send(const std::string& bytes);
  // Up to n bytes; fewer when the peer closed or the time-out passed.
  std::string receive(std::size_t n, std::chrono::milliseconds timeout = 5s);
  // True when the peer closes (after any bytes still in flight) within the time-out.
  bool waitClosed(std::chrono::milliseconds timeout = 5s);
  void closeWrite();

 private:
  int fd_ = -1;
};

// Writes every byte to a socket; false when the peer is gone.
bool sendAll(int fd, const std::string& bytes);

}  // namespace testsupport
