// The C entry points: the plain names drive the first instance, the names
// ending in "2" the second. Nothing throws across them.

#include "ferrolink/ferrolink.h"
#include "ferrolink/instance.h"

#include <algorithm>
#include <cstring>

namespace {

using ferrolink::Instance;

// Turns C calls into calls on one of two long-lived instances. Each exported function fixes an
// index, 0 or 1, and passes its arguments to a shared helper or a small lambda, which looks up the
// instance and runs inside a guard that turns exceptions into a result code. Settings, login,
// listener and callbacks belong to the instance chosen, so the two sets of functions share no such
// state. The version query alone touches no instance.
Instance& instance(int index) {
  // Both objects are built on the first call, whichever index it asks for, and the language makes
  // that safe between threads. They are destroyed at program exit, where the destructor stops the
  // instance and joins its threads. The number 1 or 2 picks the port variable and the default
  // port, 8014 or 8016.
  static Instance first(1);
  static Instance second(2);
  return index == 0 ? first : second;
}

// Building a std::string from a null pointer is undefined, so null becomes empty here.
std::string text(const char* p) { return p ? p : ""; }

// The catch has to take everything: this function is noexcept, so an exception that got past it
// would end the process. The caller picks onFailure to suit its own result codes.
template <class F>
int guarded(int onFailure, F f) noexcept {
  try {
    return f();
  } catch (...) {
    return onFailure;
  }
}

int init(int index, const char* directHost, int directPort, const char* httpHost, int httpPort,
         const char* proxyHost, int proxyPort, const char* proxyUser, const char* proxyPassword, int mode,
         int proxyAuth, int instanceValue) noexcept {
  // -3 keeps an exception apart from the -1 (unknown mode) and -2 (missing pairs) that
  // Instance::init returns.
  return guarded(-3, [&] {
    ferrolink::Settings s;
    s.direct = {text(directHost), directPort};
    s.http = {text(httpHost), httpPort};
    s.proxy = {text(proxyHost), proxyPort};
    s.proxyCredentials = {text(proxyUser), text(proxyPassword)};
    s.mode = mode;
    // Zero and negative values, such as -1 for "not given", leave proxy authentication off.
    s.proxyAuth = proxyAuth > 0;
    s.instanceValue = instanceValue;
    // The instance copies the settings under its lock, so the caller's texts need not outlive the
    // call. Success also forgets the mode the last probe found; a listener already running stays
    // up and uses the new settings for later connections.
    return instance(index).init(s);
  });
}

int infoVersion(char* buffer, int size) noexcept {
  if (!buffer || size <= 0) return -1;
  // The check above keeps size - 1 from wrapping. With size 4 at most three characters are copied
  // and the zero goes at index 3 or earlier; with size 1 only the zero is written. A shortened
  // text still returns 0.
  std::size_t n = std::min(std::strlen(ferrolink::kVersion), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, ferrolink::kVersion, n);
  buffer[n] = '\0';
  return 0;
}

int initProxyLogin(int index, const char* name, const char* user, const char* password) noexcept {
  // The pointers go on unconverted because the instance itself turns a null user or password into
  // an empty text; it ignores the name.
  return guarded(-3, [&] { return instance(index).initProxyLogin(name, user, password); });
}

// F is deduced from both the setter and the callback, so pairing a callback with the wrong setter
// does not compile.
template <class F>
int setCallback(int index, void (ferrolink::Notifier::*setter)(F, void*), F callback, void* context) noexcept {
  return guarded(-3, [&] {
    (instance(index).notifier().*setter)(callback, context);
    return 0;
  });
}

}  // namespace

