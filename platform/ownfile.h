#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

// The user's own files: every file the programs keep for the user is opened
// here, under one rule. It is a regular file of this user, with one name, in a
// folder of this user's that no one else can write, reached through no link
// that was not checked. A link at the file's name is gone through only when it
// is the user's own and what it names passes the rule itself (so a link the
// user made to a file kept elsewhere keeps working); any other link is refused
// with a reason, and so is a link that names nothing.
namespace platform {

enum class FilePlace {
  // A file the programs keep for the user (settings, logs, histories, locks,
  // the autostart entry): the file and its folder are the user's own, and no
  // one else can write the folder.
  Kept,
  // A file the user chose (a presentation): in any folder, of any owner the
  // system's rights let through; a link at its name is held to the rule all
  // the same, since another user may have put it there.
  Chosen,
};

struct OwnFileOptions {
  FilePlace place = FilePlace::Kept;
  // False only where the program gives the file a second name itself (a copy
  // set aside before the file is replaced) and may read it meanwhile.
  bool oneName = true;
};

// A name found under the rule: its folder, held open so that later calls work
// on that folder and no other, and what stands at the name. When the name was
// a link of the user's own, these describe the file the link names.
class OwnName {
 public:
  OwnName() = default;
  ~OwnName();
  OwnName(OwnName&& other) noexcept;
  OwnName& operator=(OwnName&& other) noexcept;
  OwnName(const OwnName&) = delete;
  OwnName& operator=(const OwnName&) = delete;

  // The folder could be opened, and what stands at the name looked at and
  // not refused.
  bool usable() const { return folder_ >= 0 && refusal_.empty() && error_ == 0; }
  // A descriptor of the folder (O_PATH), for the *at calls.
  int folder() const { return folder_; }
  // The folder as a path, ending with '/'; empty for the working folder.
  const std::string& folderPath() const { return folderPath_; }
  const std::string& name() const { return name_; }
  std::string path() const { return folderPath_ + name_; }
  // Whether a file stands at the name, and its status (not following a link).
  bool exists() const { return exists_; }
  const struct stat& status() const { return status_; }
  // Whether the name was reached through a link of the user's own.
  bool throughLink() const { return throughLink_; }

  // Why what stands at the name breaks the rule, as the end of a sentence
  // about the file ("is a link of user 1001"); empty when nothing was refused.
  const std::string& refusal() const { return refusal_; }
  // The system's errno where the folder or the name could not be looked at.
  int error() const { return error_; }
  // The refusal, else the system's words for the error.
  std::string problem() const;

 private:
  friend struct OwnFileRule;
  int folder_ = -1;
  std::string folderPath_;
  std::string name_;
  bool exists_ = false;
  bool throughLink_ = false;
  struct stat status_ {};
  std::string refusal_;
  int error_ = 0;
};

// Finds `path` for a reading or a replacement: its folder is opened (links on
// the way to it are the user's own setup and are followed), held to the rule
// for `place`, and a link at the name is gone through as the rule allows. A
// file that stands at the name must be a regular file, and the user's own
// where it is Kept or was reached through a link. Nothing at the name is no
// refusal: exists() says so.
OwnName findOwnName(const std::string& path, FilePlace place = FilePlace::Kept);

// An open file that passed the rule; closed when it goes.
class OwnFile {
 public:
  OwnFile() = default;
  ~OwnFile();
  OwnFile(OwnFile&& other) noexcept;
  OwnFile& operator=(OwnFile&& other) noexcept;
  OwnFile(const OwnFile&) = delete;
  OwnFile& operator=(const OwnFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  // Hands the descriptor over; the object is closed afterwards.
  int release();
  // The file's status as it was opened.
  const struct stat& status() const { return status_; }
  // The file opened: the path asked for, or the file its link names.
  const std::string& path() const { return path_; }
  // Why it is not open, as OwnName gives it: a refusal of the rule, else an
  // errno (ENOENT when nothing is there and nothing was to be made).
  const std::string& refusal() const { return refusal_; }
  int error() const { return error_; }
  std::string problem() const;

 private:
  friend struct OwnFileRule;
  int fd_ = -1;
  struct stat status_ {};
  std::string path_;
  std::string refusal_;
  int error_ = 0;
};

// Opens `path` under the rule. `flags` is O_RDONLY, O_RDWR or O_WRONLY, with
// O_APPEND, O_TRUNC or O_CREAT (with O_EXCL: only a file made by this call,
// else EEXIST) as needed; the file is never opened through an
// unchecked link, never becomes the controlling terminal, is not inherited by
// a child, and a pipe at its name cannot hold the call up. A file that O_CREAT
// makes is its owner's alone (0600), whatever the umask. Interrupted opens are
// retried. The status is checked on what was opened, so a swap after the
// look cannot slip by.
OwnFile openOwnFile(const std::string& path, int flags, const OwnFileOptions& options = {});

// The same for `name` in a folder the caller opened and checked (a listing of
// the folder): a link there is refused, never gone through.
OwnFile openOwnFileAt(int folder, const std::string& name, int flags, const OwnFileOptions& options = {});

// Why a link of this status (lstat) is not gone through: it is another
// user's; empty when it may be.
std::string linkRefusal(const struct stat& link);

// Why a folder of this status may not hold the files the programs keep (it is
// not a folder, it belongs to another user, others can write it); empty when
// it may.
std::string keptFolderRefusal(const struct stat& folder);

// Every byte of `bytes` at the file's place, or at `at`: a write cut short is
// continued, an interrupted one retried. False with errno on failure (ENOSPC
// for a write that took nothing).
bool writeAll(int fd, std::string_view bytes);
bool writeAllAt(int fd, std::string_view bytes, off_t at);

// The file's bytes from `at` to its end, appended to `bytes`; interrupted
// reads are retried. False with errno on failure.
bool readAll(int fd, std::string& bytes, off_t at = 0);

// The file's bytes from `at` on, a buffer at a time, handed to `take` until
// the end or until it answers false. False with errno when a read fails.
bool readPieces(int fd, off_t at, const std::function<bool(std::string_view piece)>& take);

}  // namespace platform
