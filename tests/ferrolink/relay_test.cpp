/*
 * Tests the connections that a started instance carries from its local port to a server, directly,
 * over HTTP or through a proxy. A test configures an instance, starts it, connects a TestClient to
 * listenPort and takes the greeting as proof that the tunnel stands. Larger payloads then go
 * through expectEcho, while a Recorder collects the events. The later tests cover stopping, two
 * instances side by side, the limit on connections and the refusal of other users.
 */
#include "support/heldport.h"
#include "support/libraryinstance.h"
#include "support/tunnelpeers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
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
  // The limit of 20 seconds ends the wait if bytes are lost; what did arrive is then compared by
  // size first.
  std::string back = client.receive(bytes.size(), 20s);
  writer.join();
  EXPECT_EQ(back.size(), bytes.size());
  // Compared as a bool so that a mismatch does not print both strings, which can be a megabyte
  // long.
  EXPECT_TRUE(back == bytes) << "the echo differs from what was sent";
}

class Relay : public LibraryTest {
 protected:
  // The direct mode talks to echo_, the HTTP and proxy modes to endpoint_. Both greet with the
  // same text, so one set of checks fits each mode.
  EchoServer echo_{"HELLO"};
  TunnelEndpoint endpoint_{"HELLO"};
  ConnectProxy proxy_;
  // alice:s3cret
  ConnectProxy asking_{ConnectProxy::Options{.requiredAuthorization = "Basic YWxpY2U6czNjcmV0"}};
  testsupport::ReservedPort closed_;
};

TEST_F(Relay, CarriesBytesBothWaysInEveryMode) {
  const Hop endpoint{"127.0.0.1", endpoint_.port()};
  struct Case {
    const char* name;
    InitArgs args;
    int mode;  // the one the tunnel uses
  };
  // The last number is the path in use, not the configured mode: with mode 4 and a closed direct
  // port, the tunnel is expected to report 2.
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
      {"auto, direct closed", {.mode = 4, .direct = {"127.0.0.1", closed_.port()}, .http = endpoint}, 2},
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
      // 1 << 20 is 1048576 bytes, sent in one direction while they return in the other.
      expectEcho(client, 1 << 20);
      // The client can have its bytes before the event is recorded, so the test waits for it and
      // then compares the list, which must hold one entry for the one connection.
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

// The login given in answer to the probe's prompt is kept for the connections that follow. The
// proxy demands it again for the tunnel, yet the count of prompts stays at one.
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
  // Taken after the client has seen its connection close; no event may follow, not even one about
  // that close.
  int events = recorder.events();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(recorder.events(), events);
  // The listener is gone with it.
  EXPECT_FALSE(TestClient(listenPort(kFirst)).connected());
}

// Here stop is called while the connection that it has to end is still inside its own callback, so
// it must not wait for that callback to return.
TEST_F(Relay, StopFromACarriedConnectionsCallback) {
  Recorder recorder(kFirst);
  ASSERT_EQ(initInstance(kFirst, {.mode = 1, .direct = {"127.0.0.1", echo_.port()}}), 0);
  std::atomic<int> carried{0};
  recorder.onWQPConnect = [&carried] {
    // Only the first connection stops the instance. The handler stays set for the second start,
    // where another stop would cut off the connection that has to be carried.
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

  // Both probes overlap, so state shared between the instances could mix up their reports; the
  // modes and ports checked below differ for that reason.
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
  // Both echoes run at the same time, 256 * 1024 = 262144 bytes each.
  std::thread echo2([&] { expectEcho(client2, 256 * 1024); });
  expectEcho(client1, 256 * 1024);
  echo2.join();

  // Stopping the second leaves the first carrying.
  EXPECT_EQ(kSecond.stop(), 1);
  EXPECT_TRUE(client2.waitClosed(2s));
  // The first client's connection is the one opened before the stop, not a new one, so this shows
  // that its tunnel was left alone.
  expectEcho(client1, 4096);
  EXPECT_EQ(recorder1.disconnects(), 0);
}

// The listener carries connections of the user who runs the library only, and
// at most sixteen at a time: every one is carried with the owner's proxy
// account, so a bound keeps a flood from taking a thread each.
TEST_F(Relay, CarriesAtMostSixteenConnectionsAtOnce) {
  Recorder recorder(kFirst);
  ASSERT_EQ(initInstance(kFirst, {.mode = 1, .direct = {"127.0.0.1", echo_.port()}}), 0);
  ASSERT_EQ(kFirst.start(), 1);
  // Holds the clients open: destroying one would end its connection and free a place before the
  // limit is reached.
  std::vector<std::unique_ptr<TestClient>> carried;
  for (int i = 0; i < 16; ++i) {
    carried.push_back(std::make_unique<TestClient>(listenPort(kFirst)));
    // Waiting for the greeting makes sure that this connection is being carried, and so counted,
    // before the next one is opened.
    ASSERT_EQ(carried.back()->receive(5), "HELLO") << i;
  }

  // The seventeenth connection is accepted and then closed, so the client sees an end rather than
  // a failed connect. A log line tells the program why.
  TestClient refused(listenPort(kFirst));
  EXPECT_TRUE(refused.waitClosed());
  EXPECT_TRUE(recorder.waitFor([&] {
    const auto logs = recorder.logs();
    return std::any_of(logs.begin(), logs.end(),
                       [](const std::string& line) { return line.find("Refused") != std::string::npos; });
  }));

  // One ends: its place can be taken again, even while the program is still
  // busy with the news of its end.
  recorder.onDisconnect = [] { std::this_thread::sleep_for(300ms); };
  // The half-close travels to the echo server, whose own close ends the tunnel, as in a normal end
  // of a connection.
  carried.front()->closeWrite();
  ASSERT_TRUE(carried.front()->waitClosed());
  ASSERT_TRUE(recorder.waitFor([&] { return recorder.disconnects() == 1; }));
  TestClient again(listenPort(kFirst));
  EXPECT_EQ(again.receive(5), "HELLO");
}

TEST_F(Relay, RefusesAConnectionOfAnotherUser) {
  // Changing to another user takes root's rights, so the test is skipped without them.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  Recorder recorder(kFirst);
  ASSERT_EQ(initInstance(kFirst, {.mode = 1, .direct = {"127.0.0.1", echo_.port()}}), 0);
  ASSERT_EQ(kFirst.start(), 1);

  // A child as user "nobody" connects and reads what comes: nothing, then the end.
  const int port = listenPort(kFirst);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first: after setuid the process no longer has the right to call
    // setgid. The exit codes tell the steps apart: 2 for the change of user, 3 for the connect, 1
    // for a byte or a read error, and 0 for the expected end. _exit leaves without running the
    // exit handlers and destructors copied from the test program.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // The connect itself must succeed, since the refusal comes only after the listener has
    // accepted and takes the form of a close.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    char byte;
    ::_exit(::read(fd, &byte, 1) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit code to read, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's connection was carried";
  // The refusal comes before a tunnel is opened: the server behind it saw no connection.
  EXPECT_EQ(echo_.connections(), 0);

  // The same listener still carries a connection of its own user after the refusal.
  TestClient own(port);
  EXPECT_EQ(own.receive(5), "HELLO");
}

}  // namespace
