#include "platform/logfile.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

AppendFile AppendFile::refused(std::string why) {
  AppendFile file;
  file.refusal_ = std::move(why);
  return file;
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

AppendFile::AppendFile(AppendFile&& other) noexcept : fd_(other.fd_), refusal_(std::move(other.refusal_)) {
  other.fd_ = -1;
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    refusal_ = std::move(other.refusal_);
  }
  return *this;
}

bool AppendFile::append(const std::string& bytes) {
  if (fd_ < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

AppendFile openLog(const std::string& path) {
  // Not blocking: a pipe in the log's place would wait for a reader.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == ELOOP) return AppendFile::refused("is a link");
    if (errno == EISDIR || errno == ENXIO) return AppendFile::refused("is not a regular file");
    return {};
  }
  AppendFile file(fd);
  // Judge what was opened, not the name, so a swap after the open cannot slip by.
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) return AppendFile::refused("is not a regular file");
  if (st.st_uid != ::geteuid())
    return AppendFile::refused("belongs to user " + std::to_string(st.st_uid) + ", not to user " +
                               std::to_string(::geteuid()));
  if (st.st_nlink != 1) return AppendFile::refused("has " + std::to_string(st.st_nlink) + " names");
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
  return file;
}

}  // namespace platform
