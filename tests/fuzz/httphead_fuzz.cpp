// The HTTP heads that open a tunnel: the answer a proxy or the server's HTTP
// port sends to the agent's CONNECT, the CONNECT the server reads, and the
// host:port it names. The input is the byte stream as it arrives.
#include "ferrolink/httphead.h"
#include "support/fuzzcheck.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace ferrolink::http;

constexpr std::string_view kEnd = "\r\n\r\n";

bool wellFormed(const Fields& fields) {
  for (const Field& f : fields)
    if (f.name.empty() || f.name.find_first_of(": \t") != std::string::npos || f.value != detail::trimmed(f.value))
      return false;
  return true;
}

bool sameFields(const Fields& a, const Fields& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].value != b[i].value) return false;
  return true;
}

// The head ends at the first blank line, which it includes.
std::string_view cutHead(std::string_view stream) {
  const std::size_t length = headLength(stream);
  const std::size_t end = stream.find(kEnd);
  FUZZ_CHECK(length == (end == std::string_view::npos ? 0 : end + kEnd.size()));
  return stream.substr(0, length);
}

// A parsed answer, written again by the server's writer, reads back the same.
void readResponse(std::string_view head) {
  const auto response = parseResponseHead(head);
  if (!response) return;
  FUZZ_CHECK(response->version.starts_with("HTTP/1.") && response->version.size() == 8);
  FUZZ_CHECK(response->status >= 0 && response->status <= 999);
  FUZZ_CHECK(wellFormed(response->fields));
  if (response->status < 100) return;  // the writer writes three-digit codes only
  const auto again = parseResponseHead(responseHead(response->status, response->reason, response->fields));
  FUZZ_CHECK(again && again->status == response->status && again->reason == response->reason &&
             sameFields(again->fields, response->fields));
}

void readRequest(std::string_view head) {
  const auto request = parseRequestHead(head);
  if (!request) return;
  FUZZ_CHECK(!request->method.empty() && request->method.find(' ') == std::string::npos);
  FUZZ_CHECK(!request->target.empty() && request->target.find(' ') == std::string::npos);
  FUZZ_CHECK(request->version.starts_with("HTTP/1."));
  FUZZ_CHECK(wellFormed(request->fields));
  if (const std::string* host = findField(request->fields, "host")) FUZZ_CHECK(findField(request->fields, "HOST") == host);
}

// What the server reads from a target is what the agent writes for it. A host
// that holds a bracket itself ("[[x]:1" reads as "[x") is no name or address
// and has no written form.
void readAuthority(std::string_view text) {
  const auto read = parseAuthority(text);
  if (!read) return;
  FUZZ_CHECK(read->port >= 1 && read->port <= 65535 && !read->host.empty());
  if (read->host.find_first_of("[]") != std::string::npos) return;
  const auto again = parseAuthority(authority(read->host, read->port));
  FUZZ_CHECK(again && again->host == read->host && again->port == read->port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string stream = fuzzsupport::text(data, size);
  const std::string_view head = cutHead(stream);
  readResponse(head.empty() ? std::string_view(stream) : head);
  readRequest(head.empty() ? std::string_view(stream) : head);
  if (const auto request = parseRequestHead(head)) readAuthority(request->target);
  readAuthority(std::string_view(stream).substr(0, stream.find('\r')));
  return 0;
}
