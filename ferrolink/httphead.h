#pragma once

// The HTTP heads that open a tunnel: the CONNECT request sent to a proxy and to
// the server's HTTP port, and the status line that answers it. Header only, so
// the server builds the same heads without linking the tunnel library.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/gcc12restrict.h"

namespace ferrolink::http {

// A peer that sends more than this without ending its head is not speaking HTTP.
inline constexpr std::size_t kMaxHeadSize = 8192;

struct Field {
  std::string name;
  std::string value;
};
using Fields = std::vector<Field>;

struct RequestHead {
  std::string method;
  std::string target;
  std::string version;
  Fields fields;
};

struct ResponseHead {
  std::string version;
  int status = 0;
  std::string reason;
  Fields fields;
};

namespace detail {

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

inline std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Splits the head into its first line and its fields; false when a line is not
// "name: value" or the head does not end in an empty line.
inline bool splitHead(std::string_view head, std::string_view& firstLine, Fields& fields) {
  constexpr std::string_view kEnd = "\r\n\r\n";
  if (head.size() < kEnd.size() || head.substr(head.size() - kEnd.size()) != kEnd) return false;
  head.remove_suffix(2);
  std::size_t eol = head.find("\r\n");
  firstLine = head.substr(0, eol);
  head.remove_prefix(eol + 2);
  while (!head.empty()) {
    eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    head.remove_prefix(eol + 2);
    std::size_t colon = line.find(':');
    // A line starting with a blank would continue the previous one: obsolete, refused.
    if (colon == std::string_view::npos || colon == 0 || line.front() == ' ' || line.front() == '\t')
      return false;
    std::string_view name = line.substr(0, colon);
    if (name.find_first_of(" \t") != std::string_view::npos) return false;
    fields.push_back({std::string(name), std::string(trimmed(line.substr(colon + 1)))});
  }
  return true;
}

inline std::string join(std::string_view firstLine, const Fields& fields) {
  std::string head(firstLine);
  head += "\r\n";
  for (const Field& f : fields) head += f.name + ": " + f.value + "\r\n";
  head += "\r\n";
  return head;
}

}  // namespace detail

// The length of the head at the start of `bytes`, blank line included; 0 while
// it is incomplete.
inline std::size_t headLength(std::string_view bytes) {
  std::size_t end = bytes.find("\r\n\r\n");
  return end == std::string_view::npos ? 0 : end + 4;
}

// The value of the first field of that name, compared ignoring case.
inline const std::string* findField(const Fields& fields, std::string_view name) {
  for (const Field& f : fields)
    if (detail::sameName(f.name, name)) return &f.value;
  return nullptr;
}

// "host:port", an IPv6 literal in brackets.
inline std::string authority(std::string_view host, int port) {
  GCC12_STRING_REPLACE_BEGIN
  std::string text = host.find(':') != std::string_view::npos ? "[" + std::string(host) + "]" : std::string(host);
  GCC12_STRING_REPLACE_END
  return text + ":" + std::to_string(port);
}

struct Authority {
  std::string host;
  int port = 0;
};

// Reads "host:port" or "[v6]:port"; nothing for a missing or invalid port.
inline std::optional<Authority> parseAuthority(std::string_view text) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view host = text.substr(0, colon), digits = text.substr(colon + 1);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return std::nullopt;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return Authority{std::string(host), port};
}

// The CONNECT request for host:port, with a Host field and then `extra`.
inline std::string connectRequest(std::string_view host, int port, const Fields& extra = {}) {
  std::string target = authority(host, port);
  Fields fields{{"Host", target}};
  fields.insert(fields.end(), extra.begin(), extra.end());
  return detail::join("CONNECT " + target + " HTTP/1.1", fields);
}

inline std::string responseHead(int status, std::string_view reason, const Fields& fields = {}) {
  return detail::join("HTTP/1.1 " + std::to_string(status) + " " + std::string(reason), fields);
}

// A whole head as headLength measures it; nothing when it is not a request.
inline std::optional<RequestHead> parseRequestHead(std::string_view head) {
  std::string_view line;
  RequestHead request;
  if (!detail::splitHead(head, line, request.fields)) return std::nullopt;
  std::size_t a = line.find(' '), b = a == std::string_view::npos ? a : line.find(' ', a + 1);
  if (b == std::string_view::npos || a == 0 || b == a + 1) return std::nullopt;
  request.method = line.substr(0, a);
  request.target = line.substr(a + 1, b - a - 1);
  request.version = line.substr(b + 1);
  if (request.version.rfind("HTTP/1.", 0) != 0 || request.target.find(' ') != std::string::npos)
    return std::nullopt;
  return request;
}

// A whole head as headLength measures it; nothing when it is not a response.
inline std::optional<ResponseHead> parseResponseHead(std::string_view head) {
  std::string_view line;
  ResponseHead response;
  if (!detail::splitHead(head, line, response.fields)) return std::nullopt;
  if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[8] != ' ') return std::nullopt;
  std::string_view code = line.substr(9, 3);
  for (char c : code)
    if (c < '0' || c > '9') return std::nullopt;
  if (line.size() > 12 && line[12] != ' ') return std::nullopt;
  response.version = line.substr(0, 8);
  response.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  response.reason = line.size() > 13 ? line.substr(13) : std::string_view();
  return response;
}

}  // namespace ferrolink::http
