// The stand-in media client as the agent meets it: a separate program found
// through the registry, started with each form of its command line.
#include "foundation/scrambler.h"
#include "platform/namedlock.h"
#include "platform/registry.h"
#include "platform/windowmessage.h"
#include "support/childprocess.h"
#include "support/mediaclientinstallation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using platform::isNamedLockHeld;
using platform::sendWindowMessage;
using testsupport::ChildProcess;
using testsupport::MediaClientInstallation;
using testsupport::ScopedEnv;
using Status = platform::SendResult::Status;
using Clock = std::chrono::steady_clock;

// Eight fields parted by colons: role 1, user, password, room 42, an empty PIN, the constant 1,
// server and port. The token around the two \xA3 bytes stands for a blank in the user name, and
// \xA7 puts a byte outside ASCII into the password.
const std::string kArgument = "1:ann__$\xA3\xA3$__lee:pw\xA7:42::1:10.0.0.5:9000";

// Where the agent finds the program: Dir from the registry, then Client/ClientZT.
std::string installedProgram() {
  // Without a Dir value the path becomes "/Client/ClientZT", so the installation must be set up
  // before this is called.
  return platform::registry::readString(platform::registry::kQuorvaneKey, "Dir").value_or("") + "/Client/ClientZT";
}

// The client ends within a second of the close request; the sanitizers' leak
// check at its exit adds a few hundred milliseconds on a busy machine.
constexpr auto kEndsWithin = 2000ms;

// Asks the running client to close, as the agent does, and waits for its end.
void closeAndExpectEnd(ChildProcess& client) {
  // Taken before the message is sent, so the last time check covers the answer and the exit
  // together, not each with a limit of its own.
  const auto asked = Clock::now();
  const platform::SendResult result = sendWindowMessage("TFormSpk", {1579, 0, 0}, 1000ms);
  EXPECT_EQ(result.status, Status::Answered);
  EXPECT_EQ(client.waitForExit(kEndsWithin), 0);
  EXPECT_LT(Clock::now() - asked, kEndsWithin);
  // A lock still held here would make the next client refuse to run.
  EXPECT_FALSE(isNamedLockHeld("Global\\XJQ_SPK"));
}

// Runs one conference twice, as plain text and scrambled. Only the form and the argv values may
// differ: the recorded argument is the unscrambled text both times, and so are the fields taken
// from it.
TEST(ClientZT, ConferenceFormsAreRecordedFieldByField) {
  const struct {
    std::string option, argument, form;
  } forms[] = {
      {"-l", kArgument, "plain"},
      {"-m", OPAQUE_ZencEncode(kArgument), "scrambled"},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.form);
    // Declared before the client and so destroyed after it, as locals go in reverse order.
    MediaClientInstallation installation;
    ChildProcess client(installedProgram(), {f.option, f.argument});
    const auto record = installation.waitForRecord();
    ASSERT_TRUE(record.has_value()) << client.errors(100ms);

    EXPECT_EQ(record->value("pid"), std::to_string(client.pid()));
    EXPECT_EQ(record->value("form"), f.form);
    EXPECT_EQ(record->value("argv.1"), f.option);
    EXPECT_EQ(record->value("argv.2"), f.argument) << "the argument reaches it byte for byte";
    EXPECT_EQ(record->value("argument"), kArgument);
    // The raw value keeps the escape as it was sent; the plain one has it undone, so
    // "ann__$\xA3\xA3$__lee" reads "ann lee".
    EXPECT_EQ(record->value("user.raw"), "ann__$\xA3\xA3$__lee");
    EXPECT_EQ(record->value("user"), "ann lee");
    EXPECT_EQ(record->value("password"), "pw\xA7");
    EXPECT_EQ(record->value("room"), "42");
    // An empty field is recorded with an empty value; a name that is not in the record gives
    // nullopt instead.
    EXPECT_EQ(record->value("pin"), "");
    EXPECT_EQ(record->value("server"), "10.0.0.5");
    EXPECT_EQ(record->value("port"), "9000");

    EXPECT_TRUE(isNamedLockHeld("Global\\XJQ_SPK"));
    closeAndExpectEnd(client);
  }
}

