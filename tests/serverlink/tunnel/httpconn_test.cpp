/*
 * Exercises THTTPConn against a fake library table that logs calls under their names and answers
 * with preset results, then once against the real library with local peers. A test sets the
 * results in a FakeInstance, drives the binding, and compares the recorded calls with the error
 * events its handler collected. The fake holds two instances, and calls to the second carry the
 * suffix "2", which shows whether a method reached the right one. Tests that loop over cases reuse
 * one fake, so they reset it or clear its records between cases.
 */
#include "serverlink/tunnel/httpconn.h"

#include "support/heldport.h"
#include "support/tempfolder.h"
#include "support/tunnelpeers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::EchoServer;
using testsupport::TestClient;
using testsupport::TunnelEndpoint;

// Keeps a null pointer apart from an empty text, which the Init checks depend on. Building a
// std::string from null directly would be undefined.
std::optional<std::string> text(const char* p) { return p ? std::optional<std::string>(p) : std::nullopt; }

// One instance of a library that records its calls and answers as told.
struct FakeInstance {
  // Arguments of one Init, with the texts copied during the call so that they can be checked after
  // the caller's pointers are gone.
  struct InitCall {
    std::optional<std::string> directHost;
    int directPort;
    std::optional<std::string> httpHost;
    int httpPort;
    std::optional<std::string> proxyHost;
    int proxyPort;
    std::optional<std::string> proxyUser, proxyPassword;
    int mode, proxyAuth, instanceValue;
  };

  // The defaults are the answers the binding takes as success: 0 for Init and the proxy login, 1
  // for Start, Stop and the listener check. A fresh FakeInstance therefore raises no errors.
  int initResult = 0;
  int startResult = 1;
  int stopResult = 1;
  int loginResult = 0;
  int listenerResult = 1;
  bool throws = false;  // every call fails
  std::string version = "1.0";

  std::vector<InitCall> inits;
  std::vector<std::string> logins;  // "name|user|password"
  std::vector<int> checkedPorts;
  bool versionBufferWasZeroed = false;

  // Functions the binding registered. A test calls them itself to play the library raising an
  // event.
  RProxy_LogFunction log = nullptr;
  RProxy_ErrorFunction error = nullptr;
  RProxy_ConnectFunction connect = nullptr;
  RProxy_DisconnectFunction disconnect = nullptr;
  RProxy_WQPConnectFunction wqpConnect = nullptr;
  RProxy_ProxyLoginFunction proxyLogin = nullptr;
  std::vector<void*> contexts;  // of each registration
};

// The callables from table() capture this object and references to its two instances, so it must
// outlive the bindings built on it. Assigning a fresh FakeInstance to first or second keeps those
// references valid, because the object stays in place.
class FakeLibrary {
 public:
  FakeInstance first;
  FakeInstance second;
  std::vector<std::string> calls;  // "Init", "Stop2", ...

  // Each call builds new callables over the same two instances, so several bindings in one test
  // share their records.
  TunnelLibraryCalls table() { return {bind(first, ""), bind(second, "2")}; }

 private:
  // Every call is logged under its name, then fails when told to.
  void enter(FakeInstance& fake, const std::string& name) {
    // Logged before the throw, so a failing call still appears in calls. The list is common to
    // both instances and thus shows their order too.
    calls.push_back(name);
    if (fake.throws) throw std::runtime_error(name + " failed");
  }

  // Builds one registration call; the member pointer selects which field receives the function.
  // When enter throws, neither the field nor contexts changes, so the size of contexts counts the
  // successful registrations.
  template <class F>
  std::function<int(F, void*)> setter(FakeInstance& fake, F FakeInstance::*slot, std::string name) {
    return [this, &fake, slot, name](F f, void* context) {
      enter(fake, name);
      fake.*slot = f;
      fake.contexts.push_back(context);
      return 0;
    };
  }

