// The program as a person runs it: its options, its log of one line per
// message, and a clean stop on SIGTERM.

#include "support/rawclient.h"
#include "support/serverfixture.h"
#include "support/tempfolder.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <signal.h>

namespace {

using namespace servertest;

// Starts the server executable as a child process and judges it by what a caller can see: its
// output, its error text and its exit code. The fixture writes a users file into a temporary
// folder, Run starts the program with the given options, and LogShows gathers output until an
// expected text is there. The test that goes on to talk to the server takes the port from that
// output; the others wait for the process to end.
class Program : public testing::Test {
 protected:
  void SetUp() override { folder.write("users.ini", kUsersFile); }

  void Run(const QStringList& arguments) {
    process.setProgram(CONFERENCE_SERVER_PROGRAM);
    process.setArguments(arguments);
    process.start();
    ASSERT_TRUE(process.waitForStarted());
  }

  // Reads the log until a line holds `text`; the lines read so far are kept.
  bool LogShows(const std::string& text) {
    return WaitUntil(
        [&] {
          // A read takes away what the process had buffered, so the pieces are joined and the
          // whole is searched; a text split over two reads is still found.
          output += process.readAllStandardOutput().toStdString();
          return output.find(text) != std::string::npos;
        },
        10s);
  }

  testsupport::TempFolder folder;
  QProcess process;
  std::string output;
};

TEST_F(Program, ServesAgentsAndLogsEachMessageWithItsSecretsMasked) {
  Run({"--users", QString::fromStdString(folder.file("users.ini")), "--port", "0", "--version",
       "20120914", "--ping-interval", "0"});
  ASSERT_TRUE(LogShows("protocol version 20120914\n")) << output;
  // The text searched for is 23 characters long, and std::stoi stops at the first character after
  // the digits. Port 0 let the system choose, so the port has to be read from the log.
  const std::size_t at = output.find("listening on 127.0.0.1:") + 23;
  const auto port = static_cast<std::uint16_t>(std::stoi(output.substr(at)));

  RawClient client(port);
  ASSERT_EQ(client.SignIn("alice", "wonder"), 0);
  ASSERT_TRUE(LogShows("-> alice KOVE_AUTH_REPLY(")) << output;
  EXPECT_NE(output.find("<- 127.0.0.1:"), std::string::npos) << output;
  EXPECT_NE(output.find(" KOVE_AUTH_REQ(\"UserName=alice?UserPwd=xxx?"), std::string::npos)
      << output;
  EXPECT_EQ(output.find("wonder"), std::string::npos) << "the password is in the log";
  EXPECT_EQ(output.find(client.cookie), std::string::npos) << "the cookie is in the log";

  process.terminate();
  ASSERT_TRUE(process.waitForFinished(10000));
  // A process ended by the signal itself would count as a crash here, so this shows that SIGTERM
  // was handled.
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
}

struct RefusedCase {
  // USERS and BROKEN stand for file paths that are known only once the fixture's folder exists;
  // the test puts them in.
  QStringList arguments;
  std::string message;
};

class ProgramRefuses : public Program, public testing::WithParamInterface<RefusedCase> {};

TEST_P(ProgramRefuses, ToStartAndSaysWhy) {
  folder.write("broken.ini", "[1]\nlogin=a\n[1]\n");
  QStringList arguments = GetParam().arguments;
  arguments.replaceInStrings("USERS", QString::fromStdString(folder.file("users.ini")));
  arguments.replaceInStrings("BROKEN", QString::fromStdString(folder.file("broken.ini")));
  Run(arguments);
  ASSERT_TRUE(process.waitForFinished(10000));
  EXPECT_NE(process.exitCode(), 0);
  EXPECT_NE(process.readAllStandardError().toStdString().find(GetParam().message),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Program, ProgramRefuses,
    testing::Values(RefusedCase{{"--port", "0"}, "--users FILE is needed"},
                    RefusedCase{{"--users", "BROKEN", "--port", "0"},
                                "line 3: database id 1 twice"},
                    RefusedCase{{"--users", "USERS", "--version", "2013"}, "eight digits"},
                    RefusedCase{{"--users", "USERS", "--port", "70000"}, "not a number in range"},
                    RefusedCase{{"--users", "USERS", "--port", "0", "--bind", "nowhere"},
                                "not an address to listen on"}));

TEST_F(Program, PrintsTheStoredFormOfAPassword) {
  Run({"--hash-password"});
  process.write("s3cret\n");
  // Ends the program's input. The line break sent before it is not part of the password, as the
  // match with "s3cret" shows.
  process.closeWriteChannel();
  ASSERT_TRUE(process.waitForFinished(10000));
  const std::string stored = process.readAllStandardOutput().trimmed().toStdString();
  EXPECT_TRUE(conference::PasswordMatches(stored, "s3cret")) << stored;
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
}

}  // namespace