TEST(ClientZT, SessionFileWithBlanksInItsPath) {
  MediaClientInstallation installation;
  testsupport::TempFolder sessions;
  sessions.write("Weekly review.tpq", "[session]\n");
  // The path is one element of the argument list, so its blank needs no quotes.
  ChildProcess client(installedProgram(), {sessions.file("Weekly review.tpq")});
  const auto record = installation.waitForRecord();
  ASSERT_TRUE(record.has_value()) << client.errors(100ms);
  EXPECT_EQ(record->value("form"), "session");
  EXPECT_EQ(record->value("session"), sessions.file("Weekly review.tpq"));
  // A session start has no conference argument, and the record leaves the name out rather than
  // giving it an empty value.
  EXPECT_EQ(record->value("argument"), std::nullopt);
  closeAndExpectEnd(client);
}

TEST(ClientZT, BadCommandLineEndsItWithALineOnStderr) {
  MediaClientInstallation installation;
  // In turn: no arguments, three fields instead of eight, text after -m that does not unscramble,
  // and a session file that does not exist.
  const std::vector<std::string> bad[] = {{}, {"-l", "2:only:three"}, {"-m", "zz"}, {"/no/such/file.tpq"}};
  for (const auto& arguments : bad) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    ChildProcess client(installation.program(), arguments);
    // Exit code 2 means a bad command line; the tests below expect 3 when the lock cannot be
    // taken.
    EXPECT_EQ(client.waitForExit(), 2);
    const std::string errors = client.errors();
    EXPECT_TRUE(errors.starts_with("ClientZT: ")) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    // The process has already ended, so a short wait is enough to show that it wrote no record.
    EXPECT_FALSE(installation.waitForRecord(50ms).has_value());
    EXPECT_FALSE(isNamedLockHeld("Global\\XJQ_SPK"));
  }
}

TEST(ClientZT, SecondClientDoesNotRunBesideTheFirst) {
  MediaClientInstallation installation;
  ChildProcess first(installation.program(), {"-l", kArgument});
  // The first client holds the lock once its record is there. Starting the second one earlier
  // would leave open which of them gets it.
  ASSERT_TRUE(installation.waitForRecord().has_value());
  // With the first record gone, one found later could only come from the second client.
  installation.removeRecord();

  ChildProcess second(installation.program(), {"-l", kArgument});
  EXPECT_EQ(second.waitForExit(), 3);
  EXPECT_EQ(second.errors(), "ClientZT: another media client or the tagger is running\n");
  EXPECT_FALSE(installation.waitForRecord(50ms).has_value());
  closeAndExpectEnd(first);
}

