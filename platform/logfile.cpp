/*
 * Keeps one owner for an append descriptor: openLog takes it out of an OwnFile with release(), a
 * move hands it on and leaves -1 behind, and the destructor closes whatever is still held.
 */
#include "platform/logfile.h"

#include "platform/ownfile.h"

#include <utility>

#include <fcntl.h>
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
  // Without this test a move onto itself would close the descriptor it is about to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    refusal_ = std::move(other.refusal_);
  }
  return *this;
}

bool AppendFile::append(const std::string& bytes) { return fd_ >= 0 && writeAll(fd_, bytes); }

AppendFile openLog(const std::string& path) {
  OwnFile file = openOwnFile(path, O_WRONLY | O_APPEND | O_CREAT);
  if (!file.isOpen()) return file.refusal().empty() ? AppendFile() : AppendFile::refused(file.refusal());
  return AppendFile(file.release());
}

}  // namespace platform