  TunnelInstanceCalls bind(FakeInstance& fake, const std::string& suffix) {
    TunnelInstanceCalls c;
    c.Init = [this, &fake, suffix](const char* dh, int dp, const char* hh, int hp, const char* ph, int pp,
                                   const char* pu, const char* pw, int mode, int auth, int value) {
      enter(fake, "Init" + suffix);
      fake.inits.push_back({text(dh), dp, text(hh), hp, text(ph), pp, text(pu), text(pw), mode, auth, value});
      return fake.initResult;
    };
    c.Start = [this, &fake, suffix] {
      enter(fake, "Start" + suffix);
      return fake.startResult;
    };
    c.CheckListener = [this, &fake, suffix](int port) {
      enter(fake, "CheckListener" + suffix);
      fake.checkedPorts.push_back(port);
      return fake.listenerResult;
    };
    c.Stop = [this, &fake, suffix] {
      enter(fake, "Stop" + suffix);
      return fake.stopResult;
    };
    c.CheckConn = [this, &fake, suffix] {
      enter(fake, "CheckConn" + suffix);
      return 0;
    };
    c.InfoVersion = [this, &fake, suffix](char* buffer, int size) {
      enter(fake, "InfoVersion" + suffix);
      // Reading nine bytes proves the buffer has them.
      fake.versionBufferWasZeroed = size == 8 && std::all_of(buffer, buffer + 9, [](char b) { return b == 0; });
      // Copies no terminator. A version of eight characters fills all eight bytes, and only the
      // zeroed ninth byte in the caller's buffer ends the text.
      std::memcpy(buffer, fake.version.data(), std::min<std::size_t>(fake.version.size(), size));
      return 0;
    };
    c.InitProxyLogin = [this, &fake, suffix](const char* name, const char* user, const char* password) {
      enter(fake, "InitProxyLogin" + suffix);
      // Joined into one string so that a swapped argument shows up in a single comparison. The
      // texts must not be null here, unlike those of Init.
      fake.logins.push_back(std::string(name) + "|" + user + "|" + password);
      return fake.loginResult;
    };
    // These six registrations are the six contexts the tests expect for each instance.
    c.SetLogFunction = setter(fake, &FakeInstance::log, "SetLogFunction" + suffix);
    c.SetErrorFunction = setter(fake, &FakeInstance::error, "SetErrorFunction" + suffix);
    c.SetConnectFunction = setter(fake, &FakeInstance::connect, "SetConnectFunction" + suffix);
    c.SetDisconnectFunction = setter(fake, &FakeInstance::disconnect, "SetDisconnectFunction" + suffix);
    c.SetWQPConnectFunction = setter(fake, &FakeInstance::wqpConnect, "SetWQPConnectFunction" + suffix);
    c.SetProxyLoginFunction = setter(fake, &FakeInstance::proxyLogin, "SetProxyLoginFunction" + suffix);
    return c;
  }
};

// The defaulted equality lets whole lists of events be compared, order included.
struct ErrorEvent {
  std::string text;
  int code;
  bool operator==(const ErrorEvent&) const = default;
};

// Bindings from make() hold a handler that writes to errors_, even while they are being destroyed.
// They must therefore be freed before the fixture, which local variables of a test are.
class HTTPConnBinding : public testing::Test {
 protected:
  // A binding over the fake whose error events land in errors_.
  std::unique_ptr<THTTPConn> make() {
    auto conn = std::make_unique<THTTPConn>(library_.table());
    conn->SetOnHTTPConnError([this](const std::string& t, int code) { errors_.push_back({t, code}); });
    return conn;
  }
  std::vector<int> errorCodes() const {
    std::vector<int> codes;
    for (const ErrorEvent& e : errors_) codes.push_back(e.code);
    return codes;
  }

  FakeLibrary library_;
  std::vector<ErrorEvent> errors_;
};

