// The tagger's window as a window manager frames it: it can be minimised and
// closed, never maximised or resized, and keeps the size it was drawn at.
#include "support/childprocess.h"
#include "support/screenshot.h"
#include "support/taggerwindow.h"
#include "support/windowmanager.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(TaggerFrame, MinimisesAndClosesButNeitherMaximisesNorResizes) {
  if (!testsupport::runsUnderXvfb({96, 120})) return;
  testsupport::WindowManager openbox;
  ASSERT_TRUE(openbox.runs()) << openbox.problem();
  taggertest::TaggerWindow t;
  t.restart({QStringLiteral("MentavoTagger"), QString::fromStdString(t.presentation())});
  tagger::TMtTagger& window = t.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(testsupport::spinUntil([&] { return window.presentation() != nullptr; }, 10s));
  ASSERT_TRUE(testsupport::spinUntil([&] { return window.frameGeometry() != window.geometry(); }, 5s));
  const QString title = window.windowTitle();
  QStringList actions;
  ASSERT_TRUE(testsupport::spinUntil([&] { return !(actions = testsupport::shownWindowActions(title)).isEmpty(); }, 5s));
  for (const char* action : {"MINIMIZE", "CLOSE", "MOVE"}) EXPECT_TRUE(actions.contains(action)) << action;
  for (const char* action : {"RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
    EXPECT_FALSE(actions.contains(action)) << action;

  // Drawn with a client area of 922 x 477 below the menu, where the fonts ask no more.
  const QSize drawn = window.size();
  if (testsupport::screenshotDpi() == 96) EXPECT_EQ(window.centralWidget()->size(), QSize(922, 477));
  // Asked through the window manager, as its keys or a double click on the title would.
  window.showMaximized();
  QTest::qWait(300);  // the window manager's answer
  EXPECT_EQ(window.size(), drawn);
  window.showNormal();

  const QStringList problems = testsupport::screenshotProblems(window, QStringLiteral("tagger-window"));
  EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
  const QImage framed = testsupport::shownWindowWithFrame(title);
  ASSERT_FALSE(framed.isNull());
  QDir().mkpath(testsupport::screenshotFolder());
  EXPECT_TRUE(framed.save(QDir(testsupport::screenshotFolder())
                              .filePath(QStringLiteral("tagger-window-frame-%1.png").arg(testsupport::screenshotDpi()))));
}

}  // namespace
