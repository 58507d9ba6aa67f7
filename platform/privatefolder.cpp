#include "platform/privatefolder.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The folder just made, through a descriptor of it, so a link put in its place
// meanwhile is not followed.
bool makePrivate(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return done;
}

}  // namespace

bool makePrivateFolders(const std::string& path) {
  if (path.empty()) return false;
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string folder = path.substr(0, end);
    if (::mkdir(folder.c_str(), 0700) == 0) {
      if (!makePrivate(folder)) return false;
    } else if (errno != EEXIST) {
      return false;
    }
    if (end == std::string::npos || end + 1 == path.size()) break;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
