/*
 * Tests checkConn, which tries the paths that the configured mode allows and reports the outcome
 * through callbacks, against local peers that answer, refuse, stay silent or do not listen. The
 * fixture owns the peers, and hop turns a Peer into the address to configure. Each test sets up a
 * Recorder before init, runs the probe and compares its return value with the recorded events. Two
 * of them stop the instance in the middle of a probe, which then runs through std::async so that a
 * hang shows as a timeout.
 */
#include "support/heldport.h"
#include "support/libraryinstance.h"
#include "support/tunnelpeers.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

namespace {

using namespace ferrolinktest;
using testsupport::ConnectProxy;
using testsupport::EchoServer;
using testsupport::TunnelEndpoint;

// Lets the case tables name a peer symbolically, because the ports are known only once the
// fixture's servers exist.
enum class Peer {
  None,
  Echo,              // answers, but not in HTTP
  Endpoint,          // the server's HTTP port
  ByName,            // the same, named "localhost"
  RefusingEndpoint,  // answers CONNECT with 403
  Proxy,
  RefusingProxy,     // answers CONNECT with 403
  RoutingProxy,      // reaches the endpoint whatever the target
  Closed,            // nothing listens
  Unresolvable,
};

class Probe : public LibraryTest {
 protected:
  // Used both for the configuration and for the expected report, so a case compares the same host
  // and port that it passed to init. None gives a default Hop, which stands for an endpoint that
  // is not configured.
  Hop hop(Peer peer) {
    switch (peer) {
      case Peer::None: return {};
      case Peer::Echo: return {"127.0.0.1", echo_.port()};
      case Peer::Endpoint: return {"127.0.0.1", endpoint_.port()};
      case Peer::ByName: return {"localhost", endpoint_.port()};
      case Peer::RefusingEndpoint: return {"127.0.0.1", refusingEndpoint_.port()};
      case Peer::Proxy: return {"127.0.0.1", proxy_.port()};
      case Peer::RefusingProxy: return {"127.0.0.1", refusingProxy_.port()};
      case Peer::RoutingProxy: return {"127.0.0.1", routingProxy_.port()};
      case Peer::Closed: return {"127.0.0.1", closed_.port()};
      case Peer::Unresolvable: return {"no-such-host.invalid", 8080};
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return {};
  }

  EchoServer echo_{"HELLO"};
  TunnelEndpoint endpoint_;
  TunnelEndpoint refusingEndpoint_{"", 403};
  ConnectProxy proxy_;
  ConnectProxy refusingProxy_{ConnectProxy::Options{.refuseWith = 403}};
  // Reads the port of endpoint_, so endpoint_ must stay declared above it: members are initialized
  // in the order of their declaration.
  ConnectProxy routingProxy_{ConnectProxy::Options{.upstreamPort = endpoint_.port()}};
  testsupport::ReservedPort closed_;
};

TEST_F(Probe, ReportsThePathOrWhyThereIsNone) {
  struct Case {
    const char* name;
    int mode;
    Peer direct, http, proxy;
    int error;  // 0: none reported
    int reportedMode;
    Peer reported;
    int ok;
  };
  using P = Peer;
  // Failures are told apart by the hop that caused them: an unreachable proxy gives
  // RPROXY_ERR_CONNECT, a proxy that refuses gives RPROXY_ERR_PROXY, and a proxy that works but
  // cannot get through to the server gives RPROXY_ERR_SERVER. In mode 3 the reported address is
  // the proxy's, even when the server is at fault. Mode 4 goes through direct, HTTP and proxy and
  // reports the mode that worked; with Closed, Closed and RoutingProxy that is 3. If direct and
  // HTTP both fail and no proxy is set, the report names mode 2.
  const Case cases[] = {
      {"direct", 1, P::Echo, P::None, P::None, 0, 1, P::Echo, 1},
      {"direct, closed", 1, P::Closed, P::None, P::None, RPROXY_ERR_CONNECT, 1, P::Closed, 0},
      {"direct, no such name", 1, P::Unresolvable, P::None, P::None, RPROXY_ERR_RESOLVE, 1, P::Unresolvable, 0},
      {"HTTP", 2, P::None, P::Endpoint, P::None, 0, 2, P::Endpoint, 1},
      {"HTTP, by name", 2, P::None, P::ByName, P::None, 0, 2, P::ByName, 1},
      {"HTTP, closed", 2, P::None, P::Closed, P::None, RPROXY_ERR_CONNECT, 2, P::Closed, 0},
      {"HTTP, no such name", 2, P::None, P::Unresolvable, P::None, RPROXY_ERR_RESOLVE, 2, P::Unresolvable, 0},
      {"HTTP, refused", 2, P::None, P::RefusingEndpoint, P::None, RPROXY_ERR_SERVER, 2, P::RefusingEndpoint, 0},
      {"HTTP, port without HTTP", 2, P::None, P::Echo, P::None, RPROXY_ERR_SERVER, 2, P::Echo, 0},
      {"proxy", 3, P::None, P::Endpoint, P::Proxy, 0, 3, P::Proxy, 1},
      {"proxy, closed", 3, P::None, P::Endpoint, P::Closed, RPROXY_ERR_CONNECT, 3, P::Closed, 0},
      {"proxy, no such name", 3, P::None, P::Endpoint, P::Unresolvable, RPROXY_ERR_RESOLVE, 3, P::Unresolvable, 0},
      {"proxy refuses", 3, P::None, P::Endpoint, P::RefusingProxy, RPROXY_ERR_PROXY, 3, P::RefusingProxy, 0},
      {"proxy cannot reach the server", 3, P::None, P::Closed, P::Proxy, RPROXY_ERR_SERVER, 3, P::Proxy, 0},
      {"proxy reaches, server refuses", 3, P::None, P::RefusingEndpoint, P::Proxy, RPROXY_ERR_SERVER, 3, P::Proxy,
       0},
      {"auto, direct first", 4, P::Echo, P::Endpoint, P::None, 0, 1, P::Echo, 1},
      {"auto, then HTTP", 4, P::Closed, P::Endpoint, P::None, 0, 2, P::Endpoint, 1},
      {"auto, then proxy", 4, P::Closed, P::Closed, P::RoutingProxy, 0, 3, P::RoutingProxy, 1},
      {"auto, nothing answers", 4, P::Closed, P::Closed, P::None, RPROXY_ERR_CONNECT, 2, P::Closed, 0},
      {"auto, no such name", 4, P::Unresolvable, P::Unresolvable, P::None, RPROXY_ERR_RESOLVE, 2, P::Unresolvable,
       0},
  };
  for (const LibraryInstance* lib : kBoth) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(lib->name) + ": " + c.name);
      Recorder recorder(*lib);
      ASSERT_EQ(initInstance(*lib, {.mode = c.mode, .direct = hop(c.direct), .http = hop(c.http),
                                    .proxy = hop(c.proxy)}),
                0);
      EXPECT_EQ(lib->checkConn(), c.ok);

