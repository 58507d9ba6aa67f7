#pragma once

#include <string>

namespace serverlink {

// Every fault of the socket layer goes through here to the fatal log, one
// entry per call.
void transportFatal(const std::string& line);

// The channel's thirteen-line banner around `text`.
void transportFatalBanner(const std::string& text);

}  // namespace serverlink
