/*
 * Checks how a mail message turns into a mailto URI and an argument list for xdg-email, and how
 * the tool's exit code comes back to the caller. The fixture installs a recording runner, so its
 * tests can read the program and arguments of a call and decide themselves how it ends. The last
 * test uses no fixture: it puts a shell script named xdg-email first on PATH and lets sendMail
 * start it. Exit codes arrive through the Qt event loop, so the tests that expect one process
 * events until it comes or a deadline passes.
 */
#include "platform/mail.h"

#include "support/tempfolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>

namespace {

using platform::MailMessage;

// The runner is a global pointer to a member of the fixture, so TearDown has to clear it; a later
// test would otherwise reach an object that is gone.
class WithRecordingRunner : public testing::Test {
 protected:
  void SetUp() override { platform::setProcessRunner(&runner); }
  void TearDown() override { platform::setProcessRunner(nullptr); }
  platform::RecordingProcessRunner runner;
};

TEST_F(WithRecordingRunner, OneEncodedMailtoUriGoesToXdgEmail) {
  MailMessage m;
  m.to << QStringLiteral("ann@example.org");
  m.subject = QStringLiteral("Q&A");
  m.body = QStringLiteral("first\nsecond");
  ASSERT_TRUE(platform::sendMail(m, {}, nullptr));
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].program, "xdg-email");
  // The & of the subject becomes %26, so it cannot be read as the separator before body, and the
  // single \n becomes %0D%0A.
  EXPECT_EQ(runner.calls[0].arguments,
            std::vector<std::string>{"mailto:ann@example.org?subject=Q%26A&body=first%0D%0Asecond"});
}

struct UriCase {
  const char* what;
  MailMessage message;
  const char* uri;
};

// Googletest finds this by argument lookup and prints the case's title on a failure; without it
// the struct would be shown as raw bytes.
void PrintTo(const UriCase& c, std::ostream* os) { *os << c.what; }

class MailtoUri : public testing::TestWithParam<UriCase> {};

TEST_P(MailtoUri, Encodes) { EXPECT_EQ(platform::mailtoUri(GetParam().message), QString::fromLatin1(GetParam().uri)); }

MailMessage message(QStringList to, QStringList cc, QStringList bcc, QString subject, QString body) {
  MailMessage m;
  m.to = std::move(to);
  m.cc = std::move(cc);
  m.bcc = std::move(bcc);
  m.subject = std::move(subject);
  m.body = std::move(body);
  return m;
}

// A comma between recipients stays as it is, while one inside an address becomes %2C, so the two
// cannot be confused. Empty fields leave no key behind, and with no fields at all there is no
// question mark either.
INSTANTIATE_TEST_SUITE_P(
    Cases, MailtoUri,
    testing::Values(
        UriCase{"empty", MailMessage{}, "mailto:"},
        UriCase{"all recipients",
                message({"ann@example.org", "bob@example.org"}, {"cy@example.org"}, {"dee@example.org"}, {}, {}),
                "mailto:ann@example.org,bob@example.org?cc=cy@example.org&bcc=dee@example.org"},
        UriCase{"field syntax in texts",
                message({"x+y,z@example.org"}, {}, {}, QStringLiteral("a=b?c#d 100%"), QStringLiteral("&cc=evil")),
                "mailto:x%2By%2Cz@example.org?subject=a%3Db%3Fc%23d%20100%25&body=%26cc%3Devil"},
        UriCase{"line breaks of every kind become one CR LF",
                message({}, {}, {}, {}, QStringLiteral("a\r\nb\rc\nd")), "mailto:?body=a%0D%0Ab%0D%0Ac%0D%0Ad"},
        UriCase{"non-ASCII as UTF-8", message({}, {}, {}, QString::fromUtf8("caf\xC3\xA9"), {}),
                "mailto:?subject=caf%C3%A9"}),
    [](const testing::TestParamInfo<UriCase>& info) {
      // Test names may hold only letters, digits and underscores, so "non-ASCII as UTF-8" becomes
      // non_ASCII_as_UTF_8. The cast matters because isalnum is undefined for a negative char.
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(WithRecordingRunner, AttachmentsGoAheadOfTheUriAsUtf8Paths) {
  MailMessage m;
  m.to << QStringLiteral("ann@example.org");
  m.attachments << QString::fromUtf8("/tmp/r\xC3\xA9port.pdf") << QStringLiteral("/tmp/b c.txt");
  // Paths are passed as plain bytes: the space in "b c.txt" needs no quoting, since each argument
  // is a string of its own.
  EXPECT_EQ(platform::xdgEmailArguments(m),
            (std::vector<std::string>{"--utf8", "--attach", "/tmp/r\xC3\xA9port.pdf", "--attach", "/tmp/b c.txt",
                                      "mailto:ann@example.org"}));
}

TEST_F(WithRecordingRunner, ExitCodeComesBackThroughTheHandler) {
  std::optional<int> code;
  QObject context;
  ASSERT_TRUE(platform::sendMail(MailMessage{}, [&](int c) { code = c; }, &context));
  // The handler must not have run by the time sendMail returns; finish() then ends call 0 with
  // code 3.
  EXPECT_FALSE(code.has_value());
  runner.finish(0, 3);
  QDeadlineTimer deadline(2000);
  while (!code && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(code, 3);
}

TEST_F(WithRecordingRunner, ToolThatCannotStartIsReported) {
  runner.failStarts = true;
  EXPECT_FALSE(platform::sendMail(MailMessage{}, {}, nullptr));
}

TEST(SendMail, TheRealXdgEmailOnPathGetsTheUriIntact) {
  testsupport::TempFolder dir;
  const std::string record = dir.file("args");
  // The script writes each argument on a line of its own, so the one line expected at the end also
  // shows that the URI came as a single argument.
  dir.write("xdg-email", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\nexit 0\n");
  ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(dir.file("xdg-email")),
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  testsupport::ScopedEnv path("PATH", dir.path() + ":" + qgetenv("PATH").toStdString());

  MailMessage m;
  m.to << QStringLiteral("ann@example.org");
  // A shell that expanded this text would run the part in $( ), and one that split it would break
  // it at the spaces.
  m.subject = QStringLiteral("Q&A; $(rm -rf ~)");
  std::optional<int> code;
  QObject context;
  ASSERT_TRUE(platform::sendMail(m, [&](int c) { code = c; }, &context));
  QDeadlineTimer deadline(5000);
  while (!code && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dir.read("args"), "mailto:ann@example.org?subject=Q%26A%3B%20%24%28rm%20-rf%20~%29\n");
}

}  // namespace
