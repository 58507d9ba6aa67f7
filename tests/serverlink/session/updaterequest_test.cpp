// The update check's GET: straight to the service or through a proxy that
// wants Basic authentication, the failures that count as a failed check, and
// how the service's one-line reply is read.
#include "serverlink/session/updaterequest.h"

#include "foundation/error.h"
#include "foundation/settings.h"
#include "support/childprocess.h"
#include "support/heldport.h"
#include "support/httppeers.h"
#include "support/tunnelpeers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;
using serverlink::UpdateRequest;
using serverlink::UpdateRequestInputs;
using testsupport::BasicAuthProxy;
using testsupport::HttpResponder;
using testsupport::spinUntil;

// RunToEnd wraps this in an optional, so a request that reported failure (ok false) stays distinct
// from one that never reported at all.
struct Outcome {
  bool ok = false;
  std::string body;
};

std::string UrlOf(const testsupport::LoopbackService& service, const std::string& path = "/autoget/check.asp") {
  return "http://127.0.0.1:" + std::to_string(service.port()) + path;
}

// The account is always filled in, even when both parts are empty; the tests use empty strings for
// a user who gave none.
UpdateRequestInputs ThroughProxy(const std::string& url, int proxyPort, std::string user, std::string password) {
  UpdateRequestInputs inputs;
  inputs.url = url;
  inputs.viaProxy = true;
  inputs.proxyHost = "127.0.0.1";
  inputs.proxyPort = proxyPort;
  inputs.proxy = {std::move(user), std::move(password)};
  return inputs;
}

// Runs one request to its end; the outcome is handed over by freeing the
// request inside its own report, as the session does.
std::optional<Outcome> RunToEnd(const UpdateRequestInputs& inputs) {
  // Held by pointer so that the callback below can destroy the request while it is still
  // reporting.
  auto request = std::make_unique<UpdateRequest>(inputs);
  std::optional<Outcome> outcome;
  request->Start([&](bool ok, const std::string& body) {
    // The order is deliberate: the captures and body are used after the request is gone.
    // UpdateRequest must therefore keep the callback and the reply text alive outside itself until
    // the report returns.
    request.reset();
    outcome = Outcome{ok, body};
  });
  // The result is not checked here: on a timeout the outcome stays empty, and each caller asserts
  // has_value() before reading it.
  spinUntil([&] { return outcome.has_value(); }, 10s);
  return outcome;
}

// Gives null for a field the head does not carry, so callers check the pointer before they
// dereference it.
const std::string* Field(const ferrolink::http::RequestHead& head, const char* name) {
  return ferrolink::http::findField(head.fields, name);
}

TEST(UpdateReply, CodeAndTextFromExactlyTwoPieces) {
  // The reply must split at '$' into exactly two pieces. "7$" still counts, with an empty second
  // piece, while no dollar or two dollars leave both outputs alone. A blank reply is different: it
  // sets code 2 and a failure text.
  const struct {
    std::string reply;
    int code;
    std::string text;
  } cases[] = {
      {"1$Version 5.2 is ready", 1, "Version 5.2 is ready"},
      {"0$You have the latest version", 0, "You have the latest version"},
      {"7$", 7, ""},
      {" 1$x", 1, "x"},
      {"no dollar", -9, "before"},   // left as they were
      {"1$two$dollars", -9, "before"},
      {"", 2, "Checking quorvane update failed."},
      {" \t ", 2, "Checking quorvane update failed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // Neither -9 nor "before" is a value the reader produces for these replies, so finding them
    // afterwards proves the outputs were not written.
    int code = -9;
    std::string text = "before";
    serverlink::ReadUpdateReply(c.reply, code, text);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(text, c.text);
  }
}

TEST(UpdateReply, CodeThatIsNotANumberIsAFailure) {
  int code = 0;
  std::string text;
  // Caught by hand rather than with EXPECT_THROW because the message matters too: it quotes the
  // piece that failed to convert.
  try {
    serverlink::ReadUpdateReply("one$x", code, text);
    FAIL() << "no failure raised";
  } catch (const foundation::Error& e) {
    EXPECT_STREQ(e.what(), "'one' is not a valid integer value");
  }
  // The failed conversion must leave the caller's code as it was.
  EXPECT_EQ(code, 0);
}

TEST(UpdateProxyAccount, ByConnectionSetup) {
  TIniMngKOVE settings;
  settings.PROXY_USER = "tunnel";
  settings.PROXY_PASS = "tunnel pw";
  settings.proxyuser = "asked";
  settings.proxypass = "asked pw";
  // With Comtype 0 the PROXY_ pair is used, and only if USE_PROXY_AUTH is set. With Comtype 1 the
  // lower-case pair is used whatever that switch says. Comtype 2 gives an empty account even with
  // the switch on.
  const struct {
    int comtype, useProxyAuth;
    std::string user, password;
  } cases[] = {
      {0, 1, "tunnel", "tunnel pw"},
      {0, 0, "", ""},
      {1, 0, "asked", "asked pw"},
      {1, 1, "asked", "asked pw"},
      {2, 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.comtype) + "/" + std::to_string(c.useProxyAuth));
    settings.Comtype = c.comtype;
    settings.USE_PROXY_AUTH = c.useProxyAuth;
    const auto account = serverlink::UpdateProxyCredentials(settings);
    EXPECT_EQ(account.user, c.user);
    EXPECT_EQ(account.password, c.password);
  }
}

