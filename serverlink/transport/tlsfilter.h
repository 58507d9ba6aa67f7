#pragma once

#include <openssl/ssl.h>

#include <string>
#include <vector>

namespace serverlink {

// TLS over two memory buffers, so the socket stays in charge of every network
// read and write. Built only when the channel is given a TLS context.
class TSSLFilter {
 public:
  static constexpr int kPeerClosed = -3;

  // `connecting` picks the client side; the context is borrowed. Throws
  // foundation::Error when the session cannot be made.
  TSSLFilter(bool connecting, SSL_CTX* context);
  ~TSSLFilter();
  TSSLFilter(const TSSLFilter&) = delete;
  TSSLFilter& operator=(const TSSLFilter&) = delete;

  // Feeds network input, encrypts waiting plaintext, collects decrypted
  // plaintext and network output; each argument is changed in place. Returns 0,
  // -1 when writing failed, -2 when reading failed, kPeerClosed when the peer
  // closed the TLS session.
  int Update(std::string& nread, std::string& nwrite, std::string& awrite, std::string& aread);

  // True when the result of a read or write is a success or only wants more
  // data; otherwise false with the reason in `error`.
  bool SSL_Check(int result, std::string& error);

  // Ends the session: the close notice is appended to `nwrite`.
  void Shutdown(std::string& nwrite);

 private:
  void drainOutput(std::string& nwrite);
  void logFatal(const std::string& text) const;

  SSL* ssl = nullptr;
  BIO* rbio = nullptr;  // network bytes in
  BIO* wbio = nullptr;  // network bytes out
  std::vector<char> readto;
  std::string srvcli;
};

}  // namespace serverlink
