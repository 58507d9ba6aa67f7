/*
 * Writes socket-layer faults to the fatal log; the banner goes out line by line through the
 * single-entry call.
 */
#include "serverlink/transport/fatallog.h"

#include "foundation/syslog.h"

namespace serverlink {

void transportFatal(const std::string& line) { LOG_Fatal(line); }

void transportFatalBanner(const std::string& text) {
  const std::string rule(45, '#');
  // Four blanks, three heading lines, two message lines and four blanks make the thirteen.
  for (int i = 0; i < 4; ++i) transportFatal(" ");
  transportFatal(rule);
  transportFatal("####### TSocketStatus Security shield #######");
  transportFatal(rule);
  transportFatal("A fatal error is occured in class TSocketStatus!");
  transportFatal(text);
  for (int i = 0; i < 4; ++i) transportFatal(" ");
}

}  // namespace serverlink
