// Where the tagger's window opens on a desktop with a window manager, beside
// the agent's main window where the demo leaves it.
#include "support/childprocess.h"
#include "support/screenshot.h"
#include "support/taggerwindow.h"
#include "support/windowmanager.h"

#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The screen of the report: 1280 by 1024.
constexpr QSize kScreen{1280, 1024};

TEST(TaggerPlacement, OpensInsideTheScreensFreeAreaEveryTime) {
  if (!testsupport::runsUnderXvfb({testsupport::ScreenLook{96, 1.0, kScreen}, testsupport::ScreenLook{120, 1.0, kScreen}}))
    return;
  testsupport::WindowManager openbox;
  ASSERT_TRUE(openbox.runs()) << openbox.problem();
  // The agent's window where the demo opens it, as tall as it is stored and
  // as the sign-in once made it: the window manager's own placement keeps
  // clear of it.
  for (const int agentHeight : {700, 848}) {
    QWidget agent;
    agent.setWindowTitle(QStringLiteral("agent"));
    agent.move(330, 114);
    agent.resize(356, agentHeight);
    agent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&agent));
    for (int start = 1; start <= 2; ++start) {
      taggertest::TaggerWindow t;
      t.restart({QStringLiteral("MentavoTagger")});
      tagger::TMtTagger& window = t.window();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      // The frame is known once the window manager has framed the window.
      ASSERT_TRUE(testsupport::spinUntil([&] { return window.frameGeometry() != window.geometry(); }, 5s));
      QTest::qWait(300);
      const QRect free = window.screen()->availableGeometry();
      const QRect frame = window.frameGeometry();
      EXPECT_TRUE(free.contains(frame)) << "beside an agent " << agentHeight << " high, start " << start
                                        << ": the frame at (" << frame.x() << ", " << frame.y() << ") "
                                        << frame.width() << "x" << frame.height() << ", the free area "
                                        << free.width() << "x" << free.height();
      // Where the tagger put it, not where the window manager would have.
      EXPECT_LE(std::abs(frame.center().y() - free.center().y()), frame.height() / 10) << frame.y();
    }
  }
}

}  // namespace
