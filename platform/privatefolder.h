#pragma once

#include <string>

namespace platform {

// Makes every missing folder of `path` as its owner's alone (0700), whatever
// the umask: each folder made is given its mode before the next is made in it.
// Folders that exist keep their mode. True when `path` is a folder at the end.
bool makePrivateFolders(const std::string& path);

}  // namespace platform
