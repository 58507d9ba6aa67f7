#pragma once

#include "serverlink/tunnel/httpconn.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// A tunnel library whose probe does what the test says, on the thread that
// runs it, through the callbacks the binding registered. Both instances are
// the same fake, apart from their stops.
class FakeTunnel {
 public:
  TunnelLibraryCalls Calls();

  // Runs inside CheckConn.
  std::function<void(FakeTunnel&)> probe;
  bool versionFails = false;
  // What the listener's start answers, and whether whatever the test put on
  // the listener's port counts as the library's own listener.
  int startResult = 1;
  bool listenerIsOwn = true;
  std::atomic<int> listenerChecks{0};

  // For the probe: the library's reports.
  void ReportConnect(int mode, const std::string& address, int port, int ok);
  void ReportError(const std::string& text, int code);
  void AskProxyLogin(const std::string& proxyName, const std::string& user);
  void ReportDisconnect();

  std::atomic<int> checkConns{0};
  std::atomic<int> probesEnded{0};
  std::atomic<int> stops{0};   // of the first instance
  std::atomic<int> stops2{0};  // of the second
  std::vector<std::string> Logins();  // "name|user|password" of each InitProxyLogin

 private:
  std::mutex mutex_;
  std::vector<std::string> logins_;
  RProxy_ErrorFunction error_ = nullptr;
  RProxy_ConnectFunction connect_ = nullptr;
  RProxy_ProxyLoginFunction proxyLogin_ = nullptr;
  RProxy_DisconnectFunction disconnect_ = nullptr;
  void* errorContext_ = nullptr;
  void* connectContext_ = nullptr;
  void* proxyLoginContext_ = nullptr;
  void* disconnectContext_ = nullptr;
};

}  // namespace testsupport
