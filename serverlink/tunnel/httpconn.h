#pragma once

// The binding of the tunnel library: THTTPConn turns the library's result codes
// into error events and its plain callbacks into the owner's handlers.

#include "ferrolink/ferrolink.h"

#include <functional>
#include <mutex>
#include <string>

// The calls of one library instance. The binding calls through this table so
// that tests can put a fake in place of the library.
struct TunnelInstanceCalls {
  std::function<int(const char* directHost, int directPort, const char* httpHost, int httpPort,
                    const char* proxyHost, int proxyPort, const char* proxyUser, const char* proxyPassword,
                    int mode, int proxyAuth, int instanceValue)>
      Init;
  std::function<int()> Start;
  std::function<int(int port)> CheckListener;
  std::function<int()> Stop;
  std::function<int()> CheckConn;
  std::function<int(char* buffer, int size)> InfoVersion;
  std::function<int(const char* proxyName, const char* user, const char* password)> InitProxyLogin;
  std::function<int(RProxy_LogFunction, void*)> SetLogFunction;
  std::function<int(RProxy_ErrorFunction, void*)> SetErrorFunction;
  std::function<int(RProxy_ConnectFunction, void*)> SetConnectFunction;
  std::function<int(RProxy_DisconnectFunction, void*)> SetDisconnectFunction;
  std::function<int(RProxy_WQPConnectFunction, void*)> SetWQPConnectFunction;
  std::function<int(RProxy_ProxyLoginFunction, void*)> SetProxyLoginFunction;
};

struct TunnelLibraryCalls {
  TunnelInstanceCalls first;   // the plain names: session 1
  TunnelInstanceCalls second;  // the names ending in "2": session 2
};

// The linked library.
const TunnelLibraryCalls& FerrolinkLibrary();

// 1 init, 2 start, 3 stop; "_Undefined_" for any other code.
std::string HTTPConnErrorToStr(int code);

class THTTPConn {
 public:
  using ConnectHandler = std::function<void(int mode, const std::string& address, int port, int ok)>;
  using DisconnectHandler = std::function<void()>;
  using ErrorHandler = std::function<void(const std::string& text, int code)>;
  using LogHandler = std::function<void(const std::string& text, int level)>;
  using WQPConnectHandler = std::function<void(int value)>;
  using ProxyLoginHandler =
      std::function<void(const std::string& proxyName, const std::string& user, const std::string& password)>;

  explicit THTTPConn(TunnelLibraryCalls calls = FerrolinkLibrary());
  // Stops the instances this object set up or started, and only those.
  ~THTTPConn();
  THTTPConn(const THTTPConn&) = delete;
  THTTPConn& operator=(const THTTPConn&) = delete;

  // Unused hosts are empty, unused ports -1; empty texts go to the library as none.
  void Init(const std::string& directHost, int directPort, const std::string& httpHost, int httpPort,
            const std::string& proxyHost, int proxyPort, const std::string& proxyUser,
            const std::string& proxyPassword, int mode, int proxyAuth, int instanceValue);
  void Init2(const std::string& directHost, int directPort, const std::string& httpHost, int httpPort,
             const std::string& proxyHost, int proxyPort, const std::string& proxyUser,
             const std::string& proxyPassword, int mode, int proxyAuth, int instanceValue);
  // The six callbacks of the first instance, this object as their context.
  void InitCallBack();
  // The library's result: 1 when the listener runs, 0 when another socket
  // holds its port, anything else when it could not be made (also a call that
  // failed, -1).
  int Start();
  int Start2();
  // The instance's listener check, for any thread, also once this object is
  // gone: it blocks up to two seconds, and is true only when a connection to
  // 127.0.0.1:port reaches the instance's own listener. A failing call is false.
  std::function<bool(int port)> ListenerCheck() const;
  std::function<bool(int port)> ListenerCheck2() const;
  void Stop();
  void Stop2();
  // Blocks until the probe has ended; it reports through the handlers only.
  void CheckConn();
  void CheckConn2();
  // Unlike the others, a failing query is not swallowed: it has no error code,
  // and the caller reports it.
  std::string GetVersion();
  std::string GetVersion2();
  void InitProxyLogin(const std::string& proxyName, const std::string& user, const std::string& password);
  void InitProxyLogin2(const std::string& proxyName, const std::string& user, const std::string& password);

  // Handlers may be called on the library's threads; they may be replaced while
  // the library runs.
  void SetOnHTTPConnError(ErrorHandler handler);
  void SetOnHTTPConnLog(LogHandler handler);
  void SetOnHTTPConnConnect(ConnectHandler handler);
  void SetOnHTTPConnDisconnect(DisconnectHandler handler);
  void SetOnHTTPConnWQPConnect(WQPConnectHandler handler);
  void SetOnHTTPProxyLogin(ProxyLoginHandler handler);

 private:
  enum Instance { First, Second };

  const TunnelInstanceCalls& calls(Instance i) const { return i == First ? calls_.first : calls_.second; }
  void init(Instance i, const std::string& directHost, int directPort, const std::string& httpHost, int httpPort,
            const std::string& proxyHost, int proxyPort, const std::string& proxyUser,
            const std::string& proxyPassword, int mode, int proxyAuth, int instanceValue);
  void registerCallbacks(Instance i);
  int start(Instance i);
  std::function<bool(int port)> listenerCheck(Instance i) const;
  void stop(Instance i);
  void checkConn(Instance i);
  std::string getVersion(Instance i);
  void initProxyLogin(Instance i, const std::string& proxyName, const std::string& user,
                      const std::string& password);
  void error(int code);

  template <class Handler>
  Handler handler(const Handler& field) const {
    std::lock_guard lock(handlersMutex_);
    return field;
  }
  template <class Handler>
  void setHandler(Handler& field, Handler value) {
    std::lock_guard lock(handlersMutex_);
    field = std::move(value);
  }

  // The library's callbacks, the object as their context.
  static void HTTPConnCompLog(void* context, const char* text, int level);
  static void HTTPConnCompError(void* context, const char* text, int code);
  static void HTTPConnCompConnect(void* context, int mode, const char* address, int port, int ok);
  static void HTTPConnCompDisconnect(void* context);
  static void HTTPConnCompWQPConnect(void* context, int value);
  static void HTTPProxyCompLogin(void* context, const char* proxyName, const char* user, const char* password);

  const TunnelLibraryCalls calls_;
  bool owns_[2] = {false, false};  // instances this object set up or started

  mutable std::mutex handlersMutex_;
  ConnectHandler FOnHTTPConnConnect;
  DisconnectHandler FOnHTTPConnDisconnect;
  ErrorHandler FOnHTTPConnError;
  LogHandler FOnHTTPConnLog;
  WQPConnectHandler FOnHTTPConnWQPConnect;
  ProxyLoginHandler FOnHTTPProxyLogin;
};
