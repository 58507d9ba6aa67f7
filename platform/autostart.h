#pragma once

#include <string>

// The desktop's autostart entries (the XDG autostart folder): a program that
// starts with the user's session, under a name of its own.
namespace platform {

// $XDG_CONFIG_HOME/autostart/, else ~/.config/autostart/.
std::string autostartFolder();

// The program that the entry `<name>.desktop` starts; empty when the entry is
// missing, unreadable or starts nothing.
std::string autostartProgram(const std::string& name);

// Writes the entry, the program quoted so that no character of its path acts
// on the command line: 0644 whatever the umask, or the mode the entry had
// less others' right to write it, as one of the user's own files (a folder
// others can write is refused). A link of the user's own at the entry is
// written through (a dotfile manager's). Raises ProfileError
// (platform/profile.h) on failure.
void setAutostartProgram(const std::string& name, const std::string& program);

// Removes the entry; a missing one is no error.
void removeAutostart(const std::string& name);

}  // namespace platform
