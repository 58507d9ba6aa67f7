#include "platform/partialfile.h"

#include "platform/process.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::string_view kMarker = ".quorvane-partial-";
// The random part of a temporary's name: 64 bits, in lower-case hexadecimal.
constexpr std::size_t kRandomDigits = 16;

std::string errnoText(const std::string& what, const std::string& path, int error = errno) {
  return what + " [" + path + "]: " + std::strerror(error);
}

std::string randomPart() {
  unsigned char bytes[kRandomDigits / 2];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw FileWriteError(std::string("no random numbers: ") + std::strerror(errno));
    got += static_cast<std::size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char b : bytes) text += {kHex[b >> 4], kHex[b & 0xF]};
  return text;
}

// ".<name>.quorvane-partial-<pid>-<random>", the name cut so that the whole
// fits the longest name a folder takes.
std::string partialName(std::string_view name) {
  const std::string tail = std::string(kMarker) + std::to_string(::getpid()) + "-" + randomPart();
  return "." + std::string(name.substr(0, NAME_MAX - 1 - tail.size())) + tail;
}

bool allOf(std::string_view s, std::string_view characters, std::size_t longest) {
  return !s.empty() && s.size() <= longest && s.find_first_not_of(characters) == std::string_view::npos;
}

// The writer's process number when `name` is one of PartialFile's, else 0.
// The part after the number is the random one, or the counter that versions
// before the random part put there, which is a hexadecimal number too.
pid_t writerOf(std::string_view name) {
  const std::size_t marker = name.rfind(kMarker);
  if (name.empty() || name[0] != '.' || marker == std::string_view::npos || marker < 2) return 0;
  const std::string_view numbers = name.substr(marker + kMarker.size());
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos || !allOf(numbers.substr(0, dash), "0123456789", 10) ||
      !allOf(numbers.substr(dash + 1), "0123456789abcdef", kRandomDigits))
    return 0;
  const long pid = std::stol(std::string(numbers.substr(0, dash)));
  return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// The umask, read without changing it, as another thread may be creating a
// file meanwhile; where the kernel does not tell it, the strictest is taken.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
  }
  return 077;
}

// A writer takes its lock the moment after it creates the file; a live
// process of that number is therefore taken for the writer, even unlocked.
void removeIfAbandoned(int folder, const char* name, pid_t writer) {
  if (processExists(writer)) return;
  OwnFile file = openOwnFileAt(folder, name, O_RDONLY);
  struct stat named {};
  if (file.isOpen() && ::flock(file.descriptor(), LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == file.status().st_dev &&
      named.st_ino == file.status().st_ino)
    ::unlinkat(folder, name, 0);
}  // closing the file lets the lock go

void sweep(int folder, const std::string& path, int depth, bool throughLinks);

// Writes through a link leave their temporaries beside the file it names.
void sweepBesideLinked(const std::string& link) {
  const OwnName named = findOwnName(link, FilePlace::Chosen);
  if (!named.usable() || !named.throughLink()) return;
  const int folder = ::openat(named.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) sweep(folder, named.folderPath(), 0, false);
}

void sweep(int folder, const std::string& path, int depth, bool throughLinks) {
  DIR* listing = ::fdopendir(folder);  // takes the descriptor
  if (!listing) {
    ::close(folder);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (const pid_t writer = writerOf(name)) {
      removeIfAbandoned(::dirfd(listing), entry->d_name, writer);
      continue;
    }
    if (throughLinks && (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)) sweepBesideLinked(path + entry->d_name);
    if (depth > 0 && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) {
      const int sub = ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) sweep(sub, path + entry->d_name + "/", depth - 1, throughLinks);
    }
  }
  ::closedir(listing);
}

}  // namespace

PartialFile::PartialFile(const std::string& target, mode_t newFileMode, FileContent content, FilePlace place)
    : replaced_(findOwnName(target, place)), newFileMode_(newFileMode), content_(content) {
  if (!replaced_.refusal().empty()) throw FileWriteError(target + " " + replaced_.refusal());
  if (!replaced_.usable()) throw FileWriteError(errnoText("cannot write", target, replaced_.error()));
  for (int attempt = 0; attempt < 10 && fd_ < 0; ++attempt) {
    partialName_ = partialName(replaced_.name());
    fd_ = ::openat(replaced_.folder(), partialName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  partial_ = replaced_.folderPath() + partialName_;
  if (fd_ < 0) throw FileWriteError(errnoText("cannot create a file beside", replaced_.path()));
  // Where locks are not kept the process number alone tells that it is alive.
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

PartialFile::~PartialFile() {
  if (fd_ < 0) return;
  ::unlinkat(replaced_.folder(), partialName_.c_str(), 0);
  ::close(fd_);
}

void PartialFile::write(std::string_view bytes) {
  if (!writeAll(fd_, bytes)) throw FileWriteError(errnoText("cannot write", partial_));
}

// The mode of the file as it stands now, not as it stood when the write began.
mode_t PartialFile::finalMode() const {
  struct stat existing {};
  const bool exists = ::fstatat(replaced_.folder(), replaced_.name().c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(existing.st_mode))
    throw FileWriteError(replaced_.path() + " became something else than a regular file while it was written");
  switch (content_) {
    case FileContent::Secret: return 0600;
    case FileContent::Public: return exists ? existing.st_mode & 07755 : 0644;
    case FileContent::Plain: break;
  }
  return exists ? existing.st_mode & 07777 : newFileMode_ & 07777 & ~currentUmask();
}

void PartialFile::commit(struct stat* written) {
  if (::fchmod(fd_, finalMode()) != 0) throw FileWriteError(errnoText("cannot give its mode to", partial_));
  if (::fsync(fd_) != 0) throw FileWriteError(errnoText("cannot flush", partial_));
  if (written && ::fstat(fd_, written) != 0) throw FileWriteError(errnoText("cannot look at", partial_));
  // Closed first, as a failing close is a failed write; a live writer's
  // partial is safe from the sweep by its process number alone.
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  const int folder = replaced_.folder();
  if (!closed || ::renameat(folder, partialName_.c_str(), folder, replaced_.name().c_str()) != 0) {
    const std::string message = errnoText(closed ? "cannot replace" : "cannot close", replaced_.path());
    ::unlinkat(folder, partialName_.c_str(), 0);
    throw FileWriteError(message);
  }
}

void removeInterruptedWrites(const std::string& folder, int depth) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) sweep(fd, folder.empty() || folder.back() == '/' ? folder : folder + "/", depth, true);
}

}  // namespace platform
