#pragma once

// Drives one instance of the tunnel library through its C calls and records
// every callback it makes, from whichever thread.

#include "ferrolink/ferrolink.h"
#include "support/heldport.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ferrolinktest {

using namespace std::chrono_literals;

// The calls of one instance: the plain names or those ending in "2".
struct LibraryInstance {
  const char* name;
  const char* portVariable;
  decltype(&RProxy_Init) init;
  decltype(&RProxy_Start) start;
  decltype(&RProxy_Stop) stop;
  decltype(&RProxy_CheckConn) checkConn;
  decltype(&RProxy_InfoVersion) infoVersion;
  decltype(&RProxy_InitProxyLogin) initProxyLogin;
  decltype(&RProxy_SetLogFunction) setLog;
  decltype(&RProxy_SetErrorFunction) setError;
  decltype(&RProxy_SetConnectFunction) setConnect;
  decltype(&RProxy_SetDisconnectFunction) setDisconnect;
  decltype(&RProxy_SetWQPConnectFunction) setWQPConnect;
  decltype(&RProxy_SetProxyLoginFunction) setProxyLogin;
  decltype(&RProxy_CheckListener) checkListener;
};

extern const LibraryInstance kFirst;
extern const LibraryInstance kSecond;
extern const LibraryInstance* const kBoth[2];

// One endpoint as RProxy_Init takes it; an empty host goes as NULL.
struct Hop {
  std::string host;
  int port = -1;
};

struct InitArgs {
  int mode = 0;
  Hop direct, http, proxy;
  std::string proxyUser, proxyPassword;
  int proxyAuth = 0;
};

int initInstance(const LibraryInstance& lib, const InitArgs& args);

// Registers all six callbacks with one instance for its lifetime.
class Recorder {
 public:
  struct Connect {
    int mode;
    std::string address;
    int port;
    int ok;
  };
  struct Error {
    std::string text;
    int code;
  };
  struct Login {
    std::string proxyName, user, password;
  };

  explicit Recorder(const LibraryInstance& lib);
  ~Recorder();

  // Run inside the callbacks, on the library's thread; set before the call
  // that makes them fire.
  std::function<void(const Login&)> onProxyLogin;
  std::function<void()> onConnect;
  std::function<void()> onWQPConnect;
  std::function<void()> onDisconnect;

  std::vector<Connect> connects();
  std::vector<Error> errors();
  std::vector<std::string> logs();
  std::vector<Login> logins();
  std::vector<int> wqpConnects();
  int disconnects();
  // Every callback so far, of any kind.
  int events();
  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);

 private:
  static void log(void* context, const char* text, int level);
  static void error(void* context, const char* text, int code);
  static void connect(void* context, int mode, const char* address, int port, int ok);
  static void disconnect(void* context);
  static void wqpConnect(void* context, int value);
  static void proxyLogin(void* context, const char* proxyName, const char* user, const char* password);

  template <class F>
  void record(F f) {
    {
      std::lock_guard lock(mutex_);
      f();
      ++events_;
    }
    changed_.notify_all();
  }

  const LibraryInstance& lib_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Connect> connects_;
  std::vector<Error> errors_;
  std::vector<std::string> logs_;
  std::vector<Login> logins_;
  std::vector<int> wqp_;
  int disconnects_ = 0;
  int events_ = 0;
};

// Gives both instances listener ports of their own, and stops both after
// each test.
class LibraryTest : public testing::Test {
 protected:
  LibraryTest();
  ~LibraryTest() override;

  int listenPort(const LibraryInstance& lib) const { return (&lib == &kFirst ? port1_ : port2_).port(); }

 private:
  testsupport::ReservedPortVariable port1_;
  testsupport::ReservedPortVariable port2_;
};

// A pseudo-random payload, so a lost or reordered block shows.
std::string payload(std::size_t size);

}  // namespace ferrolinktest
