/*
 * Chooses between a direct connection and the HTTP library's tunnel, and carries a tunnel sign-in
 * through to the sending of the credentials. InitStartHttpDll configures the library and starts a
 * probe thread, whose reports fill _curr_conn_mode, _curr_conn_addr and _curr_conn_port. When the
 * probe ends, the check timer is started; CheckConnection stops it, picks the destination from
 * that state, confirms the local listener where one is used, and signs in once a source address is
 * known. _probeTag and _signInTag are stepped when a probe or sign-in is replaced, so late results
 * of the old one are dropped.
 */
#include "serverlink/session/tcportalslave.h"

#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/systemhelpers.h"
#include "foundation/texts.h"
#include "platform/codepage.h"
#include "platform/sysinfo.h"

namespace serverlink {

namespace {

// Doubles as the "nothing found" result: FindSourceAddress starts from it, and LookUpSourceAddress
// compares against it to decide on a second try and on success.
constexpr char kNoAddress[] = "0.0.0.0";
constexpr char kLoopback[] = "127.0.0.1";
const std::string kDllRow(24, '#');

// The parameters of the library's start, in its order.
struct TunnelStart {
  // TunnelStartFor fills these by position, so the order of the fields must not change: several
  // neighbours share a type and a swap would still compile. An empty host with port -1 marks a
  // route that is not used.
  std::string directHost;
  int directPort = -1;
  std::string httpHost;
  int httpPort = -1;
  std::string proxyHost;
  int proxyPort = -1;
  std::string proxyUser;
  std::string proxyPassword;
  int mode = 0;
  int proxyAuth = 0;
};

// The first test that matches wins, so each later line can rely on the earlier ones having failed.
// For example Comtype 0, ComMode 1, USE_PROXY 1 and USE_PROXY_AUTH 0 give mode 3 with the proxy's
// address, no user or password, and proxyAuth 0.
TunnelStart TunnelStartFor(const TIniMngKOVE& s, const std::string& host, int port) {
  if (s.Comtype != 0) return {host, port, host, s.TCP_SERVER_PORT, {}, -1, {}, {}, 4, 0};
  // ChooseConnectionPath does not lead here: with Comtype 0 and ComMode 0 TunnelPathChosen is
  // false and no tunnel is started.
  if (s.ComMode == 0) return {host, port, {}, -1, {}, -1, {}, {}, 1, 0};
  if (s.USE_PROXY == 0) return {{}, -1, host, s.TCP_SERVER_PORT, {}, -1, {}, {}, 2, 0};
  if (s.USE_PROXY_AUTH == 0) return {{}, -1, host, s.TCP_SERVER_PORT, s.PROXY_ADDR, s.PROXY_PORT, {}, {}, 3, 0};
  return {{}, -1, host, s.TCP_SERVER_PORT, s.PROXY_ADDR, s.PROXY_PORT, s.PROXY_USER, s.PROXY_PASS, 3, 1};
}

// One look-up of the source address, and the lines it has for the log. Runs
// on any thread: it touches nothing of the session.
struct SourceLookup {
  std::string address = kNoAddress;
  std::vector<std::pair<std::string, int>> lines;
};

// Finds the local address of the interface the system would use to reach the host. A failure is
// not thrown for the address table but returned as kNoAddress with a level 5 line for the caller
// to log.
SourceLookup FindSourceAddress(const std::string& host) {
  SourceLookup found;
  const std::string target = UT_CheckIp(host) ? host : UT_GetIPFromHost(host);
  std::optional<std::uint32_t> index;
  // A target that does not parse leaves index empty; no row can match then, and the search ends in
  // "Not found".
  if (const auto address = platform::parseDotted(target)) index = platform::bestInterfaceIndex(*address);

  std::vector<platform::AddressRow> table;
  try {
    table = GetAddressTable();
  } catch (const std::exception&) {
    found.lines.emplace_back("ERROR: Connection failed: Table is nil", 5);
    return found;
  }
  if (table.empty()) {
    found.lines.emplace_back("ERROR: Connection failed: Table is empty", 5);
    return found;
  }
  for (const platform::AddressRow& row : table) {
    // The first row of the interface wins, so an interface with several addresses yields the one
    // listed first.
    if (index && row.interfaceIndex == *index) {
      found.address = platform::toDotted(row.address);
      found.lines.emplace_back("Source IP: " + found.address, 2);
      return found;
    }
  }
  found.lines.emplace_back("ERROR: Connection failed:  Not found", 5);
  return found;
}

}  // namespace

// Comtype 1 takes the tunnel whatever ComMode says; Comtype 0 takes it only with ComMode 1. Other
// pairs, such as 0 and 0, go direct.
bool TCPortalSlave::TunnelPathChosen() const {
  return _par->Comtype == 1 || (_par->Comtype == 0 && _par->ComMode == 1);
}

// Resets what the last sign-in left behind before choosing. The emptied _SrvAdd forces a new
// source address look-up, and KoveConnNone is what CheckConnection reads as "no path" unless the
// probe reports one. Tunnel is returned even when an exception ended the start; the caller learns
// of that through FOnDisConnected.
TCPortalSlave::SignInPath TCPortalSlave::ChooseConnectionPath(const std::string& host, std::int32_t port,
                                                              const char* sender) {
  _SrvAdd.clear();
  _curr_conn_mode = KoveConnNone;
  // What an earlier sign-in still waits for is of no use any more.
  ++_signInTag;
  // A sign-out that still keeps the tunnel for its request is over.
  _signOutTunnelWait.stop();
  _signedOut = false;
  if (!TunnelPathChosen()) {
    _curr_conn_mode = KoveConnHT;
    return SignInPath::Direct;
  }
  try {
    InitStartHttpDll(host, port);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg(std::string("ERROR in TCPortalSlave.") + sender + "(): impossible to init & start the http DLL", 5);
    Raise(FOnDisConnected, *this, MSG_LKoveMsgStr(303, Language()), true, false);
  }
  return SignInPath::Tunnel;
}

// The order matters: the old probe is ended, the new thread gets its handlers, the library gets
// its parameters and proxy login, and only then does the thread run. Failures inside the steps are
// logged and end the method without an exception.
void TCPortalSlave::InitStartHttpDll(const std::string& host, std::int32_t port) {
  if (!_par) {
    LogCritical("ERROR in TCPortalSlave.InitStartHttpDll(): _par is nil");
    return;
  }
  if (!_HTTPConn) {
    LogCritical("ERROR in TCPortalSlave.InitStartHttpDll(): _HTTPConn is nil");
    return;
  }
  const TIniMngKOVE& settings = *_par;
  const int selector = _core_id == 1 ? 1 : 3;
  EndProbeThread();

  try {
    // Only the reports of the current probe count: one that was replaced or
    // stopped may still have some on their way.
    const unsigned probe = ++_probeTag;
    // With probe 5 running, EndProbeThread steps the tag to 6 and the new probe takes 7, so a late
    // report from 5 no longer matches. The tag is captured by value, while _probeTag is read
    // afresh at each report.
    auto current = [this, probe] { return probe == _probeTag; };
    auto thread = std::make_unique<TQVConnThd>(_mainThread);
    thread->SetHTTPConn(_HTTPConn);
    thread->SetCoreId(_core_id);
    thread->SetOnHttpConnLog([this, current](const std::string& text, int level) {
      if (current()) HttpConnLogFromThread(text, level);
    });
    thread->SetOnHttpConnError([this, current](const std::string& text, int code) {
      if (current()) HttpConnErrorFromThread(text, code);
    });
    thread->SetOnHttpConn([this, current](int mode, const std::string& address, int p, int realConn) {
      if (current()) HttpConnFromThread(mode, address, p, realConn);
    });
    thread->SetOnHttpDisconn([this, current] {
      if (current()) HttpDisconnFromThread();
    });
    thread->SetOnHttpExit([this, current](bool probed) {
      if (current()) HttpExitFromThread(probed);
    });
    thread->SetOnHttpProxyLogin([this, current](const std::string& proxyName, const std::string& user,
                                                const std::string& password, TQVConnThd::ProxyLoginAnswer answered) {
      // A request from a replaced probe gets false without any prompt being opened.
      return current() && HttpProxyLoginFromThread(proxyName, user, password, std::move(answered));
    });
    thread->SetProxyLoginEvent(_proxylogin);
    _QVConnThd = std::move(thread);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.InitStartHttpDll(): Impossible to create the connection thread", 5);
    return;
  }

  try {
    const TunnelStart p = TunnelStartFor(settings, host, port);
    if (_core_id == 1) {
      _HTTPConn->Init(p.directHost, p.directPort, p.httpHost, p.httpPort, p.proxyHost, p.proxyPort, p.proxyUser,
                      p.proxyPassword, p.mode, p.proxyAuth, selector);
      _HTTPConn->InitProxyLogin(settings.proxyname, settings.proxyuser, settings.proxypass);
    } else {
      _HTTPConn->Init2(p.directHost, p.directPort, p.httpHost, p.httpPort, p.proxyHost, p.proxyPort, p.proxyUser,
                       p.proxyPassword, p.mode, p.proxyAuth, selector);
      _HTTPConn->InitProxyLogin2(settings.proxyname, settings.proxyuser, settings.proxypass);
    }
  } catch (const std::exception& e) {
    _QVConnThd->Writelog();
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.InitStartHttpDll(): Impossible to init the DLL", 5);
    return;
  }

  _QVConnThd->Writelog();
  // Kept for CheckConnection, which runs after the probe and uses them as the destination when the
  // library found a direct path.
  _conn_timer_srv = host;
  _conn_timer_port = port;
  try {
    _QVConnThd->Resume();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.InitStartHttpDll(): Impossible to start the connection thread", 5);
  }
}

// Does nothing when there is no thread, so it may be called before every start.
void TCPortalSlave::EndProbeThread() {
  if (!_QVConnThd) return;
  // Stepped before the thread is stopped, so reports it makes while ending are already stale.
  ++_probeTag;
  _QVConnThd->Terminate();
  _QVConnThd->Stop();
  // The thread's destructor waits for it, once and for a bounded time.
  _QVConnThd.reset();
}

std::int32_t TCPortalSlave::TunnelListenerPort() const {
  // The library lets its deployment move the listeners; both sides follow.
  const char* moved = std::getenv(_core_id == 1 ? "FERROLINK_PORT1" : "FERROLINK_PORT2");
  if (moved && *moved) {
    char* end = nullptr;
    const long port = std::strtol(moved, &end, 10);
    // Only a whole number from 1 to 65535 is accepted. "8080" is used, while "80a", "0" and
    // "70000" fall through to the built-in port of this core.
    if (*end == '\0' && port > 0 && port < 65536) return static_cast<std::int32_t>(port);
  }
  return _core_id == 1 ? kTunnelListenerPort1 : kTunnelListenerPort2;
}

// Continues the sign-in after the probe has ended. Stopping the timer first makes each start of it
// count once. A direct path found by the library goes to the real server; other paths go to the
// library's listener on this machine, which must be started and confirmed before anything is sent.
void TCPortalSlave::CheckConnection() {
  _check_conn_timer.stop();
  if (!_CPortalCore || !_HTTPConn || !_par || !_QVConnThd) return;
  Guarded("ERROR in TCPortalSlave.CheckConnection()", [&] {
    if (_curr_conn_mode == KoveConnNone) {
      // The mode is still KoveConnNone when no report came with realConn above 0. Error -31 has
      // its own text, the same one HttpConnError picks for it.
      Raise(FOnDisConnected, *this, StateText(_dll_error_code == -31 ? 21 : 7), true, false);
      return;
    }
    if (_curr_conn_mode == KoveConnDllHT) {
      _CPortalCore->DefineDestPak(_conn_timer_srv, _conn_timer_port);
      SignInOnThePath();
      return;
    }
    const std::int32_t port = TunnelListenerPort();
    _CPortalCore->DefineDestPak(kLoopback, port);
    // The library listens once its start returns: a connection made at once
    // waits in the listener's queue.
    const int started = _core_id == 1 ? _HTTPConn->Start() : _HTTPConn->Start2();
    if (started != 1) {
      // A start result of 1 is success, 0 gives text 389 and other values give 390. Text 391 is
      // kept for a listener that fails the check.
      RefuseTunnel(started == 0 ? 389 : 390, port);
      return;
    }
    // Whoever answers on the port gets the user's name and password: only the
    // library's own listener may.
    ConfirmOwnListener(port);
  });
  _QVConnThd->Writelog();
}

// The check object is fetched here, on the calling thread, and only the object and the port go to
// the other thread. The result comes back to the session, which goes on only if no newer sign-in
// has begun.
void TCPortalSlave::ConfirmOwnListener(std::int32_t port) {
  const unsigned signIn = _signInTag;
  // The check holds nothing of the session: one freed meanwhile stops its
  // tunnel at once, not when the check ends.
  RunOffMainThread<bool>(
      _mainThread,
      [check = _core_id == 1 ? _HTTPConn->ListenerCheck() : _HTTPConn->ListenerCheck2(), port] { return check(port); },
      [this, signIn, port](bool own) {
        if (signIn != _signInTag) return;
        Guarded("ERROR in TCPortalSlave.CheckConnection()", [&] {
          if (own)
            SignInOnThePath();
          else
            RefuseTunnel(391, port);
        });
        if (_QVConnThd) _QVConnThd->Writelog();
      });
}

// Builds the same text twice, in English for the log and in the session's language for the event,
// with the port in place of "%s". Clearing _kerberosauthnow makes the next sign-in use the name
// and password from the settings unless the flag is set again.
void TCPortalSlave::RefuseTunnel(int textId, std::int32_t port) {
  const auto text = [&](int language) {
    return MSG_LKoveMsgStr(textId, language).replace(QStringLiteral("%s"), QString::number(port));
  };
  LogMsg("ERROR in TCPortalSlave.CheckConnection(): " + platform::toCodePage(text(language::English)), 5);
  _kerberosauthnow = false;
  // A failed connection: the agent shows it and its watchdog tries again.
  Raise(FOnDisConnected, *this, text(Language()), true, false);
}

// Sends at once if the source address is known; otherwise the sending waits for the look-up and a
// failed one is reported as wspCommHandNAK.
void TCPortalSlave::SignInOnThePath() {
  if (!_SrvAdd.empty()) {
    SendSignInFromSettings();
    return;
  }
  // Behind a proxy the address to reach is the one the library reported, so the interface is
  // chosen for that route and not for the server's own address.
  const std::string target = _curr_conn_mode == KoveConnDllProxy ? _curr_conn_addr
                             : _core_id == 1                     ? _par->talk_server_address
                                                                 : _par->talk_server_address2;
  LookUpSourceAddress(target, "CheckConnection", [this](bool found) {
    if (found) {
      SendSignInFromSettings();
    } else {
      Raise(FOnTalkRespSlave, *this, wspCommHandNAK);
      _kerberosauthnow = false;
    }
    if (_QVConnThd) _QVConnThd->Writelog();
  });
}

// The Kerberos token takes precedence; the stored name, password and port of this core are used
// only without it.
void TCPortalSlave::SendSignInFromSettings() {
  if (_kerberosauthnow) {
    SendKerbAuth(_currentuser, _kerberostoken, _kerberostoklen, "CheckConnection");
    return;
  }
  const bool first = _core_id == 1;
  SendAuthRequest(first ? _par->user_name : _par->user_name2, first ? _par->user_pass : _par->user_pass2,
                  first ? _par->talk_port : _par->talk_port2, 0, "CheckConnection");
}

std::string TCPortalSlave::GetIpToDb(const std::string& host) {
  const SourceLookup found = FindSourceAddress(host);
  for (const auto& [text, level] : found.lines) LogMsg(text, level);
  return found.address;
}

// Tries once, and a second time after _srvAddRetry if the first answer was no address or loopback.
// The worker gets copies of the host and pause and collects its log lines, which are written when
// the result is back. If a newer sign-in has begun by then, nothing is logged and "then" is not
// called.
void TCPortalSlave::LookUpSourceAddress(const std::string& host, const char* sender,
                                        std::function<void(bool found)> then) {
  const unsigned signIn = _signInTag;
  const std::chrono::milliseconds pause = _srvAddRetry;
  // The look-ups and the pause between them run off the main thread.
  RunOffMainThread<std::vector<SourceLookup>>(
      _mainThread,
      [host, pause] {
        std::vector<SourceLookup> lookups{FindSourceAddress(host)};
        // A reference into the vector: it must not be used after push_back, which may move the
        // elements.
        const std::string& first = lookups.front().address;
        if (first == kNoAddress || first == kLoopback) {
          std::this_thread::sleep_for(pause);
          lookups.push_back(FindSourceAddress(host));
        }
        return lookups;
      },
      [this, signIn, sender, then = std::move(then)](std::vector<SourceLookup> lookups) {
        if (signIn != _signInTag) return;
        Guarded(std::string("ERROR in TCPortalSlave.") + sender + "()", [&] {
          for (const SourceLookup& lookup : lookups)
            for (const auto& [text, level] : lookup.lines) LogMsg(text, level);
          // A second loopback answer counts: the server is on this machine.
          const std::string& address = lookups.back().address;
          if (address != kNoAddress) _SrvAdd = address;
          then(address != kNoAddress);
        });
      });
}

// Hands the current proxy login to the library again without repeating Init or starting a new
// probe.
void TCPortalSlave::InitProxyLogin() {
  if (!_par) {
    LogCritical("ERROR in TCPortalSlave.InitProxyLogin(): _par is nil");
    return;
  }
  if (!_HTTPConn) {
    LogCritical("ERROR in TCPortalSlave.InitProxyLogin(): _HTTPConn is nil");
    return;
  }
  Guarded("ERROR in TCPortalSlave.InitProxyLogin(): Impossible to init the DLL", [&] {
    if (_core_id == 1)
      _HTTPConn->InitProxyLogin(_par->proxyname, _par->proxyuser, _par->proxypass);
    else
      _HTTPConn->InitProxyLogin2(_par->proxyname, _par->proxyuser, _par->proxypass);
  });
}

// With raiseEvent false only _linkUp is cleared and OnAgentDisconnectFromServer is not run. If the
// core throws, neither happens and the link state stays as it was.
void TCPortalSlave::ForceDisconnect(bool raiseEvent) {
  if (!_CPortalCore) {
    LogCritical("ERROR in TCPortalSlave.ForceDisconnect(): _CPortalCore #" + Core() + " is nil");
    return;
  }
  try {
    _CPortalCore->ForceDisconnect();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.ForceDisconnect(): _CPortalCore.ForceDisconnect()", 5);
    return;
  }
  if (raiseEvent)
    OnAgentDisconnectFromServer();
  else
    _linkUp = false;
}

void TCPortalSlave::HttpConnLog(const std::string& text, int level) {
  if (!ReportsAccepted() || !_par || _par->log_level <= 0) return;
  try {
    LogMsg(text, level);
  } catch (...) {
  }
}

void TCPortalSlave::HttpConn(int mode, const std::string& address, int port, int realConn) {
  Guarded("ERROR in TCPortalSlave.HTTPConn(): Impossible to handle the connection event from DLL", [&] {
    LogMsg(kDllRow, 2);
    LogMsg("# DLL CONNECTION (#" + Core() + ")", 2);
    LogMsg("#", 2);
    LogMsg("# connection mode:   " + std::to_string(mode) + " (1=HT 2=HTTP 3=HTTPPROXY)", 2);
    LogMsg("# connection address:" + address, 2);
    LogMsg("# connection port:   " + std::to_string(port), 2);
    LogMsg(kDllRow, 2);
    // A report without a real connection is only logged. The mode then stays as it was, which
    // after ChooseConnectionPath means no path.
    if (realConn > 0) {
      _curr_conn_mode = mode;
      _curr_conn_addr = address;
      _curr_conn_port = port;
    }
  });
}

void TCPortalSlave::HttpDisconn() {
  Guarded("ERROR in TCPortalSlave.HTTPDisconn(): Impossible to handle the disconnection event from DLL", [&] {
    LogMsg(kDllRow, 1);
    LogMsg("# DLL DISCONNECTION", 1);
    LogMsg(kDllRow, 1);
    // A direct connection does not go through the library: its report is about
    // a path the session no longer uses.
    if (_curr_conn_mode == KoveConnHT) return;
    // The path the library gave is gone, and nothing can be sent on it.
    if (_curr_conn_mode != KoveConnNone) OnAgentDisconnectFromServer();
    _curr_conn_mode = KoveConnNone;
    _curr_conn_addr = agentdefaults::ServerHost;
    _curr_conn_port = kDefaultConnPort;
  });
}

// Maps the library's code to a text, with 10 for codes not listed. The cases that return early
// show nothing and leave _dll_error_code unchanged.
void TCPortalSlave::HttpConnError(const std::string& /*text*/, int code) {
  Guarded("ERROR in TCPortalSlave.HTTPConnError(): Impossible to handle the error event from DLL", [&] {
    LogMsg(kDllRow, 1);
    LogMsg("# DLL ERROR code:" + std::to_string(code), 1);
    LogMsg(kDllRow, 1);
    int textId = 10;
    switch (code) {
      case -50: textId = 17; break;
      case -47: textId = 11; break;
      case -46: textId = 9; break;
      case -31: textId = 21; break;
      // A start that failed: CheckConnection has told it, with the reason.
      case 2: return;
      // The meaning depends on the settings: Comtype 1 gives text 7, ComMode 1 gives 8 with a
      // proxy and 9 without, and the remaining case is not shown.
      case -17:
        if (_par->Comtype == 1)
          textId = 7;
        else if (_par->ComMode == 1)
          textId = _par->USE_PROXY > 0 ? 8 : 9;
        else
          return;
        break;
      default: break;
    }
    // Stored before the events; CheckConnection reads it later to choose its text when no path was
    // found.
    _dll_error_code = code;
    Raise(FOnGUIAfterConnError, *this, false);
    Raise(FOnDisplayErrorMessage, StateText(textId));
  });
}

void TCPortalSlave::HttpConnLogFromThread(const std::string& text, int level) {
  if (ReportsAccepted()) HttpConnLog(text, level);
}

void TCPortalSlave::HttpConnErrorFromThread(const std::string& text, int code) {
  if (ReportsAccepted()) HttpConnError(text, code);
}

void TCPortalSlave::HttpConnFromThread(int mode, const std::string& address, int port, int realConn) {
  if (ReportsAccepted()) HttpConn(mode, address, port, realConn);
}

void TCPortalSlave::HttpDisconnFromThread() {
  if (ReportsAccepted()) HttpDisconn();
}

// A finished probe does not sign in by itself: it starts the timer that leads to CheckConnection.
void TCPortalSlave::HttpExitFromThread(bool probed) {
  if (!ReportsAccepted()) return;
  if (probed) {
    _check_conn_timer.start();
    return;
  }
  // Without the library's version there is no probe and no sign-in to wait for.
  Raise(FOnDisConnected, *this, StateText(7), true, false);
}

// True means the prompt's handler ran and ProxyLoginAnswered is expected to follow; false means
// that no answer will come through this request.
bool TCPortalSlave::HttpProxyLoginFromThread(const std::string& proxyName, const std::string& user,
                                             const std::string& password, std::function<void()> answered) {
  if (!ReportsAccepted() || !FOnProxyLogin) return false;
  // Kept before the prompt opens: an answer given at once finds it.
  _proxyLoginAnswered = std::move(answered);
  try {
    FOnProxyLogin(*this, proxyName, user, password);
    return true;
  } catch (const std::exception& e) {
    // The handler may not have reached the gate: the request sets it again.
    _proxyLoginAnswered = nullptr;
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.HttpProxyLoginFromThread()", 5);
    return false;
  }
}

// The callback is taken out before it is called, so it runs at most once per request, and a call
// with nothing pending does nothing.
void TCPortalSlave::ProxyLoginAnswered() {
  if (const auto answered = std::exchange(_proxyLoginAnswered, nullptr)) answered();
}

}  // namespace serverlink
