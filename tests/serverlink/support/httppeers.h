#pragma once

// Loopback HTTP peers for the update check: a service that answers every GET
// with one reply, and a plain HTTP proxy that wants Basic authentication and
// carries absolute-form GETs to their origin; it refuses any other scheme
// with 403, since it cannot complete its handshake.

#include "support/tunnelpeers.h"

#include <atomic>
#include <string>
#include <vector>

namespace testsupport {

class HttpResponder : public HttpPeer {
 public:
  explicit HttpResponder(std::string body, int status = 200);
  ~HttpResponder() override;

 private:
  void serve(int fd) override;
  const std::string body_;
  const int status_;
};

class BasicAuthProxy : public HttpPeer {
 public:
  // `offers` are the Proxy-Authenticate values of a 407, one field each.
  BasicAuthProxy(std::string user, std::string password,
                 std::vector<std::string> offers = {"Basic realm=\"quorvane proxy\""});
  ~BasicAuthProxy() override;

  // Requests answered 407, and requests carried to their origin.
  int refused() const { return refused_.load(); }
  int forwarded() const { return forwarded_.load(); }

 private:
  void serve(int fd) override;
  const std::string authorization_;
  const std::vector<std::string> offers_;
  std::atomic<int> refused_{0};
  std::atomic<int> forwarded_{0};
};

}  // namespace testsupport
