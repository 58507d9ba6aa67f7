/*
 * Redirects the fatal log into a temporary folder through an environment variable and splits what
 * was written there into entry texts.
 */
#include "support/fatallogwatch.h"

namespace serverlink::fixture {

FatalLogWatch::FatalLogWatch() : env_("QUORVANE_DATA_ROOT", root_.path()) {}

std::vector<std::string> FatalLogWatch::texts() const {
  const std::string log = root_.read("quorvane/quorvane_service_fatal.txt");
  std::vector<std::string> out;
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    // The text starts 3 characters after the stamp's end mark; a line without the mark is kept
    // whole.
    const std::size_t stamp = line.find("]: ");
    out.push_back(stamp == std::string::npos ? line : line.substr(stamp + 3));
    at = end + 2;
  }
  return out;
}

}  // namespace serverlink::fixture
