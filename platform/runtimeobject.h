#pragma once

#include <string>

namespace platform {

// The file in the runtime folder that stands for a named system object (a named
// lock, a window class). The Windows namespace prefix "Global\" or "Local\" is
// dropped, since one user's programs share one folder; every other byte but
// letters, digits, '_' and '-' is written as %XX, so a name can neither leave
// the folder nor collide with another name. Empty when the name is empty or the
// runtime folder cannot be used.
//   runtimeObjectPath("Global\\XJQ_SPK", ".lock") -> "<runtime folder>XJQ_SPK.lock"
std::string runtimeObjectPath(const std::string& name, const std::string& extension);

}  // namespace platform
