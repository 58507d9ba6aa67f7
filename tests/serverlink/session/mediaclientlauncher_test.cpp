// Starting the media client: its command line in every form, the wait for a
// replaced client, the end report, and the port it is given.
#include "serverlink/session/mediaclientlauncher.h"

#include "foundation/scrambler.h"
#include "platform/namedlock.h"
#include "platform/process.h"
#include "platform/windowmessage.h"
#include "support/childprocess.h"
#include "support/mediaclientinstallation.h"
#include "support/tempfolder.h"
#include "support/tempregistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

using namespace std::chrono_literals;
using platform::RecordingProcessRunner;
using serverlink::TQVLaunchThd;
using testsupport::spinUntil;
using testsupport::TempFolder;
using testsupport::TempRegistry;
using Strings = std::vector<std::string>;

// Waits end as soon as the event comes; the bound only catches a hang,
// so a loaded machine cannot fail them.
constexpr auto kEventBound = 30s;

// Puts a recording runner in place for one test.
class RecordedStarts {
 public:
  // The runner member is already constructed when this body runs, so its address can be handed
  // out. The destructor takes the address back before the member goes. Declare this object before
  // any launch in a test, so that the launch is destroyed while the runner is still in place.
  RecordedStarts() { platform::setProcessRunner(&runner); }
  ~RecordedStarts() { platform::setProcessRunner(nullptr); }
  RecordingProcessRunner runner;
};

// An empty tpqVer leaves the TPQVer line out altogether, which tests a missing value and not an
// empty one.
void InstallRegistry(const TempRegistry& registry, const std::string& tpqVer) {
  std::string text = "[SOFTWARE\\Quorvane]\nDir=/opt/quorvane\n";
  if (!tpqVer.empty()) text += "TPQVer=" + tpqVer + "\n";
  registry.install(text);
}

// Fills in what a conference start needs without starting it, so a test can still change single
// fields before it calls Resume. The blanks in user and room and the non-ASCII byte in the
// password are there to pass through the encoding.
std::unique_ptr<TQVLaunchThd> ConferenceLaunch(const std::string& room = "room 7") {
  auto launch = std::make_unique<TQVLaunchThd>();
  launch->Fpath = "/opt/quorvane";
  launch->FAppType = serverlink::QVRoleSupervisor;
  launch->Fusername = "ann lee";
  launch->Fpassword = "pw\xA7";
  launch->Froom = room;
  launch->FPIN = "";
  launch->FServer = "10.0.0.5";
  launch->FPort = 8010;
  launch->FMode = TQVLaunchThd::ModeConference;
  return launch;
}

// Runs the event loop for a while, to show that nothing more happens.
void Settle(std::chrono::milliseconds time) {
  // The condition never holds, so the loop runs for the full time and the result says nothing.
  spinUntil([] { return false; }, time);
}

// A launch whose client runs, as the session leaves it when it replaces it:
// no longer asked to report the end.
std::unique_ptr<TQVLaunchThd> ReplacedLaunch(const std::string& room) {
  // Resume starts a client here, so the calling test needs its RecordedStarts in place first; this
  // start becomes calls[0].
  auto launch = ConferenceLaunch(room);
  launch->Resume();
  launch->FLaunchEvent = false;
  return launch;
}

// What ConferenceLaunch must yield in plain form: role, user, password, room, PIN, a constant 1,
// server and port, joined by colons. Each blank turns into the marker between "ann" and "lee", and
// the empty PIN shows as two colons in a row. A \x escape swallows every hex digit after it, so
// take care when putting text right behind one.
const std::string kArgument = "2:ann__$\xA3\xA3$__lee:pw\xA7:room__$\xA3\xA3$__7::1:10.0.0.5:8010";

