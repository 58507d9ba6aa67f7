/*
 * Checks how a log file is opened for appending. openLog returns an AppendFile that is either open
 * or not, with refusal() giving the reason when something unsuitable stands at the path. The tests
 * cover a new file, a table of things planted at the log's name, the user's own link, and a
 * missing folder. Planting files of another user needs root.
 */
#include "platform/logfile.h"

#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::openLog;
using testsupport::TempFolder;

TEST(LogFile, ANewLogIsTheOwnersAloneWhateverTheUmaskAndIsAppendedTo) {
  TempFolder temp;
  const std::string path = temp.file("AgentKOVE_log-2026-12-17.txt");
  // With no umask to take bits away, the mode 0600 checked below must come from openLog itself.
  const mode_t oldMask = ::umask(0);
  EXPECT_TRUE(openLog(path).append("first\r\n"));
  ::umask(oldMask);
  EXPECT_TRUE(openLog(path).append("second\r\n"));
  EXPECT_EQ(temp.read("AgentKOVE_log-2026-12-17.txt"), "first\r\nsecond\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// What another user may plant at a log's name: nothing is written through it,
// and the refusal says why.
TEST(LogFile, WhatIsNoRegularFileOfTheUsersAloneIsRefused) {
  struct Case {
    const char* name;
    std::function<void(const TempFolder& temp, const std::string& log)> plant;
    // The marker <temp> stands for the temporary folder, whose path is known only when the case
    // runs.
    std::string refusal;
  };
  const Case cases[] = {
      {"another user's link to the user's file",
       [](const TempFolder& temp, const std::string& log) {
         ASSERT_EQ(::symlink(temp.file("victim").c_str(), log.c_str()), 0);
         // lchown changes the owner of the link itself; chown would follow it and give away the
         // victim file.
         ASSERT_EQ(::lchown(log.c_str(), 4242, 4242), 0);
       },
       "is a link of user 4242"},
      {"a link to nothing yet",
       [](const TempFolder& temp, const std::string& log) {
         ASSERT_EQ(::symlink(temp.file("new").c_str(), log.c_str()), 0);
       },
       "is a link to <temp>/new, which is missing"},
      {"a second name of the user's file",
       [](const TempFolder& temp, const std::string& log) {
         // A hard link is a regular file of the right owner, so only the link count of 2 tells it
         // apart.
         ASSERT_EQ(::link(temp.file("victim").c_str(), log.c_str()), 0);
       },
       "has 2 names"},
      {"a file of another user",
       [](const TempFolder&, const std::string& log) {
         // close fails on the -1 of a failed open, so this one check covers both calls.
         ASSERT_EQ(::close(::open(log.c_str(), O_WRONLY | O_CREAT, 0666)), 0);
         ASSERT_EQ(::chown(log.c_str(), 4242, 4242), 0) << "the tests run as root";
       },
       "belongs to user 4242, not to user " + std::to_string(::geteuid())},
      {"a pipe",
       [](const TempFolder&, const std::string& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); },
       "is not a regular file"},
      {"a folder",
       [](const TempFolder&, const std::string& log) { ASSERT_EQ(::mkdir(log.c_str(), 0700), 0); },
       "is not a regular file"},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    temp.write("victim", "keep");
    const std::string log = temp.file("log.txt");
    // An ASSERT that fails inside plant leaves only that function, and the checks below still run.
    c.plant(temp, log);
    platform::AppendFile file = openLog(log);
    std::string refusal = c.refusal;
    // 6 is the length of the marker <temp>.
    if (const std::size_t at = refusal.find("<temp>"); at != std::string::npos) refusal.replace(at, 6, temp.path());
    EXPECT_FALSE(file.isOpen()) << c.name;
    EXPECT_EQ(file.refusal(), refusal) << c.name;
    // Appending to a refused file reports failure and must leave the victim as it was.
    EXPECT_FALSE(file.append("forged\r\n")) << c.name;
    EXPECT_EQ(temp.read("victim"), "keep") << c.name;
    // No case may create this file. Opening the dangling link with O_CREAT would have made it.
    EXPECT_EQ(::access(temp.file("new").c_str(), F_OK), -1) << c.name;
  }
}

// A log the user keeps elsewhere through a link of the user's own.
TEST(LogFile, TheUsersOwnLinkIsWrittenThrough) {
  TempFolder temp;
  temp.write("kept.txt", "first\r\n");
  // A relative target, resolved from the folder of the link. The link belongs to the user running
  // the test, unlike the refused one in the table above.
  ASSERT_EQ(::symlink("kept.txt", temp.file("log.txt").c_str()), 0);
  EXPECT_TRUE(openLog(temp.file("log.txt")).append("second\r\n"));
  EXPECT_EQ(temp.read("kept.txt"), "first\r\nsecond\r\n");
}

TEST(LogFile, AFolderThatIsMissingIsNoRefusal) {
  TempFolder temp;
  const platform::AppendFile file = openLog(temp.file("no/such/log.txt"));
  EXPECT_FALSE(file.isOpen());
  // The file is not open, yet the reason is empty: refusal() speaks only of what stands at the
  // log's name, and here nothing does.
  EXPECT_EQ(file.refusal(), "");
}

}  // namespace
