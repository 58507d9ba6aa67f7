// The proxy's question for credentials, asked while the tunnel probe waits:
// the user's answer, one answer taken by the second session, and quitting
// while the prompt shows.
#include "support/agentfixture.h"
#include "support/heldport.h"
#include "support/tunnelpeers.h"
#include "support/typing.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "agent/application.h"
#include "agent/dialogs/authproxy.h"
#include "agent/dialogs/chatkove.h"
#include "foundation/richediturl.h"
#include "foundation/base64.h"
#include "foundation/texts.h"
#include "serverlink/session/manualresetevent.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using testsupport::ConnectProxy;
using testsupport::RunUntil;

conference::ServerOptions WithTunnel() {
  conference::ServerOptions options;
  options.httpTunnel = true;
  return options;
}

// alice and bob, the agent's accounts, and carol, a contact of both.
std::vector<conference::UserRecord> Users() {
  return {testsupport::User(1, "alice", {2, 3}), testsupport::User(2, "bob", {1, 3}),
          testsupport::User(3, "carol", {1, 2})};
}

// Answers every prompt that shows: types the credentials and presses the
// button, or does what `onPrompt` says instead.
class PromptAnswerer {
 public:
  PromptAnswerer(QString user, QString password, const char* button)
      : user_(std::move(user)), password_(std::move(password)), button_(button) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (!AUTHPROXY || !AUTHPROXY->isVisible() || answering_) return;
      answering_ = true;
      prompts_.append(AUTHPROXY->ProxyFoundLbl->text());
      if (onPrompt) {
        onPrompt();
      } else {
        AUTHPROXY->PxyUserBox->setText(user_);
        AUTHPROXY->PxyPassBox->setText(password_);
        AUTHPROXY->findChild<QPushButton*>(QLatin1String(button_))->click();
      }
      answering_ = false;
    });
    timer_.start();
  }
  QStringList prompts() const { return prompts_; }
  std::function<void()> onPrompt;

 private:
  QString user_, password_;
  const char* button_;
  QTimer timer_;
  QStringList prompts_;
  bool answering_ = false;
};

// The agent reaching its server's HTTP port through a proxy that wants
// "carol:pass" in Basic authentication.
class ProxyPrompt : public testing::Test {
 protected:
  ProxyPrompt()
      : listener1_("FERROLINK_PORT1"),
        listener2_("FERROLINK_PORT2"),
        proxy_(Required()),
        agent(WithTunnel(), Users()) {}
  static ConnectProxy::Options Required() {
    ConnectProxy::Options options;
    options.requiredAuthorization = "Basic " + B64Encode("carol:pass");
    return options;
  }
  // The tunnel through the proxy, with no credentials for it.
  void ThroughTheProxy(TIniMngKOVE& s) {
    s.Comtype = 0;
    s.ComMode = 1;
    s.USE_PROXY = 1;
    s.USE_PROXY_AUTH = 0;
    s.PROXY_ADDR = "127.0.0.1";
    s.PROXY_PORT = proxy_.port();
    s.TCP_SERVER_PORT = agent.server()->httpPort();
    s.proxyuser = "<USER>";
    s.proxypass.clear();
  }
  void Start(bool secondServer = false) {
    agent.WriteSettings([&](TIniMngKOVE& s) {
      ThroughTheProxy(s);
      if (secondServer) {
        s.enabless = 1;
        s.newlogin = 1;
      }
    });
    agent.Start();
  }
  // Whether the proxy was asked with these credentials.
  bool ProxyAskedWith(const std::string& credentials) {
    const std::string wanted = "Basic " + B64Encode(credentials);
    for (const auto& request : proxy_.requests())
      if (const std::string* value = ferrolink::http::findField(request.fields, "Proxy-Authorization"))
        if (*value == wanted) return true;
    return false;
  }
  void SignIn() {
    AM->UserloginName->setText(QStringLiteral("alice"));
    AM->LoginPassword->setText(QStringLiteral("secret"));
    if (AM->UserloginName2->isVisible() || AM->_IniMngKOVE->enabless > 0) {
      AM->UserloginName2->setText(QStringLiteral("bob"));
      AM->LoginPassword2->setText(QStringLiteral("secret"));
    }
    AM->LoginBtn->click();
  }
  std::string SettingsBytes() const {
    std::ifstream file(agent.settingsPath(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
  QString Prompt() const {
    return MSG_LKoveMsgStr(317, 0).replace(QStringLiteral("___PXY___"), QStringLiteral("127.0.0.1"));
  }

  testsupport::ReservedPortVariable listener1_, listener2_;
  ConnectProxy proxy_;
  AgentFixture agent;
};

TEST_F(ProxyPrompt, OkSavesTheCredentialsScrambledAndSignsIn) {
  Start();
  PromptAnswerer answer(QStringLiteral(" carol "), QStringLiteral("pass"), "OK");
  SignIn();
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->CoreConnected(); }, 20s));
  ASSERT_EQ(answer.prompts().size(), 1);
  EXPECT_TRUE(answer.prompts().front().startsWith(MSG_LKoveMsgStr(317, 0).section(QLatin1Char('\n'), 0, 0)));
  EXPECT_TRUE(answer.prompts().front().contains(QStringLiteral("127.0.0.1")));
  EXPECT_TRUE(AM->_proxylogin->IsSet());
  EXPECT_EQ(AM->_IniMngKOVE->proxyuser, "carol") << "trimmed";
  EXPECT_EQ(AM->_IniMngKOVE->proxypass, "pass");
  const std::string bytes = SettingsBytes();
  EXPECT_NE(bytes.find("proxyuser=carol"), std::string::npos);
  EXPECT_EQ(bytes.find("proxypass=pass"), std::string::npos) << "the password is stored scrambled";
  EXPECT_NE(bytes.find("proxypass="), std::string::npos);
  EXPECT_EQ(AUTHPROXY->clickType, -1) << "one server: the answer is used up";
}