// Only 1 to 3 have a text. Codes the library reports itself, such as -31, come with their own text
// and are not looked up here.
TEST(HTTPConnErrors, Texts) {
  EXPECT_EQ(HTTPConnErrorToStr(1), "ERROR in HTTPConn_Init: impossible to init the HTTPConn component");
  EXPECT_EQ(HTTPConnErrorToStr(2), "ERROR in HTTPConn_Start: impossible to start the HTTPConn component");
  EXPECT_EQ(HTTPConnErrorToStr(3), "ERROR in HTTPConn_Stop: impossible to stop the HTTPConn component");
  for (int code : {0, 4, -1, -31}) EXPECT_EQ(HTTPConnErrorToStr(code), "_Undefined_") << code;
}

// A pair is usable when its host holds more than blanks and tabs and its port is not -1; port 0
// passes. Without a usable pair the binding raises error 1 but still calls the library, so a
// refusal there adds a second one: with all ports -1 and result -2 the codes are {1, 1}.
TEST_F(HTTPConnBinding, InitChecksItsPairsButCallsTheLibraryAnyway) {
  struct Case {
    const char* name;
    std::string directHost;
    int directPort;
    std::string httpHost;
    int httpPort;
    std::string proxyHost;
    int proxyPort;
    int libraryResult;
    std::vector<int> errors;
  };
  const Case cases[] = {
      {"no pair usable", "", 80, "server", -1, "", 3128, 0, {1}},
      {"hosts of blanks and tabs only", " \t", 80, "  ", 443, "\t", 3128, 0, {1}},
      {"unusable, and the library refuses too", "", -1, "", -1, "", -1, -2, {1, 1}},
      {"direct pair, port 0", "server", 0, "", -1, "", -1, 0, {}},
      {"proxy pair only", "", -1, "", -1, "proxy", 3128, 0, {}},
      {"library refuses", "", -1, "server", 443, "", -1, 5, {1}},
  };
  for (bool second : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(second ? "Init2: " : "Init: ") + c.name);
      FakeInstance& fake = second ? library_.second : library_.first;
      fake.initResult = c.libraryResult;
      // The fake lives through all cases, so the records of the previous one have to go before
      // inits is counted.
      fake.inits.clear();
      errors_.clear();
      auto conn = make();
      if (second)
        conn->Init2(c.directHost, c.directPort, c.httpHost, c.httpPort, c.proxyHost, c.proxyPort, "u", "", 3, 1, 3);
      else
        conn->Init(c.directHost, c.directPort, c.httpHost, c.httpPort, c.proxyHost, c.proxyPort, "u", "", 3, 1, 1);
      EXPECT_EQ(errorCodes(), c.errors);
      // One call is expected even where the pair check failed. The assertion also stops the test
      // before inits[0] is read from an empty list.
      ASSERT_EQ(fake.inits.size(), 1u);
      const FakeInstance::InitCall& call = fake.inits[0];
      // Empty texts reach the library as none.
      EXPECT_EQ(call.directHost, c.directHost.empty() ? std::nullopt : std::optional(c.directHost));
      // Ports and hosts of blanks are passed on unchanged: -1 arrives as -1 and " \t" as " \t".
      // Only a wholly empty text is turned into null.
      EXPECT_EQ(call.directPort, c.directPort);
      EXPECT_EQ(call.httpHost, c.httpHost.empty() ? std::nullopt : std::optional(c.httpHost));
      EXPECT_EQ(call.httpPort, c.httpPort);
      EXPECT_EQ(call.proxyPort, c.proxyPort);
      EXPECT_EQ(call.proxyUser, "u");
      EXPECT_EQ(call.proxyPassword, std::nullopt);
      EXPECT_EQ(call.mode, 3);
      EXPECT_EQ(call.proxyAuth, 1);
      EXPECT_EQ(call.instanceValue, second ? 3 : 1);
    }
  }
}

