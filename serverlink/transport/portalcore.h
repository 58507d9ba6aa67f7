#pragma once

// The transport as a server session sees it: one pool, the current
// destination, a started flag, and the pool's events turned into the
// session's.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "foundation/settings.h"
#include "foundation/syslog.h"
#include "serverlink/transport/channelpool.h"

namespace serverlink {

// Text of a delivery result.
const char* commHandText(int result);

class TCPortalCore {
 public:
  TCPortalCore();
  ~TCPortalCore();
  TCPortalCore(const TCPortalCore&) = delete;
  TCPortalCore& operator=(const TCPortalCore&) = delete;

  // Ping interval for new channels, and the destination of core 1 or of the
  // second server.
  void Init(const TIniMngKOVE& settings, int coreNumber);
  // Channels of earlier destinations stay open.
  void DefineDestPak(const std::string& host, std::int32_t port);
  const TwspChanIPinfo& destination() const { return _KOVETalk_info; }

  bool IsStarted() const { return _start; }
  void Start();
  void Stop();  // closes no channel

  // Hands the packet to the current destination's channel whether started or
  // not: 0 when the channel queued it, else the pool's refusal (-3 queue
  // full, -2 channel closed, -1 failure or a thread other than the core's).
  int CommSend(const TwspTXpacket& packet);
  // Closes the current destination's channel without an OnAgentDisconnect.
  void ForceDisconnect();
  // Frames still on their way to the current destination.
  int PendingFrames() const { return _KOVETalk->Pending(_KOVETalk_info); }

  // The record is the core's own, reused for every entry: copy what you keep.
  void SetOnServerLog(std::function<void(TSysLog& record)> handler);
  void SetOnServerStart(std::function<void(bool started)> handler);
  void SetOnServerStop(std::function<void(bool started)> handler);
  // The payload is the handler's to take, so it can be let go once read.
  void SetOnMsgReceived(std::function<void(std::string&& payload)> handler);
  void SetOnAgentDisconnect(std::function<void()> handler);
  void SetOnTalkResp(std::function<void(TwspCommHand result)> handler);

  void LogMsg(const std::string& text, std::int32_t level);
  void LogException(const std::exception& failure);
  void LogCritical(const std::string& text);

  TwspTalk& pool() { return *_KOVETalk; }

 private:
  void SendExpLog();
  void OnKOVETalkMessage(TwspRXpacket&& packet);
  void OnKOVETalkDisconnect(const std::string& address, std::int32_t port);
  void OnKOVETalkError(int code);
  void OnKOVETalkPingTimeout(const std::string& address, std::int32_t port);
  void OnKOVETalkCommHND(TwspCommHand result);
  void raiseAgentDisconnect(const char* failureText);

  bool _start = false;
  TwspChanIPinfo _KOVETalk_info;
  std::unique_ptr<TwspTalk> _KOVETalk;
  bool _ForceDiscon = false;        // only while ForceDisconnect closes the channel
  std::string _pingLostKey;         // the channel whose watchdog already reported its loss
  TSysLog _log;  // context 61

  std::function<void(TSysLog&)> FOnServerLog;
  std::function<void(bool)> FOnServerStart;
  std::function<void(bool)> FOnServerStop;
  std::function<void(std::string&&)> FOnMsgReceived;
  std::function<void()> FOnAgentDisconnect;
  std::function<void(TwspCommHand)> FOnTalkResp;
};

}  // namespace serverlink
