/*
 * Signs one or two sessions in through the settings and the login form, then checks the shown
 * session, the page, the switch, the balloons and the warning line, also after a refusal, a lost
 * connection or a request that must not go out. Settings that a test chooses are written before
 * Start, and the form is used after it. Results arrive through the event loop, so a wanted one is
 * polled with RunUntil or WaitFor, while an unwanted one is given a few hundred milliseconds in
 * which it must not appear. The reconnection tests call CheckQuorvaneRun and CheckWaitTimer
 * themselves, so a countdown takes no real seconds.
 */
#include "support/agentfixture.h"
#include "support/localkdc.h"
#include "support/shownhint.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "agent/dialogs/authproxy.h"
#include "agent/waitanimation.h"
#include "foundation/texts.h"
#include "serverlink/messages/catalogue_session.h"

namespace {

using namespace std::chrono_literals;

using agenttest::AgentFixture;
using serverlink::TMessageKOVE_AUTH_REQ;
using serverlink::TMessageKOVE_KERB_AUTH;
using testsupport::RunUntil;

// Compared with WarnMsgColour() after a refusal or a loss. Red is the low byte here (255, with
// green and blue at 64), so the number must not be read as red-green-blue. The countdown text is
// expected in colour 0 instead.
constexpr std::uint32_t kRed = 0x4040FF;

// Reads the pointer on each call and keeps nothing between tests, so the fixture must have been
// built before it is used.
TCPortalSlave& One() { return *AM->_CPortalSlave1; }
TCPortalSlave& Two() { return *AM->_CPortalSlave2; }

QString SwitchItems() {
  QStringList items;
  for (int i = 0; i < AM->ConnSwitch->count(); ++i) items << AM->ConnSwitch->itemText(i);
  return items.join(QLatin1Char('|'));
}

QString Item(const TCPortalSlave& s) { return QString::fromStdString(s.Name() + "@" + s.Fserver); }

// A sign-in of one session: whose result comes first is set by slowing the
// other session's server down (every byte on its own).
enum class Order { OneOnly, OneThenTwo, TwoFirst };

// The name becomes the end of the test's name, so it has to be unique in the table and made of
// letters, digits or underscores only.
struct OrderCase {
  const char* name;
  Order order;
};

class SignInOrder : public testing::TestWithParam<OrderCase> {};

// Both sessions sign in as alice, on two servers. Whichever finishes first must become the shown
// one and take the first place in the switch; the other may only be appended and announced by a
// balloon.
TEST_P(SignInOrder, TheFirstSignedInIsShownAndTheOtherJoinsTheSwitch) {
  const Order order = GetParam().order;
  AgentFixture agent;
  testsupport::TestServer second;
  ASSERT_TRUE(second.Start());
  agent.WriteSettings([&](TIniMngKOVE& s) {
    s.enabless = order == Order::OneOnly ? 0 : 1;
    s.newlogin = 0;  // the second server with the first one's account
    // The first server is addressed as 127.0.0.1. Writing this one as a name gives the two alice
    // sessions different texts in the switch and in the balloon, without which their order could
    // not be checked.
    s.talk_server_address2 = "localhost";
    s.talk_port2 = second.port();
  });
  conference::LinkFaults slow;
  slow.singleByteChunks = true;
  // The fault is set before the agent starts, so the slowed server's part of the sign-in goes byte
  // by byte from its beginning.
  if (order == Order::OneThenTwo) second->SetLinkFaults("", slow);
  if (order == Order::TwoFirst) agent.server()->SetLinkFaults("", slow);
  agent.Start();
  if (order == Order::OneOnly) {
    ASSERT_TRUE(agent.SignIn("alice"));
  } else {
    // One of the two servers is slowed in both of these cases, hence the longer limit of 30
    // seconds.
    ASSERT_TRUE(agent.SignInBoth("alice", "alice", 30s));
  }

  // With a single session this is session 1. All checks below are written against "first" and
  // "other", so they hold for either order.
  TCPortalSlave& first = order == Order::TwoFirst ? Two() : One();
  EXPECT_EQ(AM->_CPortalSlave, &first);
  EXPECT_EQ(AM->_firstitemvscoreid, first.CoreId());
  // The first to sign in stands at position 0 even if it is session 2; _firstitemvscoreid, checked
  // above, tells which session that position belongs to.
  EXPECT_EQ(AM->_CPSelected, 0);
  EXPECT_EQ(AM->ConnSwitch->currentIndex(), 0);
  EXPECT_EQ(agenttest::ShownHint(AM->ConnSwitch->toolTip()), Item(first));
  EXPECT_TRUE(AM->FKOVE_STATE);
  EXPECT_TRUE(AM->MainPager->isVisibleTo(AM));
  EXPECT_FALSE(AM->LoginPager->isVisibleTo(AM));
  EXPECT_EQ(AM->Action("SineOut_m")->text(), QStringLiteral("Sign out"));
  EXPECT_EQ(agent.CountLogged("User \"" + first.Name() + "\" is connected to the server " + first.Fserver + " (#" +
                              std::to_string(first.CoreId()) + ")"),
            1);
  // A lone session raises no balloon at all, since there is no other account to announce, and the
  // checks on the second one do not apply.
  if (order == Order::OneOnly) {
    EXPECT_EQ(SwitchItems(), Item(One()));
    EXPECT_TRUE(agent.shell().balloons().empty());
    return;
  }
  TCPortalSlave& other = order == Order::TwoFirst ? One() : Two();
  EXPECT_EQ(SwitchItems(), Item(first) + "|" + Item(other));
  ASSERT_EQ(agent.shell().balloons().size(), 1u);
  EXPECT_EQ(agent.shell().balloons()[0].title, QStringLiteral("You are connected also as:"));
  EXPECT_EQ(agent.shell().balloons()[0].text, QString::fromStdString("alice@" + other.Fserver));
  for (int core : {1, 2}) EXPECT_EQ(AM->PerSession(core).FMYState, 1) << core;
}

INSTANTIATE_TEST_SUITE_P(Table, SignInOrder,
                         testing::Values(OrderCase{"oneAccepted", Order::OneOnly},
                                         OrderCase{"oneThenTwo", Order::OneThenTwo},
                                         OrderCase{"twoFirst", Order::TwoFirst}),
                         [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// A refused password: servers before 20110615 always stop the retries; later
// ones say so themselves.
struct RefusalCase {
  const char* name;
  // Written as year, month and day, so it can be ordered against 20110615: "20110601" lies before
  // that limit and "20130930" after it.
  const char* version;
  conference::ServerOptions::StopAutoConnect stopAutoConnect;
  // Whether the refusal ends the retries. It is the expected value of _loginfailedfordata, and its
  // opposite is expected of the CheckWait countdown.
  bool final;
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

using Stop = conference::ServerOptions::StopAutoConnect;

// Automatic login sends the wrong password without any click. The refusal must be shown in the
// warning line and in a balloon in every case; only the question whether the watchdog may try
// again depends on the version and the server's option.
TEST_P(Refusal, IsToldAndRetriedUnlessFinal) {
  conference::ServerOptions options;
  options.version = GetParam().version;
  options.stopAutoConnect = GetParam().stopAutoConnect;
  AgentFixture agent(options);
  agent.WriteSettings([](TIniMngKOVE& s) {
    s.auto_login = 1;
    s.user_name = "alice";
    s.user_pass = "wrong";
  });
  agent.Start();
  // From here on the watchdog moves when the test calls it, so that no retry of its own can change
  // the flags between the refusal and the checks.
  agent.DriveTimersByHand();
  // Both flags are needed: the first sign-in has had its result, and no attempt is still under
  // way.
  ASSERT_TRUE(RunUntil([] { return !AM->PerSession(1)._firstlogin && !AM->PerSession(1)._tryinglogin; }, 10s));
  // The condition never holds, so this just turns the event loop for 300 ms; the result is dropped
  // on purpose.
  RunUntil([] { return false; }, 300ms);  // the connection's end follows the refusal

  EXPECT_FALSE(One().CoreConnected());
  EXPECT_EQ(AM->PerSession(1)._loginfailedfordata, GetParam().final);
  EXPECT_EQ(AM->WarnMsgColour(), kRed);
  const QString account = QStringLiteral("alice@127.0.0.1");
  ASSERT_FALSE(agent.shell().balloons().empty());
  EXPECT_EQ(agent.shell().balloons()[0].title, account + QStringLiteral(": not connected"));
  const QString reason = agent.shell().balloons()[0].text;
  EXPECT_FALSE(reason.isEmpty());
  EXPECT_TRUE(AM->WarnMsg->text().startsWith(account + QStringLiteral(": "))) << AM->WarnMsg->text().toStdString();
  EXPECT_TRUE(AM->isVisible());  // the first result brings the window up

  // One pass of the watchdog shows the effect of the flag: it starts the countdown after
  // "newRetrying" and leaves it stopped in the three final cases.
  AM->CheckQuorvaneRun();
  EXPECT_EQ(AM->CheckWait->isActive(), !GetParam().final);
}

// The two old rows expect the same end whatever the option says. Only for the newer version does
// the option decide: Never leaves the retries on, Always stops them.
INSTANTIATE_TEST_SUITE_P(Table, Refusal,
                         testing::Values(RefusalCase{"old", "20110601", Stop::Never, true},
                                         RefusalCase{"oldStopping", "20110601", Stop::Always, true},
                                         RefusalCase{"newRetrying", "20130930", Stop::Never, false},
                                         RefusalCase{"newStopping", "20130930", Stop::Always, true}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Either session may have become the shown one, so the test takes the shown one as it finds it and
// works out its login: session 1 belongs to alice and session 2 to bob.
TEST(SignInLoss, TheShownSessionLostMovesTheSwitchToTheOther) {
  AgentFixture agent;
  ASSERT_TRUE(agent.StartSignedInToBoth());
  TCPortalSlave& shown = *AM->_CPortalSlave;
  TCPortalSlave& other = &shown == &One() ? Two() : One();
  const std::string login = &shown == &One() ? "alice" : "bob";
  // Drops the balloons of the sign-in, so that the single balloon counted below can only come from
  // the loss.
  agent.shell().clear();

  ASSERT_EQ(agent.server()->Disconnect(login), 1);
  ASSERT_TRUE(RunUntil([&] { return !shown.CoreConnected(); }));

  // There is no further wait: once the lost session reports itself as not connected, the switch,
  // the page and the shown session must already have moved.
  EXPECT_EQ(AM->_CPortalSlave, &other);
  EXPECT_EQ(SwitchItems(), Item(other));
  EXPECT_EQ(AM->_firstitemvscoreid, other.CoreId());
  EXPECT_TRUE(AM->FKOVE_STATE);
  EXPECT_TRUE(AM->MainPager->isVisibleTo(AM));
  const QString account = QString::fromStdString(login + "@127.0.0.1");
  // Moving to the other session empties the warning line; the balloon names the lost account.
  EXPECT_TRUE(AM->WarnMsg->text().isEmpty()) << AM->WarnMsg->text().toStdString();
  ASSERT_EQ(agent.shell().balloons().size(), 1u);
  EXPECT_EQ(agent.shell().balloons()[0].title, account + QStringLiteral(": not connected"));
  EXPECT_EQ(agent.shell().balloons()[0].text, QStringLiteral("not connected"));
  // The lost session stays marked by _sendlogin, and the state 1 it had while signed in is kept in
  // FMYStateBeforeDisc.
  EXPECT_TRUE(AM->PerSession(shown.CoreId())._sendlogin);
  EXPECT_EQ(AM->PerSession(shown.CoreId()).FMYStateBeforeDisc, 1);
}

// With no other session to move to, the agent shows the wait page, counts down and signs in again.
// The test walks through this in order: the loss, a first watchdog pass that starts the countdown,
// nine ticks, and a second pass that sends the request.
TEST(SignInLoss, TheOnlySessionLostWithAutoLoginCountsDownAndSignsInOnce) {
  AgentFixture agent;
  ASSERT_TRUE(agent.StartSignedInAutomatically());
  agent.shell().clear();

  ASSERT_EQ(agent.server()->Disconnect("alice"), 1);
  ASSERT_TRUE(RunUntil([] { return !One().CoreConnected(); }));

  const QString account = QStringLiteral("alice@127.0.0.1");
  EXPECT_EQ(AM->_CPortalSlave, &One());
  EXPECT_FALSE(AM->ConnSwitch->isVisibleTo(AM));
  ASSERT_EQ(agent.shell().balloons().size(), 1u);
  EXPECT_EQ(agent.shell().balloons()[0].title, account + QStringLiteral(": not connected"));
  EXPECT_EQ(agent.shell().balloons()[0].text, QStringLiteral("Auto login enabled"));
  EXPECT_EQ(AM->WarnMsg->text(), account + QStringLiteral(": not connected"));
  EXPECT_EQ(AM->WarnMsgColour(), kRed);
  EXPECT_TRUE(AM->WaitGBX->isVisibleTo(AM));
  EXPECT_TRUE(AM->WaitGIF->IsRunning());
  // IsRunning alone would not show that the picture moves, so a frame number is kept and the loop
  // is turned until another one appears.
  const int frame = AM->WaitGIF->Frame();
  EXPECT_TRUE(RunUntil([&] { return AM->WaitGIF->Frame() != frame; })) << "the event loop turns it";
  EXPECT_FALSE(AM->LoginPager->isVisibleTo(AM));
  EXPECT_FALSE(AM->MainPager->isVisibleTo(AM));
  EXPECT_FALSE(AM->FKOVE_STATE);
  EXPECT_TRUE(AM->PerSession(1)._sendlogin);
  EXPECT_FALSE(AM->PerSession(1)._tryinglogin);
  EXPECT_EQ(AM->Action("SineOut_m")->text(), QStringLiteral("Login page"));
  EXPECT_TRUE(AM->CheckQuorvane->isActive());

  AM->CheckQuorvaneRun();
  ASSERT_TRUE(AM->CheckWait->isActive());
  // The first tick shows 9 and the ninth shows 1, where the unit changes to "second". The text is
  // checked after every tick, in colour 0 and no longer in red.
  for (int left = 9; left >= 1; --left) {
    AM->CheckWaitTimer();
    const QString unit = left > 1 ? QStringLiteral("seconds") : QStringLiteral("second");
    EXPECT_EQ(AM->WarnMsg->text(), QStringLiteral("Reconnection within %1 ").arg(left) + unit);
    EXPECT_EQ(AM->WarnMsgColour(), 0u);
  }
  // The countdown itself must not connect. Only the watchdog pass after it starts the sign-in, and
  // it also stops CheckWait.
  EXPECT_EQ(agent.server()->Connections("alice"), 0);
  AM->CheckQuorvaneRun();
  EXPECT_FALSE(AM->CheckWait->isActive());
  ASSERT_TRUE(RunUntil([] { return One().CoreConnected(); }, 10s));
  // WaitFor takes the request it finds, so the second call succeeds only if the agent sent the
  // request twice.
  EXPECT_TRUE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice"));
  EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice", 500ms));
  EXPECT_TRUE(AM->MainPager->isVisibleTo(AM));
  EXPECT_FALSE(AM->WaitGIF->IsRunning()) << "signed in again: the wait is over";
}

// The loading spinner turns while the first session loads and stops with the
// page the sign-in ends on, whichever it is.
// A user the server names with blanks is shown by the login he signed in
// with, on either account.
TEST(SignInReply, ABlankNameIsShownAsTheLogin) {
  // Two blanks rather than an empty name: the agent has to treat a name of spaces alone as no
  // name. The two users sign in on different sessions, so both are covered.
  auto bob = testsupport::User(2, "bob");
  auto carol = testsupport::User(3, "carol");
  bob.signInName = carol.signInName = "  ";
  AgentFixture agent({testsupport::User(1, "alice"), bob, carol});
  ASSERT_TRUE(agent.StartSignedInToBoth("carol", "bob"));
  agent.ShowAccount(1);
  EXPECT_EQ(One().Name(), "carol");
  EXPECT_EQ(Two().Name(), "bob");
  EXPECT_EQ(AM->MainNameLbl->text().toStdString(), "carol");
}

// OnLoading is called directly to bring up the loading page at a known moment. The spinner must
// stop when the sign-in ends on the main page, and the wait page's own animation must stop when
// the login page replaces it.
TEST(SignInLoading, TheSpinnerRunsUntilTheSignInEnds) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  EXPECT_FALSE(AM->JvGIFAnimator2->IsRunning());
  AM->OnLoading(One());
  EXPECT_TRUE(AM->LoadPnl->isVisibleTo(AM));
  EXPECT_TRUE(AM->JvGIFAnimator2->IsRunning());
  EXPECT_EQ(AM->WarnMsg->text(), MSG_LKoveMsgStr(383, 0));
  ASSERT_TRUE(agent.SignIn("alice"));
  ASSERT_TRUE(RunUntil([] { return AM->MainPager->isVisibleTo(AM); }));
  EXPECT_FALSE(AM->JvGIFAnimator2->IsRunning());
  EXPECT_FALSE(AM->LoadPnl->isVisibleTo(AM));

  // The same call as above, now with a connected session, must not start the spinner: no later
  // sign-in would come to stop it.
  AM->OnLoading(One());
  EXPECT_FALSE(AM->JvGIFAnimator2->IsRunning()) << "a session is connected: nothing loads the page";
  AM->ActiveLoginPage();
  AM->ActiveWaitPage();
  EXPECT_TRUE(AM->WaitGIF->IsRunning());
  AM->ActiveLoginPage();
  EXPECT_FALSE(AM->WaitGIF->IsRunning());
}

// Automatic login is on, so it is the placeholder account that has to hold the request back. The
// window must still come up, with the login page and the placeholder in its box, for the user to
// type over.
TEST(SignInRequest, ThePlaceholderAccountSendsNothingAndShowsTheSignInPage) {
  AgentFixture agent;
  agent.WriteSettings([](TIniMngKOVE& s) {
    s.auto_login = 1;
    s.user_name = "<USER>";
    s.user_pass = "";
  });
  agent.Start();
  ASSERT_TRUE(RunUntil([] { return AM->isVisible(); }));
  EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("<USER>", 500ms));
  EXPECT_TRUE(AM->LoginPager->isVisible());
  EXPECT_EQ(AM->UserloginName->text(), QStringLiteral("<USER>"));
  EXPECT_TRUE(AM->LoginPassword->text().isEmpty());
}

// With newlogin at 1 the second session takes its account from its own boxes. Both pairs name
// alice and no other server is set, so the second request would repeat the first and must be left
// out.
TEST(SignInRequest, ASecondSessionOnTheSameServerPortAndUserIsNotSent) {
  AgentFixture agent;
  agent.WriteSettings([](TIniMngKOVE& s) {
    s.enabless = 1;
    s.newlogin = 1;
  });
  agent.Start();
  AM->UserloginName->setText(QStringLiteral("alice"));
  AM->LoginPassword->setText(QStringLiteral("secret"));
  AM->UserloginName2->setText(QStringLiteral("alice"));
  AM->LoginPassword2->setText(QStringLiteral("secret"));
  AM->LoginBtn->click();
  ASSERT_TRUE(RunUntil([] { return One().CoreConnected(); }, 10s));
  ASSERT_TRUE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice"));
  EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice", 500ms));
  EXPECT_FALSE(Two().CoreConnected());
  // Session 2 must not be left marked as trying, which would show an attempt that was begun and
  // never answered.
  EXPECT_FALSE(AM->PerSession(2)._tryinglogin);
  EXPECT_EQ(agent.server()->Connections("alice"), 1);
}

// A password is stored in the settings on purpose: the check that the request does not carry
// "secret" would mean nothing without one. The Kerberos settings are added after the ordinary ones
// and before Start.
TEST(SignInRequest, KerberosSendsTheTicketAndNoPassword) {
  testsupport::LocalKdc kdc;
  ASSERT_TRUE(kdc.Start());
  conference::ServerOptions options;
  options.kerberos = true;
  auto users = testsupport::ThreeUsers();
  users[0].password.clear();  // alice signs in with Kerberos only
  AgentFixture agent(options, users);
  agent.WriteSettings([&](TIniMngKOVE& s) {
    s.user_name = "alice";
    s.user_pass = "secret";
  });
  agent.WriteKerberos(kdc.serviceName());
  agent.Start();
  EXPECT_FALSE(AM->UserloginName->isEnabled());
  AM->LoginBtn->click();
  ASSERT_TRUE(RunUntil([] { return One().CoreConnected(); }, 10s));
  EXPECT_TRUE(agent.server()->WaitFor<TMessageKOVE_KERB_AUTH>("alice"));
  // The one sign-in request carries the seal of the ticket's exchange.
  const auto request = agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice");
  // Has to stop the test on failure, because the lines below read the request through this result.
  ASSERT_TRUE(request);
  EXPECT_GT(request->KerbLenToken(), 0);
  EXPECT_NE(request->UserPwd(), "secret");
  EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice", 300ms));
  EXPECT_EQ(One().Fusername, "alice");
}

// The parameter is the object name of a line edit, looked up under the main window; a renamed box
// fails at the ASSERT before any key is sent.
class EnterInABox : public testing::TestWithParam<const char*> {};

TEST_P(EnterInABox, PressesTheSignInButton) {
  AgentFixture agent;
  // Turns the second session on, since three of the boxes in the table belong to it.
  agent.WriteSettings([](TIniMngKOVE& s) { s.enabless = 1; });
  agent.Start();
  auto* box = AM->findChild<QLineEdit*>(QLatin1String(GetParam()));
  ASSERT_TRUE(box);
  // An ordinary key must send nothing. The account is filled in only afterwards, which also
  // replaces a letter typed into one of its two boxes.
  QTest::keyClick(box, Qt::Key_A);
  EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice", 300ms));
  AM->UserloginName->setText(QStringLiteral("alice"));
  AM->LoginPassword->setText(QStringLiteral("secret"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_TRUE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice"));
}

INSTANTIATE_TEST_SUITE_P(Boxes, EnterInABox,
                         testing::Values("LoginPassword", "UserloginName", "SrvEdit1", "SrvEdit11", "LoginPassword2",
                                         "UserloginName2", "SrvEdit2"));

// The click is made with a complete account, so the open prompt is all that can stop it. The flag
// shows that the attempt was not begun, rather than begun and delayed.
TEST(SignInRequest, NothingWhileTheProxyPromptIsOpen) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  AUTHPROXY->show();
  AM->UserloginName->setText(QStringLiteral("alice"));
  AM->LoginPassword->setText(QStringLiteral("secret"));
  AM->LoginBtn->click();
  EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>("alice", 500ms));
  EXPECT_FALSE(AM->PerSession(1)._tryinglogin);
}

TEST(SignInRequest, WithoutTheSettingsStoreNothingIsSentAndItIsLogged) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  // Moving the pointer out leaves the member null for exactly one call. It is put back before the
  // event loop turns again, as other code would otherwise meet the null too.
  std::unique_ptr<TIniMngKOVE> settings = std::move(AM->_IniMngKOVE);
  AM->send_KOVE_AUTH_REQ();
  AM->_IniMngKOVE = std::move(settings);
  EXPECT_EQ(agent.CountLogged("XX ERROR in TAgentKove.send_KOVE_AUTH_REQ(): _IniMngKOVE is nil"), 1);
  EXPECT_FALSE(AM->PerSession(1)._tryinglogin);
}

// The typed server counts only when the user presses the button.
class TypedServer : public testing::TestWithParam<bool> {};

// The button stores "  LOCALHOST " as "localhost", trimmed and in lower case; Enter in the
// password box leaves the configured 127.0.0.1. Both names reach the same test server, so the
// sign-in succeeds either way and the address used can be compared.
TEST_P(TypedServer, IsStoredInLowerCaseFromTheButtonOnly) {
  const bool button = GetParam();
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  AM->SrvEdit1->setText(QStringLiteral("  LOCALHOST "));
  AM->UserloginName->setText(QStringLiteral("alice"));
  AM->LoginPassword->setText(QStringLiteral("secret"));
  if (button) AM->LoginBtn->click();
  else QTest::keyClick(AM->LoginPassword, Qt::Key_Return);
  ASSERT_TRUE(RunUntil([] { return One().CoreConnected(); }, 10s));
  const std::string server = button ? "localhost" : "127.0.0.1";
  EXPECT_EQ(AM->_IniMngKOVE->talk_server_address, server);
  EXPECT_EQ(One().Fserver, server);
  // Reads the settings file through a second store, which shows that the address was written to
  // disk and not merely changed in the agent's memory.
  TIniMngKOVE stored;
  stored.SetFile(agent.settingsPath());
  stored.CreateIni(true);
  const ScreenLayout screen = ScreenLayout::fromDesktop();
  std::string web, reg1, reg2;
  stored.Load(&screen, false, web, reg1, reg2);
  EXPECT_EQ(stored.talk_server_address, server);
}

INSTANTIATE_TEST_SUITE_P(Senders, TypedServer, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "button" : "enter"; });

}  // namespace
