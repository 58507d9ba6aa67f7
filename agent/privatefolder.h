#pragma once

#include <string>

// Makes `folder` (ending in '/') and its missing parents, each one made here
// mode 0700 whatever the umask, so that no other user can read or plant what
// the agent keeps there. True when the folder is there.
bool MakePrivateFolder(const std::string& folder);