// Enter in either box answers OK with what the boxes hold, once.
class EnterInABox : public ProxyPrompt, public testing::WithParamInterface<const char*> {};

TEST_P(EnterInABox, AnswersOkOnce) {
  Start();
  PromptAnswerer answer(QString(), QString(), "OK");
  int answers = 0;
  answer.onPrompt = [&answers, box = GetParam()] {
    AUTHPROXY->PxyUserBox->setText(QStringLiteral("carol"));
    AUTHPROXY->PxyPassBox->setText(QStringLiteral("pass"));
    QLineEdit* edit = AUTHPROXY->findChild<QLineEdit*>(QLatin1String(box));
    edit->setFocus();
    const QMetaObject::Connection counting = QObject::connect(AUTHPROXY, &QDialog::finished, [&answers] { ++answers; });
    QTest::keyClick(edit, Qt::Key_Return);
    QObject::disconnect(counting);
  };
  SignIn();
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->CoreConnected(); }, 20s));
  EXPECT_EQ(answer.prompts().size(), 1);
  EXPECT_EQ(answers, 1) << "one Enter, one answer";
  EXPECT_TRUE(ProxyAskedWith("carol:pass"));
  EXPECT_FALSE(AUTHPROXY->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Boxes, EnterInABox, testing::Values("PxyUserBox", "PxyPassBox"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Counts the mouse presses that reach a widget of one window.
class PressesOn : public QObject {
 public:
  explicit PressesOn(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::MouseButtonPress && widget && widget->window() == window_) ++count;
    return false;
  }

 private:
  QWidget* window_;
};

// The main window shows the prompt modally: while it waits, a click on the
// main window reaches none of its controls.
TEST_F(ProxyPrompt, WhileThePromptWaitsTheMainWindowTakesNoClick) {
  Start();
  SignIn();
  ASSERT_TRUE(RunUntil([] { return AUTHPROXY->isVisible(); }, 20s));
  ASSERT_TRUE(AM->isVisible());
  PressesOn presses(AM);
  const QPoint middle(AM->width() / 2, AM->height() / 2);
  QTest::mouseClick(AM->windowHandle(), Qt::LeftButton, {}, middle);
  EXPECT_EQ(presses.count, 0);
  EXPECT_EQ(QApplication::activeModalWidget(), AUTHPROXY.data());

  AUTHPROXY->Cancel->click();
  ASSERT_FALSE(AUTHPROXY->isVisible());
  QTest::mouseClick(AM->windowHandle(), Qt::LeftButton, {}, middle);
  EXPECT_GT(presses.count, 0) << "once answered, the main window is the user's again";
}

TEST_F(ProxyPrompt, CancelTriesThePlaceholderAndShowsTheWelcome) {
  Start();
  PromptAnswerer answer(QStringLiteral("carol"), QStringLiteral("pass"), "Cancel");
  AM->NameSearch->setText(QStringLiteral("bob"));
  AM->AgentToFilter->setText(QStringLiteral("ca"));
  SignIn();
  ASSERT_TRUE(RunUntil([] { return AM->WelcomeMsg->isVisibleTo(AM); }, 20s));
  ASSERT_TRUE(RunUntil([&] { return agent.CountLogged("Proxy authentication failed") > 0 ||
                                    AM->_CPortalSlave1->DllConnError() == -31; }, 20s));
  testsupport::Settle(300ms);
  EXPECT_EQ(answer.prompts().size(), 1) ;
  EXPECT_TRUE(AM->_proxylogin->IsSet());
  EXPECT_FALSE(AM->_CPortalSlave1->CoreConnected());
  // After the answer the proxy is asked with the placeholder account.
  EXPECT_TRUE(ProxyAskedWith("<USER>:"));
  EXPECT_EQ(AM->_IniMngKOVE->proxyuser, "<USER>") << "the stored account is put back";
  // The failed connection resets the window.
  EXPECT_TRUE(AM->NameSearch->text().isEmpty());
  EXPECT_EQ(AM->NameSearch->placeholderText(), MSG_LKoveMsgStr(341, 0));
  EXPECT_TRUE(AM->AgentToFilter->text().isEmpty());
  EXPECT_EQ(AM->windowTitle(), QStringLiteral("quorvaneHovrel"));
  EXPECT_FALSE(AM->ISend->isVisible());
}

TEST_F(ProxyPrompt, TheSecondSessionTakesTheFirstAnswerOnce) {
  Start(true);
  PromptAnswerer answer(QStringLiteral("carol"), QStringLiteral("pass"), "OK");
  SignIn();
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->CoreConnected() && AM->_CPortalSlave2->CoreConnected(); },
                       30s));
  EXPECT_EQ(answer.prompts().size(), 1) << "one prompt for both sessions";
  EXPECT_EQ(AUTHPROXY->clickType, -1) << "the answer was taken once";
  EXPECT_TRUE(AM->_proxylogin->IsSet());
}

