#pragma once

#include <string>

// The two system calls every lock file here goes through.
namespace platform {

// Opens `path` without following a link at its end, never inherited by a
// child, created with the owner's rights alone; -1 with errno on failure.
int openLockFile(const std::string& path, int flags);

// An flock `operation` (LOCK_EX or LOCK_SH) that never waits; false with
// errno (EWOULDBLOCK when another holds it) on failure.
bool tryLock(int fd, int operation);

}  // namespace platform
