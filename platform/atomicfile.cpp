#include "platform/atomicfile.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string errnoText(const std::string& what, const std::string& path) {
  return what + " [" + path + "]: " + std::strerror(errno);
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileWriteError(errnoText("cannot write", path));
    }
    done += static_cast<std::size_t>(n);
  }
}

// A new file beside `path`, created with `mode` less the umask.
int createTemp(const std::string& path, mode_t mode, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

void replaceFileAtomically(const std::string& path, const std::string& bytes, mode_t newFileMode,
                           struct stat* written) {
  replaceFileAtomically(path, [&bytes](const ByteSink& sink) { sink(bytes); }, newFileMode, written);
}

void replaceFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                           mode_t newFileMode, struct stat* written) {
  struct stat st {};
  const bool existed = ::stat(path.c_str(), &st) == 0;
  std::string temp;
  const int fd = createTemp(path, newFileMode, temp);
  if (fd < 0) throw FileWriteError(errnoText("cannot create a file beside", path));
  try {
    // Small pieces go out together.
    constexpr std::size_t kBuffer = 1 << 16;
    std::string buffer;
    produce([&](std::string_view piece) {
      if (buffer.size() + piece.size() > kBuffer) {
        writeAll(fd, buffer, temp);
        buffer.clear();
      }
      if (piece.size() >= kBuffer) writeAll(fd, piece, temp);
      else buffer += piece;
    });
    writeAll(fd, buffer, temp);
    if (existed && ::fchmod(fd, st.st_mode & 07777) != 0)
      throw FileWriteError(errnoText("cannot keep the mode of", path));
    if (::fsync(fd) != 0) throw FileWriteError(errnoText("cannot flush", temp));
    if (written && ::fstat(fd, written) != 0) throw FileWriteError(errnoText("cannot look at", temp));
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  const bool closed = ::close(fd) == 0;
  if (!closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string message = errnoText(closed ? "cannot replace" : "cannot close", path);
    ::unlink(temp.c_str());
    throw FileWriteError(message);
  }
}

}  // namespace platform
