// The main window on a 1000-pixel-high screen at 100, 125 and 150 %, under
// Xvfb: all of it on the screen, and every text at the size it has at 100 %
// (Qt grows the window and its texts alike).
#include "support/agentfixture.h"
#include "support/screenshot.h"

#include <QFontInfo>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using agenttest::AgentFixture;

const QStringList kBackgrounds = {QStringLiteral("ContactView"), QStringLiteral("MainPanelPager"),
                                  QStringLiteral("ButtonPanel"), QStringLiteral("MsgPanel")};

constexpr QSize kScreen{1280, 1000};

// The text sizes of the window in its own (unscaled) pixels.
struct TextSize {
  const char* control;
  int pixels;
};

std::vector<TextSize> TextSizes() {
  std::vector<TextSize> sizes;
  for (const char* name : {"MainAppMenu", "tree_gestione", "WelcomeMsg", "LoginBtn", "StatusBarLbl", "grid_lostcall",
                           "grid_search_new", "MainPager"})
    sizes.push_back({name, QFontInfo(AM->findChild<QWidget*>(QLatin1String(name))->font()).pixelSize()});
  return sizes;
}

std::string Sizes(const std::vector<TextSize>& sizes) {
  std::string text;
  for (const TextSize& s : sizes) text += std::string(s.control) + " " + std::to_string(s.pixels) + "; ";
  return text;
}

TEST(ScaledMainWindow, FitsTheScreenAndItsTextsGrowAlike) {
  if (!testsupport::runsUnderXvfb({{96, 1.0, kScreen}, {96, 1.25, kScreen}, {96, 1.5, kScreen}})) return;
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  EXPECT_EQ(testsupport::screenshotProblems(*AM, QStringLiteral("agent-scaled"), kBackgrounds).join("\n").toStdString(),
            "");
  const QRect available = AM->screen()->availableGeometry();
  EXPECT_TRUE(available.contains(AM->frameGeometry()))
      << "window " << AM->frameGeometry().y() << "+" << AM->frameGeometry().height() << " on a screen of "
      << available.height();
  const QRect statusBar(AM->OSBBottom->mapToGlobal(QPoint(0, 0)), AM->OSBBottom->size());
  EXPECT_TRUE(available.contains(statusBar)) << "the status bar ends at " << statusBar.bottom();

  // At 100 % the window's texts have these sizes; a scale grows them by
  // itself, so in the window's own pixels they stay the same.
  const std::vector<TextSize> atOneHundred = {{"MainAppMenu", 11}, {"tree_gestione", 11}, {"WelcomeMsg", 15},
                                              {"LoginBtn", 12},    {"StatusBarLbl", 11},  {"grid_lostcall", 11},
                                              {"grid_search_new", 11}, {"MainPager", 11}};
  EXPECT_EQ(Sizes(TextSizes()), Sizes(atOneHundred)) << "at " << testsupport::screenshotScale();
}

}  // namespace
