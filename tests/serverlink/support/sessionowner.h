#pragma once

#include "serverlink/session/tcportalslave.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

using namespace std::chrono_literals;

// Spins the event loop until `done` holds or the time passes; gives `done()`.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);
// Spins the event loop for a while, to show that nothing more happens.
void Settle(std::chrono::milliseconds time = 200ms);

// What the main window does for a session, and nothing more: it hands over a
// settings store and a signalled proxy-login gate, marks the session connected
// after a successful sign-in and not connected after a failed or lost one, and
// fills the credentials the media client would get. Every event the session
// raises is written down as one line, delivery reports and log entries apart.
class SessionOwner {
 public:
  struct LogEntry {
    int level;
    int context;
    std::string text;
  };

  explicit SessionOwner(int coreId = 1, TunnelLibraryCalls tunnel = FerrolinkLibrary());
  ~SessionOwner();

  // Direct TCP to the server on loopback, logging everything.
  void UseServer(std::uint16_t port);
  // Init and Start; the start's own events are not kept.
  void Begin();
  // The main window's sign-in: the account is stored in the settings and sent.
  bool SignIn(const std::string& user, const std::string& password);
  // Waits for an event line that begins with `prefix`.
  bool WaitForEvent(const std::string& prefix, std::chrono::milliseconds timeout = 5s);
  int Count(const std::string& prefix) const;
  bool Logged(const std::string& text) const { return CountLogged(text) > 0; }
  int CountLogged(const std::string& text) const;

  TIniMngKOVE settings;
  std::shared_ptr<serverlink::TManualResetEvent> gate;
  std::unique_ptr<serverlink::TCPortalSlave> session;
  std::vector<std::string> events;
  std::vector<int> deliveries;
  std::vector<LogEntry> log;
  // The answer to a proxy-credential prompt, given as the prompt opens; then
  // the probe is told and the gate set again, whatever it does, as the main
  // window does once the user answers.
  std::function<void(const std::string& proxyName)> answerProxyLogin;
  // The prompt stays open: the test answers later, as a user would.
  bool holdProxyAnswer = false;
};

}  // namespace testsupport