TEST(MediaClientLaunch, ConferenceCommandLineByInstalledVersion) {
  // The dates 20111220 and 20111221 pin the switch from the plain -l form to the encoded -m form
  // to a single day. A missing version counts as an old one.
  const struct {
    std::string tpqVer;
    Strings arguments;
  } cases[] = {
      {"", {"-l", kArgument}},  // no version: "-"
      {"20111220", {"-l", kArgument}},
      {"20111221", {"-m", OPAQUE_ZencEncode(kArgument)}},
      {"20130527", {"-m", OPAQUE_ZencEncode(kArgument)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("TPQVer " + c.tpqVer);
    TempRegistry registry;
    InstallRegistry(registry, c.tpqVer);
    RecordedStarts starts;
    auto launch = ConferenceLaunch();
    launch->Resume();
    // With no earlier launch to wait for, Resume starts the program before it returns, so no event
    // loop is needed. The assertion guards the calls[0] below.
    ASSERT_EQ(starts.runner.calls.size(), 1u);
    EXPECT_EQ(starts.runner.calls[0].program, "/opt/quorvane/Client/ClientZT");
    EXPECT_EQ(starts.runner.calls[0].arguments, c.arguments);
    EXPECT_TRUE(launch->Running());
  }
}

// A colon inside a value would shift all later fields, so it is replaced by a marker of its own:
// "a:b" becomes a__$++$__b. The registry names no version, which selects the plain form and keeps
// the expected text readable.
TEST(MediaClientLaunch, ColonsAndBlanksStayInsideTheirField) {
  TempRegistry registry;
  InstallRegistry(registry, "");
  RecordedStarts starts;
  auto launch = ConferenceLaunch("a:b");
  launch->Fpassword = "p:w x";
  launch->FPIN = "12";
  launch->Resume();
  ASSERT_EQ(starts.runner.calls.size(), 1u);
  EXPECT_EQ(starts.runner.calls[0].arguments,
            (Strings{"-l", "2:ann__$\xA3\xA3$__lee:p__$++$__w__$\xA3\xA3$__x:a__$++$__b:12:1:10.0.0.5:8010"}));
}

TEST(MediaClientLaunch, SessionFileIsOneArgumentAsItStands) {
  RecordedStarts starts;
  TQVLaunchThd launch;
  // The trailing slash must not be doubled in the program path expected below.
  launch.Fpath = "/opt/quorvane/";
  launch.Fsession = "/home/ann/Session/Weekly \"review\" 2.tpq";
  launch.FMode = TQVLaunchThd::ModeSession;
  launch.Resume();
  ASSERT_EQ(starts.runner.calls.size(), 1u);
  EXPECT_EQ(starts.runner.calls[0].program, "/opt/quorvane/Client/ClientZT");
  // Arguments are handed over as a list, so the blanks and quotes in the file name need no
  // escaping. A session start has neither the -l nor the -m flag.
  EXPECT_EQ(starts.runner.calls[0].arguments, Strings{"/home/ann/Session/Weekly \"review\" 2.tpq"});
}

TEST(MediaClientLaunch, EndIsReportedOnTheEventLoopOnlyWhileAsked) {
  for (const bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "reported" : "not reported");
    RecordedStarts starts;
    int ends = 0;
    auto launch = ConferenceLaunch();
    // The callback refers to the local counter, which is declared before the launch and therefore
    // outlives it.
    launch->SetQVClose([&] { ++ends; });
    launch->Resume();
    // Set after the start and before the end: the flag counts when the end is handled, not when
    // the client is started.
    launch->FLaunchEvent = asked;
    starts.runner.finish(0, 0);
    EXPECT_EQ(ends, 0) << "not before the event loop runs";
    // Waits for Ended and not for the counter, since the counter stays 0 when no report is asked
    // for. Once Ended holds, the count is taken as final.
    testsupport::spinUntil([&] { return launch->Ended(); }, kEventBound);
    EXPECT_TRUE(launch->Ended());
    EXPECT_EQ(ends, asked ? 1 : 0);
  }
}

// The owner learns of the failure at once and of the end after its own call
// returned, as for a client that ended; a replaced launch reports no end.
TEST(MediaClientLaunch, ProgramThatCannotStartFailsAndEndsOnTheEventLoop) {
  for (const bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "reported" : "replaced");
    RecordedStarts starts;
    starts.runner.failStarts = true;
    int ends = 0;
    std::vector<std::string> failures;
    auto launch = ConferenceLaunch();
    launch->SetQVClose([&] { ++ends; });
    launch->SetOnStartFailed([&](const std::string& program) { failures.push_back(program); });
    launch->Resume();
    // The failure callback has already run inside Resume, while the end callback is still
    // outstanding. That gap lets the owner clear FLaunchEvent below and still suppress the end
    // report.
    EXPECT_EQ(failures, Strings{"/opt/quorvane/Client/ClientZT"});
    EXPECT_EQ(ends, 0) << "not before the event loop runs";
    launch->FLaunchEvent = asked;
    // A report comes as soon as the loop runs; its absence needs a while.
    if (asked)
      spinUntil([&] { return ends == 1; }, kEventBound);
    else
      Settle(50ms);
    EXPECT_EQ(ends, asked ? 1 : 0);
    EXPECT_TRUE(launch->StartFailed());
    // A start that failed counts as ended too, whether or not the end was reported, so whoever
    // waits for the end is not left hanging.
    EXPECT_TRUE(launch->Ended());
  }
}

