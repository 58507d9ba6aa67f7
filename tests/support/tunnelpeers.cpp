/*
 * Runs small TCP servers on the loopback interface, and a client for them, over blocking sockets.
 * One acceptor thread takes the connections and gives each a worker thread, which runs the derived
 * class's serve() and then closes the socket. The descriptors in use stand in a list under a
 * mutex, so that end() can shut them down, which wakes the blocked calls, and then join the
 * threads. The HTTP peers read a request head first, record it if it parses, and carry on any
 * bytes that came after it, as these already belong to the tunnel.
 */
#include "support/tunnelpeers.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace testsupport {

namespace http = ferrolink::http;

// An empty string succeeds without any call, so a peer with no greeting goes straight on.
bool sendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send() may take only a part: of 10 bytes with 4 taken, the next round offers 6 from offset
    // 4. Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and
    // end the whole test program.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// Reads a whole head; `rest` keeps the bytes after it.
bool readHead(int fd, std::string& head, std::string& rest) {
  std::string buffer;
  while (http::headLength(buffer) == 0) {
    // Checked before each read, so the buffer passes the limit by at most one chunk.
    if (buffer.size() > http::kMaxHeadSize) return false;
    char chunk[1024];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  std::size_t length = http::headLength(buffer);
  head = buffer.substr(0, length);
  // One recv() can bring the head and the first tunnel bytes together: with a head of 60 bytes in
  // a buffer of 75, the last 15 go to `rest`.
  rest = buffer.substr(length);
  return true;
}

void echo(int fd) {
  char chunk[16384];
  for (;;) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !sendAll(fd, std::string(chunk, static_cast<std::size_t>(n)))) return;
  }
}

// Both ways until either side ends.
void pump(int a, int b) {
  char chunk[16384];
  for (;;) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // poll() reports POLLHUP and POLLERR unasked, so any event leads to the recv(), whose 0 or
      // -1 then ends the pump.
      if (!fds[i].revents) continue;
      ssize_t n = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
      if (n <= 0 || !sendAll(fds[1 - i].fd, std::string(chunk, static_cast<std::size_t>(n)))) return;
    }
  }
}

int connectTo(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return -1;
  int fd = -1;
  // Tries the addresses in turn until one connects; a refused one puts `fd` back to -1 and the
  // loop goes on. The caller owns the descriptor returned.
  for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(list);
  return fd;
}

