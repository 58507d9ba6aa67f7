/*
 * Builds the connection to the server in one of three ways, each a longer chain of the same steps.
 * Direct mode is a plain TCP connection; HTTP mode adds a CONNECT exchange with the server's HTTP
 * port; proxy mode first sends a CONNECT to the proxy and then repeats the HTTP exchange inside
 * the tunnel it opened. A Tunnel is passed by value from step to step with its socket and any
 * bytes read too far, and a step that fails returns a new one with an error code and text.
 * modesToTry gives the order in which automatic mode attempts the three.
 */
#include "ferrolink/tunnel.h"

#include "ferrolink/ferrolink.h"
#include "ferrolink/httphead.h"
#include "foundation/base64.h"

#include <optional>

namespace ferrolink {

namespace {

// A nonzero error is what marks a Tunnel as failed; callers test it before using the socket.
Tunnel failure(int code, std::string text) {
  Tunnel t;
  t.error = code;
  t.text = std::move(text);
  return t;
}

std::string named(const Endpoint& e) { return http::authority(e.host, e.port); }

Tunnel connectFirstHop(const Endpoint& e, const char* what, TunnelContext& context) {
  ConnectResult r = connectTcp(e.host, e.port, context.connectTimeout, context.cancel);
  Tunnel t;
  if (r.socket.valid()) {
    t.socket = std::move(r.socket);
    return t;
  }
  // A cancelled lookup comes back with `resolved` set, so it falls through to the connect error
  // below.
  if (!r.resolved) return failure(RPROXY_ERR_RESOLVE, "Impossible to resolve " + e.host + ": " + r.failure);
  return failure(RPROXY_ERR_CONNECT, std::string(what) + " " + named(e) + " not reachable: " + r.failure);
}

std::string describe(IoStatus status) {
  switch (status) {
    case IoStatus::Closed: return "closed the connection";
    case IoStatus::TimedOut: return "did not answer in time";
    case IoStatus::Cancelled: return "was left: stopped";
    case IoStatus::TooLong: return "sent a head without end";
    default: return "failed";
  }
}

struct Answer {
  IoStatus status = IoStatus::Failed;
  std::optional<http::ResponseHead> head;
};

// Sends a CONNECT head on the tunnel's socket and reads the answer's head;
// what follows the head stays in t.pending.
Answer exchange(Tunnel& t, const std::string& request, TunnelContext& context) {
  // One deadline covers sending and reading: time spent on the request is taken from the time for
  // the answer.
  Clock::time_point deadline = Clock::now() + context.headTimeout;
  Answer a;
  a.status = sendAll(t.socket.fd(), request, deadline, context.cancel);
  if (a.status != IoStatus::Ok) return a;
  std::string head;
  a.status = readHead(t.socket.fd(), t.pending, head, deadline, context.cancel);
  // May leave `head` empty with the status still Ok, when the bytes form a head but not a valid
  // HTTP answer. Callers therefore test the status first and the head second.
  if (a.status == IoStatus::Ok) a.head = http::parseResponseHead(head);
  return a;
}

std::string statusText(const http::ResponseHead& head) {
  return std::to_string(head.status) + (head.reason.empty() ? "" : " " + head.reason);
}

http::Field userAgent() { return {"User-Agent", std::string("Ferrolink/") + kVersion}; }

// The exchange with the server's HTTP port, on a connection that reaches it.
Tunnel openAtHttpPort(Tunnel t, const Settings& settings, TunnelContext& context) {
  // The CONNECT names the HTTP port's own address, whether the connection reaches it directly or
  // through a proxy. Bytes that already followed the proxy's head are still in t.pending and are
  // read first.
  Answer a = exchange(t, http::connectRequest(settings.http.host, settings.http.port, {userAgent()}), context);
  std::string where = "Tunnel at " + named(settings.http) + ": ";
  if (a.status != IoStatus::Ok) return failure(RPROXY_ERR_SERVER, where + "the server " + describe(a.status));
  if (!a.head) return failure(RPROXY_ERR_SERVER, where + "the server does not answer in HTTP");
  // Only 200 counts as open; other 2xx answers are refused too.
  if (a.head->status != 200) return failure(RPROXY_ERR_SERVER, where + "refused with " + statusText(*a.head));
  context.log(where + "open", RPROXY_LOG_DEBUG);
  return t;
}

// With these statuses the proxy itself works but could not reach the target, so the error is put
// on the server and not on the proxy.
bool gatewayFailure(int status) { return status == 502 || status == 503 || status == 504; }

Tunnel openThroughProxy(const Settings& settings, TunnelContext& context) {
  // A copy: credentials entered during the retry stay in this call and are not written back to the
  // context.
  Credentials credentials = context.credentials;
  std::string proxy = "Proxy " + named(settings.proxy);
  // At most two rounds. A first 407 asks for credentials and goes round again; a second 407 finds
  // `retried` set and ends as an authentication failure.
  for (bool retried = false;; retried = true) {
    // A fresh connection for the retry: a proxy may close after its 407.
    Tunnel t = connectFirstHop(settings.proxy, "Proxy", context);
    if (t.error) return t;
    http::Fields fields{userAgent()};
    if (!credentials.empty())
      fields.push_back({"Proxy-Authorization", "Basic " + B64Encode(credentials.user + ":" + credentials.password)});
    Answer a = exchange(t, http::connectRequest(settings.http.host, settings.http.port, fields), context);
    if (a.status != IoStatus::Ok) return failure(RPROXY_ERR_PROXY, proxy + " " + describe(a.status));
    if (!a.head) return failure(RPROXY_ERR_PROXY, proxy + " does not answer in HTTP");
    int status = a.head->status;
    if (status == 200) {
      context.log(proxy + ": tunnel to " + named(settings.http) + " open", RPROXY_LOG_DEBUG);
      return openAtHttpPort(std::move(t), settings, context);
    }
    if (status == 407 && !retried && context.askCredentials) {
      context.log(proxy + " asks for credentials", RPROXY_LOG_INFO);
      credentials = context.askCredentials(settings.proxy.host, credentials);
      // Asking may take long, and the operation may have been stopped meanwhile; this is checked
      // before another connection is opened.
      if (context.cancel.cancelled()) return failure(RPROXY_ERR_GENERIC, proxy + ": stopped");
      // Empty credentials mean that none were given, so the 407 is reported below without a second
      // attempt.
      if (!credentials.empty()) continue;
    }
    if (status == 407) return failure(RPROXY_ERR_PROXY_AUTH, "Proxy authentication failed");
    if (gatewayFailure(status))
      return failure(RPROXY_ERR_SERVER, proxy + " cannot reach " + named(settings.http) + ": " + statusText(*a.head));
    return failure(RPROXY_ERR_PROXY, proxy + " refused the tunnel: " + statusText(*a.head));
  }
}

}  // namespace

std::vector<int> modesToTry(const Settings& settings) {
  // A mode chosen explicitly is tried even if its endpoint is not usable.
  if (settings.mode != RPROXY_MODE_AUTO) return {settings.mode};
  std::vector<int> modes;
  if (settings.direct.usable()) modes.push_back(RPROXY_MODE_DIRECT);
  if (settings.http.usable()) modes.push_back(RPROXY_MODE_HTTP);
  // The proxy needs the HTTP endpoint as its target. With direct unusable and the other two
  // usable, the result is HTTP, then HTTP proxy; with nothing usable it is empty.
  if (settings.http.usable() && settings.proxy.usable()) modes.push_back(RPROXY_MODE_HTTP_PROXY);
  return modes;
}

// The result refers into `settings`, which must outlive it. Modes other than direct and proxy,
// automatic included, give the HTTP endpoint.
const Endpoint& firstHop(const Settings& settings, int mode) {
  if (mode == RPROXY_MODE_DIRECT) return settings.direct;
  if (mode == RPROXY_MODE_HTTP_PROXY) return settings.proxy;
  return settings.http;
}

const char* modeName(int mode) {
  switch (mode) {
    case RPROXY_MODE_DIRECT: return "direct";
    case RPROXY_MODE_HTTP: return "HTTP";
    case RPROXY_MODE_HTTP_PROXY: return "HTTP proxy";
    default: return "automatic";
  }
}

Tunnel openTunnel(int mode, const Settings& settings, TunnelContext& context) {
  switch (mode) {
    case RPROXY_MODE_DIRECT: return connectFirstHop(settings.direct, "Server", context);
    case RPROXY_MODE_HTTP: {
      Tunnel t = connectFirstHop(settings.http, "Server", context);
      return t.error ? std::move(t) : openAtHttpPort(std::move(t), settings, context);
    }
    case RPROXY_MODE_HTTP_PROXY: return openThroughProxy(settings, context);
    // Automatic mode ends up here as well: callers pass one concrete mode at a time, as modesToTry
    // lists them.
    default: return failure(RPROXY_ERR_GENERIC, "Unknown connection mode " + std::to_string(mode));
  }
}

}  // namespace ferrolink