TEST(UpdateRequest, DirectGetGivesTheReplyAsReceived) {
  // The line end is part of the expected body: the request hands the reply over untrimmed.
  HttpResponder service("1$New version\r\n");
  UpdateRequestInputs inputs;
  inputs.url = UrlOf(service);
  const auto outcome = RunToEnd(inputs);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->ok);
  EXPECT_EQ(outcome->body, "1$New version\r\n");
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0].method, "GET");
  EXPECT_EQ(service.requests()[0].target, "/autoget/check.asp");
  EXPECT_EQ(Field(service.requests()[0], "Proxy-Authorization"), nullptr);
}

TEST(UpdateRequest, ErrorStatusAndRefusedConnectionFail) {
  // The body would read as a valid code 1 reply, so only the 404 status can make this request
  // fail.
  HttpResponder missing("1$not meant", 404);
  UpdateRequestInputs inputs;
  inputs.url = UrlOf(missing);
  auto outcome = RunToEnd(inputs);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->ok);

  const testsupport::ReservedPort closed;
  inputs.url = "http://127.0.0.1:" + std::to_string(closed.port()) + "/autoget";
  outcome = RunToEnd(inputs);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->ok);
}

TEST(UpdateRequest, ProxyThatAsksForBasicGetsTheAccount) {
  HttpResponder service("1$through the proxy");
  // The password holds a non-ASCII byte and a colon. Basic joins user and password with a colon
  // and splits at the first one, so the later colon must survive as part of the password.
  BasicAuthProxy proxy("ann", "s\xE9same:1");
  const auto outcome = RunToEnd(ThroughProxy(UrlOf(service), proxy.port(), "ann", "s\xE9same:1"));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->ok);
  EXPECT_EQ(outcome->body, "1$through the proxy");
  // The first request is refused and the repeat with the account is forwarded, which makes the two
  // heads counted below.
  EXPECT_EQ(proxy.refused(), 1) << "asked once, answered once";
  EXPECT_EQ(proxy.forwarded(), 1);
  const auto heads = proxy.requests();
  ASSERT_EQ(heads.size(), 2u);
  for (const auto& head : heads) {
    // A proxy is sent the whole URL as target, whereas the direct request above carries only the
    // path.
    EXPECT_EQ(head.target, UrlOf(service));
    ASSERT_NE(Field(head, "User-Agent"), nullptr);
    EXPECT_EQ(*Field(head, "User-Agent"), "quorvane");
    ASSERT_NE(Field(head, "Proxy-Connection"), nullptr);
    EXPECT_EQ(*Field(head, "Proxy-Connection"), "Keep-Alive");
  }
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST(UpdateRequest, RefusedProxyAccountIsTriedOnceAndFails) {
  // A wrong account costs two refusals, the first request and one retry. With an empty account
  // there is nothing to retry with, so it stops after one.
  const struct {
    std::string user, password;
    int refusals;
  } cases[] = {{"ann", "wrong", 2}, {"", "", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("user '" + c.user + "'");
    HttpResponder service("1$never seen");
    BasicAuthProxy proxy("ann", "right");
    const auto outcome = RunToEnd(ThroughProxy(UrlOf(service), proxy.port(), c.user, c.password));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(proxy.refused(), c.refusals);
    EXPECT_EQ(proxy.forwarded(), 0);
    EXPECT_TRUE(service.requests().empty());
  }
}

TEST(UpdateRequest, BasicIsNotUsedWhenTheProxyAlsoOffersNtlm) {
  HttpResponder service("1$never seen");
  // The account is right for Basic, so a client that fell back to Basic would be forwarded. A
  // count of 0 and an NTLM answer in the second head show that it did not.
  BasicAuthProxy proxy("ann", "right", {"NTLM", "Basic realm=\"quorvane proxy\""});
  const auto outcome = RunToEnd(ThroughProxy(UrlOf(service), proxy.port(), "ann", "right"));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->ok);
  EXPECT_EQ(proxy.forwarded(), 0);
  const auto heads = proxy.requests();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(Field(heads[0], "Proxy-Authorization"), nullptr);
  ASSERT_NE(Field(heads[1], "Proxy-Authorization"), nullptr);
  EXPECT_TRUE(Field(heads[1], "Proxy-Authorization")->starts_with("NTLM ")) << *Field(heads[1], "Proxy-Authorization");
}

TEST(UpdateRequest, RequestFreedWhileRunningReportsNothing) {
  // A proxy that reads the request and never answers.
  testsupport::ConnectProxy::Options options;
  options.silent = true;
  testsupport::ConnectProxy silent(options);
  auto request = std::make_unique<UpdateRequest>(ThroughProxy("http://127.0.0.1:1/autoget", silent.port(), "", ""));
  int reports = 0;
  request->Start([&](bool, const std::string&) { ++reports; });
  // Waits until the proxy has the request, so that the reset below cuts off one that is truly
  // under way.
  ASSERT_TRUE(spinUntil([&] { return !silent.requests().empty(); }));
  EXPECT_TRUE(request->Running());
  request.reset();
  // The condition is never true, so this spins for the full 200 ms and gives a late report the
  // chance to show up in the count.
  spinUntil([] { return false; }, 200ms);
  EXPECT_EQ(reports, 0);
}

}  // namespace
