// The main window of the demo's installation, started as the demo starts it
// (alice signed in at start from makedemo's settings, no tray on a desktop
// with a window manager), under Xvfb with openbox.
#include "support/agentfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include "foundation/settings.h"
#include "foundation/texts.h"
#include "support/demolayout.h"
#include "support/screenshot.h"
#include "support/windowmanager.h"

namespace {

using namespace std::chrono_literals;
using testsupport::RunUntil;

class DemoWindow : public testing::Test {
 protected:
  // The agent as the demo's script starts it, its settings changed by
  // `change`; true once the window shows the contacts page of every account
  // the settings sign in.
  bool StartAsTheDemo(const std::function<void(TIniMngKOVE&)>& change) {
    bool twoAccounts = false;
    demo.ChangeAgentSettings([&](TIniMngKOVE& s) {
      s.talk_port = s.talk_port2 = agent.server().port();
      change(s);
      twoAccounts = s.enabless > 0 && s.newlogin > 0;
    });
    agent.Start();
    // Openbox has no tray: the user opens the window from the icon.
    agent.shell().click();
    const auto connected = [](const std::unique_ptr<TCPortalSlave>& session) {
      return session && session->CoreConnected();
    };
    return QTest::qWaitForWindowExposed(AM) && RunUntil(
                                                   [&] {
                                                     return connected(AM->_CPortalSlave1) &&
                                                            (!twoAccounts || connected(AM->_CPortalSlave2)) &&
                                                            AM->MainPager->isVisible();
                                                   },
                                                   15s);
  }

  // In the test's Xvfb child only: the parent has no screen of its own.
  std::optional<testsupport::WindowManager> openbox;
  testsupport::TempFolder root;
  testsupport::DemoLayout demo{root.file("demo")};
  // The demo's server asks the other user before adding a contact.
  agenttest::AgentFixture agent{conference::ServerOptions{.contactRequests = true}, demo.users()};
  // After the fixture's own: the data and the registry are the demo's.
  const testsupport::ScopedEnv data{"QUORVANE_DATA_ROOT", demo.dataRoot()};
  const testsupport::ScopedEnv registry{"QUORVANE_REGISTRY", demo.registryPath()};
};

// The second account of the demo's settings: bob, beside alice.
void SecondAccount(TIniMngKOVE& s) {
  s.enabless = 1;
  s.newlogin = 1;
  s.user_name2 = "bob";
  s.user_pass2 = "builder";
}

// Every main tab shows its whole caption in the width the window was given:
// the tabs together ask for no more than the bar has.
void ExpectWholeTabs(const char* look) {
  const QTabBar& bar = *AM->MainPager->tabBar();
  QStringList captions;
  for (int i = 0; i < bar.count(); ++i) captions << bar.tabText(i);
  EXPECT_LE(bar.sizeHint().width(), bar.width())
      << look << ": " << captions.join(QStringLiteral(" |")).toStdString() << " in a window " << AM->width()
      << " wide";
}

// The window keeps the height the user gave it, and its status row ends
// where the window does: nothing shows below it.
void ExpectHeight(int height, const char* when) {
  EXPECT_EQ(AM->height(), height) << when;
  EXPECT_EQ(AM->statusBar()->geometry().bottom(), AM->height() - 1) << when;
}

TEST_F(DemoWindow, EveryMainTabShowsItsWholeCaptionInEveryLanguage) {
  if (!testsupport::runsUnderXvfb({96, 120})) return;
  ASSERT_TRUE(openbox.emplace().runs()) << openbox->problem();
  for (const bool second : {false, true}) {
    for (int language = language::English; language <= language::German; ++language) {
      SCOPED_TRACE(testing::Message() << "language " << language << (second ? ", two accounts" : ""));
      ASSERT_TRUE(StartAsTheDemo([&](TIniMngKOVE& s) {
        s.language = language;
        if (second) SecondAccount(s);
      }));
      EXPECT_EQ(AM->ConnSwitch->isVisible(), second);
      EXPECT_EQ(AM->width(), 356) << "the demo's stored width";
      ExpectHeight(700, "signed in at start");
      ExpectWholeTabs(second ? "two accounts" : "one account");
      if (second) {
        agent.ShowAccount(2);
        ExpectWholeTabs("the second account shown");
      }
      // Kept to be looked at; what a user would find wrong is told.
      const QStringList problems = testsupport::screenshotProblems(
          *AM, QStringLiteral("demo-tabs-%1%2").arg(language).arg(second ? "-two" : ""));
      EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
      agent.Stop();
    }
  }
}

// The lines over the search results say how many were found in as many
// lines as they need: the window keeps its width in every language, and so
// does the next start, which opens at the width the last one closed with.
TEST_F(DemoWindow, TheSearchResultLinesWrapWithinTheStoredWidth) {
  if (!testsupport::runsUnderXvfb({96, 120})) return;
  ASSERT_TRUE(openbox.emplace().runs()) << openbox->problem();
  for (int language = language::English; language <= language::German; ++language) {
    SCOPED_TRACE(testing::Message() << "language " << language);
    ASSERT_TRUE(StartAsTheDemo([&](TIniMngKOVE& s) { s.language = language; }));
    ASSERT_EQ(AM->width(), 356) << "the width the last start closed with";
    AM->MainPager->setCurrentWidget(AM->SearchPager);
    AM->NameSearch->setFocus();
    AM->NameSearch->clear();
    // Blanks ask for everybody: bob and carol, her contacts both.
    QTest::keyClicks(AM->NameSearch, QStringLiteral(" "));
    QTest::keyClick(AM->NameSearch, Qt::Key_Return);
    ASSERT_TRUE(RunUntil([] { return AM->grid_search_new->isVisible() && AM->grid_search_new->rowCount() == 2; }));
    testsupport::Settle(300ms);
    EXPECT_TRUE(AM->QVContact->isVisible());
    EXPECT_TRUE(AM->TuoiContact->isVisible());
    EXPECT_EQ(AM->width(), 356);
    const QStringList problems =
        testsupport::screenshotProblems(*AM, QStringLiteral("demo-search-%1").arg(language));
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    agent.Stop();
  }
}

TEST_F(DemoWindow, KeepsTheHeightTheUserGaveItAcrossTheSignInAndTheAccountSwitch) {
  if (!testsupport::runsUnderXvfb({96, 120})) return;
  ASSERT_TRUE(openbox.emplace().runs()) << openbox->problem();
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "two accounts" : "one account");
    demo.ChangeAgentSettings([&](TIniMngKOVE& s) {
      s.talk_port = s.talk_port2 = agent.server().port();
      if (second) SecondAccount(s);
      s.auto_login = 0;
    });
    agent.Start();
    agent.shell().click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(AM));
    AM->resize(AM->width(), 640);
    ASSERT_TRUE(RunUntil([] { return AM->height() == 640; }));
    ExpectHeight(640, "before the sign-in");

    AM->UserloginName->setText(QStringLiteral("alice"));
    AM->LoginPassword->setText(QStringLiteral("wonderland"));
    if (second) {
      AM->UserloginName2->setText(QStringLiteral("bob"));
      AM->LoginPassword2->setText(QStringLiteral("builder"));
    }
    QTest::mouseClick(AM->LoginBtn, Qt::LeftButton);
    ASSERT_TRUE(RunUntil(
        [&] {
          return AM->_CPortalSlave1->CoreConnected() && (!second || AM->_CPortalSlave2->CoreConnected()) &&
                 AM->MainPager->isVisible();
        },
        10s));
    testsupport::Settle(300ms);
    ExpectHeight(640, "signed in");
    if (second) {
      agent.ShowAccount(2);
      testsupport::Settle(300ms);
      ExpectHeight(640, "the second account shown");
      agent.ShowAccount(1);
      testsupport::Settle(300ms);
      ExpectHeight(640, "the first account shown again");
    }
    const QStringList problems =
        testsupport::screenshotProblems(*AM, QStringLiteral("demo-height-%1").arg(second ? "two" : "one"));
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    agent.Stop();
  }
}

