// The HTTP port: a CONNECT opens a tunnel that carries the transport as the
// main port does; anything else is refused.

#include "ferrolink/httphead.h"
#include "serverlink/transport/frame.h"
#include "support/rawclient.h"
#include "support/serverfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace servertest;
using namespace serverlink;
namespace http = ferrolink::http;

class HttpPort : public testing::Test {
 protected:
  void SetUp() override {
    conference::ServerOptions options = QuietOptions();
    options.httpTunnel = true;
    server = StartServer(options);
    ASSERT_TRUE(server);
    ASSERT_NE(server->httpPort(), 0);
    ASSERT_NE(server->httpPort(), server->port());
    client = std::make_unique<RawClient>(server->httpPort());
  }

  // The response head, read byte by byte so nothing after it is taken.
  std::optional<http::ResponseHead> Response() {
    std::string head;
    while (http::headLength(head) == 0) {
      const auto byte = client->NextBytes(1);
      if (!byte) return std::nullopt;
      head += *byte;
    }
    return http::parseResponseHead(head);
  }

  std::unique_ptr<conference::ConferenceServer> server;
  std::unique_ptr<RawClient> client;
};

TEST_F(HttpPort, OpensATunnelThatCarriesASignIn) {
  // The first frame rides in the same segment as the request head.
  TwspTXpacket packet;
  packet.Msg = client->codec().Payload(conference::Wire(*SignInRequest("bob", "builder")));
  client->Write(http::connectRequest("talk.example.com", 8014) + wspWriteFrame(packet, 0, true));
  const auto response = Response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  const auto reply = client->Next<TMessageKOVE_AUTH_REPLY>();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Result(), 0);
  EXPECT_EQ(server->User("bob")->connections, 1);
}

struct RefusalCase {
  std::string request;
  int status;
};

class HttpRefusal : public HttpPort, public testing::WithParamInterface<RefusalCase> {};

TEST_P(HttpRefusal, AnswersAndCloses) {
  client->Write(GetParam().request);
  const auto response = Response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, GetParam().status);
  EXPECT_TRUE(client->WaitClosed());
}

INSTANTIATE_TEST_SUITE_P(HttpPort, HttpRefusal,
                         testing::Values(RefusalCase{"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
                                         RefusalCase{"hello there\r\n\r\n", 400},
                                         RefusalCase{std::string(9000, 'a'), 400}));

}  // namespace
