#pragma once

// The six callbacks registered with one instance. Each report names the
// operation it belongs to and is dropped once that operation was cancelled, so
// nothing fires after RProxy_Stop, even from the thread that called it.

#include "ferrolink/ferrolink.h"
#include "ferrolink/socketio.h"

#include <mutex>
#include <string>

namespace ferrolink {

class Notifier {
 public:
  void setLog(RProxy_LogFunction f, void* context) { set(callbacks_.log, f, context); }
  void setError(RProxy_ErrorFunction f, void* context) { set(callbacks_.error, f, context); }
  void setConnect(RProxy_ConnectFunction f, void* context) { set(callbacks_.connect, f, context); }
  void setDisconnect(RProxy_DisconnectFunction f, void* context) { set(callbacks_.disconnect, f, context); }
  void setWQPConnect(RProxy_WQPConnectFunction f, void* context) { set(callbacks_.wqpConnect, f, context); }
  void setProxyLogin(RProxy_ProxyLoginFunction f, void* context) { set(callbacks_.proxyLogin, f, context); }

  void log(const Canceller& op, const std::string& text, int level) {
    call(&op, &Callbacks::log, text.c_str(), level);
  }
  // A line of a call that runs on the caller's own thread.
  void log(const std::string& text, int level) { call(nullptr, &Callbacks::log, text.c_str(), level); }
  void error(const Canceller& op, const std::string& text, int code) {
    call(&op, &Callbacks::error, text.c_str(), code);
  }
  void connect(const Canceller& op, int mode, const std::string& address, int port, int ok) {
    call(&op, &Callbacks::connect, mode, address.c_str(), port, ok);
  }
  void disconnect(const Canceller& op) { call(&op, &Callbacks::disconnect); }
  void wqpConnect(const Canceller& op, int value) { call(&op, &Callbacks::wqpConnect, value); }
  void proxyLogin(const Canceller& op, const std::string& proxyName, const std::string& user) {
    call(&op, &Callbacks::proxyLogin, proxyName.c_str(), user.c_str(), "");
  }

 private:
  template <class F>
  struct Slot {
    F function = nullptr;
    void* context = nullptr;
  };
  struct Callbacks {
    Slot<RProxy_LogFunction> log;
    Slot<RProxy_ErrorFunction> error;
    Slot<RProxy_ConnectFunction> connect;
    Slot<RProxy_DisconnectFunction> disconnect;
    Slot<RProxy_WQPConnectFunction> wqpConnect;
    Slot<RProxy_ProxyLoginFunction> proxyLogin;
  };

  template <class F>
  void set(Slot<F>& slot, F function, void* context) {
    std::lock_guard lock(mutex_);
    slot = {function, context};
  }

  // The slot is read under the lock and called outside it, so a callback may
  // register callbacks or call into the library.
  template <class F, class... Args>
  void call(const Canceller* op, Slot<F> Callbacks::*member, Args... args) {
    Slot<F> slot;
    {
      std::lock_guard lock(mutex_);
      slot = callbacks_.*member;
    }
    if (slot.function && !(op && op->cancelled())) slot.function(slot.context, args...);
  }

  std::mutex mutex_;
  Callbacks callbacks_;
};

}  // namespace ferrolink
