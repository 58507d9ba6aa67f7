/*
 * Builds, configures, starts, stops and takes down one session around its core object. The
 * constructor connects the core's callbacks to the session, and Init or SoftInit then supplies the
 * settings. Start and Stop merely ask the core: _start changes when the core calls back through
 * OnStartFromServer and OnStopFromServer. The Require methods let other operations test these
 * states and log what is not met.
 */
#include "serverlink/session/tcportalslave.h"

#include "foundation/texts.h"
#include "serverlink/session/updaterequest.h"

namespace serverlink {

TCPortalSlave::TCPortalSlave(QObject* owner, TunnelLibraryCalls tunnel)
    : QObject(owner), _mainThread(std::make_shared<platform::MainThreadMailbox>(this)) {
  // The log record is prepared before the try block because the catch already logs through it.
  _log.SetLvl(2);
  _log.SetCtx(logctx::PortalSlave);
  _curr_conn_addr = agentdefaults::ServerHost;
  try {
    _HTTPConn = std::make_shared<THTTPConn>(std::move(tunnel));
    _KOVEAgentPrefList = std::make_unique<TKOVEAgentPrefPool>();
    _KOVEAgentPrefListTmp = std::make_unique<TKOVEAgentPrefPool>();
    _KOVEAgentPrefListDiffTmp = std::make_unique<TKOVEAgentPrefDiffPool>();
    _KOVEAgentFoundList = std::make_unique<TKOVEAgentPrefPool>();
    _KOVEAgentMsgList = std::make_unique<TKOVEAgentPrefPool>();
    _KOVEAgentLostCalls = std::make_unique<TKOVEAgentCallLostPool>();
    _KOVEAgentInvSend = std::make_unique<TKOVEAgentInvNewContactPool>();
    _KOVEAgentInvRecv = std::make_unique<TKOVEAgentInvNewContactPool>();
    _CPortalCore = std::make_unique<TCPortalCore>();
    TCPortalCore& core = *_CPortalCore;
    core.SetOnServerLog([this](TSysLog& record) { OnLogFromServer(&record); });
    core.SetOnServerStart([this](bool) { OnStartFromServer(); });
    core.SetOnServerStop([this](bool) { OnStopFromServer(); });
    core.SetOnMsgReceived([this](std::string&& payload) { OnMsgReceivedFromServer(std::move(payload)); });
    core.SetOnAgentDisconnect([this] { OnAgentDisconnectFromServer(); });
    core.SetOnTalkResp([this](TwspCommHand kind) { OnTalkRespFromServer(kind); });
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.Create()", 5);
    // A null core marks a failed construction; Init, SoftInit, Start and RequireCore test for it
    // and log instead of going on.
    _CPortalCore.reset();
  }
  // A child, so that the owner finds it by its name.
  _check_conn_timer.setParent(this);
  _check_conn_timer.setObjectName("_check_conn_timer");
  _check_conn_timer.setSingleShot(true);
  // Being single-shot, the timer calls CheckConnection once, 500 ms after a start, and has to be
  // started again for another check.
  _check_conn_timer.setInterval(500);
  connect(&_check_conn_timer, &QTimer::timeout, this, &TCPortalSlave::CheckConnection);
  _signOutTunnelWait.setSingleShot(true);
  _signOutTunnelWait.setInterval(3000);
  connect(&_signOutTunnelWait, &QTimer::timeout, this, &TCPortalSlave::EndSignOutTunnel);
}

// Takes things down in order: first the way back for workers, then timers and the core, then the
// update and probe threads, and the tunnel binding last. Log lines can still be raised throughout,
// so the log handler has to remain usable until the end.
TCPortalSlave::~TCPortalSlave() {
  // From here on no worker reaches this object.
  _mainThread->Close();
  LogMsg("Destroying CPortalSlave ...", 2);
  try {
    _check_conn_timer.stop();
    _signOutTunnelWait.stop();
    // Gives up just the session's share; a step still running off the main thread holds its own
    // and finishes on it.
    _KerbComp.reset();
    if (_CPortalCore) {
      // Closing its channels must not call back into a session that is going.
      _CPortalCore->SetOnMsgReceived({});
      _CPortalCore->SetOnAgentDisconnect({});
      _CPortalCore->SetOnTalkResp({});
      _CPortalCore->SetOnServerStart({});
      _CPortalCore->SetOnServerStop({});
      _CPortalCore->SetOnServerLog({});
      _CPortalCore.reset();
    }
    _KOVEAgentPrefList.reset();
    _KOVEAgentPrefListTmp.reset();
    _KOVEAgentPrefListDiffTmp.reset();
    _KOVEAgentFoundList.reset();
    _KOVEAgentMsgList.reset();
    _KOVEAgentLostCalls.reset();
    _KOVEAgentInvSend.reset();
    _KOVEAgentInvRecv.reset();
    EndLaunch();
    LogMsg("Stopping the update thread", 2);
    _QVUpdateCheck.reset();
    LogMsg("Stopped the update thread", 2);
    LogMsg("Stopping the connection thread", 2);
    // Comes before _HTTPConn is released, because the probe thread works with that binding.
    EndProbeThread();
    LogMsg("Stopped the connection thread", 2);
    LogMsg("Destroying HTTPConn ...", 2);
    _HTTPConn.reset();
    LogMsg("Destroyed HTTPConn", 2);
    LogMsg("CPortalSlave destroyed", 2);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.Destroy()", 5);
  }
}

// Uses _par and _CPortalCore without a test, so callers must have made sure of both.
void TCPortalSlave::InitCoreFromSettings() { _CPortalCore->Init(*_par, _core_id); }

// Puts the session back to its not-signed-in state and keeps the settings pointer. The settings
// are not copied, so they must stay alive as long as the session uses them.
void TCPortalSlave::Init(TIniMngKOVE* settings) {
  Guarded("ERROR in TCPortalSlave.Init()", [&] {
    if (!settings) {
      LogCritical("ERROR in TCPortalSlave.Init(): IniMngKOVE is nil");
      return;
    }
    if (!_CPortalCore) {
      LogCritical("ERROR in TCPortalSlave.Init(): _CPortalCore #" + Core() + " is nil");
      return;
    }
    _par = settings;
    _status = 0;
    _dbid = -1;
    _cookie.clear();
    // These are starting values until a sign-in reply brings the server's version and
    // ApplyWindowTimeouts sets both timeouts.
    _server_ver = kProtocolVersion;
    _timeoutinvite = 30;
    _timeoutchat = 30;
    _group_mode = 0;
    _group_name.clear();
    _call_enable = true;
    _stop_auto_conn = false;
    _use_audio_call = false;
    _enable_anonimous = true;
    _enable_comp_use_H323GW = false;
    _confreqid = -1;
    _confname.clear();
    _conflen = -1;
    _confstarttime = Now();
    _conftitle.clear();
    _confprofile = "medio.";
    // Also the threshold in OnLogFromServer: with 2, entries of level 0 and 1 are no longer passed
    // on.
    _loglevel = _par->log_level;
    _log.SetLvl(_loglevel);
    _log.SetCtx(logctx::PortalSlave);
    _KOVEAgentPrefList->Clear();
    _KOVEAgentFoundList->Clear();
    _KOVEAgentMsgList->Clear();
    _KOVEAgentLostCalls->Clear();
    try {
      InitCoreFromSettings();
    } catch (const std::exception& e) {
      LogException(e);
      LogMsg("ERROR in TCPortalSlave.Init(): _CPortalCore.Init() #" + Core(), 5);
    }
  });
}

// Takes over new settings without touching status, contact lists, timeouts or log level, so a
// signed-in session keeps its state. Unlike Init it refuses a session that is not enabled.
void TCPortalSlave::SoftInit(TIniMngKOVE* settings) {
  Guarded("ERROR in TCPortalSlave.SoftInit()", [&] {
    if (!_core_enabled) {
      LogMsg("WARNING: CPortalSlave #" + Core() + " is not enabled", 4);
      return;
    }
    if (!settings) {
      LogCritical("ERROR in TCPortalSlave.SoftInit(): IniMngKOVE is nil");
      return;
    }
    if (!_CPortalCore) {
      LogCritical("ERROR in TCPortalSlave.SoftInit(): _CPortalCore #" + Core() + " is nil");
      return;
    }
    _par = settings;
    try {
      InitCoreFromSettings();
    } catch (const std::exception& e) {
      LogException(e);
      LogMsg("ERROR in TCPortalSlave.SoftInit(): _CPortalCore.Init() #" + Core(), 5);
    }
  });
}

// Returning does not mean that the session runs; _start becomes true when the core calls
// OnStartFromServer.
void TCPortalSlave::Start() {
  LogMsg("CPortalSlave #" + Core() + " is starting ...", 1);
  _stopping = false;
  if (!_CPortalCore) {
    LogCritical("ERROR in TCPortalSlave.Start(): _CPortalCore #" + Core() + " is nil");
    return;
  }
  if (_start) {
    LogMsg("WARNING: CPortalSlave #" + Core() + " is already started", 4);
    return;
  }
  Guarded("ERROR in TCPortalSlave.Start(): _CPortalCore.Start()", [&] { _CPortalCore->Start(); });
}

void TCPortalSlave::Stop() {
  LogMsg("CPortalSlave #" + Core() + " is stopping ...", 1);
  _stopping = true;
  // Nothing a sign-in waits for off the main thread goes on after this.
  ++_signInTag;
  // A proxy prompt that waits for this session gives up.
  if (_QVConnThd) _QVConnThd->Terminate();
  // The early returns stand below the tag and the probe thread, so a pending sign-in is given up
  // even when the session is disabled or was never started.
  if (!_core_enabled) {
    LogMsg("WARNING: CPortalSlave #" + Core() + " is not enabled", 4);
    return;
  }
  if (!_start) {
    LogMsg("WARNING: CPortalSlave #" + Core() + " is already stopped", 4);
    return;
  }
  if (!_CPortalCore) {
    LogCritical("ERROR in TCPortalSlave.Stop(): _SPortalCore is nil");
    return;
  }
  _KOVEAgentPrefList->Clear();
  _KOVEAgentFoundList->Clear();
  _KOVEAgentMsgList->Clear();
  _KOVEAgentLostCalls->Clear();
  Guarded("ERROR in TCPortalSlave.Stop(): _CPortalCore.Stop()", [&] { _CPortalCore->Stop(); });
}

void TCPortalSlave::OnStartFromServer() {
  _stopping = false;
  _start = true;
  LogMsg("CPortalSlave is started", 1);
  Raise(FOnServerStart, true);
}

void TCPortalSlave::OnStopFromServer() {
  _stopping = false;
  _start = false;
  LogMsg("CSPortalSlave is stopped", 1);
  Raise(FOnServerStop, false);
}

// Each call with true raises the event, even if the value was true before.
void TCPortalSlave::SetReadIni(bool value) {
  FReadIni = value;
  if (value) Raise(FOnIniEvent, *this);
}

bool TCPortalSlave::RequireStarted(const char* operation) {
  if (_start) return true;
  LogCritical(std::string("ERROR in TCPortalSlave.") + operation + "(): _CPortalSlave #" + Core() +
              " is not started");
  return false;
}

bool TCPortalSlave::RequireCore(const char* operation) {
  if (_CPortalCore) return true;
  LogCritical(std::string("ERROR in TCPortalSlave.") + operation + "(): _CPortalCore #" + Core() + " is nil");
  return false;
}

// Tests for started first, so the log names the earlier of the two missing conditions.
bool TCPortalSlave::RequireConnected(const char* operation) {
  if (!RequireStarted(operation)) return false;
  if (_core_connected) return true;
  LogCritical(std::string("ERROR in TCPortalSlave.") + operation + "(): _CPortalSlave #" + Core() +
              " is not connected");
  return false;
}

// English serves until Init has supplied settings, which lets StateText work at any time.
int TCPortalSlave::Language() const { return _par ? _par->language : language::English; }

QString TCPortalSlave::StateText(int id) const { return MSG_KOVEAgentStr(id, Language()); }

}  // namespace serverlink
