/*
 * Runs a conference server for a test and collects its log lines so that the test can wait for
 * them. The server's log callback appends under a mutex, and CountLines searches under the same
 * one. SignedIn joins such a server to a SessionOwner and takes it through the whole sign-in.
 */
#include "support/testserver.h"

#include "support/sessionowner.h"

#include <algorithm>

namespace testsupport {

conference::UserRecord User(std::int32_t dbid, const std::string& login, std::vector<std::int32_t> contacts) {
  conference::UserRecord user;
  user.dbid = dbid;
  user.login = login;
  user.password = "secret";
  user.name = login;
  user.surname = "Tester";
  user.mail = login + "@example.test";
  user.contacts = std::move(contacts);
  return user;
}

std::vector<conference::UserRecord> ThreeUsers() { return {User(1, "alice", {2}), User(2, "bob", {1}), User(3, "carol")}; }

TestServer::TestServer(conference::ServerOptions options, std::vector<conference::UserRecord> users) {
  // This replaces a log callback the caller may have put in the options. The callback holds this
  // object's address, so the destructor stops the server while the mutex and the lines still
  // exist.
  options.log = [this](const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  };
  server_ = std::make_unique<conference::ConferenceServer>(std::move(options), std::move(users));
}

TestServer::~TestServer() { server_->Stop(); }

testing::AssertionResult TestServer::Start() {
  std::string error;
  if (!server_->Start(error)) return testing::AssertionFailure() << "the server does not start: " << error;
  return testing::AssertionSuccess();
}

int TestServer::CountLines(const std::string& part) {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
    // The part may stand anywhere in the line, and a line that holds it twice counts once.
    return line.find(part) != std::string::npos;
  }));
}

bool TestServer::WaitForLine(const std::string& part, std::chrono::milliseconds timeout) {
  // The lock is taken anew for each check and is free between them, so the server can go on
  // logging during the wait.
  return RunUntil([&] { return CountLines(part) > 0; }, timeout);
}

testing::AssertionResult SignedIn(TestServer& server, SessionOwner& owner, const std::string& login) {
  owner.UseServer(server.port());
  owner.Begin();
  if (!owner.SignIn(login, "secret")) return testing::AssertionFailure() << "no sign-in request went out";
  // The contact list is the sign of a finished sign-in; the parenthesis keeps OnUpdatePref2 from
  // matching.
  if (!owner.WaitForEvent("OnUpdatePref(")) return testing::AssertionFailure() << login << " is not signed in";
  owner.events.clear();
  owner.log.clear();
  return testing::AssertionSuccess();
}

}  // namespace testsupport
