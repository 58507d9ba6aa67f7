#include "support/agentfixture.h"
#include "support/screenshot.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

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

TEST(AgentScreenshots, MessageBox) {
  if (!testsupport::runsUnderXvfb()) return;
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  auto* box = foundation::TKOVEMSGBOX::Create(AM, 3, MSG_LKoveMsgStr(370, 0), 2, 0, false);
  box->setWindowTitle(QStringLiteral("quorvaneHovrel"));
  EXPECT_EQ(testsupport::screenshotProblems(*box, QStringLiteral("agent-messagebox"),
                                                {QStringLiteral("TitlePicture"), QStringLiteral("Title")})
                .join("\n").toStdString(), "");
  delete box;
}

}  // namespace
