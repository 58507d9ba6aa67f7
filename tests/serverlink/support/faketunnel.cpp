/*
 * Builds call tables that stand in for the tunnel library and plays its callbacks back to the code
 * under test. That code registers its callbacks through the table, then CheckConn runs the test's
 * probe, which fires them through the Report methods and AskProxyLogin. One mutex guards the
 * registered callbacks, their contexts and the recorded logins, while the counters are atomic. The
 * probe and the plain settings have no lock, so set them before another thread uses the table.
 */
#include "support/faketunnel.h"

#include "foundation/error.h"

#include <cstring>

namespace testsupport {

// The entries capture this object, so it must outlive both returned tables.
TunnelLibraryCalls FakeTunnel::Calls() {
  TunnelInstanceCalls c;
  c.Init = [](const char*, int, const char*, int, const char*, int, const char*, const char*, int, int, int) {
    return 0;
  };
  c.Start = [this] { return startResult; };
  c.CheckListener = [this](int) {
    ++listenerChecks;
    return listenerIsOwn ? 1 : 0;
  };
  c.Stop = [this] {
    ++stops;
    return 1;
  };
  // The two counters bracket the probe: checkConns at 1 with probesEnded at 0 means that the first
  // probe is still running.
  c.CheckConn = [this] {
    ++checkConns;
    if (probe) probe(*this);
    ++probesEnded;
    return 0;
  };
  // The text has 8 characters, so strncpy ends it with a zero only when size is at least 9.
  c.InfoVersion = [this](char* buffer, int size) {
    if (versionFails) throw foundation::Error("the library gives no version");
    std::strncpy(buffer, "FAKE0001", static_cast<std::size_t>(size));
    return 0;
  };
  c.InitProxyLogin = [this](const char* name, const char* user, const char* password) {
    std::lock_guard lock(mutex_);
    logins_.push_back(std::string(name) + "|" + user + "|" + password);
    return 0;
  };
  c.SetLogFunction = [](RProxy_LogFunction, void*) { return 0; };
  c.SetErrorFunction = [this](RProxy_ErrorFunction f, void* context) {
    std::lock_guard lock(mutex_);
    error_ = f;
    errorContext_ = context;
    return 0;
  };
  c.SetConnectFunction = [this](RProxy_ConnectFunction f, void* context) {
    std::lock_guard lock(mutex_);
    connect_ = f;
    connectContext_ = context;
    return 0;
  };
  c.SetDisconnectFunction = [this](RProxy_DisconnectFunction f, void* context) {
    std::lock_guard lock(mutex_);
    disconnect_ = f;
    disconnectContext_ = context;
    return 0;
  };
  c.SetWQPConnectFunction = [](RProxy_WQPConnectFunction, void*) { return 0; };
  c.SetProxyLoginFunction = [this](RProxy_ProxyLoginFunction f, void* context) {
    std::lock_guard lock(mutex_);
    proxyLogin_ = f;
    proxyLoginContext_ = context;
    return 0;
  };
  // The copy shares the same object: a callback registered through either table replaces the one
  // registered before it, and only Stop counts separately.
  TunnelInstanceCalls second = c;
  second.Stop = [this] {
    ++stops2;
    return 1;
  };
  return {c, second};
}

// The function and its context are copied as a pair under the lock, which is released before the
// call. A callback may come back through InitProxyLogin or register again, and both take this same
// non-recursive mutex. Without a registered function the report is dropped.
void FakeTunnel::ReportConnect(int mode, const std::string& address, int port, int ok) {
  std::unique_lock lock(mutex_);
  const auto f = connect_;
  void* context = connectContext_;
  lock.unlock();
  if (f) f(context, mode, address.c_str(), port, ok);
}

void FakeTunnel::ReportError(const std::string& text, int code) {
  std::unique_lock lock(mutex_);
  const auto f = error_;
  void* context = errorContext_;
  lock.unlock();
  if (f) f(context, text.c_str(), code);
}

void FakeTunnel::AskProxyLogin(const std::string& proxyName, const std::string& user) {
  std::unique_lock lock(mutex_);
  const auto f = proxyLogin_;
  void* context = proxyLoginContext_;
  lock.unlock();
  if (f) f(context, proxyName.c_str(), user.c_str(), "");
}

void FakeTunnel::ReportDisconnect() {
  std::unique_lock lock(mutex_);
  const auto f = disconnect_;
  void* context = disconnectContext_;
  lock.unlock();
  if (f) f(context);
}

std::vector<std::string> FakeTunnel::Logins() {
  std::lock_guard lock(mutex_);
  return logins_;
}

}  // namespace testsupport
