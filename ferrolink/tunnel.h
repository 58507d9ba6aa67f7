#pragma once

// Opening one connection to the server by one mode: directly, through the
// server's HTTP port, or through an HTTP proxy and then the HTTP port.

#include "ferrolink/socketio.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ferrolink {

inline constexpr char kVersion[] = "1.0.0";

struct Endpoint {
  std::string host;
  int port = -1;
  bool usable() const { return !host.empty() && port > 0 && port <= 65535; }
};

struct Credentials {
  std::string user;
  std::string password;
  bool empty() const { return user.empty(); }
};

// What RProxy_Init was given.
struct Settings {
  Endpoint direct;
  Endpoint http;
  Endpoint proxy;
  Credentials proxyCredentials;
  int mode = 0;
  bool proxyAuth = false;
  int instanceValue = 0;
};

// The modes a probe tries, in order: the configured one, or for the automatic
// mode each of direct, HTTP and proxy whose endpoints were given.
std::vector<int> modesToTry(const Settings& settings);

// The endpoint a mode reaches first: what the connect callback reports.
const Endpoint& firstHop(const Settings& settings, int mode);

const char* modeName(int mode);

struct TunnelContext {
  explicit TunnelContext(const Canceller& c) : cancel(c) {}

  const Canceller& cancel;
  std::function<void(const std::string& text, int level)> log;
  // Sent to the proxy from the first request on; empty: none.
  Credentials credentials;
  // Called once when the proxy answers 407 to `tried`; gives the credentials
  // to retry with (empty: give up).
  std::function<Credentials(const std::string& proxyName, const Credentials& tried)> askCredentials;
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::milliseconds headTimeout{10000};
};

struct Tunnel {
  Socket socket;
  std::string pending;  // bytes of the server that arrived with its head
  int error = 0;        // an RPROXY_ERR_ code when the socket is not valid
  std::string text;
};

Tunnel openTunnel(int mode, const Settings& settings, TunnelContext& context);

}  // namespace ferrolink
