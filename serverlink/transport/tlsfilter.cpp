/*
 * Runs one TLS session entirely in memory. Update moves received bytes into rbio, lets OpenSSL
 * encrypt the waiting plaintext and decrypt what has arrived, and then empties wbio into the
 * caller's output, which the caller must send. The handshake advances inside the same calls, so
 * output can appear without any plaintext. The decrypting loop and drainOutput share the buffer
 * readto, each copying its bytes out before the next read.
 */
#include "serverlink/transport/tlsfilter.h"

#include <openssl/err.h>

#include "foundation/error.h"
#include "serverlink/transport/fatallog.h"

namespace serverlink {
namespace {

constexpr int kChunk = 65535;

// Takes the oldest entry off OpenSSL's error queue, which belongs to the calling thread; later
// entries stay there.
std::string firstQueuedError(const char* fallback) {
  unsigned long code = ERR_get_error();
  if (code == 0) return fallback;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

TSSLFilter::TSSLFilter(bool connecting, SSL_CTX* context) : readto(65536) {
  ERR_clear_error();
  ssl = context ? SSL_new(context) : nullptr;
  if (!ssl) throw foundation::Error(firstQueuedError("no TLS context"));
  rbio = BIO_new(BIO_s_mem());
  wbio = BIO_new(BIO_s_mem());
  // The session does not own the buffers yet and a throwing constructor runs no destructor, so all
  // three are released by hand; BIO_free accepts null.
  if (!rbio || !wbio) {
    BIO_free(rbio);
    BIO_free(wbio);
    SSL_free(ssl);
    throw foundation::Error(firstQueuedError("BIO_new failed"));
  }
  // Plaintext waits in a growing string, so a retried write may see it moved
  // and longer.
  SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (connecting) {
    SSL_set_connect_state(ssl);
  } else {
    SSL_set_options(ssl, SSL_OP_NO_TICKET);
    SSL_set_accept_state(ssl);
  }
  // From here the session owns both buffers, and SSL_free in the destructor releases them too.
  SSL_set_bio(ssl, rbio, wbio);
  srvcli = connecting ? "[CLI]" : "[SRV]";
}

TSSLFilter::~TSSLFilter() { SSL_free(ssl); }

void TSSLFilter::logFatal(const std::string& text) const { transportFatal(srvcli + text); }

bool TSSLFilter::SSL_Check(int result, std::string& error) {
  switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_NONE:
    // Wanting to read only means rbio has run dry; the next network bytes let the call go on.
    case SSL_ERROR_WANT_READ:
      error.clear();
      return true;
    case SSL_ERROR_SSL:
      error = firstQueuedError("SSL_ERROR_SSL");
      return false;
    case SSL_ERROR_SYSCALL:
      error = firstQueuedError("SSL_ERROR_SYSCALL");
      return false;
    case SSL_ERROR_ZERO_RETURN:
      // The peer closed the session: an end, not a success.
      error = "SSL_ERROR_ZERO_RETURN";
      return false;
    default:
      error.clear();
      return true;
  }
}

int TSSLFilter::Update(std::string& nread, std::string& nwrite, std::string& awrite,
                       std::string& aread) {
  std::string error;
  if (!nread.empty()) {
    int taken = BIO_write(rbio, nread.data(), static_cast<int>(nread.size()));
    if (taken > 0)
      nread.erase(0, static_cast<std::size_t>(taken));
    else if (!BIO_should_retry(rbio))
      logFatal(" ERROR in TSSLFilter.Update(): BIO_write(): " + firstQueuedError("failed"));
  }

  if (!awrite.empty()) {
    // SSL_get_error also looks at the error queue, so a stale entry could turn a mere wait into a
    // failure.
    ERR_clear_error();
    int written = SSL_write(ssl, awrite.data(), static_cast<int>(awrite.size()));
    if (!SSL_Check(written, error)) {
      logFatal(" ERROR in TSSLFilter.Update(): SSL_write(): " + error);
      return -1;
    }
    // During the handshake nothing is accepted, and the plaintext stays in awrite for the next
    // Update.
    if (written > 0) awrite.erase(0, static_cast<std::size_t>(written));
  }

  for (;;) {
    ERR_clear_error();
    // This read also drives the handshake, which is why a client's Update with four empty strings
    // produces its first message.
    int got = SSL_read(ssl, readto.data(), kChunk);
    if (got > 0) {
      aread.append(readto.data(), static_cast<std::size_t>(got));
      continue;
    }
    // Tested ahead of SSL_Check, which would count the peer's close as a failure and have it
    // logged.
    if (SSL_get_error(ssl, got) == SSL_ERROR_ZERO_RETURN) {
      drainOutput(nwrite);
      return kPeerClosed;
    }
    if (!SSL_Check(got, error)) {
      logFatal(" ERROR in TSSLFilter.Update(): SSL_read(): " + error);
      return -2;
    }
    break;
  }

  // Drained last, since the write and the read can both leave records in wbio.
  drainOutput(nwrite);
  return 0;
}

void TSSLFilter::Shutdown(std::string& nwrite) {
  ERR_clear_error();
  // Called once, without waiting for the peer's own close notice.
  SSL_shutdown(ssl);
  drainOutput(nwrite);
}

void TSSLFilter::drainOutput(std::string& nwrite) {
  for (;;) {
    int got = BIO_read(wbio, readto.data(), kChunk);
    if (got > 0) {
      nwrite.append(readto.data(), static_cast<std::size_t>(got));
      continue;
    }
    // An empty memory buffer asks for a retry, which is the normal end of this loop.
    if (!BIO_should_retry(wbio))
      logFatal(" ERROR in TSSLFilter.Update(): BIO_read(): " + firstQueuedError("failed"));
    return;
  }
}

}  // namespace serverlink
