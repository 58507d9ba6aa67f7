/*
 * Takes pictures of the agent's main window and message boxes under Xvfb and expects
 * screenshotProblems to report nothing; its joined list must be the empty string. Each test first
 * asks runsUnderXvfb and returns on false, since the pictures are taken in a child process under
 * Xvfb. Settings, the language among them, are written before Start, so the window comes up with
 * them. Where a window manager frames the window, it has to run before the agent starts. The tests
 * reach the window through the global AM, which exists only while the fixture does.
 */
#include "support/agentfixture.h"
#include "support/screenshot.h"
#include "support/windowmanager.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

#include "foundation/messagebox.h"
#include "foundation/texts.h"

namespace {

using agenttest::AgentFixture;

// The pictures behind the controls may lie under them.
const QStringList kBackgrounds = {QStringLiteral("ContactView"), QStringLiteral("MainPanelPager"),
                                  QStringLiteral("ButtonPanel"), QStringLiteral("MsgPanel")};

TEST(AgentScreenshots, SignInPage) {
  if (!testsupport::runsUnderXvfb()) return;
  AgentFixture agent;
  agent.WriteSettings([](TIniMngKOVE& s) { s.user_name = "alice"; });
  agent.Start();
  AM->UserloginName->setText(QStringLiteral("alice"));
  EXPECT_EQ(testsupport::screenshotProblems(*AM, QStringLiteral("agent-signin"), kBackgrounds).join("\n").toStdString(),
            "");
}

TEST(AgentScreenshots, EmptyMainPage) {
  if (!testsupport::runsUnderXvfb()) return;
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("carol"));
  EXPECT_EQ(testsupport::screenshotProblems(*AM, QStringLiteral("agent-main"), kBackgrounds).join("\n").toStdString(),
            "");
}

// The direction is checked before the picture: an agent that came up left to right could still
// give a picture without problems. One resolution, 96 dpi, is enough here.
TEST(AgentScreenshots, RightToLeftSignInPage) {
  if (!testsupport::runsUnderXvfb({96})) return;
  AgentFixture agent;
  agent.WriteSettings([](TIniMngKOVE& s) { s.language = language::Arabic; });
  agent.Start();
  EXPECT_EQ(AM->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(
      testsupport::screenshotProblems(*AM, QStringLiteral("agent-signin-rtl"), kBackgrounds).join("\n").toStdString(),
      "");
}

// The quit question, in English and from the right in Arabic, framed by a
// window manager.
class MessageBoxScreenshots : public testing::TestWithParam<int> {};

// The parameter is a language column, used alike for the settings, the text and the box. Arabic is
// pictured at 96 dpi, English at 96 and 120.
TEST_P(MessageBoxScreenshots, QuitQuestion) {
  const int column = GetParam();
  if (!testsupport::runsUnderXvfb(column == language::Arabic ? std::initializer_list<int>{96}
                                                             : std::initializer_list<int>{96, 120}))
    return;
  // Empty until the Xvfb check has passed; emplace then starts the window manager inside the
  // assertion that tests it.
  std::optional<testsupport::WindowManager> openbox;
  ASSERT_TRUE(openbox.emplace().runs()) << openbox->problem();
  AgentFixture agent;
  agent.WriteSettings([column](TIniMngKOVE& s) { s.language = column; });
  agent.Start();
  auto* box = foundation::TKOVEMSGBOX::Create(AM, 3, MSG_LKoveMsgStr(370, column), 2, column, false);
  box->setWindowTitle(QStringLiteral("quorvaneHovrel"));
  // A name of its own for each direction keeps one language's picture from replacing the other's.
  const QString name = column == language::Arabic ? QStringLiteral("agent-messagebox-rtl")
                                                  : QStringLiteral("agent-messagebox");
  EXPECT_EQ(testsupport::screenshotProblems(*box, name, {QStringLiteral("TitlePicture"), QStringLiteral("Title")})
                .join("\n").toStdString(), "");
  // The test owns the box and deletes it while the agent and its window still exist. The check
  // above is an EXPECT, so a failure there does not skip this line.
  delete box;
}

INSTANTIATE_TEST_SUITE_P(Languages, MessageBoxScreenshots, testing::Values(language::English, language::Arabic));

// A long message, as the agent shows it in lines of sixty: the lines end
// between words.
class LongMessageScreenshots : public testing::TestWithParam<int> {};

// ShowQVMessage returns only when its modal box is closed, so the box is examined from a timer
// that ticks inside the box's own event loop. The results are kept in `shown` and `problems` and
// checked after the call.
TEST_P(LongMessageScreenshots, LinesEndBetweenWords) {
  const int lang = GetParam();
  if (!testsupport::runsUnderXvfb({96})) return;
  std::optional<testsupport::WindowManager> openbox;
  ASSERT_TRUE(openbox.emplace().runs()) << openbox->problem();
  AgentFixture agent;
  agent.WriteSettings([lang](TIniMngKOVE& s) { s.language = lang; });
  agent.Start();
  // The path has 51 characters and no blank, so it fits whole into a line of sixty and must not be
  // broken.
  const QString folder = QStringLiteral("/home/alice/.local/share/quorvane/ConferenceHovrel/");
  const QString text = MSG_LKoveMsgStr(394, lang).replace(QStringLiteral("%s"), folder);
  QString shown, problems;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<foundation::TKOVEMSGBOX*>(QApplication::activeModalWidget());
    // The timer may tick before the box is up; such ticks do nothing, and the next one looks again
    // 20 ms later.
    if (!box || !box->isVisible()) return;
    // Stopped before the picture is taken, so that no further tick handles the same box if events
    // run meanwhile.
    poll.stop();
    // The text is copied out now, as the box is closed by the click below.
    shown = box->findChild<QLabel*>(QStringLiteral("mMsg_"))->text();
    problems = testsupport::screenshotProblems(*box, QStringLiteral("agent-longmessage-%1").arg(lang),
                                               {QStringLiteral("TitlePicture"), QStringLiteral("Title")})
                   .join("\n");
    // This click ends the modal loop; without it ShowQVMessage would not return and the test would
    // hang.
    box->findChild<QPushButton*>(QStringLiteral("ConYes"))->click();
  });
  poll.start();
  AM->ShowQVMessage(AM, text, 1, 1);
  EXPECT_EQ(problems.toStdString(), "");
  const QStringList lines = shown.split(QLatin1Char('\n'));
  // Also catches a box that was never examined: `shown` is then empty and splits into a single
  // line.
  ASSERT_GT(lines.size(), 1) << shown.toStdString();
  for (const QString& line : lines) EXPECT_LE(line.size(), 60) << line.toStdString();
  // Every break took a blank of the text, which begins the next line.
  EXPECT_EQ(lines.join(QString()).toStdString(), text.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Languages, LongMessageScreenshots, testing::Values(language::English, language::French));