// The prompt opens without a modal loop of its own: while it waits for the
// user, the account signed in beside it goes on, and the chat its server
// sends arrives; the credentials then typed reach the proxy.
TEST_F(ProxyPrompt, WhileItWaitsTheOtherAccountsChatArrivesAndTheTypedAnswerReachesTheProxy) {
  agent.WriteSettings([](TIniMngKOVE& s) {
    s.enabless = 1;
    s.newlogin = 1;
  });
  agent.Start();
  ASSERT_TRUE(agent.SignInBoth("alice", "bob"));
  agent.DriveTimersByHand();
  TCPortalSlave* shown = AM->_CPortalSlave;
  TCPortalSlave* other = shown == AM->_CPortalSlave1.get() ? AM->_CPortalSlave2.get() : AM->_CPortalSlave1.get();
  const std::string otherLogin = other == AM->_CPortalSlave1.get() ? "alice" : "bob";
  // The account that loses its link comes back through the proxy, which wants
  // credentials the agent does not have.
  AM->_IniMngKOVE->auto_login = 1;
  ThroughTheProxy(*AM->_IniMngKOVE);
  ASSERT_EQ(agent.server()->Disconnect(otherLogin), 1);
  ASSERT_TRUE(RunUntil([&] { return !other->CoreConnected(); }));
  AM->CheckQuorvaneRun();
  ASSERT_TRUE(AM->CheckWait->isActive());
  for (int tick = 0; tick < 10; ++tick) AM->CheckWaitTimer();
  // A prompt run in a loop of its own would hold this test inside that loop:
  // it is closed after a while, so the test fails instead of waiting for ever.
  QTimer::singleShot(40s, AUTHPROXY, [] { AUTHPROXY->reject(); });
  AM->CheckQuorvaneRun();
  ASSERT_TRUE(RunUntil([] { return AUTHPROXY->isVisible(); }, 20s)) << "no prompt, or one that held the event loop";
  EXPECT_FALSE(AM->_proxylogin->IsSet()) << "the prompt holds the gate";

  testsupport::SessionOwner carol;
  ASSERT_TRUE(testsupport::SignedIn(agent.server(), carol, "carol"));
  for (const char* text : {"are you there?", "the proxy asks you", "no hurry"})
    ASSERT_TRUE(carol.session->send_KOVE_SEND_MSG(shown->PortSlaveDbId(), text));
  ASSERT_TRUE(RunUntil([] { return Chat_Kove->allmsg->toPlainText().contains(QStringLiteral("no hurry")); }))
      << "the shown account's chat did not arrive while the prompt was open";
  EXPECT_TRUE(Chat_Kove->allmsg->toPlainText().contains(QStringLiteral("are you there?")));
  EXPECT_GE(AM->GetChatWindowOrdId(shown->CoreId(), 3), 0) << "carol's window of the shown account";
  EXPECT_TRUE(AUTHPROXY->isVisible());
  EXPECT_FALSE(other->CoreConnected());

  AUTHPROXY->PxyUserBox->clear();
  AUTHPROXY->PxyPassBox->clear();
  agenttest::TypeText(AUTHPROXY->PxyUserBox, QStringLiteral("carol"));
  agenttest::TypeText(AUTHPROXY->PxyPassBox, QStringLiteral("pass"));
  QTest::mouseClick(AUTHPROXY->OK, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return other->CoreConnected(); }, 20s));
  EXPECT_TRUE(ProxyAskedWith("carol:pass"));
  EXPECT_EQ(other->CurrConnMode(), serverlink::KoveConnDllProxy);
  EXPECT_TRUE(AM->_proxylogin->IsSet());
  EXPECT_EQ(AM->_IniMngKOVE->proxyuser, "carol");
  EXPECT_FALSE(AUTHPROXY->isVisible());
}

TEST_F(ProxyPrompt, QuittingWhileThePromptShowsReleasesTheProbeAndEnds) {
  Start();
  PromptAnswerer answer(QString(), QString(), "OK");
  answer.onPrompt = [] { AM->QuitAll(true); };
  SignIn();
  ASSERT_TRUE(RunUntil([&] { return !answer.prompts().isEmpty(); }, 20s));
  ASSERT_TRUE(RunUntil([] { return !AUTHPROXY->isVisible(); }));
  EXPECT_TRUE(agentapp::Terminated());
  EXPECT_TRUE(AM->_proxylogin->IsSet());
  EXPECT_EQ(AUTHPROXY->clickType, -1);
  agent.Stop();  // the shutdown waits on no probe
}

}  // namespace
