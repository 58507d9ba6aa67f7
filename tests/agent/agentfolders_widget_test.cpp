#include "support/agentfixture.h"
#include "support/otheruser.h"

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/syslog.h"

namespace {

using agenttest::AgentFixture;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A start under an open umask: the log folder the agent makes for itself and
// its log are its user's alone.
TEST(AgentFolders, TheLogIsTheUsersAloneUnderAnOpenUmask) {
  AgentFixture agent;
  agent.WriteSettings();
  const mode_t oldMask = ::umask(0);
  agent.Start();
  ASSERT_TRUE(AM);
  AM->LogMsg("started", 2);
  ::umask(oldMask);
  EXPECT_EQ(modeOf(agent.agentFolder() + "Log"), 0700u);
  EXPECT_EQ(modeOf(DailyLogFileName(agent.agentFolder() + "Log/AgentKOVE_log")), 0600u);
}

// Another user put a link to a file of the user's in place of today's log:
// the agent writes nothing through it.
TEST(AgentFolders, TheLogIsNotWrittenThroughALink) {
  AgentFixture agent;
  agent.WriteSettings();
  const std::string victim = agent.dataRoot() + "/victim.txt";
  ASSERT_EQ(::close(::open(victim.c_str(), O_WRONLY | O_CREAT, 0600)), 0);
  ASSERT_EQ(::mkdir((agent.agentFolder() + "Log").c_str(), 0700), 0);
  const std::string log = DailyLogFileName(agent.agentFolder() + "Log/AgentKOVE_log");
  ASSERT_EQ(::symlink(victim.c_str(), log.c_str()), 0);
  testsupport::giveToOtherUser(log);
  agent.Start();
  ASSERT_TRUE(AM);
  AM->LogMsg("a line for the log", 2);
  struct stat st {};
  ASSERT_EQ(::stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_NE(agent.FatalLog().find("the log " + log + " is not written: it is a link of user " +
                                  std::to_string(testsupport::kOtherUser)),
            std::string::npos)
      << agent.FatalLog();
}

}  // namespace
