/*
 * Fills two function tables for the tunnel library and turns the callbacks of one into lists a
 * test can read. The Recorder hands its static functions to the library with itself as context;
 * each one casts that back and stores its arguments through record(), which counts the event and
 * wakes waitFor(), and some then run a test's hook. The getters copy the lists under the mutex
 * that record() holds, so a test thread may read while callbacks arrive. Build the Recorder before
 * the calls whose callbacks it should see.
 */
#include "support/libraryinstance.h"

#include "support/tunnelpeers.h"

#include <random>

namespace ferrolinktest {

// The entries are matched to the fields by position. The log and error callbacks have the same
// signature, so a swap of their two setters can get past the compiler.
const LibraryInstance kFirst{
    "first", "FERROLINK_PORT1", RProxy_Init, RProxy_Start, RProxy_Stop, RProxy_CheckConn, RProxy_InfoVersion,
    RProxy_InitProxyLogin, RProxy_SetLogFunction, RProxy_SetErrorFunction, RProxy_SetConnectFunction,
    RProxy_SetDisconnectFunction, RProxy_SetWQPConnectFunction, RProxy_SetProxyLoginFunction, RProxy_CheckListener,
};

const LibraryInstance kSecond{
    "second", "FERROLINK_PORT2", RProxy_Init2, RProxy_Start2, RProxy_Stop2, RProxy_CheckConn2,
    RProxy_InfoVersion2, RProxy_InitProxyLogin2, RProxy_SetLogFunction2, RProxy_SetErrorFunction2,
    RProxy_SetConnectFunction2, RProxy_SetDisconnectFunction2, RProxy_SetWQPConnectFunction2,
    RProxy_SetProxyLoginFunction2, RProxy_CheckListener2,
};

const LibraryInstance* const kBoth[2] = {&kFirst, &kSecond};

namespace {
// The result points into the given string, which has to stay alive and unchanged for the length of
// the init call.
const char* hostOrNull(const std::string& host) { return host.empty() ? nullptr : host.c_str(); }
}  // namespace

int initInstance(const LibraryInstance& lib, const InitArgs& a) {
  return lib.init(hostOrNull(a.direct.host), a.direct.port, hostOrNull(a.http.host), a.http.port,
                  hostOrNull(a.proxy.host), a.proxy.port, hostOrNull(a.proxyUser), hostOrNull(a.proxyPassword),
                  a.mode, a.proxyAuth, 7);
}

Recorder::Recorder(const LibraryInstance& lib) : lib_(lib) {
  lib.setLog(&Recorder::log, this);
  lib.setError(&Recorder::error, this);
  lib.setConnect(&Recorder::connect, this);
  lib.setDisconnect(&Recorder::disconnect, this);
  lib.setWQPConnect(&Recorder::wqpConnect, this);
  lib.setProxyLogin(&Recorder::proxyLogin, this);
}

// The stop comes before the callbacks are cleared, so one that fires while the instance shuts down
// still finds this object whole.
Recorder::~Recorder() {
  lib_.stop();
  lib_.setLog(nullptr, nullptr);
  lib_.setError(nullptr, nullptr);
  lib_.setConnect(nullptr, nullptr);
  lib_.setDisconnect(nullptr, nullptr);
  lib_.setWQPConnect(nullptr, nullptr);
  lib_.setProxyLogin(nullptr, nullptr);
}

std::vector<Recorder::Connect> Recorder::connects() {
  std::lock_guard lock(mutex_);
  return connects_;
}
std::vector<Recorder::Error> Recorder::errors() {
  std::lock_guard lock(mutex_);
  return errors_;
}
std::vector<std::string> Recorder::logs() {
  std::lock_guard lock(mutex_);
  return logs_;
}
std::vector<Recorder::Login> Recorder::logins() {
  std::lock_guard lock(mutex_);
  return logins_;
}
std::vector<int> Recorder::wqpConnects() {
  std::lock_guard lock(mutex_);
  return wqp_;
}
int Recorder::disconnects() {
  std::lock_guard lock(mutex_);
  return disconnects_;
}
int Recorder::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

// The condition runs without the lock, since it may call the getters, which take the same
// non-recursive mutex. The deadline is set once, so a stream of unrelated callbacks can't stretch
// the wait, and a last check at the timeout decides the result.
bool Recorder::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (true) {
    lock.unlock();
    bool met = condition();
    lock.lock();
    if (met) return true;
    if (changed_.wait_until(lock, until) == std::cv_status::timeout) {
      lock.unlock();
      return condition();
    }
  }
}

void Recorder::log(void* context, const char* text, int) {
  auto* self = static_cast<Recorder*>(context);
  self->record([&] { self->logs_.push_back(text); });
}

void Recorder::error(void* context, const char* text, int code) {
  auto* self = static_cast<Recorder*>(context);
  self->record([&] { self->errors_.push_back({text, code}); });
}

void Recorder::connect(void* context, int mode, const char* address, int port, int ok) {
  auto* self = static_cast<Recorder*>(context);
  self->record([&] { self->connects_.push_back({mode, address, port, ok}); });
  // Runs after record() has let go of the mutex, so a hook may call the getters and will find its
  // own event there.
  if (self->onConnect) self->onConnect();
}

void Recorder::disconnect(void* context) {
  auto* self = static_cast<Recorder*>(context);
  self->record([&] { ++self->disconnects_; });
  if (self->onDisconnect) self->onDisconnect();
}

void Recorder::wqpConnect(void* context, int value) {
  auto* self = static_cast<Recorder*>(context);
  self->record([&] { self->wqp_.push_back(value); });
  if (self->onWQPConnect) self->onWQPConnect();
}

void Recorder::proxyLogin(void* context, const char* proxyName, const char* user, const char* password) {
  auto* self = static_cast<Recorder*>(context);
  Login login{proxyName, user, password};
  self->record([&] { self->logins_.push_back(login); });
  if (self->onProxyLogin) self->onProxyLogin(login);
}

LibraryTest::LibraryTest() : port1_(kFirst.portVariable), port2_(kSecond.portVariable) {
  for (const LibraryInstance* lib : kBoth) lib->initProxyLogin("", "", "");
}

LibraryTest::~LibraryTest() {
  for (const LibraryInstance* lib : kBoth) lib->stop();
}

// The size seeds the generator, so two calls with the same size give the same bytes and received
// data can be checked against a fresh call.
std::string payload(std::size_t size) {
  std::mt19937 random(static_cast<unsigned>(size));
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

}  // namespace ferrolinktest
