/*
 * Runs real programs, mostly small sh scripts, through processRunner() and checks their arguments,
 * exit codes and lifetimes; RecordingProcessRunner stands in where a link or folder would reach
 * the desktop. Ends of started programs arrive through the Qt event loop, so a test spins waitFor
 * before it looks at the result. The QObject passed to a start bounds the program's life: tests
 * destroy it to see the program end and its report dropped. Scripts leave process ids in files of
 * a TempFolder, and processGone looks those ids up in /proc.
 */
#include "platform/process.h"

#include "support/childprocess.h"
#include "support/tempfolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>

namespace {

using platform::kNoExitCode;
using platform::processRunner;

// Any failure of stat counts as absent, and a link is followed to its target.
bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Runs the event loop until `done` holds or two seconds have passed.
template <typename Pred>
bool waitFor(Pred done) {
  // The 20 ms below is the most one pass may take, not a pause: with no event pending the pass
  // returns at once and the loop polls again.
  QDeadlineTimer deadline(2000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more because the last pass before the deadline may have made it true.
  return done();
}

TEST(ProcessRunner, ArgumentsReachTheProgramByteForByteWithoutAShell) {
  testsupport::TempFolder dir;
  // Blanks, quotes, shell syntax and a code-page byte that is no UTF-8.
  const std::string name = "a b;touch injected $(touch injected2) 'q' \xA7.txt";
  EXPECT_EQ(processRunner().run("touch", {dir.file(name)}), 0);
  EXPECT_TRUE(fileExists(dir.file(name)));
  EXPECT_FALSE(fileExists(dir.file("injected")));
  EXPECT_FALSE(fileExists(dir.file("injected2")));
}

TEST(ProcessRunner, RunGivesTheExitCodeOrNoneWhenTheProgramDidNotExit) {
  EXPECT_EQ(processRunner().run("sh", {"-c", "exit 7"}), 7);
  // The shell kills itself by signal, so there is no exit status to return.
  EXPECT_EQ(processRunner().run("sh", {"-c", "kill -9 $$"}), kNoExitCode);
  EXPECT_EQ(processRunner().run("no-such-program-quorvane", {}), kNoExitCode);
}

TEST(ProcessRunner, RefusesWhatCannotBeHandedOverExactly) {
  EXPECT_FALSE(processRunner().startDetached("no-such-program-quorvane", {}));
  // The explicit length 9 keeps the NUL and the "rm" after it (6 + 1 + 2). A program argument ends
  // at its first NUL, so handing this over would silently run "exit 0" instead.
  EXPECT_FALSE(processRunner().startDetached("sh", {"-c", std::string("exit 0\0rm", 9)}));
  EXPECT_FALSE(processRunner().startDetached("", {}));
}

TEST(ProcessRunner, ChildStartsWithDefaultSignalHandling) {
  // A shell keeps a signal ignored that it inherited as ignored; the child
  // must not inherit the agent's choices.
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &old);
  // With default handling the shell dies at its own signal and leaves no exit code; if it ignored
  // the signal it would go on to exit 0, and code would be 0.
  const int code = processRunner().run("sh", {"-c", "kill -TERM $$; exit 0"});
  // Put back before the check, so the rest of the test process keeps its own handling.
  sigaction(SIGTERM, &old, nullptr);
  EXPECT_EQ(code, kNoExitCode);
}

TEST(ProcessRunner, StartReportsTheEndOnTheMainThread) {
  std::optional<int> code;
  // Declared after code and so destroyed before it: if an assertion leaves the test early, the
  // context is gone before the variable the callback writes to.
  QObject context;
  ASSERT_TRUE(processRunner().start("sh", {"-c", "exit 4"}, [&](int c) { code = c; }, &context));
  ASSERT_TRUE(waitFor([&] { return code.has_value(); }));
  EXPECT_EQ(*code, 4);
}

bool processGone(const std::string& pid) {
  // Gone, or a zombie waiting for a parent that is not ours to be.
  std::ifstream in("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(in, line)) return true;
  // The name in parentheses may itself hold blanks or brackets, so the last ')' is the one that
  // counts. In "812 (sleep) Z 1" it is at index 10 and the state letter at 12.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(ProcessRunner, TimeOutEndsTheProgramAndWhatItStarted) {
  testsupport::TempFolder dir;
  std::optional<int> code;
  QObject context;
  const auto started = std::chrono::steady_clock::now();
  // The shell's wait keeps it alive for the 30 seconds of its sleep, so only the time-out can end
  // it this early.
  ASSERT_TRUE(processRunner().startWithTimeout(
      "sh", {"-c", "sleep 30 & echo $! > " + dir.file("child") + "; wait"}, std::chrono::milliseconds(300),
      [&](int c) { code = c; }, &context));
  ASSERT_TRUE(waitFor([&] { return code.has_value(); }));
  EXPECT_EQ(*code, kNoExitCode);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  std::string child = dir.read("child");
  while (!child.empty() && child.back() == '\n') child.pop_back();
  // An empty id would make the path /proc//stat, the system-wide file, and processGone would
  // answer false until the wait ran out.
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(waitFor([&] { return processGone(child); })) << "the program's own child outlived the time-out";
}

std::string firstLine(const testsupport::TempFolder& dir, const std::string& name) {
  std::string text = dir.read(name);
  return text.substr(0, text.find('\n'));
}

TEST(ProcessRunner, ProgramEndsWithItsCallerBeforeTheCallerIsGone) {
  testsupport::TempFolder dir;
  bool reported = false;
  auto context = std::make_unique<QObject>();
  ASSERT_TRUE(processRunner().startWithTimeout(
      "sh", {"-c", "echo $$ > " + dir.file("leader") + "; sleep 30 & echo $! > " + dir.file("child") + "; wait"},
      std::chrono::seconds(60), [&](int) { reported = true; }, context.get()));
  // The script writes "leader" before "child", so a line in the second means the first is
  // complete.
  ASSERT_TRUE(waitFor([&] { return !firstLine(dir, "child").empty(); }));
  const std::string leader = firstLine(dir, "leader");
  const std::string child = firstLine(dir, "child");
  ASSERT_FALSE(processGone(leader));
  context.reset();
  // Asked without waitFor: destroying the context must have ended the program before it returned.
  // The program's own child may take a moment longer.
  EXPECT_TRUE(processGone(leader)) << "the program outlived its caller";
  EXPECT_TRUE(waitFor([&] { return processGone(child); })) << "what the program started outlived its caller";
  // Gives a report still queued the chance to arrive, or the next check would prove nothing.
  QCoreApplication::processEvents();
  EXPECT_FALSE(reported) << "an end is never reported to a caller that has gone";
}

// The program ends by itself and leaves a child running: the end is reported
// at once, and the child still ends with the caller.
TEST(ProcessRunner, WhatAnEndedProgramLeftRunningEndsWithItsCaller) {
  testsupport::TempFolder dir;
  std::optional<int> code;
  auto context = std::make_unique<QObject>();
  ASSERT_TRUE(processRunner().startWithTimeout(
      "sh", {"-c", "sleep 30 & echo $! > " + dir.file("child") + "; exit 3"}, std::chrono::seconds(60),
      [&](int c) { code = c; }, context.get()));
  ASSERT_TRUE(waitFor([&] { return code.has_value(); }));
  EXPECT_EQ(*code, 3);
  const std::string child = firstLine(dir, "child");
  ASSERT_FALSE(child.empty());
  // The end has been reported by now, yet the child must live on until the context goes.
  ASSERT_FALSE(processGone(child));
  context.reset();
  EXPECT_TRUE(waitFor([&] { return processGone(child); })) << "the program's child outlived its caller";
}

// Nothing of a program is kept once all it started has ended by itself.
TEST(ProcessRunner, ProgramIsCollectedOnceWhatItLeftRunningHasEnded) {
  testsupport::TempFolder dir;
  std::optional<int> code;
  QObject context;
  ASSERT_TRUE(processRunner().startWithTimeout(
      "sh", {"-c", "echo $$ > " + dir.file("leader") + "; sleep 0.3 & exit 0"}, std::chrono::seconds(60),
      [&](int c) { code = c; }, &context));
  ASSERT_TRUE(waitFor([&] { return code.has_value(); }));
  const std::string leader = firstLine(dir, "leader");
  ASSERT_FALSE(leader.empty());
  // Sleeps without running the event loop, so the collection must not depend on it. The /proc
  // entry itself is checked, as processGone would accept a zombie.
  QDeadlineTimer deadline(5000);
  while (fileExists("/proc/" + leader) && !deadline.hasExpired()) QThread::msleep(20);
  EXPECT_FALSE(fileExists("/proc/" + leader)) << "the program stayed a zombie";
}

TEST(ProcessRunner, ProgramWithinItsTimeOutReportsItsExitCode) {
  std::optional<int> code;
  QObject context;
  ASSERT_TRUE(processRunner().startWithTimeout("sh", {"-c", "exit 6"}, std::chrono::seconds(30),
                                               [&](int c) { code = c; }, &context));
  ASSERT_TRUE(waitFor([&] { return code.has_value(); }));
  EXPECT_EQ(*code, 6);
}

// The agent quits while a media client it let go still runs, and the client
// ends just then: its end is not handed to an application half gone.
TEST(ProcessRunner, EndAsTheApplicationGoesIsDropped) {
  testsupport::TempFolder dir;
  testsupport::ChildProcess peer(PLATFORM_PEER_PATH, {"end-as-application-goes", dir.file("pid")});
  EXPECT_EQ(peer.readLine(std::chrono::seconds(10)), "dropped");
  EXPECT_EQ(peer.waitForExit(), 0);
}

TEST(RecordingProcessRunner, EndAfterTheCallerHasGoneIsDropped) {
  platform::RecordingProcessRunner runner;
  int delivered = 0;
  auto gone = std::make_unique<QObject>();
  QObject stays;
  ASSERT_TRUE(runner.start("a", {}, [&](int) { ++delivered; }, gone.get()));
  ASSERT_TRUE(runner.start("b", {}, [&](int) { ++delivered; }, &stays));
  gone.reset();
  // The run without a caller ends first, so a wrongly kept report would not be hidden behind the
  // one waited for below.
  runner.finish(0, 0);
  runner.finish(1, 0);
  ASSERT_TRUE(waitFor([&] { return delivered > 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered, 1);
}

struct UrlCase {
  const char* url;
  bool opened;
};

// Found by GoogleTest through the namespace of UrlCase; a failure then shows the link instead of
// raw bytes.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << '"' << c.url << '"'; }

class OpenUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(OpenUrl, OnlyWebAndMailLinksReachTheDesktop) {
  platform::RecordingProcessRunner runner;
  const UrlCase c = GetParam();
  EXPECT_EQ(runner.openUrl(QString::fromLatin1(c.url)), c.opened);
  if (c.opened) {
    ASSERT_EQ(runner.openedUrls.size(), 1u);
    EXPECT_EQ(runner.openedUrls[0], QUrl(QString::fromLatin1(c.url)));
  } else {
    EXPECT_TRUE(runner.openedUrls.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, OpenUrl,
    testing::Values(UrlCase{"http://example.org/a?b=c", true}, UrlCase{"HTTPS://Example.org/", true},
                    UrlCase{"mailto:ann@example.org?subject=hi", true}, UrlCase{"file:///etc/passwd", false},
                    UrlCase{"javascript:alert(1)", false}, UrlCase{"ftp://example.org/x", false},
                    UrlCase{"www.example.org", false}, UrlCase{"http://", false},
                    UrlCase{"http://exa mple.org/", false}, UrlCase{"", false},
                    UrlCase{"/usr/bin/xterm", false}),
    [](const testing::TestParamInfo<UrlCase>& info) {
      // The index keeps names unique, as GoogleTest requires: the file link, fourth in the list,
      // becomes "Refuses3".
      return (info.param.opened ? "Opens" : "Refuses") + std::to_string(info.index);
    });

TEST(RecordingProcessRunner, DesktopRefusalIsReported) {
  platform::RecordingProcessRunner runner;
  runner.openSucceeds = false;
  // The link itself is acceptable, so false can only come from the desktop.
  EXPECT_FALSE(runner.openUrl(QStringLiteral("https://example.org/")));
}

// Only a folder that is there reaches the file manager, by its absolute path.
TEST(OpenFolder, OnlyAnExistingFolderReachesTheDesktop) {
  testsupport::TempFolder root;
  const std::string folder = root.file("Session");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // The temporary stream closes at the end of this statement, so the file exists before it is
  // offered as a folder.
  std::ofstream(root.file("Session/a.tpq")) << "x";
  platform::RecordingProcessRunner runner;
  EXPECT_FALSE(runner.openFolder(root.file("Session/a.tpq")));
  EXPECT_FALSE(runner.openFolder(root.file("missing")));
  EXPECT_FALSE(runner.openFolder(""));
  EXPECT_TRUE(runner.openFolder(folder + "/"));
  // A count of one also shows that the three refused paths were not recorded.
  ASSERT_EQ(runner.openedFolders.size(), 1u);
  EXPECT_EQ(runner.openedFolders[0].toStdString(), folder);
}

}  // namespace