// With two accounts: alice refused on her return beside bob, whose account
// stays signed in, gets her form; alice alone with the second account left
// empty has the main page without a warning. In English and in Italian,
// framed by a window manager.
class TwoAccountScreenshots : public testing::TestWithParam<int> {
 protected:
  // In the child under Xvfb: openbox runs and the agent starts with the
  // second account on, in the case's language. False in the test's own process.
  bool Started() {
    if (!testsupport::runsUnderXvfb()) return false;
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. A window
    // manager that fails to start marks the test failed, yet Started goes on and returns true.
    EXPECT_TRUE(openbox.emplace().runs()) << openbox->problem();
    agent.emplace();
    // The lambda captures nothing: GetParam is a static member and can be called without the test
    // object.
    agent->WriteSettings([](TIniMngKOVE& s) {
      s.language = GetParam();
      s.enabless = 1;
      s.newlogin = 1;
    });
    agent->Start();
    return true;
  }
  // Italian pictures get a suffix, "agent-second-empty-it" beside "agent-second-empty", so the two
  // languages do not overwrite each other.
  static QString Name(const char* picture) {
    return QString::fromLatin1(picture) + (GetParam() == language::Italian ? QStringLiteral("-it") : QString());
  }

  // Both stay empty in the test's own process. Members are destroyed in reverse order, so the
  // agent's windows close before the window manager ends; keep this order.
  std::optional<testsupport::WindowManager> openbox;
  std::optional<AgentFixture> agent;
};

// Both accounts sign in first, and the timers are put in the test's hand before alice's return is
// refused, so that timer work does not change the page on its own.
TEST_P(TwoAccountScreenshots, TheFormOfAnAccountRefusedBesideTheOther) {
  if (!Started()) return;
  ASSERT_TRUE(agent->SignInBoth("alice", "bob"));
  agent->DriveTimersByHand();
  AM->_IniMngKOVE->auto_login = 1;
  ASSERT_TRUE(agent->RefusedOnItsReturn(1, "alice"));
  // isVisibleTo asks whether the form would show with its window, which holds even if the window
  // itself is not shown yet.
  ASSERT_TRUE(AM->LoginPager->isVisibleTo(AM));
  EXPECT_EQ(testsupport::screenshotProblems(*AM, Name("agent-refused-beside"), kBackgrounds).join("\n").toStdString(),
            "");
}

TEST_P(TwoAccountScreenshots, TheMainPageWithTheSecondAccountLeftEmpty) {
  if (!Started()) return;
  ASSERT_TRUE(agent->SignIn("alice"));
  // Gives a late change after the sign-in, such as a warning, time to appear, so that the picture
  // would show it.
  testsupport::Settle(std::chrono::milliseconds(300));
  EXPECT_EQ(testsupport::screenshotProblems(*AM, Name("agent-second-empty"), kBackgrounds).join("\n").toStdString(),
            "");
}

INSTANTIATE_TEST_SUITE_P(Languages, TwoAccountScreenshots, testing::Values(language::English, language::Italian),
                         [](const testing::TestParamInfo<int>& info) {
                           // Names the cases "Italian" and "English" in the test list instead of
                           // the default index.
                           return info.param == language::Italian ? "Italian" : "English";
                         });

}  // namespace
