// make demo's script, run as a user runs it: the agent signs in to the demo's
// server as alice, and Ctrl-C (an interrupt to the whole process group) ends
// the script, the server and the agent.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "support/childprocess.h"
#include "support/tempfolder.h"

namespace {

using namespace std::chrono_literals;

bool GroupGone(pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; }

// Whatever the test's outcome, nothing of the demo outlives it.
struct GroupKiller {
  pid_t group;
  ~GroupKiller() {
    if (group > 0 && !GroupGone(group)) ::kill(-group, SIGKILL);
  }
};

TEST(Demo, SignsInAsAliceAndCtrlCEndsTheServerAndTheAgent) {
  testsupport::TempFolder root;
  // The agent's one-copy lock lives here: agents of other tests do not count.
  const testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", root.path());
  const std::string demo = root.file("demo");
  // setsid: the script leads a process group of its own, as in a terminal.
  testsupport::ChildProcess script("/usr/bin/setsid", {"sh", QUORVANE_DEMO_SCRIPT, QUORVANE_BUILD_FOLDER, demo});
  ASSERT_TRUE(script.started());
  const GroupKiller killer{script.pid()};

  const std::optional<std::string> banner = script.readLine(20s);
  ASSERT_TRUE(banner) << script.errors(1s);
  EXPECT_EQ(banner->rfind("conference server on 127.0.0.1:", 0), 0u) << *banner;

  const auto serverLog = [&] { return root.read("demo/server.log"); };
  ASSERT_TRUE(testsupport::spinUntil(
      [&] { return serverLog().find("alice signs in from 127.0.0.1:") != std::string::npos; }, 30s))
      << serverLog();

  ASSERT_EQ(::kill(-script.pid(), SIGINT), 0);
  EXPECT_TRUE(script.waitForExit(20s).has_value());
  EXPECT_TRUE(testsupport::spinUntil([&] { return GroupGone(script.pid()); }, 10s));
}

}  // namespace
