#include "serverlink/transport/tlsfilter.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "serverlink/transport/fatallog.h"

namespace serverlink {
namespace {

// A self-signed certificate made for the test, a server context that presents
// it and a client context that trusts only it.
struct TestContexts {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* cert = X509_new();
  SSL_CTX* server = SSL_CTX_new(TLS_server_method());
  SSL_CTX* client = SSL_CTX_new(TLS_client_method());

  TestContexts() {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("transport test"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    SSL_CTX_use_certificate(server, cert);
    SSL_CTX_use_PrivateKey(server, key);
    X509_STORE_add_cert(SSL_CTX_get_cert_store(client), cert);
    SSL_CTX_set_verify(client, SSL_VERIFY_PEER, nullptr);
  }
  ~TestContexts() {
    SSL_CTX_free(client);
    SSL_CTX_free(server);
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

struct Side {
  explicit Side(bool connecting, SSL_CTX* ctx) : filter(connecting, ctx) {}
  TSSLFilter filter;
  std::string nread, nwrite, awrite, aread;
  int update() { return filter.Update(nread, nwrite, awrite, aread); }
};

class TlsFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    setTransportFatalSink([this](const std::string& line) { fatal.push_back(line); });
  }
  void TearDown() override { setTransportFatalSink({}); }

  // Carries the bytes between the two sides until neither has any to send.
  void pump() {
    for (int round = 0; round < 20; ++round) {
      ASSERT_EQ(client.update(), 0);
      server.nread += client.nwrite;
      client.nwrite.clear();
      ASSERT_EQ(server.update(), 0);
      client.nread += server.nwrite;
      server.nwrite.clear();
      if (client.nread.empty() && server.nread.empty() && client.awrite.empty() &&
          server.awrite.empty())
        return;
    }
    FAIL() << "the two sides never settled";
  }

  TestContexts contexts;
  Side client{true, contexts.client};
  Side server{false, contexts.server};
  std::vector<std::string> fatal;
};

TEST_F(TlsFilter, CarriesBytesBothWaysAfterTheHandshake) {
  client.awrite = "hello over tls";
  pump();
  EXPECT_EQ(server.aread, "hello over tls");

  // More than one read of the scratch buffer in each direction.
  std::string big(200000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  server.awrite = big;
  pump();
  EXPECT_EQ(client.aread, big);
  EXPECT_TRUE(fatal.empty());
}

TEST_F(TlsFilter, IncompleteRecordYieldsNoPlaintext) {
  pump();
  client.awrite = "x";
  ASSERT_EQ(client.update(), 0);
  const std::string record = client.nwrite;
  ASSERT_GT(record.size(), 1u);
  server.nread = record.substr(0, record.size() - 1);
  ASSERT_EQ(server.update(), 0);
  EXPECT_EQ(server.aread, "");
  server.nread += record.substr(record.size() - 1);
  ASSERT_EQ(server.update(), 0);
  EXPECT_EQ(server.aread, "x");
}

TEST_F(TlsFilter, PeerClosingTheSessionIsAClose) {
  pump();
  server.filter.Shutdown(server.nwrite);
  client.nread = server.nwrite;
  EXPECT_EQ(client.update(), TSSLFilter::kPeerClosed);
  EXPECT_TRUE(fatal.empty());
}

TEST_F(TlsFilter, GarbageFromThePeerIsAReadFailure) {
  client.nread = std::string(64, 'G');
  EXPECT_EQ(client.update(), -2);
  ASSERT_EQ(fatal.size(), 1u);
  EXPECT_EQ(fatal[0].rfind("[CLI] ERROR in TSSLFilter.Update(): SSL_read(): ", 0), 0u) << fatal[0];
}

TEST_F(TlsFilter, ClientRefusesAServerItDoesNotTrust) {
  TestContexts stranger;
  Side other{false, stranger.server};
  ASSERT_EQ(client.update(), 0);  // the client hello
  other.nread = client.nwrite;
  ASSERT_EQ(other.update(), 0);
  client.nread = other.nwrite;
  EXPECT_EQ(client.update(), -2);
  ASSERT_FALSE(fatal.empty());
  EXPECT_NE(fatal[0].find("certificate verify failed"), std::string::npos) << fatal[0];
}

}  // namespace
}  // namespace serverlink
