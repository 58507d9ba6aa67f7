#pragma once

#include <string>

// Removal of a folder the program made, with all it holds. A link inside is
// removed as a link, never followed, and a file system mounted inside is left
// as it is, with the folders that lead to it: nothing outside the tree goes.
namespace platform {

// Empties the folder open as `folder` (a descriptor of it, kept open). True
// when nothing is left in it.
bool removeFolderContents(int folder);

// Removes `path` and everything in it; false when something had to stay. A
// link at `path` itself is not followed and stays.
bool removeFolderTree(const std::string& path);

}  // namespace platform
