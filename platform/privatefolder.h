#pragma once

#include <string>

namespace platform {

// Makes every missing folder of `path` as its owner's alone (0700), whatever
// the umask, even one that takes the owner's own rights: each folder made is
// given its mode without having to be read, and what was made is checked
// (a folder of this user's, not a link put in its place meanwhile) before the
// next is made in it. Folders that exist keep their mode. True when `path` is
// a folder at the end.
bool makePrivateFolders(const std::string& path);

// A folder the programs keep the user's files in, as an earlier version may
// have left it, and its subfolders down to `depth` levels: each that is the
// user's own is made the owner's alone (0700), whoever else could use it
// before; a link of the user's own to such a folder stands for it. Why one
// cannot be used (another user's, a link of another user, not a folder), as
// "<folder> <why>"; empty when all can, or when the folder is not there yet.
std::string claimPrivateFolders(const std::string& folder, int depth = 0);

}  // namespace platform
