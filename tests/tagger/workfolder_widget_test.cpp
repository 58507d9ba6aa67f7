// The tagger's work folder in the temporary folder: gone with the tagger
// however it ends, and what a killed tagger left removed by the next start.
#include "support/childprocess.h"
#include "support/dialogscript.h"
#include "support/tempfolder.h"
#include "tagger/startup.h"
#include "tagger/workfolder.h"

#include <QAction>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

// The work folders in `folder`, by name.
std::vector<std::string> WorkFolders(const TempFolder& folder) {
  // Directory iteration comes in no set order, so the names are sorted before they go back to the
  // caller.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename();
    if (name.starts_with(tagger::WorkFolder::kPrefix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A file that is missing or cannot be opened reads as an empty string, so WorkFolderOf can poll a
// folder whose lock file is not there yet.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The work folder whose lock file names `pid`, once there is one.
std::optional<std::string> WorkFolderOf(const TempFolder& folder, pid_t pid) {
  // Polls for up to 20 seconds and stays empty if no folder matches. The whole record has to
  // match, newline included: for process 4711 that is "4711\n", so a record half written as "47"
  // does not count.
  std::optional<std::string> found;
  testsupport::spinUntil(
      [&] {
        for (const std::string& name : WorkFolders(folder))
          if (Read(folder.file(name) + "/" + tagger::WorkFolder::kLockName) == std::to_string(pid) + "\n")
            found = folder.file(name);
        return found.has_value();
      },
      20s);
  return found;
}

// A tagger program whose temporary folder is `temporary`.
struct TaggerProgram {
  // Members are initialised in the order they are declared, so tmpdir has to stay above program:
  // TMPDIR must be set before the child starts.
  explicit TaggerProgram(const TempFolder& temporary)
      : tmpdir("TMPDIR", temporary.path()), program(TAGGER_PROGRAM, {}) {}
  ScopedEnv tmpdir;
  ChildProcess program;
};

TEST(TaggerWorkFolder, IsPrivateAndGoesWithWhatItHoldsWhenTheUserExits) {
  TempFolder temporary;
  const ScopedEnv tmpdir("TMPDIR", temporary.path());
  taggertest::DialogScript none;
  std::unique_ptr<tagger::TMtTagger> window;
  {
    // Even a umask that takes the owner's own rights leaves the folder its owner's to list and remove.
    const testsupport::ScopedUmask umask(0477);
    // With this umask a plain mkdir of 0700 would give 0300 and a file of 0600 would give 0200,
    // both unreadable to the owner. The exact modes expected below therefore need more than the
    // creation mode.
    window = tagger::startTagger({QStringLiteral("MentavoTagger")});
  }
  ASSERT_NE(window, nullptr);
  // The tagger runs inside the test here, so the lock file names the test's own process.
  const std::optional<std::string> folder = WorkFolderOf(temporary, ::getpid());
  ASSERT_TRUE(folder.has_value());
  struct stat st {};
  ASSERT_EQ(::stat(folder->c_str(), &st), 0);
  // The mask drops the file type and keeps the set-id and sticky bits, so a stray one of those
  // fails the comparison too.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((*folder + "/" + tagger::WorkFolder::kLockName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // What a LibreOffice run leaves, with a link out of the folder among it.
  fs::create_directories(*folder + "/1/out");
  Write(*folder + "/1/out/presentation.pdf", std::string(100000, 'p'));
  temporary.write("notes.txt", "mine");
  // Removal has to take the link itself and not follow it; notes.txt is read again at the end to
  // prove that.
  fs::create_symlink(temporary.file("notes.txt"), *folder + "/1/in");

  window->findChild<QAction*>(QStringLiteral("Exit1"))->trigger();
  window.reset();
  EXPECT_THAT(WorkFolders(temporary), testing::IsEmpty());
  EXPECT_EQ(temporary.read("notes.txt"), "mine");
  EXPECT_TRUE(none.shown().isEmpty()) << none.shown().join("; ").toStdString();
}

class EndingSignal : public testing::TestWithParam<int> {};

// Waiting for the folder before sending the signal matters: a signal that came earlier would find
// nothing to remove, and the empty listing at the end would prove nothing.
TEST_P(EndingSignal, TheProgramRemovesItsWorkFolder) {
  TempFolder temporary;
  TaggerProgram tagger(temporary);
  ASSERT_TRUE(tagger.program.started());
  const std::optional<std::string> folder = WorkFolderOf(temporary, tagger.program.pid());
  ASSERT_TRUE(folder.has_value()) << tagger.program.errors(1s);
  fs::create_directories(*folder + "/1/profile");
  Write(*folder + "/1/profile/registrymodifications.xcu", std::string(50000, 'x'));

  ASSERT_EQ(::kill(tagger.program.pid(), GetParam()), 0);
  // Exit code 0 is expected for each signal, so the program has to end in its ordinary way instead
  // of dying by the signal's default action.
  EXPECT_EQ(tagger.program.waitForExit(20s), std::optional<int>(0)) << tagger.program.errors();
  EXPECT_THAT(WorkFolders(temporary), testing::IsEmpty());
}

// The signal's short name becomes the test's suffix: TERM, INT or HUP.
INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// A killed tagger leaves its folder; the next start removes it, and only what
// is certainly a gone tagger's of this user.
TEST(TaggerWorkFolder, TheNextStartRemovesWhatAKilledTaggerLeftAndNothingElse) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  TempFolder temporary;
  // Held by pointer so that this tagger can be destroyed halfway, before the next one is built
  // with a TMPDIR setting of its own.
  auto killed = std::make_unique<TaggerProgram>(temporary);
  const std::optional<std::string> left = WorkFolderOf(temporary, killed->program.pid());
  ASSERT_TRUE(left.has_value()) << killed->program.errors(1s);
  Write(*left + "/presentation.pdf", std::string(100000, 'p'));
  // Taken before the reset, because the dead process's number goes into the records below.
  const pid_t gone = killed->program.pid();
  killed->program.kill();
  killed.reset();
  ASSERT_TRUE(fs::exists(*left)) << "a killed tagger removes nothing";

  TempFolder elsewhere;
  elsewhere.write("notes.txt", "mine");
  // In the form WorkFolderOf looks for. Most folders below carry this record, so that a dead owner
  // is not what spares them and the one oddity of each is put to the test.
  const std::string deadRecord = std::to_string(gone) + "\n";
  // Each one stays: its name alone would pass.
  const std::pair<const char*, std::function<void(const std::string&)>> kept[] = {
      {"mentavo-tagger-noLock", [](const std::string& f) { fs::create_directory(f); }},
      {"mentavo-tagger-alive1",
       [](const std::string& f) {
         // The test's own number stands for a tagger that is still running.
         fs::create_directory(f);
         Write(f + "/owner.lock", std::to_string(::getpid()) + "\n");
       }},
      {"mentavo-tagger-other1",
       [&](const std::string& f) {
         // Lock file and folder both go to user 1000, while the test and the next tagger run as
         // root.
         fs::create_directory(f);
         Write(f + "/owner.lock", deadRecord);
         for (const std::string& path : {f + "/owner.lock", f})
           ASSERT_EQ(::chown(path.c_str(), 1000, 1000), 0);
       }},
      {"mentavo-tagger-open77",
       [&](const std::string& f) {
         // The mode is set by chmod because the umask would cut it at creation.
         fs::create_directory(f);
         ::chmod(f.c_str(), 0777);
         Write(f + "/owner.lock", deadRecord);
       }},
      {"mentavo-tagger-linkTo",
       [&](const std::string& f) {
         // The link's target looks like a dead tagger's folder; neither the link nor the target
         // may go.
         fs::create_directory(elsewhere.file("target"));
         Write(elsewhere.file("target") + "/owner.lock", deadRecord);
         fs::create_directory_symlink(elsewhere.file("target"), f);
       }},
      {"mentavo-tagger-lockLn",
       [&](const std::string& f) {
         // Here the folder is real and only the lock file is a link, to a valid record elsewhere.
         fs::create_directory(f);
         Write(elsewhere.file("record"), deadRecord);
         fs::create_symlink(elsewhere.file("record"), f + "/owner.lock");
       }},
      {"mentavo-tagger-2names",
       [&](const std::string& f) {
         // The second hard link raises the lock file's link count to 2.
         fs::create_directory(f);
         Write(f + "/owner.lock", deadRecord);
         fs::create_hard_link(f + "/owner.lock", elsewhere.file("second-name"));
       }},
      {"mentavo-tagger-toolong",
       [&](const std::string& f) {
         // The record is a dead tagger's, but the suffix has seven characters where the other
         // names have six.
         fs::create_directory(f);
         Write(f + "/owner.lock", deadRecord);
       }},
      {"mentavo-tagger-nonumb",
       [](const std::string& f) {
         // A record without a number names no process that could be found gone.
         fs::create_directory(f);
         Write(f + "/owner.lock", "tagger\n");
       }},
  };
  for (const auto& [name, make] : kept) {
    SCOPED_TRACE(name);
    // An ASSERT inside one of the functions returns from that function only; this wrapper ends the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(make(temporary.file(name)));
  }
  // Its number is gone, yet someone holds its lock.
  const std::string held = temporary.file("mentavo-tagger-locked");
  fs::create_directory(held);
  Write(held + "/owner.lock", deadRecord);
  // An flock belongs to the open file, so the descriptor has to stay open until the checks are
  // done; closing it would release the lock.
  const int holder = ::open((held + "/owner.lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  TaggerProgram next(temporary);
  // The checks start as soon as the new tagger's own record can be read, so it must have cleared
  // old folders by then.
  const std::optional<std::string> own = WorkFolderOf(temporary, next.program.pid());
  ASSERT_TRUE(own.has_value()) << next.program.errors(1s);
  EXPECT_FALSE(fs::exists(*left)) << "the killed tagger's folder is removed";
  // symlink_status looks at the link itself, so the linked entry counts by its own presence and
  // not by its target's.
  for (const auto& [name, make] : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(temporary.file(name)))) << name;
  EXPECT_TRUE(fs::exists(held));
  EXPECT_EQ(Read(elsewhere.file("target") + "/owner.lock"), deadRecord);
  EXPECT_EQ(elsewhere.read("notes.txt"), "mine");
  ::close(holder);

  ASSERT_EQ(::kill(next.program.pid(), SIGTERM), 0);
  EXPECT_EQ(next.program.waitForExit(20s), std::optional<int>(0)) << next.program.errors();
  EXPECT_FALSE(fs::exists(*own));
}

}  // namespace
