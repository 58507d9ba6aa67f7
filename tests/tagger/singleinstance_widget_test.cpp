// The tagger and the media client share one lock: neither runs beside the other.
#include "platform/namedlock.h"
#include "support/childprocess.h"
#include "support/dialogscript.h"
#include "support/mediaclientinstallation.h"
#include "support/tempfolder.h"
#include "tagger/mttagger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using taggertest::DialogScript;
using testing::ElementsAre;

const std::string kConference = "1:ann:pw:42::1:10.0.0.5:9000";

TEST(TaggerLock, MediaClientRunningMakesTheTaggerRefuse) {
  testsupport::MediaClientInstallation installation;
  testsupport::ChildProcess client(installation.program(), {"-l", kConference});
  // The tagger is made only once the client has left its record; started side by side, the two
  // would race for the lock.
  ASSERT_TRUE(installation.waitForRecord().has_value()) << client.errors(std::chrono::milliseconds(100));

  // The answer is queued before the tagger is made, so that the modal box finds it waiting and
  // cannot block the test.
  DialogScript script;
  script.then(taggertest::choose(QMessageBox::Ok));
  tagger::TMtTagger tagger;
  EXPECT_TRUE(tagger.refusedToRun());
  EXPECT_THAT(script.shown(), ElementsAre("Another instance of quorvane or mentavo tagger is running."));
  client.kill();
}

TEST(TaggerLock, RunningTaggerHoldsTheLockAgainstTheMediaClient) {
  testsupport::MediaClientInstallation installation;
  // A script without answers records and dismisses a box that opens, so the empty list below shows
  // that none came up.
  DialogScript none;
  tagger::TMtTagger tagger;
  ASSERT_FALSE(tagger.refusedToRun());
  EXPECT_TRUE(none.shown().isEmpty());
  EXPECT_TRUE(platform::isNamedLockHeld("Global\\XJQ_SPK"));

  testsupport::ChildProcess client(installation.program(), {"-l", kConference});
  EXPECT_EQ(client.waitForExit(), 3);
  EXPECT_EQ(client.errors(), "ClientZT: another media client or the tagger is running\n");

  DialogScript second;
  second.then(taggertest::choose(QMessageBox::Ok));
  // The first tagger still holds the lock, and the second one is refused although both live in the
  // same process.
  EXPECT_TRUE(tagger::TMtTagger().refusedToRun()) << "nor does a second tagger run";
}

// A runtime folder it cannot use: the box names the folder and why, and the
// tagger still runs.
TEST(TaggerLock, AnUnusableRuntimeFolderIsNamedWithTheReasonAndTheTaggerRuns) {
  if (geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  const uid_t otherUser = 1000;
  // Each plant function spoils the folder in its own way and returns the value for
  // XDG_RUNTIME_DIR. In the first case the quorvane folder exists but has the wrong owner; the
  // test runs as root, hence user 0 in the message. In the second the runtime directory is a plain
  // file, so making a folder below it fails with "Not a directory".
  const struct {
    const char* situation;
    std::function<std::string(const testsupport::TempFolder&)> plant;  // the runtime directory
    std::string why;
  } cases[] = {
      {"made by another user",
       [&](const testsupport::TempFolder& f) {
         EXPECT_EQ(::mkdir(f.file("quorvane").c_str(), 0700), 0);
         EXPECT_EQ(::chown(f.file("quorvane").c_str(), otherUser, otherUser), 0);
         return f.path();
       },
       " belongs to user 1000, not to user 0"},
      {"a file in place of the runtime directory",
       [](const testsupport::TempFolder& f) {
         f.write("not-a-folder", "");
         return f.file("not-a-folder");
       },
       " cannot be made: Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    testsupport::TempFolder folder;
    const std::string runtimeDirectory = c.plant(folder);
    // The variable has to be set before the tagger is made, and it outlives the tagger, as locals
    // are destroyed in reverse order.
    const testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDirectory);
    DialogScript script;
    script.then(taggertest::press("ConYes"));
    tagger::TMtTagger tagger;
    EXPECT_FALSE(tagger.refusedToRun());
    // describe() joins the box's kind, message and details with bars.
    EXPECT_THAT(script.shown(),
                ElementsAre(QString::fromStdString("Error|Failed on create Mentavu Tagger form|No lock "
                                                   "\"Global\\XJQ_SPK\": the runtime folder " +
                                                   runtimeDirectory + "/quorvane" + c.why +
                                                   ". The media client cannot tell that the tagger runs.")));
    EXPECT_EQ(tagger.windowTitle(), QStringLiteral("mentavo\u2122 tagger"));
  }
}

}  // namespace
