#pragma once

#include <string>

// The two system calls every lock file here goes through.
namespace platform {

// Opens `path` under the rule of the user's own files (openOwnFile): never
// through a link that is not the user's own, never inherited by a child,
// created with the owner's rights alone. -1 with errno on failure; where the
// rule refused what stands there, errno is EPERM and `refusal`, when given,
// says why.
int openLockFile(const std::string& path, int flags, std::string* refusal = nullptr);

// An flock `operation` (LOCK_EX or LOCK_SH) that never waits; false with
// errno (EWOULDBLOCK when another holds it) on failure.
bool tryLock(int fd, int operation);

}  // namespace platform
