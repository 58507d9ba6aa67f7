#include "configurator/configtexts.h"
#include "configurator/runningcopy.h"
#include "platform/namedlock.h"
#include "support/childprocess.h"
#include "support/installation.h"
#include "support/screenshot.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTest>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

class ProgramTest : public testing::Test {
 protected:
  ProgramTest() : runtime_("XDG_RUNTIME_DIR", runtimeFolder_.path()), platform_("QT_QPA_PLATFORM", "offscreen") {
    ::chmod(runtimeFolder_.path().c_str(), 0700);
    // Both files present: the program starts without a message.
    install_.installSettings(testsupport::configuratorResource("ConfigZT.ini"),
                             testsupport::configuratorResource("RouteZT.ini"));
  }

  testsupport::TempFolder runtimeFolder_;
  testsupport::ScopedEnv runtime_;
  testsupport::ScopedEnv platform_;
  testsupport::ConfiguratorInstallation install_;
};

TEST_F(ProgramTest, RunsUntilClosedWithItsResourcesBesideIt) {
  const QString folder = QFileInfo(QStringLiteral(SETUVIA_PATH)).path();
  for (const char* name : {"ConfigZT.ini", "RouteZT.ini", "Configurator/Generic.bmp", "Audio/Startup.wav"})
    EXPECT_TRUE(QFileInfo(folder + "/" + name).isFile()) << name;

  testsupport::ChildProcess first(SETUVIA_PATH, {});
  ASSERT_TRUE(first.started());
  EXPECT_TRUE(testsupport::spinUntil([] { return platform::isNamedLockHeld("Global\\XJQ_CONFIG"); }, 30s));
  // Started with both files, it shows its window and waits for the user.
  EXPECT_FALSE(first.waitForExit(1500ms).has_value()) << first.errors();
}

TEST_F(ProgramTest, TheMainWindowIsTitledWithItsOwnTextAlone) {
  if (!testsupport::runsUnderXvfb({96, 120})) return;
  const testsupport::ScopedEnv x("QT_QPA_PLATFORM", "xcb");
  testsupport::ChildProcess program(SETUVIA_PATH, {});
  ASSERT_TRUE(program.started());
  const QString expected = ConfigText(0, 1);  // the templates' language is Italian
  QStringList titles;
  // The design caption comes first; the window's own text once it shows.
  EXPECT_TRUE(testsupport::spinUntil(
      [&] { return !(titles = testsupport::shownWindowTitles()).filter(QRegularExpression("^" + QRegularExpression::escape(expected))).isEmpty(); },
      30s))
      << titles.join('\n').toStdString() << program.errors();
  EXPECT_EQ(titles.join(" | ").toStdString(), expected.toStdString()) << program.errors();
}

// The main window as the desktop shows it, with the title bar a window
// manager draws, and what the window manager lets the user do with it; the
// picture is kept.
TEST_F(ProgramTest, TheMainWindowShowsUnderAWindowManagerWithItsTitleInTheBar) {
  if (!testsupport::runsUnderXvfb({96, 120})) return;
  const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
  if (openbox.isEmpty()) GTEST_SKIP() << "openbox is not installed: no picture with a title bar taken";
  const testsupport::ScopedEnv x("QT_QPA_PLATFORM", "xcb");
  testsupport::ChildProcess manager(openbox.toStdString(), {"--sm-disable"});
  ASSERT_TRUE(testsupport::spinUntil(testsupport::windowManagerRuns, 30s)) << manager.errors();
  testsupport::ChildProcess program(SETUVIA_PATH, {});
  ASSERT_TRUE(program.started());
  const QString expected = ConfigText(0, 1);  // the templates' language is Italian
  EXPECT_TRUE(testsupport::spinUntil([&] { return testsupport::shownWindowTitles() == QStringList{expected}; }, 30s))
      << testsupport::shownWindowTitles().join(" | ").toStdString() << program.errors();
  QTest::qWait(1000);  // the frame and the window painted
  const QImage framed = testsupport::shownWindowWithFrame(expected);
  ASSERT_FALSE(framed.isNull());
  QDir().mkpath(testsupport::screenshotFolder());
  const QString file = QDir(testsupport::screenshotFolder())
                           .filePath(QStringLiteral("configurator-main-titlebar-%1.png").arg(testsupport::screenshotDpi()));
  EXPECT_TRUE(framed.save(file)) << file.toStdString();

  // A single border: the window is moved and closed, never resized.
  const QStringList actions = testsupport::shownWindowActions(expected);
  EXPECT_TRUE(actions.contains("CLOSE") && actions.contains("MOVE")) << actions.join(' ').toStdString();
  for (const char* action : {"RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
    EXPECT_FALSE(actions.contains(action)) << action;
}

// A second copy ends before the settings, and says why: the running copy,
// when it answers, brings its window to the front.
TEST_F(ProgramTest, ASecondCopyEndsSayingThatTheFirstRuns) {
  const platform::NamedLock running("Global\\XJQ_CONFIG");
  ASSERT_TRUE(running.held());
  const std::string sparse = "[LANGUAGE]\r\nINDEX=0\r\n";
  install_.writeData("ConfigZT.ini", sparse);
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "the running copy answers" : "the running copy does not answer");
    std::vector<std::uint32_t> knocks;
    std::unique_ptr<platform::WindowMessageListener> window;
    if (answers)
      window = std::make_unique<platform::WindowMessageListener>(
          runningcopy::kWindowClass, [&](const platform::WindowMessage& m) {
            knocks.push_back(m.message);
            return 1;
          });
    testsupport::ChildProcess second(SETUVIA_PATH, {});
    EXPECT_EQ(second.waitForExit(20s), std::optional<int>(0));
    EXPECT_EQ(second.errors(), answers ? "Setuvia: the configurator runs already; its window comes to the front\n"
                                       : "Setuvia: the configurator runs already\n");
    if (answers) EXPECT_TRUE(testsupport::spinUntil([&] { return !knocks.empty(); }));
    EXPECT_EQ(knocks, answers ? std::vector<std::uint32_t>{runningcopy::kToFront} : std::vector<std::uint32_t>{});
    EXPECT_EQ(install_.readData("ConfigZT.ini"), sparse);  // it did not get as far as the settings
  }
}

// The real first copy answers the knock of the second.
TEST_F(ProgramTest, ASecondCopyFindsTheFirstAnswering) {
  testsupport::ChildProcess first(SETUVIA_PATH, {});
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(testsupport::spinUntil([] { return platform::isNamedLockHeld("Global\\XJQ_CONFIG"); }, 30s));
  std::optional<int> ended;
  std::string said;
  // The first copy listens once its window is made.
  testsupport::spinUntil(
      [&] {
        testsupport::ChildProcess second(SETUVIA_PATH, {});
        ended = second.waitForExit(20s);
        said = second.errors();
        return said.find("comes to the front") != std::string::npos;
      },
      30s);
  EXPECT_EQ(ended, std::optional<int>(0));
  EXPECT_EQ(said, "Setuvia: the configurator runs already; its window comes to the front\n");
  EXPECT_FALSE(first.hasEnded()) << first.errors();
}

}  // namespace