int listenOnFreePort(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still 0 here, which makes the kernel pick a free one; getsockname() reads back
  // which.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    std::abort();
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

LoopbackService::LoopbackService() { listener_ = listenOnFreePort(port_); }

LoopbackService::~LoopbackService() { ::close(listener_); }

// Not done in the base constructor, as the threads call serve(), which is pure virtual until the
// derived object exists.
void LoopbackService::begin() { acceptor_ = std::thread(&LoopbackService::acceptLoop, this); }

// The sockets are shut down but not closed, as each worker closes its own. The acceptor is joined
// first because it alone adds to workers_, and the joins happen without the lock because the
// workers need it in untrack(). A second call returns at once.
void LoopbackService::end() {
  {
    std::lock_guard lock(mutex_);
    if (ending_) return;
    ending_ = true;
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  for (std::thread& t : workers_) t.join();
}

void LoopbackService::track(int fd) {
  std::lock_guard lock(mutex_);
  open_.push_back(fd);
  // end() may have gone through the list already and would miss this socket.
  if (ending_) ::shutdown(fd, SHUT_RDWR);
}

// The descriptor must be in the list, as erasing the end iterator is undefined.
void LoopbackService::untrack(int fd) {
  std::lock_guard lock(mutex_);
  open_.erase(std::find(open_.begin(), open_.end(), fd));
}

void LoopbackService::acceptLoop() {
  for (;;) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // A signal, or a client that gave up before it was accepted, does not end the service; other
      // errors do, such as the one after end() shuts the listener down.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Held until the worker is stored, so end() either finds this socket in the list or has set
    // ending_ before it was added.
    std::lock_guard lock(mutex_);
    if (ending_) {
      ::close(fd);
      return;
    }
    ++connections_;
    open_.push_back(fd);
    workers_.emplace_back([this, fd] {
      serve(fd);
      // Before the close, since the kernel may give a closed number to another socket, which end()
      // would then shut down.
      untrack(fd);
      ::close(fd);
    });
  }
}

EchoServer::EchoServer(std::string greeting) : greeting_(std::move(greeting)) { begin(); }

EchoServer::~EchoServer() { end(); }

void EchoServer::serve(int fd) {
  if (sendAll(fd, greeting_)) echo(fd);
}

TunnelEndpoint::TunnelEndpoint(std::string greeting, int status) : greeting_(std::move(greeting)), status_(status) {
  begin();
}

TunnelEndpoint::~TunnelEndpoint() { end(); }

void TunnelEndpoint::serve(int fd) {
  std::string rest;
  auto request = receiveRequest(fd, rest);
  if (!request) return;
  if (request->method != "CONNECT" || status_ != 200) {
    // The wrong method wins over the status: with status 403, a GET gets 405 and a CONNECT gets
    // 403.
    sendAll(fd, http::responseHead(request->method != "CONNECT" ? 405 : status_, "Refused"));
    return;
  }
  // Bytes that came with the request are echoed before any later ones, which keeps their order.
  if (sendAll(fd, http::responseHead(200, "Connection established") + greeting_) && sendAll(fd, rest)) echo(fd);
}

ConnectProxy::ConnectProxy(Options options) : options_(std::move(options)) { begin(); }

ConnectProxy::~ConnectProxy() { end(); }

std::vector<http::RequestHead> HttpPeer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::optional<http::RequestHead> HttpPeer::receiveRequest(int fd, std::string& rest) {
  std::string head;
  if (!readHead(fd, head, rest)) return std::nullopt;
  auto request = http::parseRequestHead(head);
  if (request) {
    std::lock_guard lock(mutex_);
    // Recorded before any answer goes out, so a client that has its answer finds its request in
    // requests().
    requests_.push_back(*request);
  }
  return request;
}

bool HttpPeer::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (requests().size() < n) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

void ConnectProxy::serve(int fd) {
  std::string rest;
  auto request = receiveRequest(fd, rest);
  if (!request) return;
  if (options_.silent) {
    char byte;
    // Holds the connection open until the client closes it or end() shuts it down.
    while (::recv(fd, &byte, 1, 0) > 0) {
    }
    return;
  }
  if (options_.refuseWith) {
    sendAll(fd, http::responseHead(options_.refuseWith, "Refused", {{"Content-Length", "0"}}));
    return;
  }
  const std::string* given = http::findField(request->fields, "Proxy-Authorization");
  if (!options_.requiredAuthorization.empty() && (!given || *given != options_.requiredAuthorization)) {
    sendAll(fd, http::responseHead(407, "Proxy Authentication Required",
                                   {{"Proxy-Authenticate", "Basic realm=\"test\""}, {"Content-Length", "0"}}));
    return;
  }
  auto target = http::parseAuthority(request->target);
  int upstream = -1;
  // A set upstreamPort wins over the target. Another method, or a target that does not parse,
  // leaves -1 and gets the 502.
  if (request->method == "CONNECT" && options_.upstreamPort)
    upstream = connectTo("127.0.0.1", options_.upstreamPort);
  else if (request->method == "CONNECT" && target)
    upstream = connectTo(target->host, target->port);
  if (upstream < 0) {
    sendAll(fd, http::responseHead(502, "Bad Gateway", {{"Content-Length", "0"}}));
    return;
  }
  // pump() waits without a time limit; end() must be able to shut this side down too.
  track(upstream);
  if (sendAll(fd, http::responseHead(200, "Connection established")) && sendAll(upstream, rest)) pump(fd, upstream);
  untrack(upstream);
  ::close(upstream);
}

TestClient::TestClient(int port) : fd_(connectTo("127.0.0.1", port)) {}

TestClient::~TestClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool TestClient::send(const std::string& bytes) { return fd_ >= 0 && sendAll(fd_, bytes); }

std::string TestClient::receive(std::size_t n, std::chrono::milliseconds timeout) {
  std::string out;
  auto until = std::chrono::steady_clock::now() + timeout;
  while (fd_ >= 0 && out.size() < n) {
    // Worked out anew each round, so the time-out covers the whole call and not each read.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[16384];
    ssize_t got = ::recv(fd_, chunk, std::min(sizeof chunk, n - out.size()), 0);
    if (got <= 0) break;
    out.append(chunk, static_cast<std::size_t>(got));
  }
  return out;
}

bool TestClient::waitClosed(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (fd_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    // An error such as a reset counts as closed too; a client that never connected gets false.
    if (got <= 0) return true;
  }
  return false;
}

// The peer reads an end of stream while this side can still receive.
void TestClient::closeWrite() { ::shutdown(fd_, SHUT_WR); }

}  // namespace testsupport