// Init registers the callbacks after the library's own Init, with the object's address as context,
// and touches only the instance it belongs to.
TEST_F(HTTPConnBinding, InitRegistersTheCallbacksOfItsOwnInstance) {
  auto conn = make();
  conn->Init("server", 4000, "", -1, "", -1, "", "", 1, 0, 1);
  // Six copies of the same address, one for each registration. The library hands it back with an
  // event, which is how the event finds its object.
  EXPECT_EQ(library_.first.contexts, std::vector<void*>(6, conn.get()));
  EXPECT_TRUE(library_.second.contexts.empty());

  auto conn2 = make();
  conn2->Init2("server", 4000, "", -1, "", -1, "", "", 1, 0, 3);
  EXPECT_EQ(library_.second.contexts, std::vector<void*>(6, conn2.get()));
  // Still six, so Init2 registered nothing with the first instance.
  EXPECT_EQ(library_.first.contexts.size(), 6u);

  // A failing call is one error 1, and the registration is not reached.
  library_.first.throws = true;
  conn->Init("server", 4000, "", -1, "", -1, "", "", 1, 0, 1);
  EXPECT_EQ(errorCodes(), std::vector<int>{1});
  EXPECT_EQ(library_.first.contexts.size(), 6u);
  // Called alone, the registration fails at its first setter and is reported as a single error 1,
  // not as one for each setter.
  conn->InitCallBack();
  EXPECT_EQ(errorCodes(), (std::vector<int>{1, 1}));
}

TEST_F(HTTPConnBinding, CallbacksReachTheHandlersWithTheirArguments) {
  auto conn = make();
  conn->Init("server", 4000, "", -1, "", -1, "", "", 1, 0, 1);
  const FakeInstance& lib = library_.first;
  // The address of conn, as registered by Init. The functions below are called with it just as the
  // library would do.
  void* context = lib.contexts.front();

  // Nothing attached but the error handler: the others do nothing.
  lib.log(context, "ignored", 2);
  lib.connect(context, 1, "x", 1, 1);
  lib.disconnect(context);
  lib.wqpConnect(context, 1);
  lib.proxyLogin(context, "p", "u", "w");

  // One list for all handlers, so the comparison covers the order of events as well as their
  // arguments.
  std::vector<std::string> seen;
  conn->SetOnHTTPConnLog([&](const std::string& t, int level) { seen.push_back("log " + t + " " + std::to_string(level)); });
  conn->SetOnHTTPConnConnect([&](int mode, const std::string& address, int port, int ok) {
    seen.push_back("connect " + std::to_string(mode) + " " + address + " " + std::to_string(port) + " " +
                   std::to_string(ok));
  });
  conn->SetOnHTTPConnDisconnect([&] { seen.push_back("disconnect"); });
  conn->SetOnHTTPConnWQPConnect([&](int value) { seen.push_back("wqp " + std::to_string(value)); });
  conn->SetOnHTTPProxyLogin([&](const std::string& name, const std::string& user, const std::string& password) {
    seen.push_back("login " + name + "|" + user + "|" + password);
  });
  lib.log(context, "Probe, HTTP mode", 5);
  // A null text reaches the handler as an empty string, hence the two spaces in "log  1". The null
  // address of the second connect event below behaves the same way.
  lib.log(context, nullptr, 1);
  // Goes to the handler attached by make(), so it shows up in errors_ and not in seen. Text and
  // code arrive as the library gave them.
  lib.error(context, "Proxy authentication failed", -31);
  lib.connect(context, 3, "proxy.lan", 3128, 1);
  lib.connect(context, 2, nullptr, 443, 0);
  lib.disconnect(context);
  lib.wqpConnect(context, 2);
  lib.proxyLogin(context, "proxy.lan", "bob", "");

  EXPECT_EQ(seen, (std::vector<std::string>{"log Probe, HTTP mode 5", "log  1", "connect 3 proxy.lan 3128 1",
                                            "connect 2  443 0", "disconnect", "wqp 2", "login proxy.lan|bob|"}));
  EXPECT_EQ(errors_, (std::vector<ErrorEvent>{{"Proxy authentication failed", -31}}));
}

