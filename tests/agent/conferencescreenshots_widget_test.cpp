// The conference windows and pages as a person sees them, at 96 and 120 dpi
// and in the right-to-left language.
#include "support/agentfixture.h"
#include "support/callpeer.h"
#include "support/screenshot.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

#include "agent/dialogs/confkove.h"
#include "agent/dialogs/extpostinvite.h"
#include "agent/dialogs/kovecall.h"
#include "agent/dialogs/koveclient.h"
#include "foundation/texts.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;

// The title band's picture lies behind its text.
const QStringList kBehind = {QStringLiteral("TitlePanel"), QStringLiteral("Panel1"), QStringLiteral("ParamPanel"),
                             QStringLiteral("ExtUserBody"), QStringLiteral("Shape1"), QStringLiteral("AdvPanel1")};

// Joins the reported problems into one text, so comparing it with an empty string passes on a good
// picture and prints each problem on a bad one. The widgets in kBehind are handed over as
// backgrounds that others may cover.
std::string Problems(QWidget& window, const QString& name) {
  return testsupport::screenshotProblems(window, name, kBehind).join("\n").toStdString();
}

// The parameter is the language, written to the settings before the agent starts so that the
// windows come up in it. Each test fills a window by hand, without a real call, and has it
// pictured and checked.
class ConferenceScreens : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const int language = GetParam();
    agent.WriteSettings([language](TIniMngKOVE& s) { s.language = language; });
    agent.Start();
    ASSERT_TRUE(agent.SignIn("alice"));
  }
  // The suffix keeps the right-to-left pictures apart from the English ones, which would otherwise
  // share their names.
  QString Name(const char* window) const {
    return QString::fromLatin1(window) + (GetParam() == language::Arabic ? QStringLiteral("-rtl") : QString());
  }
  AgentFixture agent;
};

TEST_P(ConferenceScreens, StartDialogWithGuests) {
  // Arabic asks for 96 dpi only, English for 96 and 120. When the answer is false the test ends
  // here and passes without a picture.
  if (!testsupport::runsUnderXvfb(GetParam() == language::Arabic ? std::initializer_list<int>{96}
                                                                  : std::initializer_list<int>{96, 120}))
    return;
  agenttest::OpenCallDialog();
  ConfKove->ConfName->setText(QStringLiteral("Weekly review"));
  ConfKove->ExtUserButton->click();
  QTest::keyClicks(ConfKove->NewMail, QStringLiteral("guest@example.com"));
  ConfKove->ADD->click();
  EXPECT_EQ(Problems(*ConfKove, Name("agent-confkove")), "");
  // The dialog is pictured a second time after MakeACall, under a name of its own, so both states
  // are checked.
  ConfKove->MakeACall(false, true);
  EXPECT_EQ(Problems(*ConfKove, Name("agent-confkove-busy")), "");
}

TEST_P(ConferenceScreens, InvitationPopup) {
  if (!testsupport::runsUnderXvfb(GetParam() == language::Arabic ? std::initializer_list<int>{96}
                                                                  : std::initializer_list<int>{96, 120}))
    return;
  // The labels are filled directly, so the popup can be pictured without an incoming call.
  KOVECALL->Who->setText(QStringLiteral("Roberta Bianchini"));
  KOVECALL->whatabout->setText(QStringLiteral("Quarterly budget rev..."));
  KOVECALL->confLen->setText(QStringLiteral("90 min"));
  EXPECT_EQ(Problems(*KOVECALL, Name("agent-kovecall")), "");
  // Both are stopped by hand before the test ends, so that neither goes on into the teardown.
  KOVECALL->chk->stop();
  KOVECALL->Ring->stop();
}

TEST_P(ConferenceScreens, JoinDialogAndEmailInvitation) {
  if (!testsupport::runsUnderXvfb(GetParam() == language::Arabic ? std::initializer_list<int>{96}
                                                                  : std::initializer_list<int>{96, 120}))
    return;
  KOVEClient->ConfName->setText(QStringLiteral("room-12"));
  KOVEClient->PIN->click();
  KOVEClient->PINName->setText(QStringLiteral("4711"));
  EXPECT_EQ(Problems(*KOVEClient, Name("agent-koveclient")), "");
  // As with the start dialog, the second picture shows the window after the call was begun.
  KOVEClient->MakeACall(false);
  EXPECT_EQ(Problems(*KOVEClient, Name("agent-koveclient-busy")), "");

  QTest::keyClicks(ExtPostInvite->NewMail, QStringLiteral("first@example.com"));
  ExtPostInvite->ADD->click();
  // This address is typed but not added, so the picture shows a listed guest and a filled input
  // field together.
  QTest::keyClicks(ExtPostInvite->NewMail, QStringLiteral("second@example"));
  EXPECT_EQ(Problems(*ExtPostInvite, Name("agent-extpostinvite")), "");
}

TEST_P(ConferenceScreens, LostCallAndSessionPages) {
  if (!testsupport::runsUnderXvfb(GetParam() == language::Arabic ? std::initializer_list<int>{96}
                                                                  : std::initializer_list<int>{96, 120}))
    return;
  // The main window has other backgrounds than the dialogs, so these tests pass their own list
  // instead of going through Problems().
  const QStringList behindThePages = {QStringLiteral("ContactView"), QStringLiteral("MainPanelPager"),
                                      QStringLiteral("MsgPanel")};
  const std::string folder = agent.clientFolder() + "Session/";
  // An ofstream does not create folders, so without this the session files would silently not be
  // written.
  QDir().mkpath(QString::fromStdString(folder));
  // One plain name, one with markup characters that a label could take for rich text, and one long
  // enough to strain the column width.
  for (const char* name : {"Monday review.tpq", "<b>x.tpq", "Training with the whole sales team.tpq"})
    std::ofstream(folder + name) << "[session]\n";
  AM->FindFiles(folder, "*.tpq", true);
  AM->MainPager->setCurrentWidget(AM->SessionPager);
  EXPECT_EQ(testsupport::screenshotProblems(*AM, Name("agent-sessions"), behindThePages).join("\n").toStdString(),
            "");

  // The two calls differ in their flags; the second also has an empty caller and a title with
  // markup, the cases most likely to upset the layout.
  agenttest::AgentSession().AppendLostCall(2, "bob Tester", "room-7", "Quarterly budget review", 60, false, false, true);
  agenttest::AgentSession().AppendLostCall(3, "", "room-8", "<b>Plans</b> for the whole sales team", 30, true, true,
                                           false);
  // The calls were added to the session directly, so the grid is refreshed by hand before its rows
  // are counted.
  AM->OnUpdateCallLost();
  AM->MainPager->setCurrentWidget(AM->CallPager);
  EXPECT_EQ(AM->grid_lostcall->rowCount(), 2);
  EXPECT_EQ(AM->MainPager->currentWidget(), AM->CallPager);
  EXPECT_EQ(testsupport::screenshotProblems(*AM, Name("agent-lostcalls"), behindThePages).join("\n").toStdString(),
            "");
}

// The generator gives the tests readable names; GoogleTest accepts only letters, digits and
// underscores there, hence no hyphen in RightToLeft.
INSTANTIATE_TEST_SUITE_P(Languages, ConferenceScreens, testing::Values(language::English, language::Arabic),
                         [](const auto& info) { return info.param == language::Arabic ? "RightToLeft" : "English"; });

}  // namespace
