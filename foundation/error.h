#pragma once

#include <stdexcept>
#include <string>

namespace foundation {

// What decoders and other failing routines raise; its text is the one the
// caller logs, so it carries the program's own wording.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace foundation