TEST(MediaClientLaunch, NewStartWaitsForTheReplacedClientToEnd) {
  RecordedStarts starts;
  int firstEnds = 0;
  auto first = ReplacedLaunch("one");
  first->SetQVClose([&] { ++firstEnds; });

  auto second = ConferenceLaunch("two");
  // Resume takes ownership of the replaced launch, so first is null from here on. The new launch
  // holds back its own start until the old client has ended.
  second->Resume(std::move(first));
  EXPECT_FALSE(second->Started());
  EXPECT_EQ(starts.runner.calls.size(), 1u);

  starts.runner.finish(0, 0);
  ASSERT_TRUE(spinUntil([&] { return second->Running(); }, kEventBound));
  ASSERT_EQ(starts.runner.calls.size(), 2u);
  // arguments[1] is the text after the form flag. The colons on both sides make the search match
  // the whole room field, which shows whose start this was.
  EXPECT_NE(starts.runner.calls[1].arguments[1].find(":two:"), std::string::npos);
  EXPECT_EQ(firstEnds, 0);
}

TEST(MediaClientLaunch, ReplacedClientThatDoesNotEndIsWaitedForAWhileOnly) {
  RecordedStarts starts;
  auto first = ReplacedLaunch("one");
  auto second = ConferenceLaunch("two");
  // Must be set before Resume, which begins the wait. The short time keeps the test quick.
  second->SetPreviousEndWait(100ms);
  second->Resume(std::move(first));
  // Checked before the event loop runs, so the wait cannot have run out yet.
  EXPECT_FALSE(second->Started());
  ASSERT_TRUE(spinUntil([&] { return second->Running(); }, kEventBound));
  EXPECT_EQ(starts.runner.calls.size(), 2u);
  // The old client's late end reaches nobody.
  starts.runner.finish(0, 0);
  Settle(50ms);
  EXPECT_TRUE(second->Running());
}

TEST(MediaClientLaunch, LaunchReplacedBeforeItStartedNeverStarts) {
  RecordedStarts starts;
  auto first = ReplacedLaunch("one");
  auto second = ConferenceLaunch("two");
  second->Resume(std::move(first));
  // The second launch is still waiting for the first when it is replaced in turn. With the flag
  // cleared it must give up its start, while the third, which now owns it, still has to wait for
  // the first client.
  second->FLaunchEvent = false;
  auto third = ConferenceLaunch("three");
  third->Resume(std::move(second));
  EXPECT_EQ(starts.runner.calls.size(), 1u) << "the first client still runs";

  starts.runner.finish(0, 0);
  ASSERT_TRUE(spinUntil([&] { return third->Running(); }, kEventBound));
  // The two starts are those of the first and the third launch; the second left no call behind.
  ASSERT_EQ(starts.runner.calls.size(), 2u);
  EXPECT_NE(starts.runner.calls[1].arguments[1].find(":three:"), std::string::npos);
}

TEST(MediaClientLaunch, InstallFolderFromTheRegistry) {
  TempRegistry registry;
  EXPECT_EQ(serverlink::ReadInstallFolder(), std::nullopt) << "no registry file";
  registry.install("[SOFTWARE\\Quorvane]\nTPQVer=20130101\n");
  EXPECT_EQ(serverlink::ReadInstallFolder(), std::nullopt);
  EXPECT_EQ(serverlink::ReadTPQVer(), "20130101");
  // A folder made of blanks only counts as no folder.
  registry.install("[SOFTWARE\\Quorvane]\nDir=  \n");
  EXPECT_EQ(serverlink::ReadInstallFolder(), std::nullopt);
  registry.install("[SOFTWARE\\Quorvane]\nDir=/opt/Quorvane Suite\n");
  EXPECT_EQ(serverlink::ReadInstallFolder(), "/opt/Quorvane Suite");
  EXPECT_EQ(serverlink::ClientZTProgram("/opt/Quorvane Suite"), "/opt/Quorvane Suite/Client/ClientZT");
  // The last install had no TPQVer line, so the 20130101 from the earlier one is gone: each
  // install replaces the whole content.
  EXPECT_EQ(serverlink::ReadTPQVer(), "-");
}

