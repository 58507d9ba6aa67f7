/*
 * Finds and opens files so that the checks apply to the object actually opened, not to a path that
 * may change meanwhile. A lookup pins the folder with a descriptor, examines the name in it and
 * follows links one by one under the same rule. The open then works relative to that descriptor,
 * refuses a link in the last place and judges the opened file again with fstat. Results carry
 * either a refusal in words or an errno value, and own their descriptor until it is moved or
 * released. The read and write helpers at the end work on plain descriptors and carry on after
 * short transfers and interrupted calls.
 */
#include "platform/ownfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// Links of the user's own that name links in turn: as many as the kernel
// itself follows in one path.
constexpr int kMostLinks = 40;

std::string userText(uid_t uid) { return "user " + std::to_string(uid); }

// The mask drops the file type bits, so a regular file's 0100644 becomes "0644"; at most four
// octal digits remain, which fit the buffer.
std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string notOursText(uid_t owner) {
  return "belongs to " + userText(owner) + ", not to " + userText(::geteuid());
}

// Resetting to -1 makes a second call harmless and keeps a number the kernel has since reused from
// being closed.
void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// readlinkat cuts a long target short without an error and adds no terminator, so only a result
// shorter than the buffer is known to be whole. An 11-byte target gets 12 bytes and is accepted at
// once; one that has grown since the stat fills the buffer and is read again at twice the size.
// Empty means the read failed.
std::string linkText(int folder, const std::string& name, const struct stat& st) {
  std::string text(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(folder, name.c_str(), text.data(), text.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

}  // namespace

struct OwnFileRule {
  // `links` counts the links followed so far. "a/b" splits into "a/" and "b"; a bare "b" leaves
  // the folder path empty, which is opened as ".".
  static OwnName find(const std::string& path, FilePlace place, int links) {
    OwnName found;
    const std::size_t slash = path.rfind('/');
    found.folderPath_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    found.name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (found.name_.empty() || found.name_ == "." || found.name_ == "..") {
      found.refusal_ = "is not a file name";
      return found;
    }
    // O_PATH needs no read permission on the folder, yet the descriptor serves for fstat and the
    // *at calls.
    do found.folder_ = ::open(found.folderPath_.empty() ? "." : found.folderPath_.c_str(),
                              O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (found.folder_ < 0 && errno == EINTR);
    if (found.folder_ < 0) {
      found.error_ = errno;
      return found;
    }
    struct stat folder {};
    if (::fstat(found.folder_, &folder) != 0) {
      found.error_ = errno;
      return found;
    }
    if (place == FilePlace::Kept) {
      if (const std::string why = keptFolderRefusal(folder); !why.empty()) {
        found.refusal_ = "is in the folder " + found.folderPath_ + ", which " + why;
        return found;
      }
    }
    // A missing name is not an error here: exists_ stays false and the caller decides whether to
    // create it.
    if (::fstatat(found.folder_, found.name_.c_str(), &found.status_, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) found.error_ = errno;
      return found;
    }
    found.exists_ = true;
    if (S_ISLNK(found.status_.st_mode)) return throughLink(std::move(found), place, links);
    if (!S_ISREG(found.status_.st_mode)) found.refusal_ = "is not a regular file";
    else if ((place == FilePlace::Kept || links > 0) && found.status_.st_uid != ::geteuid())
      found.refusal_ = notOursText(found.status_.st_uid);
    return found;
  }

  // What a link of the user's own names, held to the rule in its turn; the
  // link is refused when it is another's or names nothing the rule takes.
  static OwnName throughLink(OwnName link, FilePlace place, int links) {
    // Ownership of the link is checked before its text is read, so another user's link is never
    // followed.
    link.refusal_ = linkRefusal(link.status_);
    if (!link.refusal_.empty()) return link;
    if (links >= kMostLinks) {
      link.refusal_ = "is a link through too many links";
      return link;
    }
    const std::string text = linkText(link.folder_, link.name_, link.status_);
    if (text.empty()) {
      link.error_ = errno ? errno : ENOENT;
      return link;
    }
    // A relative target counts from the link's folder, not the working directory: "../c" in
    // "/a/b/" becomes "/a/b/../c".
    const std::string target = text.front() == '/' ? text : link.folderPath_ + text;
    OwnName named = find(target, place, links + 1);
    std::string why = named.refusal_;
    if (why.empty() && (named.error_ == ENOENT || named.error_ == ENOTDIR || (!named.error_ && !named.exists_)))
      why = "is missing";
    if (!why.empty()) {
      // Of a chain, the last link's target and why it is refused say enough.
      link.refusal_ = why.starts_with("is a link") ? why : "is a link to " + target + ", which " + why;
      return link;
    }
    if (named.error_) {
      link.error_ = named.error_;
      return link;
    }
    // The result describes the target, with the target's own folder descriptor; the flag makes
    // openOwnFile demand the user's ownership outside a Kept place too.
    named.throughLink_ = true;
    return named;
  }

  static OwnFile refused(std::string why) {
    OwnFile file;
    file.refusal_ = std::move(why);
    return file;
  }

  static OwnFile failed(int error) {
    OwnFile file;
    file.error_ = error;
    return file;
  }

  static int openAt(int folder, const std::string& name, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::openat(folder, name.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
  }

  // Opens `name` in `folder` and judges what was opened, not the name.
  static OwnFile open(int folder, const std::string& name, std::string path, int flags, bool mustBeOurs,
                      const OwnFileOptions& options) {
    // Cut short only once judged: O_TRUNC at the open would empty a file it then refuses.
    const int base = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    bool made = false;
    // O_EXCL asks for a file made here, never one that was there.
    const bool onlyMade = (flags & O_CREAT) && (flags & O_EXCL);
    int fd = -1;
    // Starts the loop below when the plain open was skipped for O_EXCL.
    errno = ENOENT;
    if (!onlyMade) fd = openAt(folder, name, base);
    // Made apart from opened, so that only a file made here is given its mode.
    for (int tries = 0; fd < 0 && errno == ENOENT && (flags & O_CREAT) && tries < 10; ++tries) {
      fd = openAt(folder, name, base | O_CREAT | O_EXCL, 0600);
      made = fd >= 0;
      // EEXIST means another process made the name in between, so that file is opened instead. If
      // it vanishes again, ENOENT starts another round, up to ten.
      if (fd < 0 && errno == EEXIST && !onlyMade) fd = openAt(folder, name, base);
    }
    if (fd < 0) {
      // O_NOFOLLOW reports a link in the last place as ELOOP, which also catches one put there
      // after the lookup.
      if (errno == ELOOP) return refused("is a link");
      if (errno == EISDIR || errno == ENXIO) return refused("is not a regular file");
      return failed(errno);
    }
    // From here `file` owns the descriptor, so every early return closes it.
    OwnFile file;
    file.fd_ = fd;
    file.path_ = std::move(path);
    if (::fstat(fd, &file.status_) != 0) return failed(errno);
    // A folder opened read-only, or a pipe, gets this far without an open error, so the type must
    // be tested here.
    if (!S_ISREG(file.status_.st_mode)) return refused("is not a regular file");
    if (mustBeOurs && file.status_.st_uid != ::geteuid()) return refused(notOursText(file.status_.st_uid));
    if (options.oneName && file.status_.st_nlink != 1)
      return refused("has " + std::to_string(file.status_.st_nlink) + " names");
    // The umask may have taken the owner's own rights from a file made here.
    if (made && (file.status_.st_mode & 07777) != 0600) {
      // A umask of 0277, for example, leaves 0400. The second fstat keeps status_ in step with the
      // new mode.
      if (::fchmod(fd, 0600) != 0 || ::fstat(fd, &file.status_) != 0) return failed(errno);
    }
    if ((flags & O_TRUNC) && (::ftruncate(fd, 0) != 0 || ::fstat(fd, &file.status_) != 0)) return failed(errno);
    // O_NONBLOCK was there so that opening a pipe could not hang; callers get a descriptor with
    // ordinary blocking behaviour.
    const int now = ::fcntl(fd, F_GETFL);
    if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) return failed(errno);
    return file;
  }
};

OwnName::~OwnName() { closeIfOpen(folder_); }

// Assignment closes folder_ when it is not negative, so the members must have their initial values
// before this body runs.
OwnName::OwnName(OwnName&& other) noexcept { *this = std::move(other); }

OwnName& OwnName::operator=(OwnName&& other) noexcept {
  if (this != &other) {
    closeIfOpen(folder_);
    folder_ = std::exchange(other.folder_, -1);
    folderPath_ = std::move(other.folderPath_);
    name_ = std::move(other.name_);
    exists_ = other.exists_;
    throughLink_ = other.throughLink_;
    status_ = other.status_;
    refusal_ = std::move(other.refusal_);
    error_ = other.error_;
  }
  return *this;
}

// Meaningful only after a refusal or an error; a refusal takes precedence.
std::string OwnName::problem() const { return !refusal_.empty() ? refusal_ : std::strerror(error_); }

OwnName findOwnName(const std::string& path, FilePlace place) { return OwnFileRule::find(path, place, 0); }

OwnFile::~OwnFile() { closeIfOpen(fd_); }

OwnFile::OwnFile(OwnFile&& other) noexcept { *this = std::move(other); }

OwnFile& OwnFile::operator=(OwnFile&& other) noexcept {
  if (this != &other) {
    closeIfOpen(fd_);
    fd_ = std::exchange(other.fd_, -1);
    status_ = other.status_;
    path_ = std::move(other.path_);
    refusal_ = std::move(other.refusal_);
    error_ = other.error_;
  }
  return *this;
}

// The caller must close the descriptor from now on; the destructor then finds -1.
int OwnFile::release() { return std::exchange(fd_, -1); }

std::string OwnFile::problem() const { return !refusal_.empty() ? refusal_ : std::strerror(error_); }

// `found` must outlive the open, because it owns the folder descriptor the open is relative to. An
// absent file passes the lookup, so without O_CREAT it is turned into ENOENT here.
OwnFile openOwnFile(const std::string& path, int flags, const OwnFileOptions& options) {
  const OwnName found = findOwnName(path, options.place);
  if (!found.refusal().empty()) return OwnFileRule::refused(found.refusal());
  if (found.folder() < 0 || found.error() != 0) return OwnFileRule::failed(found.error());
  if (!found.exists() && !(flags & O_CREAT)) return OwnFileRule::failed(ENOENT);
  const bool mustBeOurs = options.place == FilePlace::Kept || found.throughLink();
  return OwnFileRule::open(found.folder(), found.name(), found.path(), flags, mustBeOurs, options);
}

// A slash would let the name lead out of `folder`. No link is followed on this route: one in the
// last place is refused.
OwnFile openOwnFileAt(int folder, const std::string& name, int flags, const OwnFileOptions& options) {
  if (name.empty() || name.find('/') != std::string::npos) return OwnFileRule::refused("is not a file name");
  return OwnFileRule::open(folder, name, name, flags, options.place == FilePlace::Kept, options);
}

std::string linkRefusal(const struct stat& link) {
  return link.st_uid == ::geteuid() ? std::string() : "is a link of " + userText(link.st_uid);
}

// 022 covers writing by group and others: 0755 passes, while 0775 and 1777 are refused.
std::string keptFolderRefusal(const struct stat& folder) {
  if (!S_ISDIR(folder.st_mode)) return "is not a folder";
  if (folder.st_uid != ::geteuid()) return notOursText(folder.st_uid);
  if ((folder.st_mode & 022) != 0) return "other users can write (mode " + modeText(folder.st_mode) + ")";
  return {};
}

// A write may take only part: if 4 of 10 bytes go out, the next round sends the other 6. A count
// of 0 sets ENOSPC so that callers find an errno for every failure. Bytes written before a failure
// stay written.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// pwrite leaves the descriptor's own position alone, so `at` has to advance with each part.
bool writeAllAt(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return true;
}

// True means the end was reached or `take` asked to stop; false means a read error, with errno
// set. A piece points into the local buffer and is valid only during the call.
bool readPieces(int fd, off_t at, const std::function<bool(std::string_view piece)>& take) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += n;
    if (!take(std::string_view(buffer, static_cast<std::size_t>(n)))) return true;
  }
}

// Appends to what `bytes` already holds. The size only guides the reservation, since reading goes
// on to the actual end; comparing it with `at` first keeps the subtraction from going negative and
// turning into a huge size.
bool readAll(int fd, std::string& bytes, off_t at) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > at)
    bytes.reserve(bytes.size() + static_cast<std::size_t>(st.st_size - at));
  return readPieces(fd, at, [&bytes](std::string_view piece) {
    bytes.append(piece);
    return true;
  });
}

}  // namespace platform
