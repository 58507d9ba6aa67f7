/*
 * Checks how TMapiControl turns a mail into an xdg-email call and reports its end, without
 * starting a real process. A recording runner takes the place of the process runner, keeps each
 * call's program and arguments, and lets a test end the call with a chosen exit code. The fixture
 * writes both signals into one list of strings, so a test compares what was reported and how
 * often.
 */
#include "foundation/mapicontrol.h"

#include "platform/process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

using foundation::TMapiControl;

class MailSender : public testing::Test {
 protected:
  void SetUp() override {
    platform::setProcessRunner(&runner);
    QObject::connect(&mail, &TMapiControl::OnSuccess, [this] { events << QStringLiteral("success"); });
    QObject::connect(&mail, &TMapiControl::OnMapiError,
                     [this](int code) { events << QStringLiteral("error %1").arg(code); });
  }
  // The runner is a member of the fixture, so it has to be taken out before it is destroyed, or
  // later code would hold a dangling pointer.
  void TearDown() override { platform::setProcessRunner(nullptr); }

  void settle() {
    // Returns at the first event or after two seconds. On a timeout the list stays empty and the
    // caller's comparison fails.
    QDeadlineTimer deadline(2000);
    while (events.isEmpty() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  platform::RecordingProcessRunner runner;
  TMapiControl mail;
  QList<QString> events;
};

TEST_F(MailSender, HandsTheMailToXdgEmailAsOneUri) {
  mail.Recipients = {QStringLiteral("ann@example.org"), QStringLiteral("bob@example.org")};
  mail.CopyTo = {QStringLiteral("cy@example.org")};
  mail.Subject = QStringLiteral("Minutes & actions");
  mail.Body = QStringLiteral("Hello,\nsee you.");
  mail.Sendmail();
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].program, "xdg-email");
  // Commas between addresses stay bare, while the one in the body becomes %2C. The ampersand in
  // the subject becomes %26 so that it can't start a new field, and "\n" is sent as %0D%0A.
  EXPECT_EQ(runner.calls[0].arguments,
            std::vector<std::string>{"mailto:ann@example.org,bob@example.org?cc=cy@example.org"
                                     "&subject=Minutes%20%26%20actions&body=Hello%2C%0D%0Asee%20you."});
  EXPECT_TRUE(events.isEmpty());  // nothing until xdg-email has ended
}

// The event is the exact text that the fixture's handlers write, such as "error 3" for code 3.
struct ExitCase {
  int code;
  const char* event;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << "exit" << c.code; }

class MailSenderExit : public MailSender, public testing::WithParamInterface<ExitCase> {};

TEST_P(MailSenderExit, ReportsTheOutcomeOfXdgEmail) {
  mail.Sendmail();
  runner.finish(0, GetParam().code);
  settle();
  EXPECT_EQ(events, QList<QString>{QString::fromLatin1(GetParam().event)});
}

// An end without an exit code is reported as error -1, just like a failed start.
INSTANTIATE_TEST_SUITE_P(Codes, MailSenderExit,
                         testing::Values(ExitCase{0, "success"}, ExitCase{1, "error 1"}, ExitCase{2, "error 2"},
                                         ExitCase{3, "error 3"}, ExitCase{4, "error 4"}, ExitCase{5, "error 5"},
                                         ExitCase{platform::kNoExitCode, "error -1"}));

TEST_F(MailSender, XdgEmailThatCannotStartIsAnError) {
  runner.failStarts = true;
  mail.Sendmail();
  // There is no settle() here: a failed start must be reported before Sendmail returns.
  EXPECT_EQ(events, QList<QString>{QStringLiteral("error -1")});
}

TEST_F(MailSender, AttachmentsAreShownUnderTheirFileNamesRebuiltEachTime) {
  mail.AttachedFiles = {QStringLiteral("/home/ann/reports/q3.pdf"), QStringLiteral("/tmp/notes.txt")};
  mail.Sendmail();
  // The second send shows that the display names are replaced, not appended: two names are
  // expected, not four.
  mail.Sendmail();
  EXPECT_EQ(mail.DisplayFileName(), (QStringList{"q3.pdf", "notes.txt"}));
  ASSERT_EQ(runner.calls.size(), 2u);
  // Each file gets its own --attach with the full path, ahead of the URI. Without recipients,
  // subject or body the URI is a bare "mailto:".
  EXPECT_EQ(runner.calls[1].arguments,
            (std::vector<std::string>{"--utf8", "--attach", "/home/ann/reports/q3.pdf", "--attach", "/tmp/notes.txt",
                                      "mailto:"}));
}

// Without the guard the late end would run on the freed sender (the sanitizer
// reports it).
TEST_F(MailSender, AnEndAfterTheSenderIsGoneIsDropped) {
  auto gone = std::make_unique<TMapiControl>();
  int reports = 0;
  QObject::connect(gone.get(), &TMapiControl::OnSuccess, [&] { ++reports; });
  gone->Sendmail();
  // The sender dies while its call is still open. The end comes afterwards, and the event loop
  // runs once so that a queued report would also be counted.
  gone.reset();
  runner.finish(0, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(reports, 0);
}

}  // namespace
