/*
 * Joins one session to its pool of channels: packets go out through CommSend to the single
 * destination held in _KOVETalk_info, and the pool's events come back through private handlers
 * that log them and call the session's callbacks. Init or DefineDestPak has to set the destination
 * before the first send. Disconnections pass a filter: _ForceDiscon and _pingLostKey hold back
 * those the session asked for or has already been told of. Entries are built in the one record
 * _log, and the started flag holds back nothing but a second Start.
 */
#include "serverlink/transport/portalcore.h"

#include <QThread>

namespace serverlink {

const char* commHandText(int result) {
  switch (result) {
    case wspCommHandNIL: return "Hanshake not initialized";
    case wspCommHandACK: return "Delivery OK";
    case wspCommHandNAK: return "Delivery not even started or other problems";
    case wspCommHandTIM: return "Timeout fired before receiving confirmation";
    case wspConnectTIM: return "Timeout fired before connecting";
    default: return "UNKNOWN";
  }
}

TCPortalCore::TCPortalCore() : _KOVETalk(std::make_unique<TwspTalk>()) {
  _log.SetCtx(logctx::PortalCore);
  TwspTalk& pool = *_KOVETalk;
  pool.FCompress = true;
  // The first argument is dropped, so the session gets the bare result, with no id of the packet
  // it belongs to.
  pool.FOnCommHND = [this](std::int32_t, TwspCommHand result) { OnKOVETalkCommHND(result); };
  pool.FOnCommMSG = [this](TwspRXpacket&& packet) { OnKOVETalkMessage(std::move(packet)); };
  pool.FOnCommDisconnect = [this](const std::string& address, std::int32_t port) {
    OnKOVETalkDisconnect(address, port);
  };
  pool.FOnCommError = [this](int code, const std::string&, std::int32_t) { OnKOVETalkError(code); };
  pool.FOnPingFailed = [this](const std::string& address, std::int32_t port, std::int32_t) {
    OnKOVETalkPingTimeout(address, port);
  };
}

// The pool goes first: its channels must not reach handlers already gone.
TCPortalCore::~TCPortalCore() { _KOVETalk.reset(); }

void TCPortalCore::Init(const TIniMngKOVE& settings, int coreNumber) {
  _KOVETalk->FPing_Interval = settings.talk_ping_timeout;
  // Any number other than 1 selects the second server, 0 included.
  if (coreNumber == 1)
    DefineDestPak(settings.talk_server_address, settings.talk_port);
  else
    DefineDestPak(settings.talk_server_address2, settings.talk_port2);
}

void TCPortalCore::DefineDestPak(const std::string& host, std::int32_t port) {
  // CommSend, ForceDisconnect and PendingFrames follow the new destination from here on; none of
  // them reaches a channel of the former one.
  _KOVETalk_info = {host, port};
}

void TCPortalCore::Start() {
  if (_start) {
    LogMsg("WARNING CPortalCore is already started", 4);
    return;
  }
  LogMsg("CPortalCore is starting ...", 1);
  // Set before the callback, so a handler that asks IsStarted already sees true.
  _start = true;
  LogMsg("CPortalCore is started", 1);
  if (FOnServerStart) FOnServerStart(true);
}

void TCPortalCore::Stop() {
  LogMsg("CPortalCore is stopping ...", 1);
  _start = false;
  LogMsg("CPortalCore is stopped", 1);
  if (FOnServerStop) FOnServerStop(false);
}

int TCPortalCore::CommSend(const TwspTXpacket& packet) {
  // Its log entries, like its channels, belong to the core's own thread.
  if (QThread::currentThread() != _KOVETalk->thread()) return -1;
  LogMsg("Send a KOVE HT message", 1);
  // A 0 means queued, not delivered: the outcome arrives separately through OnKOVETalkCommHND.
  const int result = _KOVETalk->CommSend(_KOVETalk_info, packet);
  if (result == 0) return 0;
  LogMsg("ERROR in TCPortalCore.CommSend(): impossible to send the message", 5);
  return result;
}

void TCPortalCore::ForceDisconnect() {
  // The channel closes before CommDisconnect returns, so the flag covers that
  // one disconnection and no later one.
  _ForceDiscon = true;
  _KOVETalk->CommDisconnect(_KOVETalk_info);
  _ForceDiscon = false;
}

// Each setter replaces the handler before it, and an empty function switches the event off, since
// every call is preceded by a test.
void TCPortalCore::SetOnServerLog(std::function<void(TSysLog&)> h) {
  FOnServerLog = std::move(h);
}
void TCPortalCore::SetOnServerStart(std::function<void(bool)> h) { FOnServerStart = std::move(h); }
void TCPortalCore::SetOnServerStop(std::function<void(bool)> h) { FOnServerStop = std::move(h); }
void TCPortalCore::SetOnMsgReceived(std::function<void(std::string&& payload)> h) {
  FOnMsgReceived = std::move(h);
}
void TCPortalCore::SetOnAgentDisconnect(std::function<void()> h) { FOnAgentDisconnect = std::move(h); }
void TCPortalCore::SetOnTalkResp(std::function<void(TwspCommHand)> h) { FOnTalkResp = std::move(h); }

// A log handler must not call back into LogMsg: the nested entry would overwrite the record it is
// still reading.
void TCPortalCore::LogMsg(const std::string& text, std::int32_t level) {
  _log.Clear();
  _log.SetLvl(level);
  _log.SetText(text);
  SendExpLog();
}

void TCPortalCore::LogException(const std::exception& failure) {
  LogMsg(std::string("Exception: ") + failure.what(), loglvl::Error);
}

void TCPortalCore::LogCritical(const std::string& text) { LogMsg(text, loglvl::Critical); }

// Levels from Trace to Notice give one entry; Warning, Error and Critical give three, so that they
// stand out. An Error with text "x" is sent as 73 exclamation marks, then "!! x", then the 73
// marks again. Any other level is dropped.
void TCPortalCore::SendExpLog() {
  if (!FOnServerLog) return;
  const int level = _log.Lvl();
  if (level >= loglvl::Trace && level <= loglvl::Notice) {
    FOnServerLog(_log);
    return;
  }
  char mark;
  switch (level) {
    case loglvl::Warning: mark = 'W'; break;
    case loglvl::Error: mark = '!'; break;
    case loglvl::Critical: mark = 'X'; break;
    default: return;
  }
  // Copied out first, because SetText in the loop overwrites the record's own text.
  const std::string text = _log.Text();
  const std::string row(73, mark);
  for (const std::string& entry : {row, std::string(2, mark) + " " + text, row}) {
    _log.SetText(entry);
    FOnServerLog(_log);
  }
}

// The channel hands the acknowledgement to its socket before it passes the message up, so a
// handler failing here does not withhold it from the peer.
void TCPortalCore::OnKOVETalkMessage(TwspRXpacket&& packet) {
  LogMsg("Received a KOVE base message from " + packet.SrcIPadrs + ":" +
             std::to_string(packet.SrcIPport),
         1);
  try {
    if (FOnMsgReceived) FOnMsgReceived(std::move(packet.Msg));
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TCPortalCore.OnKOVETalkMessage(): impossible to handle the KOVE base message", 5);
    // _ForceDiscon is not set here, so this disconnection is not held back as a requested one.
    _KOVETalk->CommDisconnect(_KOVETalk_info);
  }
}

// A std::exception from the session's handler stops here and is logged as two entries, its own
// text and then the caller's, so it does not unwind into the pool while a channel is closing.
void TCPortalCore::raiseAgentDisconnect(const char* failureText) {
  try {
    if (FOnAgentDisconnect) FOnAgentDisconnect();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg(failureText, 5);
  }
}

void TCPortalCore::OnKOVETalkDisconnect(const std::string& address, std::int32_t port) {
  LogMsg("ERROR: Server KOVE connection failure", 5);
  // The watchdog has told this loss already.
  const bool toldByWatchdog = !_pingLostKey.empty() && _pingLostKey == channelKey({address, port});
  // Used up by one match, so a later loss of a new channel to the same address and port is
  // reported again.
  if (toldByWatchdog) _pingLostKey.clear();
  if (_ForceDiscon || toldByWatchdog) return;
  raiseAgentDisconnect(
      "ERROR in TCPortalCore.OnKOVETalkDisconnect(): impossible to handle the OnAgentDisconnect event");
}

void TCPortalCore::OnKOVETalkError(int code) {
  LogMsg("ERROR: KOVE Agent connection error #" + std::to_string(code), 5);
}

void TCPortalCore::OnKOVETalkPingTimeout(const std::string& address, std::int32_t port) {
  LogMsg("ERROR: KOVE Agent Ping Timeout: " + address + ":" + std::to_string(port), 5);
  // Noted before the handler runs, so a disconnection raised from inside it is already recognised
  // as the same loss.
  _pingLostKey = channelKey({address, port});
  raiseAgentDisconnect(
      "ERROR in TCPortalCore.OnKOVETalkPingTimeout(): impossible to handle the OnAgentDisconnect event");
}

void TCPortalCore::OnKOVETalkCommHND(TwspCommHand result) {
  // Runs before the log entry and without a catch: if the handler throws, the entry is not
  // written.
  if (FOnTalkResp) FOnTalkResp(result);
  LogMsg(std::string("In TCPortalCore.OnKOVETalkCommHND: TwspCommHand= \"") + commHandText(result) + "\"",
         result == wspCommHandACK ? 0 : 4);
}

}  // namespace serverlink
