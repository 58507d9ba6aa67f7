#include "support/libraryinstance.h"
#include "support/tunnelpeers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace ferrolinktest;
using testsupport::ConnectProxy;
using testsupport::EchoServer;
using testsupport::TestClient;
using testsupport::TunnelEndpoint;

// Sends a large payload while reading its echo, so neither side waits on a
// full buffer of the other.
void expectEcho(TestClient& client, std::size_t size) {
  const std::string bytes = payload(size);
  std::thread writer([&] { EXPECT_TRUE(client.send(bytes)); });
  std::string back = client.receive(bytes.size(), 20s);
  writer.join();
  EXPECT_EQ(back.size(), bytes.size());
  EXPECT_TRUE(back == bytes) << "the echo differs from what was sent";
}

class Relay : public LibraryTest {
 protected:
  EchoServer echo_{"HELLO"};
  TunnelEndpoint endpoint_{"HELLO"};
  ConnectProxy proxy_;
  // alice:s3cret
  ConnectProxy asking_{ConnectProxy::Options{.requiredAuthorization = "Basic YWxpY2U6czNjcmV0"}};
  int closedPort_ = testsupport::freeLoopbackPort();
};

TEST_F(Relay, CarriesBytesBothWaysInEveryMode) {
  const Hop endpoint{"127.0.0.1", endpoint_.port()};
  struct Case {
    const char* name;
    InitArgs args;
    int mode;  // the one the tunnel uses
  };
  const Case cases[] = {
      {"direct", {.mode = 1, .direct = {"127.0.0.1", echo_.port()}}, 1},
      {"HTTP", {.mode = 2, .http = endpoint}, 2},
      {"proxy", {.mode = 3, .http = endpoint, .proxy = {"127.0.0.1", proxy_.port()}}, 3},
      {"proxy with Basic authentication",
       {.mode = 3,
        .http = endpoint,
        .proxy = {"127.0.0.1", asking_.port()},
        .proxyUser = "alice",
        .proxyPassword = "s3cret",
        .proxyAuth = 1},
       3},
      {"auto, direct closed", {.mode = 4, .direct = {"127.0.0.1", closedPort_}, .http = endpoint}, 2},
  };
  for (const LibraryInstance* lib : kBoth) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(lib->name) + ": " + c.name);
      Recorder recorder(*lib);
      ASSERT_EQ(initInstance(*lib, c.args), 0);
      ASSERT_EQ(lib->checkConn(), 1);
      ASSERT_EQ(lib->start(), 1);

      TestClient client(listenPort(*lib));
      ASSERT_TRUE(client.connected());
      // The greeting arrives in the same segment as the tunnel's head (or
      // first, directly) and must not be lost.
      EXPECT_EQ(client.receive(5), "HELLO");
      expectEcho(client, 1 << 20);
      EXPECT_TRUE(recorder.waitFor([&] { return !recorder.wqpConnects().empty(); }));
      EXPECT_EQ(recorder.wqpConnects(), std::vector<int>{c.mode});
      EXPECT_EQ(recorder.disconnects(), 0);

      // Our half-close reaches the server, whose close comes back.
      client.closeWrite();
      EXPECT_TRUE(client.waitClosed());
      EXPECT_TRUE(recorder.waitFor([&] { return recorder.disconnects() == 1; }));
      EXPECT_TRUE(recorder.errors().empty());
    }
  }
}

TEST_F(Relay, AfterTheProxyPromptTheConnectionAuthenticatesItself) {
  Recorder recorder(kFirst);
  ASSERT_EQ(initInstance(kFirst, {.mode = 3,
                                  .http = {"127.0.0.1", endpoint_.port()},
                                  .proxy = {"127.0.0.1", asking_.port()}}),
            0);
  recorder.onProxyLogin = [](const Recorder::Login&) { kFirst.initProxyLogin("127.0.0.1", "alice", "s3cret"); };
  ASSERT_EQ(kFirst.checkConn(), 1);
  ASSERT_EQ(kFirst.start(), 1);
  TestClient client(listenPort(kFirst));
  EXPECT_EQ(client.receive(5), "HELLO");
  expectEcho(client, 4096);
  EXPECT_EQ(recorder.logins().size(), 1u);
}

TEST_F(Relay, StopEndsCarriedConnections) {
  Recorder recorder(kFirst);
  ASSERT_EQ(initInstance(kFirst, {.mode = 2, .http = {"127.0.0.1", endpoint_.port()}}), 0);
  ASSERT_EQ(kFirst.start(), 1);
  TestClient client(listenPort(kFirst));
  EXPECT_EQ(client.receive(5), "HELLO");

  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(kFirst.stop(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_TRUE(client.waitClosed(2s));
  int events = recorder.events();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(recorder.events(), events);
  // The listener is gone with it.
  EXPECT_FALSE(TestClient(listenPort(kFirst)).connected());
}

TEST_F(Relay, StopFromACarriedConnectionsCallback) {
  Recorder recorder(kFirst);
  ASSERT_EQ(initInstance(kFirst, {.mode = 1, .direct = {"127.0.0.1", echo_.port()}}), 0);
  std::atomic<int> carried{0};
  recorder.onWQPConnect = [&carried] {
    if (carried++ == 0) {
      EXPECT_EQ(kFirst.stop(), 1);
    }
  };
  ASSERT_EQ(kFirst.start(), 1);
  TestClient client(listenPort(kFirst));
  EXPECT_TRUE(client.waitClosed());
  EXPECT_TRUE(recorder.waitFor([&] { return recorder.wqpConnects().size() == 1; }));
  // Started again, it carries the next connection.
  ASSERT_EQ(kFirst.start(), 1);
  TestClient again(listenPort(kFirst));
  EXPECT_EQ(again.receive(5), "HELLO");
}

TEST_F(Relay, TwoInstancesRunAtOnce) {
  EchoServer first("FIRST");
  TunnelEndpoint second("SECOND");
  Recorder recorder1(kFirst);
  Recorder recorder2(kSecond);
  ASSERT_EQ(initInstance(kFirst, {.mode = 1, .direct = {"127.0.0.1", first.port()}}), 0);
  ASSERT_EQ(initInstance(kSecond, {.mode = 2, .http = {"127.0.0.1", second.port()}}), 0);

  std::thread probe2([] { EXPECT_EQ(kSecond.checkConn(), 1); });
  EXPECT_EQ(kFirst.checkConn(), 1);
  probe2.join();
  ASSERT_EQ(recorder1.connects().size(), 1u);
  ASSERT_EQ(recorder2.connects().size(), 1u);
  EXPECT_EQ(recorder1.connects()[0].mode, 1);
  EXPECT_EQ(recorder1.connects()[0].port, first.port());
  EXPECT_EQ(recorder2.connects()[0].mode, 2);
  EXPECT_EQ(recorder2.connects()[0].port, second.port());

  ASSERT_EQ(kFirst.start(), 1);
  ASSERT_EQ(kSecond.start(), 1);
  TestClient client1(listenPort(kFirst));
  TestClient client2(listenPort(kSecond));
  EXPECT_EQ(client1.receive(5), "FIRST");
  EXPECT_EQ(client2.receive(6), "SECOND");
  std::thread echo2([&] { expectEcho(client2, 256 * 1024); });
  expectEcho(client1, 256 * 1024);
  echo2.join();

  // Stopping the second leaves the first carrying.
  EXPECT_EQ(kSecond.stop(), 1);
  EXPECT_TRUE(client2.waitClosed(2s));
  expectEcho(client1, 4096);
  EXPECT_EQ(recorder1.disconnects(), 0);
}

}  // namespace
