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
  // Why the file was refused ("is a link of user 1001"); empty when it is
  // open or could not be opened for a reason of the disk (no folder, no room).
  const std::string& refusal() const { return refusal_; }
  // Writes every byte; false when the file is not open or a write fails.
  bool append(const std::string& bytes);

 private:
  int fd_ = -1;
  std::string refusal_;
};

// Opens a log for appending, creating it for its owner alone (0600), under the
// rule of the user's own files (openOwnFile), so that no log becomes a write
// into some other file: refused when it is anything but a regular file of the
// user's with one name in a folder of the user's that no one else can write,
// or a link other than the user's own to such a file.
AppendFile openLog(const std::string& path);

}  // namespace platform
