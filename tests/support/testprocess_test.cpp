// A test process keeps to itself: folders of its own, gone at its end, and no
// process of its outliving it, however it ends. Seen from outside: the test
// runs itself again as a child, which reports what it had and then ends as
// each case says.
#include "support/testprocess.h"

#include "platform/paths.h"
#include "support/childprocess.h"
#include "support/heldport.h"
#include "support/tempfolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

constexpr const char* kEnd = "QUORVANE_TESTPROCESS_END";
constexpr const char* kReport = "QUORVANE_TESTPROCESS_REPORT";
constexpr const char* kFolderVariables[] = {"HOME",          "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                                            "XDG_DATA_HOME", "XDG_CACHE_HOME",  "QUORVANE_DATA_ROOT"};

// A process in a session of its own whose parent has gone, as a daemon or a
// detached program is: only the keeper can still find it.
pid_t StartOrphan() {
  int pipe[2];
  if (::pipe(pipe) != 0) return -1;
  const pid_t middle = ::fork();
  if (middle == 0) {
    ::setsid();
    const pid_t orphan = ::fork();
    if (orphan == 0) {
      ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    [[maybe_unused]] const ssize_t n = ::write(pipe[1], &orphan, sizeof orphan);
    ::_exit(0);
  }
  ::close(pipe[1]);
  pid_t orphan = -1;
  if (::read(pipe[0], &orphan, sizeof orphan) != sizeof orphan) orphan = -1;
  ::close(pipe[0]);
  ::waitpid(middle, nullptr, 0);
  return orphan;
}

// The child's part: what it had, then its end.
void ReportAndEnd(const std::string& end) {
  std::ofstream report(std::getenv(kReport));
  report << "folders " << testsupport::privateFolders() << "\n";
  for (const char* variable : kFolderVariables) {
    const char* value = std::getenv(variable);
    struct stat st {};
    const bool privateFolder = value && ::stat(value, &st) == 0 && S_ISDIR(st.st_mode) &&
                               (st.st_mode & 07777) == 0700 && st.st_uid == ::geteuid();
    report << variable << " " << (value ? value : "") << (privateFolder ? "" : " (not a private folder)") << "\n";
  }
  report << "runtime " << platform::runtimeFolder() << "\n";
  report << "client " << platform::clientDataFolder() << "\n";
  report << "orphan " << StartOrphan() << "\n";
  report.close();
  if (end == "fail") ADD_FAILURE() << "as the case asks";
  if (end == "abort") std::abort();
  if (end == "kill") ::raise(SIGKILL);
}

std::map<std::string, std::string> ReadReport(const std::string& path) {
  std::map<std::string, std::string> fields;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const std::size_t blank = line.find(' ');
    fields[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  return fields;
}

bool Runs(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(TestProcess, HasFoldersOfItsOwnAndLeavesNothingBehindHoweverItEnds) {
  if (const char* end = std::getenv(kEnd)) return ReportAndEnd(end);
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  const struct {
    const char* end;
    std::optional<int> exitCode;  // none: ended by a signal
    bool toldByTheTest;           // the test's own end kills what it left, and says so
  } cases[] = {
      {"pass", 0, true},
      {"fail", 1, true},
      {"abort", std::nullopt, false},
      {"kill", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    testsupport::TempFolder outside;
    const testsupport::ScopedEnv end(kEnd, c.end);
    const testsupport::ScopedEnv report(kReport, outside.file("report"));
    testsupport::ChildProcess child("/proc/self/exe", {filter});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.waitForExit(30s), c.exitCode);
    const std::string errors = child.errors();

    std::map<std::string, std::string> had = ReadReport(outside.file("report"));
    const std::string folders = had["folders"];
    ASSERT_THAT(folders, StartsWith(fs::temp_directory_path().string() + "/quorvane-test-"));
    EXPECT_NE(folders, testsupport::privateFolders());
    for (const char* variable : kFolderVariables)
      EXPECT_THAT(had[variable], StartsWith(folders + "/")) << variable;
    EXPECT_EQ(had["runtime"], folders + "/runtime/quorvane/");
    EXPECT_EQ(had["client"], folders + "/data/quorvane/Client/");
    EXPECT_FALSE(fs::exists(folders)) << "removed at the end";

    const pid_t orphan = std::stoi(had["orphan"]);
    ASSERT_GT(orphan, 0);
    EXPECT_FALSE(Runs(orphan)) << "the process it started has ended with it";
    if (Runs(orphan)) ::kill(orphan, SIGKILL);
    if (c.toldByTheTest)
      EXPECT_THAT(errors, HasSubstr("left process " + std::to_string(orphan) + " (sleep) running: killed"));
  }
}

// A port reserved for the test refuses connections, cannot be bound by a
// program that chose it too, and can still be taken by a listener that reuses
// addresses (as the tunnel library's does).
TEST(ReservedPort, IsTakenOnlyByTheListenerOfTheTest) {
  const testsupport::ReservedPort reserved;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(reserved.port()));
  const auto* at = reinterpret_cast<const sockaddr*>(&address);

  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_NE(::connect(client, at, sizeof address), 0);
  EXPECT_EQ(errno, ECONNREFUSED);
  ::close(client);

  const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_NE(::bind(other, at, sizeof address), 0);
  EXPECT_EQ(errno, EADDRINUSE);
  ::close(other);

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  EXPECT_EQ(::bind(listener, at, sizeof address), 0);
  EXPECT_EQ(::listen(listener, 1), 0);
  ::close(listener);
}

}  // namespace