// Start returns the library's result as it is, and -1 when the call throws. The listener check is
// true for 1 alone: 0, -1 and a throw all give false.
TEST_F(HTTPConnBinding, StartAndListenerCheckAnswerTheCaller) {
  struct Case {
    int result;
    bool throws;
    int started;   // what Start gives back
    bool ownsPort;  // what CheckListener gives back
  };
  const Case cases[] = {{1, false, 1, true}, {0, false, 0, false}, {-1, false, -1, false}, {1, true, -1, false}};
  for (bool second : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(second ? "second" : "first") + " returning " + std::to_string(c.result) +
                   (c.throws ? ", failing" : ""));
      FakeInstance& fake = second ? library_.second : library_.first;
      // Resets in place, which clears the records and flags of the previous case while the
      // callables keep pointing at this instance.
      fake = FakeInstance{};
      fake.startResult = fake.listenerResult = c.result;
      fake.throws = c.throws;
      // Declared outside the block so that it outlives the binding. The function returned by
      // ListenerCheck must hold what it needs itself and not refer back to the object.
      std::function<bool(int)> check;
      {
        THTTPConn conn(library_.table());
        EXPECT_EQ(second ? conn.Start2() : conn.Start(), c.started);
        check = second ? conn.ListenerCheck2() : conn.ListenerCheck();
      }
      EXPECT_EQ(check(8123), c.ownsPort) << "the binding is gone by now";
      // A throwing call fails before the port is recorded, so there is nothing to compare in that
      // case.
      if (!c.throws) {
        EXPECT_EQ(fake.checkedPorts, std::vector<int>{8123});
      }
    }
  }
}

// Success differs by operation: Start accepts 1 but not 2, Stop accepts both 1 and 2, and the
// login accepts 0. A throw is reported with the same code as a refusal: 2 for Start, 3 for Stop, 1
// for the login.
TEST_F(HTTPConnBinding, ResultsOfStartStopAndProxyLogin) {
  enum Op { Start, Stop, Login };
  struct Case {
    Op op;
    int result;
    bool throws;
    std::vector<int> errors;
  };
  const Case cases[] = {
      {Start, 1, false, {}}, {Start, 0, false, {2}},  {Start, 2, false, {2}}, {Start, 1, true, {2}},
      {Stop, 1, false, {}},  {Stop, 2, false, {}},    {Stop, 0, false, {3}},  {Stop, 1, true, {3}},
      {Login, 0, false, {}}, {Login, -1, false, {1}}, {Login, 0, true, {1}},
  };
  // Indexed by Op, so the order must match the enum.
  const char* names[] = {"Start", "Stop", "InitProxyLogin"};
  for (bool second : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(names[c.op]) + (second ? "2" : "") + " returning " + std::to_string(c.result) +
                   (c.throws ? ", failing" : ""));
      FakeInstance& fake = second ? library_.second : library_.first;
      fake = FakeInstance{};
      fake.startResult = fake.stopResult = fake.loginResult = c.result;
      fake.throws = c.throws;
      errors_.clear();
      // Also drops the Stop logged when the previous case's binding was destroyed; otherwise
      // calls.front() below would find that one.
      library_.calls.clear();
      THTTPConn conn(library_.table());
      conn.SetOnHTTPConnError([this](const std::string& t, int code) { errors_.push_back({t, code}); });
      switch (c.op) {
        case Start: second ? conn.Start2() : conn.Start(); break;
        case Stop: second ? conn.Stop2() : conn.Stop(); break;
        case Login:
          second ? conn.InitProxyLogin2("proxy", "bob", "pw") : conn.InitProxyLogin("proxy", "bob", "pw");
          break;
      }
      EXPECT_EQ(errorCodes(), c.errors);
      // Errors the binding raises itself carry the standard text of their code, unlike those
      // passed on from the library.
      for (const ErrorEvent& e : errors_) EXPECT_EQ(e.text, HTTPConnErrorToStr(e.code));
      ASSERT_FALSE(library_.calls.empty());
      EXPECT_EQ(library_.calls.front(), std::string(names[c.op]) + (second ? "2" : ""));
      if (c.op == Login && !c.throws) {
        EXPECT_EQ(fake.logins, std::vector<std::string>{"proxy|bob|pw"});
      }
      fake.throws = false;  // for the destructor's stop
    }
  }
}

