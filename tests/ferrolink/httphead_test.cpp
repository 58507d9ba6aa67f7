/*
 * Tests the building and parsing of HTTP/1.x heads for CONNECT tunnels, on strings alone and
 * without a socket. Requests built by connectRequest are compared byte by byte and also fed back
 * through parseRequestHead and parseAuthority, so both directions must agree. The remaining tests
 * use tables of accepted and refused input, where a refused head or authority gives an empty
 * result rather than a partial one.
 */
#include "ferrolink/httphead.h"

#include <gtest/gtest.h>

namespace {

namespace http = ferrolink::http;

TEST(HttpHead, ConnectRequestBytes) {
  EXPECT_EQ(http::connectRequest("server.example", 443, {{"User-Agent", "Ferrolink/1.0.0"}}),
            "CONNECT server.example:443 HTTP/1.1\r\n"
            "Host: server.example:443\r\n"
            "User-Agent: Ferrolink/1.0.0\r\n"
            "\r\n");
  // The caller passes a bare IPv6 address; the brackets are added in both places, since its colons
  // could not be told from the one before the port.
  EXPECT_EQ(http::connectRequest("::1", 8080), "CONNECT [::1]:8080 HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n");
  EXPECT_EQ(http::responseHead(200, "Connection established"), "HTTP/1.1 200 Connection established\r\n\r\n");
}

TEST(HttpHead, ServerReadsWhatTheClientBuilds) {
  auto request = http::parseRequestHead(
      http::connectRequest("10.0.0.5", 8443, {{"Proxy-Authorization", "Basic YTpi"}}));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "CONNECT");
  EXPECT_EQ(request->target, "10.0.0.5:8443");
  EXPECT_EQ(request->version, "HTTP/1.1");
  // Field names are matched without regard to case, and a missing field gives a null pointer, so
  // the pointer is checked before it is read.
  ASSERT_NE(http::findField(request->fields, "proxy-AUTHORIZATION"), nullptr);
  EXPECT_EQ(*http::findField(request->fields, "proxy-AUTHORIZATION"), "Basic YTpi");
  EXPECT_EQ(http::findField(request->fields, "Content-Length"), nullptr);

  auto target = http::parseAuthority(request->target);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->host, "10.0.0.5");
  EXPECT_EQ(target->port, 8443);
}

TEST(HttpHead, ResponseHeads) {
  struct Case {
    const char* head;
    int status;  // 0: not a response
    const char* reason;
  };
  // A status needs exactly three digits, followed by a space or the end of the line: "502" alone
  // passes with an empty reason, while "20 OK" and "200OK" fail. One bad field, a folded line or a
  // missing blank line refuses the whole head.
  const Case cases[] = {
      {"HTTP/1.1 200 Connection established\r\n\r\n", 200, "Connection established"},
      {"HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate:  Basic realm=\"x\" \r\n\r\n", 407,
       "Proxy Authentication Required"},
      {"HTTP/1.1 502\r\n\r\n", 502, ""},
      {"HTTP/1.1 20 OK\r\n\r\n", 0, ""},
      {"HTTP/1.1 200OK\r\n\r\n", 0, ""},
      {"HTTP/2 200 OK\r\n\r\n", 0, ""},
      // A peer that only echoes what it was sent.
      {"CONNECT h:1 HTTP/1.1\r\nHost: h:1\r\n\r\n", 0, ""},
      {"HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", 0, ""},
      {"HTTP/1.1 200 OK\r\nA: b\r\n folded\r\n\r\n", 0, ""},
      {"HTTP/1.1 200 OK\r\n", 0, ""},
  };
  for (const Case& c : cases) {
    auto response = http::parseResponseHead(c.head);
    if (c.status == 0) {
      EXPECT_FALSE(response) << c.head;
      continue;
    }
    ASSERT_TRUE(response) << c.head;
    EXPECT_EQ(response->status, c.status) << c.head;
    EXPECT_EQ(response->reason, c.reason) << c.head;
  }
  auto challenge = http::parseResponseHead(cases[1].head);
  ASSERT_TRUE(challenge);
  // The head has two spaces before this value and one after it; parsing trims both ends.
  EXPECT_EQ(*http::findField(challenge->fields, "proxy-authenticate"), "Basic realm=\"x\"");
}

TEST(HttpHead, MalformedRequests) {
  // In turn: no target or version, two spaces before the version, a protocol other than HTTP, a
  // leading space, and a field whose only colon comes after a space in the name.
  for (const char* head : {"CONNECT\r\n\r\n", "CONNECT h:1  HTTP/1.1\r\n\r\n", "CONNECT h:1 FTP/1.0\r\n\r\n",
                           " CONNECT h:1 HTTP/1.1\r\n\r\n", "CONNECT h:1 HTTP/1.1\r\nHost h:1\r\n\r\n"})
    EXPECT_FALSE(http::parseRequestHead(head)) << head;
}

TEST(HttpHead, HeadLengthStopsAtTheBlankLine) {
  // The status line has 15 characters and the two line ends add 4, which gives 19. The second
  // blank line belongs to the data after the head and must not count.
  EXPECT_EQ(http::headLength("HTTP/1.1 200 OK\r\n\r\nHELLO\r\n\r\n"), 19u);
  // Zero means that the head is not complete yet, here for want of the final line feed.
  EXPECT_EQ(http::headLength("HTTP/1.1 200 OK\r\n\r"), 0u);
}

TEST(HttpHead, Authorities) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
  };
  // A port is required and must lie between 1 and 65535, with digits only. An IPv6 host needs its
  // brackets, which are removed from the result: "::1:80" is refused because its last colon is
  // ambiguous.
  const Case cases[] = {
      {"server:80", "server", 80},   {"[::1]:8080", "::1", 8080}, {"server", nullptr, 0},
      {"server:0", nullptr, 0},      {"server:65536", nullptr, 0}, {"::1:80", nullptr, 0},
      {"server:8x", nullptr, 0},     {":80", nullptr, 0},          {"[]:80", nullptr, 0},
  };
  for (const Case& c : cases) {
    auto authority = http::parseAuthority(c.text);
    if (!c.host) {
      EXPECT_FALSE(authority) << c.text;
      continue;
    }
    ASSERT_TRUE(authority) << c.text;
    EXPECT_EQ(authority->host, c.host);
    EXPECT_EQ(authority->port, c.port);
  }
}

}  // namespace
