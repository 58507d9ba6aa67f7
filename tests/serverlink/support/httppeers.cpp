/*
 * Serves single HTTP exchanges on loopback sockets: one peer sends a fixed reply, the other checks
 * proxy credentials and relays a GET to its origin. Both read the request with receiveRequest and
 * answer through reply, which announces that the connection closes. The proxy checks credentials
 * before it looks at the target, so a malformed request without them gets 407 and not 400.
 */
#include "support/httppeers.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

namespace http = ferrolink::http;

namespace {

// The caller owns the returned descriptor and closes it; -1 means that no connection was made.
int connectToLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything until the peer closes.
void relayAll(int from, int to) {
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::recv(from, chunk, sizeof chunk, 0);
    // A signal may interrupt the read without ending the stream, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !sendAll(to, std::string(chunk, static_cast<std::size_t>(n)))) return;
  }
}

std::string reply(int status, const std::string& body, http::Fields fields = {}) {
  fields.push_back({"Content-Length", std::to_string(body.size())});
  fields.push_back({"Connection", "close"});
  return http::responseHead(status, status == 200 ? "OK" : "Not OK", fields) + body;
}

}  // namespace

// begin comes last in the constructor and end is called from this class's destructor, so that the
// serve override and the members it reads exist for as long as requests may arrive.
HttpResponder::HttpResponder(std::string body, int status) : body_(std::move(body)), status_(status) { begin(); }

HttpResponder::~HttpResponder() { end(); }

void HttpResponder::serve(int fd) {
  std::string rest;
  if (receiveRequest(fd, rest)) sendAll(fd, reply(status_, body_));
}

BasicAuthProxy::BasicAuthProxy(std::string user, std::string password, std::vector<std::string> offers)
    : authorization_("Basic " + QByteArray::fromStdString(user + ":" + password).toBase64().toStdString()),
      offers_(std::move(offers)) {
  begin();
}

BasicAuthProxy::~BasicAuthProxy() { end(); }

void BasicAuthProxy::serve(int fd) {
  std::string rest;
  const auto request = receiveRequest(fd, rest);
  if (!request) return;
  const std::string* given = http::findField(request->fields, "Proxy-Authorization");
  if (given && !given->starts_with("Basic ")) {
    // It cannot complete another scheme's handshake.
    sendAll(fd, reply(403, {}));
    return;
  }
  // The whole field is compared with the value built in the constructor: user "u" with password
  // "p" must send "Basic dTpw".
  if (!given || *given != authorization_) {
    ++refused_;
    http::Fields offers;
    for (const std::string& offer : offers_) offers.push_back({"Proxy-Authenticate", offer});
    sendAll(fd, reply(407, {}, offers));
    return;
  }
  // Only absolute-form targets on loopback: "http://127.0.0.1:<port><path>".
  const std::string prefix = "http://127.0.0.1:";
  const std::size_t slash = request->target.find('/', prefix.size());
  if (request->method != "GET" || request->target.rfind(prefix, 0) != 0 || slash == std::string::npos) {
    sendAll(fd, reply(400, {}));
    return;
  }
  const int origin = connectToLoopback(std::stoi(request->target.substr(prefix.size(), slash - prefix.size())));
  if (origin < 0) {
    sendAll(fd, reply(502, {}));
    return;
  }
  track(origin);
  ++forwarded_;
  const std::string path = request->target.substr(slash);
  // The origin gets a newly written request, so the client's fields, the proxy credentials among
  // them, stay here. Asking it to close lets relayAll take the end of the stream as the end of the
  // reply.
  if (sendAll(origin, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"))
    relayAll(origin, fd);
  // Untracked before it is closed, since the system may give the same number to another socket
  // right after.
  untrack(origin);
  ::close(origin);
}

}  // namespace testsupport