TEST_F(HTTPConnBinding, WithoutAnErrorHandlerFailuresAreSilent) {
  library_.first.startResult = 0;
  library_.first.stopResult = 0;
  library_.first.initResult = 1;
  {
    THTTPConn conn(library_.table());
    EXPECT_NO_THROW(conn.Init("", -1, "", -1, "", -1, "", "", 1, 0, 1));
    EXPECT_NO_THROW(conn.Start());
    EXPECT_NO_THROW(conn.Stop());
    library_.first.throws = true;
    EXPECT_NO_THROW(conn.Start());
    EXPECT_NO_THROW(conn.CheckConn());
  }
  // The last call made inside the block was CheckConn, so this Stop comes from the destructor,
  // which tried it and swallowed the failure.
  EXPECT_EQ(library_.calls.back(), "Stop");
}

// Unlike a failing Init, Start or Stop, a failing connection check raises no error event, even
// with a handler attached.
TEST_F(HTTPConnBinding, CheckConnSwallowsAFailure) {
  auto conn = make();
  library_.second.throws = true;
  EXPECT_NO_THROW(conn->CheckConn2());
  EXPECT_EQ(library_.calls, std::vector<std::string>{"CheckConn2"});
  EXPECT_TRUE(errors_.empty());
}

TEST_F(HTTPConnBinding, GetVersionReadsUpToTheFirstZeroOfEightBytes) {
  auto conn = make();
  library_.first.version = "ABCDEFGH";
  EXPECT_EQ(conn->GetVersion(), "ABCDEFGH");
  EXPECT_TRUE(library_.first.versionBufferWasZeroed);
  // The explicit length keeps the bytes after the zero; without it the string would end at "1.2"
  // and the test would prove nothing.
  library_.second.version = std::string("1.2\0zz", 6);
  EXPECT_EQ(conn->GetVersion2(), "1.2");
  EXPECT_EQ(library_.calls, (std::vector<std::string>{"InfoVersion", "InfoVersion2"}));

  // Having no error code, a failing query is left to the caller to report.
  library_.first.throws = true;
  EXPECT_THROW(conn->GetVersion(), std::runtime_error);
}