      auto connects = recorder.connects();
      // Even when mode 4 tries several paths, the program hears of one result, not of each
      // attempt.
      ASSERT_EQ(connects.size(), 1u);
      Hop reported = hop(c.reported);
      EXPECT_EQ(connects[0].mode, c.reportedMode);
      EXPECT_EQ(connects[0].address, reported.host);
      EXPECT_EQ(connects[0].port, reported.port);
      EXPECT_EQ(connects[0].ok, c.ok);
      auto errors = recorder.errors();
      if (c.error == 0) {
        // GoogleTest evaluates the streamed message only if the check fails, and then errors has a
        // front element.
        EXPECT_TRUE(errors.empty()) << errors.front().text;
      } else {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, c.error) << errors[0].text;
      }
      EXPECT_FALSE(recorder.logs().empty());
    }
  }
}

// A probe that is stopped returns 0 like a failed one, but reports neither a connection nor an
// error.
TEST_F(Probe, StopEndsABlockedProbePromptlyAndSilencesIt) {
  ConnectProxy silent(ConnectProxy::Options{.silent = true});
  for (const LibraryInstance* lib : kBoth) {
    SCOPED_TRACE(lib->name);
    Recorder recorder(*lib);
    ASSERT_EQ(initInstance(*lib, {.mode = 3, .http = hop(Peer::Endpoint), .proxy = {"127.0.0.1", silent.port()}}), 0);
    // The silent proxy serves both instances and keeps counting, so the wait below is for one
    // request more than before. Once that request has arrived, the probe is known to be waiting
    // for the answer, and stop hits it there.
    std::size_t before = silent.requests().size();
    auto probe = std::async(std::launch::async, [&] { return lib->checkConn(); });
    ASSERT_TRUE(silent.waitForRequests(before + 1));

    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(lib->stop(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    // The probe was waiting for the proxy for up to ten seconds.
    ASSERT_EQ(probe.wait_for(500ms), std::future_status::ready);
    EXPECT_EQ(probe.get(), 0);

    // Counted after the probe has returned; an event that arrives during the next 200 ms would
    // change the count.
    int events = recorder.events();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(recorder.events(), events);
    EXPECT_TRUE(recorder.errors().empty());
    EXPECT_TRUE(recorder.connects().empty());
  }
}

// The program may call stop from the very callback that brings the probe's result. If stop waited
// for the probe while the probe waited for the callback, neither would end; the five-second limit
// makes that visible.
TEST_F(Probe, StopFromInsideACallbackEndsTheProbe) {
  Recorder recorder(kFirst);
  ASSERT_EQ(initInstance(kFirst, {.mode = 4, .direct = hop(Peer::Closed), .http = hop(Peer::Endpoint)}), 0);
  recorder.onConnect = [] { EXPECT_EQ(kFirst.stop(), 1); };
  auto probe = std::async(std::launch::async, [] { return kFirst.checkConn(); });
  ASSERT_EQ(probe.wait_for(5s), std::future_status::ready) << "a stop inside the callback deadlocked";
  EXPECT_EQ(recorder.connects().size(), 1u);

  // The instance works again afterwards.
  recorder.onConnect = nullptr;
  // The configuration survives the stop: the probe succeeds without another init, and its report
  // is the second one.
  EXPECT_EQ(kFirst.checkConn(), 1);
  EXPECT_EQ(recorder.connects().size(), 2u);
}

// Follows the credentials through a probe in mode 3. A login given at init goes out with the first
// request; otherwise the first request has none, and the proxy's refusal leads to a prompt. An
// answer is tried once: with the wrong password there are two requests, one prompt and then the
// error, not a second prompt.
TEST_F(Probe, ProxyCredentials) {
  // alice:s3cret
  const std::string kGood = "Basic YWxpY2U6czNjcmV0";
  struct Answer {
    const char* user;
    const char* password;
  };
  struct Case {
    const char* name;
    const char* initUser;  // with proxy authentication 1 when set
    const char* initPassword;
    std::optional<Answer> prompt;  // nothing: the prompt is left unanswered
    int ok;
    std::size_t prompts;
    std::vector<std::string> authorizations;  // of each request, in order; "-" for none
  };
  const Case cases[] = {
      {"asked and answered", nullptr, nullptr, Answer{"alice", "s3cret"}, 1, 1, {"-", kGood}},
      {"asked, wrong password", nullptr, nullptr, Answer{"alice", "wrong"}, 0, 1,
       {"-", "Basic YWxpY2U6d3Jvbmc="}},
      {"asked, not answered", nullptr, nullptr, std::nullopt, 0, 1, {"-"}},
      {"given at init", "alice", "s3cret", std::nullopt, 1, 0, {kGood}},
      {"given at init, refused, then answered", "alice", "old", Answer{"alice", "s3cret"}, 1, 1,
       {"Basic YWxpY2U6b2xk", kGood}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectProxy proxy(ConnectProxy::Options{.requiredAuthorization = kGood});
    Recorder recorder(kFirst);
    // The cases share kFirst, and the second expects its first request to go without credentials
    // although the first has just signed in. This call therefore comes before each init.
    kFirst.initProxyLogin("", "", "");
    InitArgs args{.mode = 3, .http = hop(Peer::Endpoint), .proxy = {"127.0.0.1", proxy.port()}};
    if (c.initUser) {
      args.proxyUser = c.initUser;
      args.proxyPassword = c.initPassword;
      args.proxyAuth = 1;
    }
    ASSERT_EQ(initInstance(kFirst, args), 0);
    // The answer is given from inside the callback, by calling back into the library; the probe
    // then repeats its request with it. Doing nothing here leaves the prompt unanswered.
    recorder.onProxyLogin = [&](const Recorder::Login&) {
      if (c.prompt) {
        EXPECT_EQ(kFirst.initProxyLogin("127.0.0.1", c.prompt->user, c.prompt->password), 0);
      }
    };
    EXPECT_EQ(kFirst.checkConn(), c.ok);

    auto logins = recorder.logins();
    ASSERT_EQ(logins.size(), c.prompts);
    if (!logins.empty()) {
      EXPECT_EQ(logins[0].proxyName, "127.0.0.1");
      // The prompt repeats the user given at init, which is "alice" in the last case, so that the
      // program can offer the name again.
      EXPECT_EQ(logins[0].user, c.initUser ? c.initUser : "");
      EXPECT_EQ(logins[0].password, "");
    }
    std::vector<std::string> sent;
    // The requests seen by the proxy show what was really sent, and in which order; the return
    // value alone would not tell an early login from a late one.
    for (const auto& request : proxy.requests()) {
      const std::string* value = ferrolink::http::findField(request.fields, "Proxy-Authorization");
      sent.push_back(value ? *value : "-");
    }
    EXPECT_EQ(sent, c.authorizations);

    auto connects = recorder.connects();
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].ok, c.ok);
    // The checks below apply to failed probes, which must end in exactly one authentication error.
    if (c.ok) {
      EXPECT_TRUE(recorder.errors().empty());
      continue;
    }
    auto errors = recorder.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, RPROXY_ERR_PROXY_AUTH);
    EXPECT_EQ(errors[0].text, "Proxy authentication failed");
  }
}

}  // namespace
