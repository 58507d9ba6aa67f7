/*
 * Runs up to two instances of the tunnel library through one shared set of private methods, each
 * taking the instance to act on; the public pairs of methods merely pick it. Calls go down through
 * the table in calls_, and a bad result or an exception from set-up, start or stop becomes an
 * error event. Events come back through static functions whose context pointer is the object,
 * which then looks up the owner's handler. Set-up comes first, since it also registers those
 * callbacks. The handlers are the state shared with the library's threads and are read and written
 * under a mutex.
 */
#include "serverlink/tunnel/httpconn.h"

#include "foundation/utility.h"

namespace {

// kInitFailed also covers a failed callback registration and a failed proxy login.
enum ErrorCode { kInitFailed = 1, kStartFailed = 2, kStopFailed = 3 };

// The pointer borrows the string's storage, so the string must outlive the library call it is
// passed to.
const char* noneIfEmpty(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// Building a std::string from a null pointer is undefined, so null becomes an empty text.
std::string fromLibrary(const char* text) { return text ? text : ""; }

// A host of blanks does not count, while port 0 does: " " with 80 fails, "a" with 0 passes, "a"
// with -1 fails.
bool usablePair(const std::string& host, int port) { return !UT_trim(host).empty() && port >= 0; }

THTTPConn& owner(void* context) { return *static_cast<THTTPConn*>(context); }

}  // namespace

const TunnelLibraryCalls& FerrolinkLibrary() {
  // The entries are matched to the table's fields by position. Start, Stop and CheckConn share one
  // signature, so swapping them would still compile and call the wrong function.
  static const TunnelLibraryCalls library{
      {RProxy_Init, RProxy_Start, RProxy_CheckListener, RProxy_Stop, RProxy_CheckConn, RProxy_InfoVersion,
       RProxy_InitProxyLogin, RProxy_SetLogFunction, RProxy_SetErrorFunction, RProxy_SetConnectFunction,
       RProxy_SetDisconnectFunction, RProxy_SetWQPConnectFunction, RProxy_SetProxyLoginFunction},
      {RProxy_Init2, RProxy_Start2, RProxy_CheckListener2, RProxy_Stop2, RProxy_CheckConn2, RProxy_InfoVersion2,
       RProxy_InitProxyLogin2, RProxy_SetLogFunction2, RProxy_SetErrorFunction2, RProxy_SetConnectFunction2,
       RProxy_SetDisconnectFunction2, RProxy_SetWQPConnectFunction2, RProxy_SetProxyLoginFunction2},
  };
  return library;
}

std::string HTTPConnErrorToStr(int code) {
  switch (code) {
    case kInitFailed: return "ERROR in HTTPConn_Init: impossible to init the HTTPConn component";
    case kStartFailed: return "ERROR in HTTPConn_Start: impossible to start the HTTPConn component";
    case kStopFailed: return "ERROR in HTTPConn_Stop: impossible to stop the HTTPConn component";
    default: return "_Undefined_";
  }
}

THTTPConn::THTTPConn(TunnelLibraryCalls calls) : calls_(std::move(calls)) {}

THTTPConn::~THTTPConn() {
  // Each session owns one object and one instance: freeing it must not stop
  // the other session's tunnel.
  if (owns_[First]) stop(First);
  if (owns_[Second]) stop(Second);
}

// The handler is copied under the lock and called after its release, so it may itself replace
// handlers without a deadlock. With no handler set the error is dropped.
void THTTPConn::error(int code) {
  if (ErrorHandler h = handler(FOnHTTPConnError)) h(HTTPConnErrorToStr(code), code);
}

void THTTPConn::init(Instance i, const std::string& directHost, int directPort, const std::string& httpHost,
                     int httpPort, const std::string& proxyHost, int proxyPort, const std::string& proxyUser,
                     const std::string& proxyPassword, int mode, int proxyAuth, int instanceValue) {
  // One usable pair is enough: a proxy "p" with 8080 passes while both other hosts are empty with
  // port -1.
  if (!usablePair(directHost, directPort) && !usablePair(httpHost, httpPort) && !usablePair(proxyHost, proxyPort))
    error(kInitFailed);
  // Set before the call, so the destructor also stops an instance whose set-up failed or threw
  // halfway.
  owns_[i] = true;
  try {
    if (calls(i).Init(noneIfEmpty(directHost), directPort, noneIfEmpty(httpHost), httpPort, noneIfEmpty(proxyHost),
                      proxyPort, noneIfEmpty(proxyUser), noneIfEmpty(proxyPassword), mode, proxyAuth,
                      instanceValue) != 0)
      error(kInitFailed);
    registerCallbacks(i);
  } catch (...) {
    error(kInitFailed);
  }
}

void THTTPConn::Init(const std::string& directHost, int directPort, const std::string& httpHost, int httpPort,
                     const std::string& proxyHost, int proxyPort, const std::string& proxyUser,
                     const std::string& proxyPassword, int mode, int proxyAuth, int instanceValue) {
  init(First, directHost, directPort, httpHost, httpPort, proxyHost, proxyPort, proxyUser, proxyPassword, mode,
       proxyAuth, instanceValue);
}

void THTTPConn::Init2(const std::string& directHost, int directPort, const std::string& httpHost, int httpPort,
                      const std::string& proxyHost, int proxyPort, const std::string& proxyUser,
                      const std::string& proxyPassword, int mode, int proxyAuth, int instanceValue) {
  init(Second, directHost, directPort, httpHost, httpPort, proxyHost, proxyPort, proxyUser, proxyPassword, mode,
       proxyAuth, instanceValue);
}

void THTTPConn::registerCallbacks(Instance i) {
  const TunnelInstanceCalls& c = calls(i);
  c.SetLogFunction(&HTTPConnCompLog, this);
  c.SetErrorFunction(&HTTPConnCompError, this);
  c.SetConnectFunction(&HTTPConnCompConnect, this);
  c.SetDisconnectFunction(&HTTPConnCompDisconnect, this);
  c.SetWQPConnectFunction(&HTTPConnCompWQPConnect, this);
  c.SetProxyLoginFunction(&HTTPProxyCompLogin, this);
}

// Repeats the registration that init already does, and leaves ownership as it is.
void THTTPConn::InitCallBack() {
  try {
    registerCallbacks(First);
  } catch (...) {
    error(kInitFailed);
  }
}

// Any result but 1 raises the error and is still returned: a 0 gives the caller 0 and the handler
// kStartFailed. If the call throws, result keeps its -1.
int THTTPConn::start(Instance i) {
  owns_[i] = true;
  int result = -1;
  try {
    result = calls(i).Start();
  } catch (...) {
  }
  if (result != 1) error(kStartFailed);
  return result;
}

std::function<bool(int port)> THTTPConn::listenerCheck(Instance i) const {
  // The closure holds its own copy of the call and not this object, which is what lets it outlive
  // the object.
  return [check = calls(i).CheckListener](int port) {
    try {
      return check(port) == 1;
    } catch (...) {
      return false;
    }
  };
}

// Here 0 means failure, the reverse of Init and InitProxyLogin, where 0 is success. Ownership
// stays set, so the destructor calls Stop again after an explicit one.
void THTTPConn::stop(Instance i) {
  try {
    if (calls(i).Stop() == 0) error(kStopFailed);
  } catch (...) {
    error(kStopFailed);
  }
}

void THTTPConn::checkConn(Instance i) {
  try {
    calls(i).CheckConn();
  } catch (...) {
  }
}

std::string THTTPConn::getVersion(Instance i) {
  // The library is told 8 of the 9 zeroed bytes, so the last stays zero and ends the text even
  // when all 8 are filled.
  char buffer[9] = {};
  calls(i).InfoVersion(buffer, 8);
  return buffer;
}

void THTTPConn::initProxyLogin(Instance i, const std::string& proxyName, const std::string& user,
                               const std::string& password) {
  try {
    // Unlike in init, empty texts are passed as empty strings and not as null.
    if (calls(i).InitProxyLogin(proxyName.c_str(), user.c_str(), password.c_str()) != 0) error(kInitFailed);
  } catch (...) {
    error(kInitFailed);
  }
}

int THTTPConn::Start() { return start(First); }
int THTTPConn::Start2() { return start(Second); }
std::function<bool(int port)> THTTPConn::ListenerCheck() const { return listenerCheck(First); }
std::function<bool(int port)> THTTPConn::ListenerCheck2() const { return listenerCheck(Second); }
void THTTPConn::Stop() { stop(First); }
void THTTPConn::Stop2() { stop(Second); }
void THTTPConn::CheckConn() { checkConn(First); }
void THTTPConn::CheckConn2() { checkConn(Second); }
std::string THTTPConn::GetVersion() { return getVersion(First); }
std::string THTTPConn::GetVersion2() { return getVersion(Second); }
void THTTPConn::InitProxyLogin(const std::string& proxyName, const std::string& user, const std::string& password) {
  initProxyLogin(First, proxyName, user, password);
}
void THTTPConn::InitProxyLogin2(const std::string& proxyName, const std::string& user, const std::string& password) {
  initProxyLogin(Second, proxyName, user, password);
}

// An event already under way may still run the previous handler, since it works on a copy. Setting
// an empty handler turns the event off.
void THTTPConn::SetOnHTTPConnError(ErrorHandler h) { setHandler(FOnHTTPConnError, std::move(h)); }
void THTTPConn::SetOnHTTPConnLog(LogHandler h) { setHandler(FOnHTTPConnLog, std::move(h)); }
void THTTPConn::SetOnHTTPConnConnect(ConnectHandler h) { setHandler(FOnHTTPConnConnect, std::move(h)); }
void THTTPConn::SetOnHTTPConnDisconnect(DisconnectHandler h) { setHandler(FOnHTTPConnDisconnect, std::move(h)); }
void THTTPConn::SetOnHTTPConnWQPConnect(WQPConnectHandler h) { setHandler(FOnHTTPConnWQPConnect, std::move(h)); }
void THTTPConn::SetOnHTTPProxyLogin(ProxyLoginHandler h) { setHandler(FOnHTTPProxyLogin, std::move(h)); }

void THTTPConn::HTTPConnCompLog(void* context, const char* text, int level) {
  THTTPConn& self = owner(context);
  if (LogHandler h = self.handler(self.FOnHTTPConnLog)) h(fromLibrary(text), level);
}

// The library's own texts and codes go unchanged to the same handler that error() uses.
void THTTPConn::HTTPConnCompError(void* context, const char* text, int code) {
  THTTPConn& self = owner(context);
  if (ErrorHandler h = self.handler(self.FOnHTTPConnError)) h(fromLibrary(text), code);
}

void THTTPConn::HTTPConnCompConnect(void* context, int mode, const char* address, int port, int ok) {
  THTTPConn& self = owner(context);
  if (ConnectHandler h = self.handler(self.FOnHTTPConnConnect)) h(mode, fromLibrary(address), port, ok);
}

void THTTPConn::HTTPConnCompDisconnect(void* context) {
  THTTPConn& self = owner(context);
  if (DisconnectHandler h = self.handler(self.FOnHTTPConnDisconnect)) h();
}

void THTTPConn::HTTPConnCompWQPConnect(void* context, int value) {
  THTTPConn& self = owner(context);
  if (WQPConnectHandler h = self.handler(self.FOnHTTPConnWQPConnect)) h(value);
}

// The strings are temporaries that last until the handler returns; a handler that needs them later
// must copy them.
void THTTPConn::HTTPProxyCompLogin(void* context, const char* proxyName, const char* user, const char* password) {
  THTTPConn& self = owner(context);
  if (ProxyLoginHandler h = self.handler(self.FOnHTTPProxyLogin))
    h(fromLibrary(proxyName), fromLibrary(user), fromLibrary(password));
}