// A runtime folder another local user made first is refused; the client says
// that, not that another client runs. The fallback folder in /tmp is tried for
// real by running the client as a user of its own, so that the folder the other
// tests share stays untouched.
TEST(ClientZT, PlantedRuntimeFolderIsNamedAsTheReason) {
  // Both chown to another user and setpriv with a new user id need root.
  if (geteuid() != 0) GTEST_SKIP() << "running the client as another user needs root";
  MediaClientInstallation installation;
  const std::string program = std::filesystem::read_symlink(installation.program()).string();
  // Gives an id from 40000 to 59999 that varies with the process: pid 61234 gives 40000 + 1234 =
  // 41234, the intruder is 41235 and the fallback folder is /tmp/quorvane-41234.
  const uid_t user = 40000 + static_cast<uid_t>(getpid() % 20000);
  const uid_t intruder = user + 1;
  const std::string fallback = "/tmp/quorvane-" + std::to_string(user);
  // A folder left by an earlier run with the same id would make the mkdir below fail.
  std::filesystem::remove_all(fallback);
  ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0);
  ASSERT_EQ(chown(fallback.c_str(), intruder, intruder), 0);

  testsupport::TempFolder runtime;
  ASSERT_EQ(mkdir(runtime.file("elsewhere").c_str(), 0700), 0);
  // The link leads to a folder that this user made with mode 0700, so the link itself is the only
  // ground for refusing it.
  ASSERT_EQ(symlink(runtime.file("elsewhere").c_str(), runtime.file("quorvane").c_str()), 0);

  const struct {
    const char* situation;
    std::string runtimeDir;
    std::vector<std::string> command;
    std::string reason;
  } cases[] = {
      {"the fallback folder made by another user", "",
       {"/usr/bin/setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user), "--clear-groups",
        program, "-l", kArgument},
       "the runtime folder " + fallback + " belongs to user " + std::to_string(intruder) + ", not to user " +
           std::to_string(user)},
      {"a link in the place of the folder", runtime.path(), {program, "-l", kArgument},
       "the runtime folder " + runtime.file("quorvane") + " is a link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    // The empty value sends the client to the fallback folder in /tmp; the other case names the
    // folder that holds the link.
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir);
    ChildProcess client(c.command.front(), {c.command.begin() + 1, c.command.end()});
    // The exit code is the same as for a second client, so only the text on stderr tells the two
    // reasons apart.
    EXPECT_EQ(client.waitForExit(10s), 3);
    EXPECT_EQ(client.errors(), "ClientZT: cannot take the media client's lock: " + c.reason + "\n");
  }
  struct stat st{};
  EXPECT_EQ(stat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, intruder) << "the planted folder is left as it was";
  std::filesystem::remove_all(fallback);
}

TEST(ClientZT, OtherMessagesDoNotCloseIt) {
  MediaClientInstallation installation;
  ChildProcess client(installation.program(), {"-l", kArgument});
  ASSERT_TRUE(installation.waitForRecord().has_value());
  // The answer proves that the message arrived, so a client that still runs afterwards has chosen
  // to ignore it.
  EXPECT_EQ(sendWindowMessage("TFormSpk", {1578, 0, 0}, 1000ms).status, Status::Answered);
  // No exit code within the 300 ms means that the process is still running.
  EXPECT_FALSE(client.waitForExit(300ms).has_value());
  closeAndExpectEnd(client);
}

TEST(ClientZT, EndsByItselfAsAConferenceEnds) {
  MediaClientInstallation installation;
  // Set before the client starts, because a child gets its copy of the environment at its
  // creation.
  ScopedEnv exitAfter("QUORVANE_MEDIA_CLIENT_EXIT_AFTER_MS", "200");
  ChildProcess client(installation.program(), {"-l", kArgument});
  ASSERT_TRUE(installation.waitForRecord().has_value());
  EXPECT_EQ(client.waitForExit(3s), 0);
  EXPECT_FALSE(isNamedLockHeld("Global\\XJQ_SPK"));
  // With the process gone its window is gone too, which is reported as such and not as a timeout.
  EXPECT_EQ(sendWindowMessage("TFormSpk", {1579, 0, 0}, 1000ms).status, Status::NoSuchWindow);
}

TEST(ClientZT, RunsWithoutARecordFile) {
  MediaClientInstallation installation;
  ScopedEnv noRecord("QUORVANE_MEDIA_CLIENT_RECORD", "");
  // There is no record to wait for here, so the test polls the window with message 0 until the
  // client answers; that message does not close it.
  ChildProcess client(installation.program(), {"-l", kArgument});
  // Its window opens just after it takes the lock.
  ASSERT_TRUE(testsupport::spinUntil(
      [] { return sendWindowMessage("TFormSpk", {0, 0, 0}, 100ms).status == Status::Answered; }));
  EXPECT_TRUE(isNamedLockHeld("Global\\XJQ_SPK"));
  closeAndExpectEnd(client);
}

}  // namespace