extern "C" {

FERROLINK_API int RProxy_Init(const char* directHost, int directPort, const char* httpHost, int httpPort,
                              const char* proxyHost, int proxyPort, const char* proxyUser,
                              const char* proxyPassword, int mode, int proxyAuth, int instanceValue) {
  return init(0, directHost, directPort, httpHost, httpPort, proxyHost, proxyPort, proxyUser, proxyPassword, mode,
              proxyAuth, instanceValue);
}
FERROLINK_API int RProxy_Start(void) { return guarded(0, [] { return instance(0).start(); }); }
FERROLINK_API int RProxy_CheckListener(int port) {
  return guarded(0, [port] { return instance(0).checkListener(port); });
}
FERROLINK_API int RProxy_Stop(void) { return guarded(0, [] { return instance(0).stop(); }); }
// Runs the whole probe on the calling thread, so its callbacks fire before this returns.
FERROLINK_API int RProxy_CheckConn(void) { return guarded(0, [] { return instance(0).checkConn(); }); }
FERROLINK_API int RProxy_InfoVersion(char* buffer, int size) { return infoVersion(buffer, size); }
FERROLINK_API int RProxy_InitProxyLogin(const char* proxyName, const char* user, const char* password) {
  return initProxyLogin(0, proxyName, user, password);
}
FERROLINK_API int RProxy_SetLogFunction(RProxy_LogFunction callback, void* context) {
  return setCallback(0, &ferrolink::Notifier::setLog, callback, context);
}
FERROLINK_API int RProxy_SetErrorFunction(RProxy_ErrorFunction callback, void* context) {
  return setCallback(0, &ferrolink::Notifier::setError, callback, context);
}
FERROLINK_API int RProxy_SetConnectFunction(RProxy_ConnectFunction callback, void* context) {
  return setCallback(0, &ferrolink::Notifier::setConnect, callback, context);
}
FERROLINK_API int RProxy_SetDisconnectFunction(RProxy_DisconnectFunction callback, void* context) {
  return setCallback(0, &ferrolink::Notifier::setDisconnect, callback, context);
}
FERROLINK_API int RProxy_SetWQPConnectFunction(RProxy_WQPConnectFunction callback, void* context) {
  return setCallback(0, &ferrolink::Notifier::setWQPConnect, callback, context);
}
FERROLINK_API int RProxy_SetProxyLoginFunction(RProxy_ProxyLoginFunction callback, void* context) {
  return setCallback(0, &ferrolink::Notifier::setProxyLogin, callback, context);
}

FERROLINK_API int RProxy_Init2(const char* directHost, int directPort, const char* httpHost, int httpPort,
                               const char* proxyHost, int proxyPort, const char* proxyUser,
                               const char* proxyPassword, int mode, int proxyAuth, int instanceValue) {
  return init(1, directHost, directPort, httpHost, httpPort, proxyHost, proxyPort, proxyUser, proxyPassword, mode,
              proxyAuth, instanceValue);
}
FERROLINK_API int RProxy_Start2(void) { return guarded(0, [] { return instance(1).start(); }); }
// Only the second instance's own listener counts: with the default ports, asking here about 8014
// gives 0 even while the first instance listens there.
FERROLINK_API int RProxy_CheckListener2(int port) {
  return guarded(0, [port] { return instance(1).checkListener(port); });
}
FERROLINK_API int RProxy_Stop2(void) { return guarded(0, [] { return instance(1).stop(); }); }
FERROLINK_API int RProxy_CheckConn2(void) { return guarded(0, [] { return instance(1).checkConn(); }); }
FERROLINK_API int RProxy_InfoVersion2(char* buffer, int size) { return infoVersion(buffer, size); }
FERROLINK_API int RProxy_InitProxyLogin2(const char* proxyName, const char* user, const char* password) {
  return initProxyLogin(1, proxyName, user, password);
}
// Callbacks are kept per instance, so a program using both must register with each; a different
// context tells them apart when the function is the same.
FERROLINK_API int RProxy_SetLogFunction2(RProxy_LogFunction callback, void* context) {
  return setCallback(1, &ferrolink::Notifier::setLog, callback, context);
}
FERROLINK_API int RProxy_SetErrorFunction2(RProxy_ErrorFunction callback, void* context) {
  return setCallback(1, &ferrolink::Notifier::setError, callback, context);
}
FERROLINK_API int RProxy_SetConnectFunction2(RProxy_ConnectFunction callback, void* context) {
  return setCallback(1, &ferrolink::Notifier::setConnect, callback, context);
}
FERROLINK_API int RProxy_SetDisconnectFunction2(RProxy_DisconnectFunction callback, void* context) {
  return setCallback(1, &ferrolink::Notifier::setDisconnect, callback, context);
}
FERROLINK_API int RProxy_SetWQPConnectFunction2(RProxy_WQPConnectFunction callback, void* context) {
  return setCallback(1, &ferrolink::Notifier::setWQPConnect, callback, context);
}
FERROLINK_API int RProxy_SetProxyLoginFunction2(RProxy_ProxyLoginFunction callback, void* context) {
  return setCallback(1, &ferrolink::Notifier::setProxyLogin, callback, context);
}

}  // extern "C"
