// The tagger and the media client share one lock: neither runs beside the other.
#include "platform/namedlock.h"
#include "support/childprocess.h"
#include "support/dialogscript.h"
#include "support/mediaclientinstallation.h"
#include "support/tempfolder.h"
#include "tagger/mttagger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using taggertest::DialogScript;
using testing::ElementsAre;

const std::string kConference = "1:ann:pw:42::1:10.0.0.5:9000";

TEST(TaggerLock, MediaClientRunningMakesTheTaggerRefuse) {
  testsupport::MediaClientInstallation installation;
  testsupport::ChildProcess client(installation.program(), {"-l", kConference});
  ASSERT_TRUE(installation.waitForRecord().has_value()) << client.errors(std::chrono::milliseconds(100));

  DialogScript script;
  script.then(taggertest::choose(QMessageBox::Ok));
  tagger::TMtTagger tagger;
  EXPECT_TRUE(tagger.refusedToRun());
  EXPECT_THAT(script.shown(), ElementsAre("Another instance of quorvane or mentavo tagger is running."));
  client.kill();
}

TEST(TaggerLock, RunningTaggerHoldsTheLockAgainstTheMediaClient) {
  testsupport::MediaClientInstallation installation;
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
  EXPECT_TRUE(tagger::TMtTagger().refusedToRun()) << "nor does a second tagger run";
}

TEST(TaggerLock, WithoutARuntimeFolderItSaysSoAndRuns) {
  testsupport::TempFolder folder;
  folder.write("not-a-folder", "");
  const testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", folder.file("not-a-folder"));
  DialogScript script;
  script.then(taggertest::press("ConYes"));
  tagger::TMtTagger tagger;
  EXPECT_FALSE(tagger.refusedToRun());
  ASSERT_EQ(script.shown().size(), 1);
  EXPECT_THAT(script.shown()[0].toStdString(),
              testing::StartsWith("Error|Failed on create Mentavu Tagger form|No usable runtime folder"));
  EXPECT_EQ(tagger.windowTitle(), QStringLiteral("mentavo\u2122 tagger"));
}

}  // namespace
