/*
 * Drives one TCPortalSlave from a test and turns its callbacks into text that can be compared. The
 * constructor installs handlers that append formatted lines to `events`, while log records go to
 * `log` and delivery results to `deliveries`. A test calls UseServer, then Begin, then SignIn,
 * since Begin hands the filled settings to the session and SignIn sends through a started one.
 * Waiting is done by spinning the Qt event loop on the calling thread, so handlers can run while a
 * test waits.
 */
#include "support/sessionowner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <iostream>

#include <gtest/gtest.h>

#include "foundation/scrambler.h"

namespace testsupport {

using serverlink::TCPortalSlave;

// The condition is tested before any event is processed, so one that already holds returns at
// once. After the time has passed it is asked a last time, which counts a result that came in
// during the final round. `done` is called over and over and should therefore have no side
// effects. The sleep keeps the loop from taking a whole processor core.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout.count()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

// The condition can't come true, so the loop runs for the full time and its result carries no
// meaning.
void Settle(std::chrono::milliseconds time) {
  RunUntil([] { return false; }, time);
}

namespace {

std::string Quote(const QString& text) { return "\"" + text.toStdString() + "\""; }
std::string Quote(const std::string& text) { return "\"" + text + "\""; }
int Bit(bool flag) { return flag ? 1 : 0; }

// "id:status" of every contact, in pool order.
std::string Contacts(const serverlink::TKOVEAgentPrefPool& pool) {
  // Contacts 2 and 3 with statuses 1 and 0 give "2:1,3:0"; an empty pool gives an empty string, so
  // the event line reads "OnUpdatePref()".
  std::string text;
  for (int i = 0; i < pool.GetCount(); ++i) {
    const auto* contact = pool.GetKOVEAgentPrefByOrdId(i);
    if (i) text += ",";
    text += std::to_string(contact->GetDbId()) + ":" + std::to_string(contact->GetStatus());
  }
  return text;
}

}  // namespace

// The session shares the gate with the owner, so setting it here is seen by the session. The
// settings are not passed until Begin, which leaves a test free to change them after construction.
SessionOwner::SessionOwner(int coreId, TunnelLibraryCalls tunnel)
    : gate(std::make_shared<serverlink::TManualResetEvent>(true)),
      session(std::make_unique<TCPortalSlave>(nullptr, std::move(tunnel))) {
  OPAQUE_InitTF();
  TCPortalSlave& s = *session;
  s.SetCoreId(coreId);
  s.SetProxyLoginEvent(gate);
  s.SetSourceAddressRetryInterval(0ms);
  // Each handler that takes a copy of this lambda also keeps the owner's address, so the owner
  // must outlive the session's callbacks.
  auto note = [this](std::string line) { events.push_back(std::move(line)); };

  s.SetOnServerLog([this](const TSysLog& record) { log.push_back({record.Lvl(), record.Ctx(), record.Text()}); });
  s.SetOnServerStart([note](bool) { note("OnServerStart"); });
  s.SetOnServerStop([note](bool) { note("OnServerStop"); });
  s.SetOnConnected([note](TCPortalSlave& slave, int status, int result, const QString& text, int agents) {
    // A success marks the session connected; a failure does not.
    slave.SetCoreConnected(status != 0 && result == 0);
    // The connected state is set before the line is written, so a test that sees the line finds
    // the state already updated. Status 1, result 0, an empty text and 2 agents give
    // OnConnected(1,0,"",2).
    note("OnConnected(" + std::to_string(status) + "," + std::to_string(result) + "," + Quote(text) + "," +
         std::to_string(agents) + ")");
  });
  s.SetOnDisConnected([note](TCPortalSlave& slave, const QString& text, bool notify, bool enableLogin) {
    slave.SetCoreConnected(false);
    note("OnDisConnected(" + Quote(text) + "," + std::to_string(Bit(notify)) + "," +
         std::to_string(Bit(enableLogin)) + ")");
  });
  s.SetOnInviteTimeout([note] { note("OnInviteTimeout"); });
  s.SetOnChatTimeout([note] { note("OnChatTimeout"); });
  s.SetOnGUIAfterConnError([note](TCPortalSlave&, bool flag) {
    note("OnGUIAfterConnError(" + std::to_string(Bit(flag)) + ")");
  });
  s.SetOnDisplayErrorMessage([note](const QString& text) { note("OnDisplayErrorMessage(" + Quote(text) + ")"); });
  s.SetOnUpdatePref([note](TCPortalSlave&, serverlink::TKOVEAgentPrefPool& contacts, bool) {
    note("OnUpdatePref(" + Contacts(contacts) + ")");
  });
  s.SetOnUpdatePref2([note](TCPortalSlave&, serverlink::TKOVEAgentPrefPool& changed, bool) {
    note("OnUpdatePref2(" + Contacts(changed) + ")");
  });
  s.SetOnMessageRcv([note](TCPortalSlave&, int dbId, const std::string& name, const std::string& text,
                           int fromServer, int fromMe) {
    note("OnMessageRcv(" + std::to_string(dbId) + "," + Quote(name) + "," + Quote(text) + "," +
         std::to_string(fromServer) + "," + std::to_string(fromMe) + ")");
  });
  // Delivery results leave no line in `events`, so Count and WaitForEvent don't see them; a test
  // reads `deliveries` instead.
  s.SetOnTalkRespSlave([this](TCPortalSlave&, serverlink::TwspCommHand kind) { deliveries.push_back(kind); });
  s.SetOnUseSurname([note](TCPortalSlave&, int use, bool) { note("OnUseSurname(" + std::to_string(use) + ")"); });
  s.SetOnSchedulerLink([note](TCPortalSlave&, const std::string& link, bool) {
    note("OnSchedulerLink(" + Quote(link) + ")");
  });
  s.SetOnForceStatus([note](TCPortalSlave&, int status) { note("OnForceStatus(" + std::to_string(status) + ")"); });
  s.SetOnCheckForUpdate([note](bool check) { note("OnCheckForUpdate(" + std::to_string(Bit(check)) + ")"); });
  s.SetOnIniEvent([note](TCPortalSlave&) { note("OnIniEvent"); });
  s.SetOnLoading([note](TCPortalSlave&) { note("OnLoading"); });
  s.SetOnProxyLogin([this, note](TCPortalSlave&, const std::string& proxyName, const std::string& user,
                                 const std::string&) {
    // The last argument is left out of the line, and so never reaches a test's output from here.
    note("OnProxyLogin(" + Quote(proxyName) + "," + Quote(user) + ")");
    // Holding takes precedence over answerProxyLogin, which is then not called. The gate is left
    // as it is, and the test has to call ProxyLoginAnswered and set the gate itself.
    if (holdProxyAnswer) return;
    if (answerProxyLogin) answerProxyLogin(proxyName);
    // The answer is filled in first, then the session is told, and the gate opens last, so whoever
    // waits on it finds the answer in place.
    session->ProxyLoginAnswered();
    gate->SetEvent();
  });
}

SessionOwner::~SessionOwner() {
  // A failing test shows what the session said.
  if (testing::Test::HasFailure())
    for (const LogEntry& entry : log) std::cerr << "session log " << entry.level << ": " << entry.text << "\n";
  // The session is stopped and destroyed here, not left to member destruction: `events`,
  // `deliveries` and `log` are declared after it and would be gone first, while its handlers still
  // write to them.
  if (session) session->Stop();
  session.reset();
}

void SessionOwner::UseServer(std::uint16_t port) {
  settings.talk_server_address = "127.0.0.1";
  settings.talk_port = port;
  settings.talk_server_address2 = "127.0.0.1";
  settings.talk_port2 = port;
  settings.Comtype = 0;
  settings.ComMode = 0;
  settings.log_level = 0;
}

void SessionOwner::Begin() {
  session->Init(&settings);
  session->Start();
  // Only `events` and `log` are emptied; `deliveries` keeps what it holds.
  events.clear();
  log.clear();
}

bool SessionOwner::SignIn(const std::string& user, const std::string& password) {
  TCPortalSlave& s = *session;
  // The stored account, as the sign-in page leaves it.
  settings.user_name = settings.user_name2 = user;
  settings.user_pass = settings.user_pass2 = password;
  s.Fusername = user;
  s.Fpassword = password;
  // Core 1 signs in to the first server slot and any other core to the second. The account is
  // written to both slots, so either choice finds the same user.
  const bool first = s.CoreId() == 1;
  s.Fserver = first ? settings.talk_server_address : settings.talk_server_address2;
  // The result tells whether the request went out, not whether the server accepted it; that
  // arrives later as an event.
  return s.send_KOVE_AUTH_REQ(s.Fserver, first ? settings.talk_port : settings.talk_port2, user, password, 0);
}

bool SessionOwner::WaitForEvent(const std::string& prefix, std::chrono::milliseconds timeout) {
  // A matching line that is already there ends the wait at once, so clear `events` before waiting
  // for a second event of the same kind.
  return RunUntil([&] { return Count(prefix) > 0; }, timeout);
}

int SessionOwner::Count(const std::string& prefix) const {
  return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const std::string& line) {
    // Include the opening parenthesis in a prefix where names overlap: "OnUpdatePref" also counts
    // OnUpdatePref2 lines, "OnUpdatePref(" does not.
    return line.compare(0, prefix.size(), prefix) == 0;
  }));
}

int SessionOwner::CountLogged(const std::string& text) const {
  // The whole text must match here, unlike the prefix match in Count.
  return static_cast<int>(
      std::count_if(log.begin(), log.end(), [&](const LogEntry& entry) { return entry.text == text; }));
}

}  // namespace testsupport
