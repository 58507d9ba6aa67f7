/*
 * Builds what the server tests share: a sign-in request, options without pings and a server
 * started over the parsed users file. WaitUntil keeps the calling thread's events running while a
 * test waits, by turns checking the condition, processing events and sleeping for a millisecond.
 */
#include "support/serverfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace servertest {

std::unique_ptr<serverlink::TMessageKOVE_AUTH_REQ> SignInRequest(const std::string& login,
                                                                 const std::string& password) {
  auto request = std::make_unique<serverlink::TMessageKOVE_AUTH_REQ>();
  request->SetUserName(login);
  request->SetUserPwd(password);
  return request;
}

conference::ServerOptions QuietOptions() {
  conference::ServerOptions options;
  options.pingInterval = 0ms;
  return options;
}

std::unique_ptr<conference::ConferenceServer> StartServer(conference::ServerOptions options) {
  std::string error;
  auto users = conference::ParseUsers(kUsersFile, error);
  EXPECT_TRUE(users) << error;
  if (!users) return nullptr;
  auto server =
      std::make_unique<conference::ConferenceServer>(std::move(options), std::move(*users));
  EXPECT_TRUE(server->Start(error)) << error;
  // The port decides: a server whose port is 0 counts as not started.
  return server->port() ? std::move(server) : nullptr;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QElapsedTimer clock;
  clock.start();
  // The condition is checked before the clock, so one that already holds succeeds even with a zero
  // time-out.
  while (!done()) {
    if (clock.elapsed() > timeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace servertest
