#pragma once

#include <functional>
#include <string>

namespace serverlink {

// Every fault of the socket layer goes through here to the fatal log, one line
// per call.
void transportFatal(const std::string& line);

// The channel's thirteen-line banner around `text`.
void transportFatalBanner(const std::string& text);

// Tests watch the lines; an empty function restores the fatal log.
void setTransportFatalSink(std::function<void(const std::string&)> sink);

}  // namespace serverlink
