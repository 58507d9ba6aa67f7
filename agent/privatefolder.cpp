/*
 * Creates the folders of a path from the top down, then lets a final stat decide whether the
 * result is a folder.
 */
#include "agent/privatefolder.h"

#include <cerrno>

#include <sys/stat.h>

bool MakePrivateFolder(const std::string& folder) {
  constexpr mode_t kPrivate = 0700;
  // The search starts at 1 to skip a root slash: "/a/b/" makes "/a", then "/a/b". Folders that
  // exist already keep their mode.
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), kPrivate) == 0) {
      // The umask may have taken the owner's own bits.
      if (::chmod(part.c_str(), kPrivate) != 0) return false;
    } else if (errno != EEXIST) {
      return false;
    }
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
