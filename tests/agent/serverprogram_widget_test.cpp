// The agent against the conference server program itself, as a site runs it:
// an account whose name and password are bytes above 127 signs in, and the
// program's log shows the bytes that came over the socket.
#include "support/agentfixture.h"
#include "support/typing.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/sessionowner.h"
#include "support/tempfolder.h"

namespace {

using namespace std::chrono_literals;
using testsupport::RunUntil;

// The users file is read byte for byte: José, password "p£ss§", in 1252.
const std::string kUsers =
    "[1]\nlogin=Jos\xE9\npassword=p\xA3ss\xA7\nname=Jos\xE9\nsurname=Tester\n"
    "[2]\nlogin=bob\npassword=secret\nname=Bob\nsurname=Baker\n";

class ServerProgram {
 public:
  // Started after the agent's fixture: the program reads the message key
  // from the same installation values.
  testing::AssertionResult Start(const testsupport::TempFolder& folder) {
    folder.write("users.ini", kUsers);
    process_.setProgram(CONFERENCE_SERVER_PROGRAM);
    process_.setArguments({"--users", QString::fromStdString(folder.file("users.ini")), "--port", "0",
                           "--ping-interval", "0"});
    process_.start();
    if (!process_.waitForStarted()) return testing::AssertionFailure() << "the program did not start";
    const std::string mark = "listening on 127.0.0.1:";
    if (!LogShows(mark)) return testing::AssertionFailure() << "no port in its log: " << log_;
    port_ = static_cast<std::uint16_t>(std::stoi(log_.substr(log_.find(mark) + mark.size())));
    return testing::AssertionSuccess();
  }
  ~ServerProgram() {
    process_.terminate();
    process_.waitForFinished(10000);
  }

  bool LogShows(const std::string& text) {
    return RunUntil(
        [&] {
          log_ += process_.readAllStandardOutput().toStdString();
          return log_.find(text) != std::string::npos;
        },
        10s);
  }
  std::uint16_t port() const { return port_; }
  const std::string& log() const { return log_; }

 private:
  QProcess process_;
  std::string log_;
  std::uint16_t port_ = 0;
};

TEST(AgainstTheServerProgram, AnAccentedAccountSignsInWithItsBytesOnTheWire) {
  agenttest::AgentFixture agent;
  testsupport::TempFolder folder;
  ServerProgram server;
  ASSERT_TRUE(server.Start(folder));
  agent.WriteSettings([&](TIniMngKOVE& s) { s.talk_port = server.port(); });
  agent.Start();
  AM->UserloginName->clear();
  AM->LoginPassword->clear();
  agenttest::TypeText(AM->UserloginName, QString::fromUtf16(u"Jos\u00E9"));
  agenttest::TypeText(AM->LoginPassword, QString::fromUtf16(u"p\u00A3ss\u00A7"));
  AM->LoginBtn->click();
  // The password is masked in the log; that the program let him in shows its bytes.
  ASSERT_TRUE(server.LogShows("KOVE_AUTH_REQ(\"UserName=Jos\xE9?UserPwd=xxx?")) << server.log();
  ASSERT_TRUE(server.LogShows("-> Jos\xE9 KOVE_AUTH_REPLY(")) << server.log();
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->CoreConnected(); }, 10s)) << server.log();
  EXPECT_EQ(AM->_CPortalSlave1->Fusername, "Jos\xE9");
  EXPECT_EQ(AM->MainNameLbl->text(), QString::fromUtf16(u"Jos\u00E9 Tester"));
}

}  // namespace