// Init or Start marks an instance as used, and the destructor stops just those, the first before
// the second. Reading the version does not count, so an object made only for that must not stop a
// tunnel another object runs.
TEST_F(HTTPConnBinding, FreeingStopsOnlyTheInstancesTheObjectUsed) {
  struct Case {
    const char* name;
    std::function<void(THTTPConn&)> use;
    std::vector<std::string> stops;
  };
  const Case cases[] = {
      {"session 1", [](THTTPConn& c) { c.Init("s", 1, "", -1, "", -1, "", "", 1, 0, 1); }, {"Stop"}},
      {"session 2", [](THTTPConn& c) { c.Init2("s", 1, "", -1, "", -1, "", "", 1, 0, 3); }, {"Stop2"}},
      {"session 2, started only", [](THTTPConn& c) { c.Start2(); }, {"Stop2"}},
      {"configurator: version only", [](THTTPConn& c) { c.GetVersion(); }, {}},
      {"both", [](THTTPConn& c) {
         c.Start();
         c.Start2();
       },
       {"Stop", "Stop2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      THTTPConn conn(library_.table());
      c.use(conn);
      // Forgets the calls made by use, which leaves those of the destructor at the end of the
      // block.
      library_.calls.clear();
    }
    std::vector<std::string> stops;
    for (const std::string& call : library_.calls)
      if (call.rfind("Stop", 0) == 0) stops.push_back(call);
    EXPECT_EQ(stops, c.stops);
  }

  // A stop that fails on the way out is error 3.
  library_.second.stopResult = 0;
  auto conn = make();
  conn->Start2();
  // The error handler is still attached while the object is destroyed, so the refused stop reaches
  // errors_.
  conn.reset();
  EXPECT_EQ(errorCodes(), std::vector<int>{3});
}

// The binding over the real library: both sessions' objects at once.
TEST(HTTPConnLibrary, EachObjectDrivesAndFreesItsOwnInstance) {
  // Session 1 tunnels to this server and session 2 to the endpoint below. Both greet with "HELLO",
  // so receiving it through a tunnel's listener proves the whole path.
  EchoServer server("HELLO");
  TunnelEndpoint httpPort("HELLO");
  const testsupport::ReservedPortVariable listener1("FERROLINK_PORT1"), listener2("FERROLINK_PORT2");
  // The clients reach session 1's tunnel at port1 and session 2's at port2.
  const int port1 = listener1.port(), port2 = listener2.port();

  // One record for each session, so an event delivered to the wrong object would show. They are
  // declared before the sessions and so outlive them, which the handlers need because they hold
  // references.
  struct Seen {
    std::vector<std::string> connects;
    std::vector<std::string> logs;
    std::vector<ErrorEvent> errors;
  } seen1, seen2;
  auto attach = [](THTTPConn& conn, Seen& seen) {
    conn.SetOnHTTPConnConnect([&seen](int mode, const std::string& address, int port, int ok) {
      seen.connects.push_back(std::to_string(mode) + " " + address + ":" + std::to_string(port) + " " +
                              std::to_string(ok));
    });
    conn.SetOnHTTPConnLog([&seen](const std::string& t, int) { seen.logs.push_back(t); });
    conn.SetOnHTTPConnError([&seen](const std::string& t, int code) { seen.errors.push_back({t, code}); });
  };

  auto session1 = std::make_unique<THTTPConn>();
  auto session2 = std::make_unique<THTTPConn>();
  attach(*session1, seen1);
  attach(*session2, seen2);
  EXPECT_FALSE(session1->GetVersion().empty());
  EXPECT_EQ(session2->GetVersion2(), session1->GetVersion());

  // Each session gets one usable pair and the mode that goes with it: the direct pair with mode 1
  // here, the HTTP pair with mode 2 below.
  session1->Init("127.0.0.1", server.port(), "", -1, "", -1, "", "", 1, 0, 1);
  session2->Init2("", -1, "127.0.0.1", httpPort.port(), "", -1, "", "", 2, 0, 3);
  // The expectations follow without waiting, so the connect events must have been delivered by the
  // time CheckConn returns.
  session1->CheckConn();
  session2->CheckConn2();
  EXPECT_EQ(seen1.connects, std::vector<std::string>{"1 127.0.0.1:" + std::to_string(server.port()) + " 1"});
  EXPECT_EQ(seen2.connects, std::vector<std::string>{"2 127.0.0.1:" + std::to_string(httpPort.port()) + " 1"});
  EXPECT_FALSE(seen1.logs.empty());
  EXPECT_FALSE(seen2.logs.empty());

  session1->Start();
  session2->Start2();
  TestClient client1(port1);
  EXPECT_EQ(client1.receive(5), "HELLO");

  // Freeing session 2 ends its own tunnel and leaves session 1's running.
  {
    TestClient client2(port2);
    EXPECT_EQ(client2.receive(5), "HELLO");
    // Done while client2 is connected, to show that freeing the object also closes a connection in
    // use.
    session2.reset();
    EXPECT_TRUE(client2.waitClosed(30s));
  }
  EXPECT_FALSE(TestClient(port2).connected());
  // Session 1 must keep both its open connection, tested by an echo of 11 bytes, and its listener,
  // tested by a new client.
  ASSERT_TRUE(client1.send("still there"));
  EXPECT_EQ(client1.receive(11), "still there");
  EXPECT_EQ(TestClient(port1).receive(5), "HELLO");

  session1.reset();
  EXPECT_TRUE(client1.waitClosed(30s));
  EXPECT_FALSE(TestClient(port1).connected());
  // Checked after both sessions are gone, so that errors from their final stops would count too.
  EXPECT_TRUE(seen1.errors.empty());
  EXPECT_TRUE(seen2.errors.empty());
}

}  // namespace
