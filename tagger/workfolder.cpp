#include "tagger/workfolder.h"

#include "platform/foldertree.h"
#include "platform/lockfile.h"
#include "platform/ownfile.h"
#include "platform/process.h"

#include <QFile>

#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tagger {
namespace {

constexpr std::size_t kUniquePart = 6;  // the XXXXXX mkdtemp fills in

bool isWorkFolderName(std::string_view name) {
  const std::string_view prefix = WorkFolder::kPrefix;
  if (name.size() != prefix.size() + kUniquePart || !name.starts_with(prefix)) return false;
  for (const char c : name.substr(prefix.size()))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// The process number the lock file holds; 0 when it holds none.
pid_t recordedOwner(int lock) {
  char text[16] = {};
  const ssize_t n = ::pread(lock, text, sizeof text - 1, 0);
  if (n < 2 || text[n - 1] != '\n') return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return end == text + n - 1 && pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool ownPrivateFolder(int folder) {
  struct stat st {};
  return ::fstat(folder, &st) == 0 && platform::keptFolderRefusal(st).empty();
}

// The lock file of a tagger that is gone, locked now by the caller; -1 when
// the folder is not one to remove.
int takeAbandonedLock(int folder) {
  platform::OwnFile lock = platform::openOwnFileAt(folder, WorkFolder::kLockName, O_RDONLY);
  // Locked first, then read: a tagger writes its number while it holds the lock.
  if (lock.isOpen() && platform::tryLock(lock.descriptor(), LOCK_EX)) {
    const pid_t owner = recordedOwner(lock.descriptor());
    if (owner != 0 && !platform::processExists(owner)) return lock.release();
  }
  return -1;
}

}  // namespace

WorkFolder::WorkFolder(const QString& parent) {
  std::string pattern = QFile::encodeName(parent).toStdString() + "/" + kPrefix + std::string(kUniquePart, 'X');
  if (!::mkdtemp(pattern.data())) return;
  // mkdtemp's 0700 is less the umask, which may take the owner's own rights.
  if (::fchmodat(AT_FDCWD, pattern.c_str(), 0700, AT_SYMLINK_NOFOLLOW) != 0) {
    ::rmdir(pattern.c_str());
    return;
  }
  path_ = pattern;
  const int lock = platform::openLockFile(path_ + "/" + kLockName, O_RDWR | O_CREAT | O_EXCL);
  if (lock >= 0) {
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    const std::string owner = std::to_string(::getpid()) + "\n";
    if (platform::writeAll(lock, owner)) lock_ = lock;
    else ::close(lock);
  }
  if (lock_ < 0) platform::removeFolderTree(path_);
}

WorkFolder::~WorkFolder() {
  if (lock_ < 0) return;
  // Held until the folder has gone, so that no other tagger takes it for abandoned meanwhile.
  platform::removeFolderTree(path_);
  ::close(lock_);
}

QString WorkFolder::path() const { return QFile::decodeName(path_.c_str()); }

QString WorkFolder::filePath(const QString& name) const { return path() + QLatin1Char('/') + name; }

void removeAbandonedWorkFolders(const QString& parent) {
  const int listed = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
  if (!listing) {
    if (listed >= 0) ::close(listed);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (!isWorkFolderName(entry->d_name)) continue;
    const int folder = ::openat(listed, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    const int lock = ownPrivateFolder(folder) ? takeAbandonedLock(folder) : -1;
    if (lock >= 0) {
      struct stat opened {}, named {};
      // Only the folder that was judged goes, not one put under its name since.
      if (platform::removeFolderContents(folder) && ::fstat(folder, &opened) == 0 &&
          ::fstatat(listed, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_ino == named.st_ino &&
          opened.st_dev == named.st_dev)
        ::unlinkat(listed, entry->d_name, AT_REMOVEDIR);
      ::close(lock);
    }
    ::close(folder);
  }
  ::closedir(listing);
}

}  // namespace tagger
