#pragma once

#include "tools/conference-server/conferenceserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

using namespace std::chrono_literals;

class SessionOwner;

// Users 1 "alice", 2 "bob" and 3 "carol", password "secret"; alice and bob
// have each other as contacts.
std::vector<conference::UserRecord> ThreeUsers();
conference::UserRecord User(std::int32_t dbid, const std::string& login, std::vector<std::int32_t> contacts = {});

// A conference server on a free loopback port for one test, keeping its log.
class TestServer {
 public:
  explicit TestServer(conference::ServerOptions options = {}, std::vector<conference::UserRecord> users = ThreeUsers());
  ~TestServer();

  testing::AssertionResult Start();
  conference::ConferenceServer* operator->() { return server_.get(); }
  std::uint16_t port() const { return server_->port(); }

  // Waits, running the calling thread's events, for a log line that holds `part`.
  bool WaitForLine(const std::string& part, std::chrono::milliseconds timeout = 5s);
  int CountLines(const std::string& part);

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::unique_ptr<conference::ConferenceServer> server_;
};

// The owner's session signed in to the server as `login` (password "secret")
// with its contact list in, and the events of all that forgotten.
testing::AssertionResult SignedIn(TestServer& server, SessionOwner& owner, const std::string& login);

}  // namespace testsupport
