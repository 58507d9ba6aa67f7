#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// A second local user, for the tests of what another user can do to the
// user's files: the tests run as root, and act as the user `cloudsdk`.
namespace testsupport {

inline constexpr uid_t kOtherUser = 1000;

// Why no process can be run as the other user here; empty when one can.
std::string otherUserUnavailable();

// Runs the program as the other user, without groups, under `umask`; its exit
// code, or -1 when it did not end by itself. `output`, when given, receives
// the lines it wrote, each ended by '\n'.
int runAsOtherUser(const std::vector<std::string>& command, mode_t umask = 022, std::string* output = nullptr);

// Whether a process of the other user could open `path` for reading, or for
// appending (which leaves the file's bytes as they are).
bool otherUserCanRead(const std::string& path);
bool otherUserCanWrite(const std::string& path);

// Gives `path` to the other user; a link itself, not what it names.
void giveToOtherUser(const std::string& path);

}  // namespace testsupport
