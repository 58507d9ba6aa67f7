/*
 * Makes a matching pair of OpenSSL contexts in memory, so TLS tests need no certificate files.
 * Key, certificate and contexts are created by the member initializers, and the constructor then
 * fills in the certificate, signs it and installs it on both sides.
 */
#pragma once

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace serverlink::fixture {

// A self-signed certificate made for the test, a server context that presents
// it and a client context that trusts only it.
struct TestContexts {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* cert = X509_new();
  SSL_CTX* server = SSL_CTX_new(TLS_server_method());
  SSL_CTX* client = SSL_CTX_new(TLS_client_method());

  TestContexts() {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Validity starts a minute in the past and ends an hour ahead, so a small clock step back does
    // not make the certificate invalid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("transport test"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    // The signature covers the fields set above, so any change to them must come before this call.
    X509_sign(cert, key, EVP_sha256());
    SSL_CTX_use_certificate(server, cert);
    SSL_CTX_use_PrivateKey(server, key);
    X509_STORE_add_cert(SSL_CTX_get_cert_store(client), cert);
    SSL_CTX_set_verify(client, SSL_VERIFY_PEER, nullptr);
  }
  TestContexts(const TestContexts&) = delete;
  TestContexts& operator=(const TestContexts&) = delete;
  ~TestContexts() {
    // The contexts hold their own references to the certificate and key, so each free here
    // releases just the struct's own.
    SSL_CTX_free(client);
    SSL_CTX_free(server);
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

}  // namespace serverlink::fixture