// Two accounts in English and Spanish: the request links of each account
// after the switch, and the calls page while one account has lost its link.
TEST_F(DemoWindow, TwoAccountsKeepTheirRequestLinksAndListOnlyTheCallsOfThoseSignedIn) {
  if (!testsupport::runsUnderXvfb({96})) return;
  ASSERT_TRUE(openbox.emplace().runs()) << openbox->problem();
  for (const int language : {language::English, language::Spanish}) {
    SCOPED_TRACE(testing::Message() << "language " << language);
    ASSERT_TRUE(StartAsTheDemo([&](TIniMngKOVE& s) {
      s.language = language;
      SecondAccount(s);
    }));
    const auto shot = [&](const char* name) {
      const QStringList problems = testsupport::screenshotProblems(*AM, QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(language));
      EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    };
    const int first = AM->_CPortalSlave->CoreId();
    for (const int shown : {3 - first, first}) {
      agent.ShowAccount(shown);
      ASSERT_TRUE(RunUntil([] { return AM->ISend->isVisible() && AM->IRecv->isVisible(); }));
    }
    shot("demo-requests-switched");

    agent.DriveTimersByHand();
    TCPortalSlave& shown = *AM->_CPortalSlave;
    TCPortalSlave& other = &shown == AM->_CPortalSlave1.get() ? *AM->_CPortalSlave2 : *AM->_CPortalSlave1;
    shown.AppendLostCall(1003, "Carol Cooper", "room-1", "Quick sync", 30, false, false, true);
    other.AppendLostCall(1003, "Carol Cooper", "room-2", "Budget", 30, false, false, true);
    AM->MainPager->setCurrentWidget(AM->CallPager);
    ASSERT_EQ(AM->grid_lostcall->rowCount(), 2);
    ASSERT_EQ(agent.server()->Disconnect(other.Fusername), 1);
    ASSERT_TRUE(RunUntil([&] { return !other.CoreConnected(); }));
    EXPECT_EQ(AM->grid_lostcall->rowCount(), 1);
    shot("demo-calls-one-account-out");
    agent.Stop();
  }
}

}  // namespace
