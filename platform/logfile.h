#pragma once

#include <string>

namespace platform {

// A file opened for appending; closed when the object goes.
class AppendFile {
 public:
  AppendFile() = default;
  explicit AppendFile(int fd) : fd_(fd) {}
  // Not open, because of what stands at the file's name.
  static AppendFile refused(std::string why);
  ~AppendFile();
  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // Why the file was refused ("is a link"); empty when it is open or could
  // not be opened for a reason of the disk (no folder, no room).
  const std::string& refusal() const { return refusal_; }
  // Writes every byte; false when the file is not open or a write fails.
  bool append(const std::string& bytes);

 private:
  int fd_ = -1;
  std::string refusal_;
};

// Opens a log for appending, creating it for its owner alone (0600). So that
// no log becomes a write into some other file, it is refused when its name is
// a link, anything but a regular file, a file of another user, or a file with
// another name as well.
AppendFile openLog(const std::string& path);

}  // namespace platform