TEST(MediaClientLaunch, PortFromTheClientsSettingsFile) {
  const std::string missingLine = "WARNING: the ClientZT default port will be used (8010)";
  // Ports from 1024 to 65535 are accepted, so 80 and 65536 fall back to 8010 with two log lines. A
  // file that lacks the port gives 8010 without a word, and section and key names match in either
  // case.
  const struct {
    std::string file;  // empty: no file
    int port;
    Strings log;
  } cases[] = {
      {"", 8010, {"ERROR: the <path> file does not exist", missingLine}},
      {"[GENERAL]\nM_QVUPDATE=1\n", 8010, {}},
      {"[KRWBconfigHDW]\nwspIPportTalk=9000\n", 9000, {}},
      {"[krwbconfighdw]\nWSPIPPORTTALK=1024\n", 1024, {}},
      {"[KRWBconfigHDW]\nwspIPportTalk=65535\n", 65535, {}},
      {"[KRWBconfigHDW]\nwspIPportTalk=80\n", 8010, {"ERROR: the ClientZT port is not valid (80)", missingLine}},
      {"[KRWBconfigHDW]\nwspIPportTalk=65536\n", 8010,
       {"ERROR: the ClientZT port is not valid (65536)", missingLine}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempFolder folder;
    const std::string path = folder.file("ConfigZT.ini");
    if (!c.file.empty()) folder.write("ConfigZT.ini", c.file);
    Strings log;
    std::vector<int> levels;
    const int port = serverlink::ReadClientZTPortFrom(path, "TCPortalSlave", [&](const std::string& text, int level) {
      log.push_back(text);
      levels.push_back(level);
    });
    EXPECT_EQ(port, c.port);
    Strings expected = c.log;
    // The real path is known only at run time, so the table carries a placeholder that is replaced
    // here.
    if (!expected.empty() && expected[0] == "ERROR: the <path> file does not exist")
      expected[0] = "ERROR: the " + path + " file does not exist";
    EXPECT_EQ(log, expected);
    for (int level : levels) EXPECT_EQ(level, 4);
  }
}

// The stand-in media client, really started: what it records is what the
// agent meant to give it, and its end comes back once it is asked to close.
TEST(MediaClientLaunch, StandInReceivesTheFieldsAndItsEndIsReported) {
  for (const std::string tpqVer : {"", "20130101"}) {
    SCOPED_TRACE("TPQVer " + tpqVer);
    // No recording runner is in place here, so Resume starts a real process from this
    // installation's folder.
    testsupport::MediaClientInstallation installation(tpqVer);
    int ends = 0;
    auto launch = ConferenceLaunch("a:b");
    launch->Fpath = installation.dir();
    launch->SetQVClose([&] { ++ends; });
    launch->Resume();
    const auto record = installation.waitForRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->value("form"), tpqVer.empty() ? "plain" : "scrambled");
    EXPECT_EQ(record->value("argv.1"), tpqVer.empty() ? "-l" : "-m");
    EXPECT_EQ(record->value("role"), "2");
    EXPECT_EQ(record->value("user"), "ann lee");
    EXPECT_EQ(record->value("password"), "pw\xA7");
    EXPECT_EQ(record->value("room"), "a:b");
    // The raw value still has the marker for the colon; "room" above is the same field decoded.
    EXPECT_EQ(record->value("room.raw"), "a__$++$__b");
    EXPECT_EQ(record->value("pin"), "");
    EXPECT_EQ(record->value("constant"), "1");
    EXPECT_EQ(record->value("server"), "10.0.0.5");
    EXPECT_EQ(record->value("port"), "8010");
    EXPECT_TRUE(platform::isNamedLockHeld("Global\\XJQ_SPK"));
    // The client still runs and holds its lock, so no end may have been reported yet.
    EXPECT_EQ(ends, 0);

    EXPECT_EQ(platform::sendWindowMessage("TFormSpk", {1579, 0, 0}, 1000ms).status,
              platform::SendResult::Status::Answered);
    // The answer to the message only shows that the client received it. The end arrives through
    // the event loop afterwards, once the process is gone.
    ASSERT_TRUE(spinUntil([&] { return ends == 1; }, 5s));
    EXPECT_TRUE(launch->Ended());
  }
}

}  // namespace
