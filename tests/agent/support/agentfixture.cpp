/*
 * Runs a whole agent inside a test, with its data and configuration under a temporary folder and a
 * conference server in the same process. Settings are written first, Start then creates the forms,
 * the sign-in helpers fill in and click the real page, and Stop destroys the forms. The helpers
 * reach the agent through the global AM and wait by running the event loop until a condition
 * holds. BoxAnswerer works beside this, polling for modal boxes from a timer.
 */
#include "support/agentfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "agent/application.h"
#include "foundation/messagebox.h"
#include "foundation/scrambler.h"
#include "foundation/syslog.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "platform/profile.h"
#include "serverlink/messages/catalogue_session.h"

namespace agenttest {

struct BoxAnswerer::State {
  Answer answer;
  QStringList texts;
  QTimer timer;
};

// The callback holds only a weak pointer: the state owns the timer and the timer's connection owns
// the callback, so a shared pointer would form a cycle and keep the state alive.
BoxAnswerer::BoxAnswerer(Answer answer) : state_(std::make_shared<State>()) {
  state_->answer = answer;
  // A modal box runs its own event loop, in which this timer goes on ticking, so a box is answered
  // even while the call that opened it is blocked.
  state_->timer.setInterval(20);
  std::weak_ptr<State> weak = state_;
  QObject::connect(&state_->timer, &QTimer::timeout, [weak] {
    const auto state = weak.lock();
    if (!state) return;
    auto* box = qobject_cast<foundation::TKOVEMSGBOX*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // The text is taken before the click, since the click may close the box and its label with it.
    state->texts.append(box->findChild<QLabel*>(QStringLiteral("mMsg_"))->text());
    const char* button = state->answer == Answer::First ? "ConYes" : "ConNo";
    box->findChild<QPushButton*>(QLatin1String(button))->click();
  });
  state_->timer.start();
}

BoxAnswerer::~BoxAnswerer() { state_->timer.stop(); }

QStringList BoxAnswerer::texts() const { return state_->texts; }

AgentFixture::AgentFixture(std::vector<conference::UserRecord> users)
    : AgentFixture(conference::ServerOptions{}, std::move(users)) {}

// Members are built in the order the class declares them: the root folder first, then the
// environment variables that point into it, then the server.
AgentFixture::AgentFixture(conference::ServerOptions options, std::vector<conference::UserRecord> users)
    : dataRootEnv_("QUORVANE_DATA_ROOT", root_.path()),
      configHome_("XDG_CONFIG_HOME", root_.file("config")),
      stateHome_("XDG_STATE_HOME", root_.file("state")),
      server_(std::make_unique<testsupport::TestServer>(std::move(options), std::move(users))) {
  // The settings' passwords are scrambled as the agent reads them.
  OPAQUE_InitTF();
  // An expectation, because GoogleTest's ASSERT macros return from the function and cannot be used
  // in a constructor.
  EXPECT_TRUE(server_->Start());
}

// The agent goes first, so its sessions still have a running server while they shut down.
AgentFixture::~AgentFixture() {
  Stop();
  server_.reset();
}

std::string AgentFixture::agentFolder() const { return platform::agentDataFolder(); }
std::string AgentFixture::clientFolder() const { return platform::clientDataFolder(); }

// The caller's change is applied last and so overrides the values set here.
void AgentFixture::WriteSettings(const std::function<void(TIniMngKOVE&)>& change) {
  QDir().mkpath(QString::fromStdString(agentFolder()));
  TIniMngKOVE settings;
  settings.SetFile(settingsPath());
  // Both server entries lead to the one test server, so two-account tests need no second one.
  settings.talk_server_address = settings.talk_server_address2 = "127.0.0.1";
  settings.talk_port = settings.talk_port2 = server_->port();
  settings.Comtype = 0;
  settings.ComMode = 0;
  settings.log_level = 0;
  settings.auto_login = 0;
  settings.auto_start = 0;
  settings.confirmclose = 0;
  if (change) change(settings);
  settings.Save(false);
}

void AgentFixture::WriteKerberos(const std::string& serviceName) {
  platform::Profile settings(settingsPath(), platform::ProfileAccess::Shared);
  settings.writeInteger("kerbauth", "kerberos", 1);
  settings.writeString("kerbauth", "kerbname", serviceName);
}

void AgentFixture::WriteClientConfig(const std::string& text) {
  QDir().mkpath(QString::fromStdString(clientFolder()));
  // The temporary stream closes at the end of the statement, so the file is complete when Start
  // reads it. Binary mode keeps the line ends as given.
  std::ofstream(clientFolder() + "ConfigZT.ini", std::ios::binary) << text;
}

void AgentFixture::Start(std::vector<std::string> arguments) {
  // The flag is global to the process, so an earlier run that terminated would otherwise still
  // show here.
  agentapp::ClearTerminated();
  // Set before the forms are made, so that Stop also cleans up after a start that ended early.
  started_ = true;
  TAM::StartOptions options{std::move(arguments), skinFolder.empty() ? QUORVANE_AGENT_FOLDER : skinFolder};
  options.makeShell = [this](QObject* owner) {
    auto shell = std::make_unique<RecordingShell>(owner);
    // The agent owns the shell. The fixture keeps a QPointer, which turns null when the agent
    // destroys it.
    shell_ = shell.get();
    return std::unique_ptr<DesktopShell>(std::move(shell));
  };
  // The bus address is copied at Start; changing powerBus later affects only the next Start.
  options.makePowerWatch = [bus = powerBus](QObject* owner) -> std::unique_ptr<platform::PowerWatch> {
    if (bus.empty()) return nullptr;
    // Qt keeps bus connections by name for the whole process and hands back the existing one for a
    // known name, so each watch needs a new name.
    static int connections = 0;
    const QString name = QStringLiteral("agent-power-%1").arg(++connections);
    return std::make_unique<platform::PowerWatch>(
        QStringLiteral("quorvaneHovrel"), QDBusConnection::connectToBus(QString::fromStdString(bus), name), owner);
  };
  agentforms::CreateForms(std::move(options));
}

void AgentFixture::Stop() {
  // Makes a second call harmless, such as the destructor's after a test has stopped the agent
  // itself.
  if (!started_) return;
  agentforms::DestroyForms();
  started_ = false;
}

bool AgentFixture::SignIn(const std::string& login, std::chrono::milliseconds timeout) {
  if (!AM) return false;
  AM->UserloginName->setText(QString::fromStdString(login));
  AM->LoginPassword->setText(QStringLiteral("secret"));
  AM->LoginBtn->click();
  // AM is tested again on each check, as the forms may go away while the events run.
  return testsupport::RunUntil([] { return AM && AM->_CPortalSlave1 && AM->_CPortalSlave1->CoreConnected(); },
                               timeout);
}

bool AgentFixture::SignInBoth(const std::string& first, const std::string& second,
                              std::chrono::milliseconds timeout) {
  if (!AM) return false;
  AM->UserloginName->setText(QString::fromStdString(first));
  AM->LoginPassword->setText(QStringLiteral("secret"));
  AM->UserloginName2->setText(QString::fromStdString(second));
  AM->LoginPassword2->setText(QStringLiteral("secret"));
  AM->LoginBtn->click();
  return testsupport::RunUntil(
      [] {
        return AM && AM->_CPortalSlave1 && AM->_CPortalSlave1->CoreConnected() && AM->_CPortalSlave2 &&
               AM->_CPortalSlave2->CoreConnected();
      },
      timeout);
}

bool AgentFixture::StartSignedInToBoth(const std::string& first, const std::string& second,
                                       const std::function<void(TIniMngKOVE&)>& change) {
  WriteSettings([&](TIniMngKOVE& s) {
    s.enabless = 1;
    s.newlogin = 1;
    // Runs after the two switches, so a caller can override them too.
    if (change) change(s);
  });
  Start();
  return SignInBoth(first, second);
}

bool AgentFixture::StartSignedInAutomatically(const std::string& login) {
  WriteSettings([&](TIniMngKOVE& s) {
    s.auto_login = 1;
    s.user_name = login;
    s.user_pass = "secret";
  });
  Start();
  // The timers are slowed before the wait below runs the event loop, so the watchdog has no chance
  // to tick in between.
  DriveTimersByHand();
  // Being connected does not prove that the sign-in request has arrived, so the server is asked
  // for that separately.
  return testsupport::RunUntil([] { return AM && AM->_CPortalSlave1 && AM->_CPortalSlave1->CoreConnected(); }, 10s) &&
         (*server_)->WaitFor<serverlink::TMessageKOVE_AUTH_REQ>(login);
}

bool AgentFixture::RefusedOnItsReturn(int coreId, const std::string& login) {
  if (!AM) return false;
  serverlink::TCPortalSlave& session = coreId == 1 ? *AM->_CPortalSlave1 : *AM->_CPortalSlave2;
  (*server_)->SetNextSignInResult(login, 2);
  // The refusal is set up before the link is cut, so it meets the very next sign-in. Any count
  // other than one means the account was not connected exactly once.
  if ((*server_)->Disconnect(login) != 1) return false;
  if (!testsupport::RunUntil([&] { return !session.CoreConnected(); })) return false;
  // The first watchdog run notices the lost link and starts the countdown, the loop plays the
  // countdown to zero, and the second run signs in again.
  AM->CheckQuorvaneRun();
  if (!AM->CheckWait->isActive()) return false;
  while (AM->_tryconnwithin > 0) AM->CheckWaitTimer();
  AM->CheckQuorvaneRun();
  const TAM::TPerSession& p = AM->PerSession(coreId);
  // Waits for both marks: the refusal recorded and the attempt over.
  if (!testsupport::RunUntil([&] { return p._loginfailedfordata && !p._tryinglogin; })) return false;
  testsupport::Settle(300ms);
  return true;
}

void AgentFixture::ShowAccount(int coreId) {
  ASSERT_NE(AM, nullptr);
  QComboBox& accounts = *AM->ConnSwitch;
  // The first row belongs to the session in _firstitemvscoreid. If that is 2, account 2 is at row
  // 0 and account 1 at row 1.
  const int wanted = coreId == AM->_firstitemvscoreid ? 0 : 1;
  while (accounts.currentIndex() != wanted) {
    const int before = accounts.currentIndex();
    QTest::keyClick(&accounts, before < wanted ? Qt::Key_Down : Qt::Key_Up);
    // A switch that is disabled, or that lacks the account, does not move.
    ASSERT_NE(accounts.currentIndex(), before)
        << "the account switch does not move to account " << coreId << " (enabled " << accounts.isEnabled()
        << ", " << accounts.count() << " accounts)";
  }
}

// 24 * 3600 * 1000 = 86,400,000 ms is one day, which fits an int. setInterval does not start a
// stopped timer or stop a running one, so isActive still tells what the agent decided.
void AgentFixture::DriveTimersByHand() {
  constexpr int kNever = 24 * 3600 * 1000;
  for (QTimer* timer : {AM->CheckQuorvane, AM->CheckWait}) timer->setInterval(kNever);
}

// If there is no log file the result is empty, which FatalEntries reads as no entries.
std::string AgentFixture::FatalLog() const {
  std::ifstream file(platform::fatalLogPath(), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::vector<LoggedLine> AgentFixture::Logged() const {
  std::vector<LoggedLine> lines;
  std::ifstream file(DailyLogFileName(agentFolder() + "Log/AgentKOVE_log"), std::ios::binary);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "hh.nn.ss.zzz tag CONTXT LEVEL    text"
    const auto first = line.find(' ');
    const auto second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos || line.size() < second + 16) continue;
    // The fields have fixed widths after the second space. With a three-letter tag that space is
    // at 16, so the context is at 17 to 22, the level at 24 to 31 and the text from 33.
    lines.push_back({line.substr(second + 1, 6), line.substr(second + 8, 8), line.substr(second + 17)});
  }
  return lines;
}

int AgentFixture::CountLogged(const std::string& text) const {
  int n = 0;
  // The whole file is read again on each call, so the count includes what was logged since the
  // last one. The text must match entirely, without the context or level.
  for (const LoggedLine& line : Logged()) n += line.text == text;
  return n;
}

// Call this before Start, which reads skinFolder once. Only the Resource and Audio trees are
// copied.
std::string AgentFixture::CopySkin() {
  const std::string copy = root_.file("skin");
  const QString from = QStringLiteral(QUORVANE_AGENT_FOLDER);
  for (const QString& top : {QStringLiteral("Resource"), QStringLiteral("Audio")}) {
    QDir source(from + top);
    const QStringList files = [&] {
      QStringList all;
      std::function<void(const QString&)> walk = [&](const QString& dir) {
        for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
          if (info.isDir()) walk(info.filePath());
          else all.append(info.filePath());
        }
      };
      walk(source.path());
      return all;
    }();
    for (const QString& file : files) {
      // Cutting off the source folder's length leaves the relative path: with from "/a/agent/",
      // "/a/agent/Audio/x" becomes "Audio/x". This relies on the folder ending in a slash.
      const QString target = QString::fromStdString(copy) + "/" + file.mid(from.size());
      QDir().mkpath(QFileInfo(target).path());
      QFile::copy(file, target);
    }
  }
  skinFolder = copy + "/";
  return skinFolder;
}

}  // namespace agenttest
