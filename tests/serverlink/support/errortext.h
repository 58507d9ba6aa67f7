#pragma once

#include "foundation/error.h"

#include <functional>
#include <string>

namespace testsupport {

// The text of the foundation::Error that `action` raises, or "no error".
inline std::string ErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const foundation::Error& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace testsupport
