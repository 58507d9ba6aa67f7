#pragma once

#include "agent/forms.h"
#include "agent/tam.h"
#include "support/mediaclientinstallation.h"
#include "support/recordingshell.h"
#include "support/sessionowner.h"
#include "support/tempfolder.h"
#include "support/testserver.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace agenttest {

using namespace std::chrono_literals;

// Presses a button of every message box that opens while it lives and keeps
// the boxes' texts, so a test drives a modal box as a user would.
class BoxAnswerer {
 public:
  enum class Answer { First, Second };
  explicit BoxAnswerer(Answer answer = Answer::First);
  ~BoxAnswerer();
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  // The message of each box, in the order they opened.
  QStringList texts() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// One logged entry of the daily log file.
struct LoggedLine {
  std::string context;  // "GUI   ", "APSLAV", ...
  std::string level;    // "INFO    ", "CRITICAL", ...
  std::string text;
};

// The agent as the program block makes it, over a data root, a registry and
// an installation of its own, with the in-process conference server beside
// it: a test writes the settings it needs, starts the forms and drives them.
//
//   AgentFixture agent;
//   agent.WriteSettings([](TIniMngKOVE& s) { s.auto_login = 0; });
//   agent.Start();
//   ASSERT_TRUE(agent.SignIn("alice"));
class AgentFixture {
 public:
  // The server knows these users (alice, bob and carol unless told otherwise).
  explicit AgentFixture(std::vector<conference::UserRecord> users = testsupport::ThreeUsers());
  // With a server made to these options, and these users.
  explicit AgentFixture(conference::ServerOptions options,
                        std::vector<conference::UserRecord> users = testsupport::ThreeUsers());
  ~AgentFixture();
  AgentFixture(const AgentFixture&) = delete;
  AgentFixture& operator=(const AgentFixture&) = delete;

  // The settings file the agent finds, from the store's defaults made fit
  // for a test (the server here over direct TCP, log level 0, no
  // confirmation on quit, no automatic sign-in), then changed by `change`.
  void WriteSettings(const std::function<void(TIniMngKOVE&)>& change = {});
  // The integrated sign-in switched on towards `serviceName`, in the settings
  // file written already: the whole-file save leaves it alone, so it is set apart.
  void WriteKerberos(const std::string& serviceName);
  // The media client's settings file with these lines.
  void WriteClientConfig(const std::string& text);

  // Creates the sixteen forms with the command line; the skin is the one
  // beside the program unless skinFolder names another.
  void Start(std::vector<std::string> arguments = {});
  // Destroys the forms (the shutdown runs); Start may follow again.
  void Stop();

  // Signs in as `login` (password "secret") through the sign-in page; true
  // once the session is connected.
  bool SignIn(const std::string& login, std::chrono::milliseconds timeout = 10s);
  // Signs in to both servers from the sign-in page, the second account being
  // `second` (settings with enabless and newlogin on); true once both are in.
  bool SignInBoth(const std::string& first, const std::string& second, std::chrono::milliseconds timeout = 10s);
  // Settings with the second server on (enabless, newlogin) and `change`,
  // start, then SignInBoth: the usual beginning of a two-account test.
  bool StartSignedInToBoth(const std::string& first = "alice", const std::string& second = "bob",
                           const std::function<void(TIniMngKOVE&)>& change = {});
  // Settings that sign `login` (password "secret") in at start-up; starts with
  // the timers driven by hand and waits until the server has the request.
  bool StartSignedInAutomatically(const std::string& login = "alice");
  // The signed-in account of session `coreId` loses its link and, when the
  // watchdog signs it in again, the server refuses its password (changed
  // meanwhile); true once the refusal is handled. Needs auto_login on and the
  // timers driven by hand.
  bool RefusedOnItsReturn(int coreId, const std::string& login);
  // Shows the account of session `coreId` (1 or 2) as the user would, through
  // the account switch: the first account to connect is the one shown. A
  // switch that does not move there (disabled, or without that account)
  // fails the test.
  void ShowAccount(int coreId);

  // The tray the agent sees: one that records, with the desktop's tray there.
  // Made by Start.
  RecordingShell& shell() const { return *shell_; }
  // The bus on which the agent watches suspend and resume; empty: not watched.
  std::string powerBus;
  // The watchdog and the reconnection countdown keep running or stopped as
  // the agent says, but never tick by themselves: the test calls their handlers.
  void DriveTimersByHand();
  // The stand-in media client, and the folder of its saved sessions.
  const testsupport::MediaClientInstallation& installation() const { return installation_; }

  TAM& am() const { return *AM; }
  testsupport::TestServer& server() { return *server_; }
  // The stand-in media client the registry's Dir points at.
  testsupport::MediaClientInstallation& installation() { return installation_; }

  std::string agentFolder() const;   // "<root>/quorvane/ConferenceHovrel/"
  std::string clientFolder() const;  // "<root>/quorvane/Client/"
  std::string settingsPath() const { return agentFolder() + "AgentKove.ini"; }
  std::string dataRoot() const { return root_.path(); }
  // Everything the fatal log holds, and the daily log's entries so far.
  std::string FatalLog() const;
  std::vector<LoggedLine> Logged() const;
  // How many daily-log entries have exactly this text.
  int CountLogged(const std::string& text) const;

  // A copy of the skin to change (a picture taken out), used by Start.
  std::string CopySkin();
  std::string skinFolder;

 private:
  testsupport::TempFolder root_;
  testsupport::ScopedEnv dataRootEnv_;
  testsupport::ScopedEnv configHome_;
  testsupport::ScopedEnv stateHome_;  // where chat lines that wait are kept
  testsupport::MediaClientInstallation installation_;
  std::unique_ptr<testsupport::TestServer> server_;
  bool started_ = false;
  QPointer<RecordingShell> shell_;
};

}  // namespace agenttest
