// The server as a library: its calls from several threads at once, waiting
// while an agent on the calling thread runs, and a stop in the middle of
// things.

#include "support/agentclient.h"
#include "support/rawclient.h"
#include "support/serverfixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace servertest;
using namespace serverlink;

// Drives a running conference server through its public calls, with agents connected to it over
// the loopback interface. Each test starts its own server, brings agents to a known state and only
// then makes the calls under test, because the server works on its own thread and takes in network
// traffic at its own pace. A count such as the one PushNotice returns tells how many agents were
// reached, and the agents' connections show what arrived. Calls that find the server not running
// give -1, nothing or an empty list.
TEST(Library, WaitingKeepsTheCallingThreadsAgentRunning) {
  auto server = StartServer(QuietOptions());
  ASSERT_TRUE(server);
  AgentClient alice(server->port());
  // Nothing has reached the socket yet: only the waits below run this thread.
  alice.Send(*SignInRequest("alice", "wonder"));
  const auto request = server->WaitFor<TMessageKOVE_AUTH_REQ>("alice");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->UserPwd(), "wonder");
  EXPECT_TRUE(alice.Await<TMessageKOVE_AUTH_REPLY>());
}

TEST(Library, TakesCallsFromSeveralThreadsAtOnce) {
  auto server = StartServer(QuietOptions());
  ASSERT_TRUE(server);
  auto alice = SignedIn(server->port(), "alice", "wonder");
  ASSERT_TRUE(alice);
  // Four threads with 25 notices each give 100 texts, from "0/0" to "3/24", no two alike, so a set
  // can show that none was lost.
  constexpr int kThreads = 4;
  constexpr int kNotices = 25;
  std::vector<std::thread> threads;
  std::atomic<int> reached{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kNotices; ++i) {
        reached += server->PushNotice("alice", std::to_string(t) + "/" + std::to_string(i));
        // One wrong presence takes 1000 off, more than the 100 that the pushes can add, so the sum
        // checked after the join can no longer be 100.
        if (server->User("alice")->presence != 1) reached -= 1000;
      }
    });
  std::set<std::string> received;
  while (received.size() < kThreads * kNotices) {
    const auto notice = alice->Next<TMessageKOVE_RECV_MSG>();
    // Leaves the loop instead of the test: returning with threads still joinable would destroy
    // them in that state and end the program through std::terminate.
    if (!notice) break;
    received.insert(notice->Struct_msg()->GetMsg());
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(reached.load(), kThreads * kNotices);
  EXPECT_EQ(received.size(), static_cast<std::size_t>(kThreads * kNotices));
}

TEST(Library, StopsWithConnectionsAndInvitationsOpenAndAnswersEveryCallAfterwards) {
  conference::ServerOptions options = QuietOptions();
  options.pingInterval = 20ms;
  auto server = StartServer(options);
  ASSERT_TRUE(server);
  auto alice = SignedIn(server->port(), "alice", "wonder");
  auto bob = SignedIn(server->port(), "bob", "builder");
  ASSERT_TRUE(alice && bob);
  TMessageKOVE_CALL_REQ call;
  call.SetLength(10);
  call.SetInvList(StringList{"1002"});
  alice->SendSigned(call);
  ASSERT_TRUE(bob->Next<TMessageKOVE_INVITE_REQ>());
  conference::LinkFaults trickle;
  trickle.singleByteChunks = true;
  ASSERT_EQ(server->SetLinkFaults("", trickle), 2);
  EXPECT_EQ(server->PushNotice("alice", std::string(2000, 'x')), 1);

  server->Stop();
  EXPECT_TRUE(alice->WaitClosed());
  EXPECT_TRUE(bob->WaitClosed());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(server->Push("alice", conference::WireMessage{KOVE_DUMMY, "DbId=1"}), -1);
  EXPECT_FALSE(server->User("alice"));
  EXPECT_TRUE(server->Rooms().empty());
  EXPECT_FALSE(server->Next("alice", KOVE_CHANGE_ST_REQ, 50ms));
  // The 50 ms wait in Next is the longest one asked for, so passing 1 s would mean that a call
  // hung on the stopped server.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  server->Stop();
}

// Two hundred agents knock at once while the server is busy: each connection
// waits in the listener's queue, none for TCP to try again a second later.
TEST(Library, TwoHundredAgentsConnectingAtOnceAllWaitInTheQueue) {
  auto server = StartServer(QuietOptions());
  ASSERT_TRUE(server);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> held;
  ASSERT_TRUE(server->RunOnServerThread([released, &held] {
    held.set_value();
    // Outlasts the 3 s deadline below, so no connection is accepted while they are counted, yet
    // the server thread cannot be held forever.
    released.wait_for(10s);
  }));
  // Until the task runs, the server could still accept connections and empty the queue.
  held.get_future().wait();

  constexpr int kAgents = 200;
  std::vector<int> sockets;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(server->port());
  for (int i = 0; i < kAgents; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockets.push_back(fd);
    const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ASSERT_TRUE(rc == 0 || errno == EINPROGRESS);
  }
  // The handshake is the kernel's: a connection it queued is open, while the
  // server still holds its loop.
  int open = 0;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  std::vector<bool> done(kAgents, false);
  while (open < kAgents && std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < kAgents; ++i) {
      if (done[i]) continue;
      pollfd one{sockets[i], POLLOUT, 0};
      // Writable means that the connect has ended, well or badly; SO_ERROR tells which, and a
      // failed one is done but not counted as open.
      if (::poll(&one, 1, 0) != 1) continue;
      int error = 0;
      socklen_t length = sizeof error;
      ::getsockopt(sockets[i], SOL_SOCKET, SO_ERROR, &error, &length);
      done[i] = true;
      if (error == 0) ++open;
    }
    std::this_thread::sleep_for(5ms);
  }
  release.set_value();
  EXPECT_EQ(open, kAgents);
  for (const int fd : sockets) ::close(fd);
}

TEST(Library, RefusesToStartOnAPortInUse) {
  auto first = StartServer(QuietOptions());
  ASSERT_TRUE(first);
  std::string error;
  auto users = conference::ParseUsers(kUsersFile, error);
  ASSERT_TRUE(users);
  conference::ServerOptions options = QuietOptions();
  options.port = first->port();
  conference::ConferenceServer second(options, std::move(*users));
  EXPECT_FALSE(second.Start(error));
  EXPECT_NE(error.find("cannot listen on port " + std::to_string(first->port())), std::string::npos)
      << error;
  // A server that failed to start answers a push like a stopped one.
  EXPECT_EQ(second.Push("", conference::WireMessage{KOVE_DUMMY, "DbId=1"}), -1);
}

}  // namespace
