#include "serverlink/transport/fatallog.h"

#include <cstdio>

namespace serverlink {
namespace {

std::function<void(const std::string&)>& sink() {
  static std::function<void(const std::string&)> s;
  return s;
}

}  // namespace

void transportFatal(const std::string& line) {
  if (sink()) {
    sink()(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

void transportFatalBanner(const std::string& text) {
  const std::string rule(45, '#');
  for (int i = 0; i < 4; ++i) transportFatal(" ");
  transportFatal(rule);
  transportFatal("####### TSocketStatus Security shield #######");
  transportFatal(rule);
  transportFatal("A fatal error is occured in class TSocketStatus!");
  transportFatal(text);
  for (int i = 0; i < 4; ++i) transportFatal(" ");
}

void setTransportFatalSink(std::function<void(const std::string&)> s) { sink() = std::move(s); }

}  // namespace serverlink
