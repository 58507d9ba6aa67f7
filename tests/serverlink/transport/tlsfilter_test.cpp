/*
 * Runs two TSSLFilter objects against each other in memory, with no socket: what one side wants to
 * send is moved by hand into what the other has received. The tests finish a handshake this way,
 * then cut a record short or close the session, or they spoil the handshake itself. Update gives 0
 * while things go well, kPeerClosed for an orderly end and -2 for a failed read.
 */
#include "serverlink/transport/tlsfilter.h"

#include <gtest/gtest.h>

#include "support/fatallogwatch.h"
#include "support/testtls.h"

namespace serverlink {
namespace {

using fixture::TestContexts;

// The first two strings hold TLS bytes from and to the peer, the last two plaintext to send and
// plaintext received. Update takes from the inputs and adds to the outputs.
struct Side {
  explicit Side(bool connecting, SSL_CTX* ctx) : filter(connecting, ctx) {}
  TSSLFilter filter;
  std::string nread, nwrite, awrite, aread;
  int update() { return filter.Update(nread, nwrite, awrite, aread); }
};

class TlsFilter : public ::testing::Test {
 protected:
  // Carries the bytes between the two sides until neither has any to send.
  void pump() {
    for (int round = 0; round < 20; ++round) {
      ASSERT_EQ(client.update(), 0);
      server.nread += client.nwrite;
      client.nwrite.clear();
      ASSERT_EQ(server.update(), 0);
      client.nread += server.nwrite;
      server.nwrite.clear();
      // Plaintext a filter has not taken yet still has to travel, so awrite counts as well.
      if (client.nread.empty() && server.nread.empty() && client.awrite.empty() &&
          server.awrite.empty())
        return;
    }
    FAIL() << "the two sides never settled";
  }

  TestContexts contexts;
  Side client{true, contexts.client};
  Side server{false, contexts.server};
  fixture::FatalLogWatch fatalLog;
};

TEST_F(TlsFilter, CarriesBytesBothWaysAfterTheHandshake) {
  client.awrite = "hello over tls";
  pump();
  EXPECT_EQ(server.aread, "hello over tls");

  // More than one read of the scratch buffer in each direction.
  std::string big(200000, '\0');
  // Steps of 7 run through all 256 byte values, zero included.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  server.awrite = big;
  pump();
  EXPECT_EQ(client.aread, big);
  EXPECT_TRUE(fatalLog.texts().empty());
}

TEST_F(TlsFilter, IncompleteRecordYieldsNoPlaintext) {
  pump();
  // The handshake is over, so nwrite will hold just the record for this byte.
  client.awrite = "x";
  ASSERT_EQ(client.update(), 0);
  const std::string record = client.nwrite;
  ASSERT_GT(record.size(), 1u);
  // A record can be checked and decrypted only when complete, so one missing byte holds all of it
  // back.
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
  EXPECT_TRUE(fatalLog.texts().empty());
}

TEST_F(TlsFilter, GarbageFromThePeerIsAReadFailure) {
  client.nread = std::string(64, 'G');
  EXPECT_EQ(client.update(), -2);
  const auto fatal = fatalLog.texts();
  ASSERT_EQ(fatal.size(), 1u);
  EXPECT_EQ(fatal[0].rfind("[CLI] ERROR in TSSLFilter.Update(): SSL_read(): ", 0), 0u) << fatal[0];
}

TEST_F(TlsFilter, ClientRefusesAServerItDoesNotTrust) {
  // A second set has its own certificates, which the client's context does not know. The flights
  // are moved by hand, since pump() expects 0 from each update.
  TestContexts stranger;
  Side other{false, stranger.server};
  ASSERT_EQ(client.update(), 0);  // the client hello
  other.nread = client.nwrite;
  ASSERT_EQ(other.update(), 0);
  client.nread = other.nwrite;
  EXPECT_EQ(client.update(), -2);
  const auto fatal = fatalLog.texts();
  ASSERT_FALSE(fatal.empty());
  EXPECT_NE(fatal[0].find("certificate verify failed"), std::string::npos) << fatal[0];
}

}  // namespace
}  // namespace serverlink
