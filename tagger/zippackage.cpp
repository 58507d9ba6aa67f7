#include "tagger/zippackage.h"

#include "tagger/xmldocument.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tagger {

namespace {

using Kind = PresentationError::Kind;

std::string errorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

[[noreturn]] void writeFailed(const std::string& why) { throw PresentationError(Kind::WriteFailed, why); }

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// A file descriptor closed when it goes.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void copyFile(const std::string& from, int to, const WriteProgress& progress) {
  Descriptor in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) writeFailed(from + ": " + std::strerror(errno));
  struct stat st {};
  const double size = ::fstat(in.fd, &st) == 0 && st.st_size > 0 ? static_cast<double>(st.st_size) : 1.0;
  char buffer[1 << 16];
  off_t copied = 0;
  for (;;) {
    const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) writeFailed(from + ": " + std::strerror(errno));
    if (n == 0) return;
    if (!writeAll(to, buffer, static_cast<std::size_t>(n))) writeFailed(std::strerror(errno));
    copied += n;
    if (progress) progress(std::min(1.0, static_cast<double>(copied) / size));
  }
}

// libzip's temporary name for `name`: the name, a dot, six of 0-9 and a-z.
bool isTemporaryOf(const std::string& candidate, const std::string& name) {
  constexpr std::size_t kRandom = 6;
  if (candidate.size() != name.size() + 1 + kRandom || candidate.compare(0, name.size(), name) != 0 ||
      candidate[name.size()] != '.')
    return false;
  return std::all_of(candidate.end() - kRandom, candidate.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

void reportProgress(zip_t*, double done, void* progress) { (*static_cast<const WriteProgress*>(progress))(done); }

// Reports a part of a write as its share of the whole.
WriteProgress share(const WriteProgress& whole, double from, double to) {
  if (!whole) return {};
  return [whole, from, to](double done) { whole(from + (to - from) * done); };
}

}  // namespace

ZipReader::ZipReader(const std::string& path) {
  int code = 0;
  zip_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip_) throw PresentationError(Kind::Unreadable, "not a presentation package: " + errorText(code));
}

ZipReader::~ZipReader() {
  if (zip_) zip_discard(zip_);
}

std::string ZipReader::entryName(const std::string& partName) const {
  const zip_int64_t index = zip_name_locate(zip_, partName.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return {};
  const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
  return name ? name : "";
}

std::string ZipReader::read(const std::string& partName, std::size_t limit) const {
  const zip_int64_t index = zip_name_locate(zip_, partName.c_str(), ZIP_FL_NOCASE);
  if (index < 0) throw PresentationError(Kind::Unreadable, partName + ": missing from the package");
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE))
    throw PresentationError(Kind::Unreadable, partName + ": " + zip_strerror(zip_));
  if (stat.size > limit) throw PresentationError(Kind::Unreadable, partName + ": larger than 64 MiB");
  zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (!file) throw PresentationError(Kind::Unreadable, partName + ": " + zip_strerror(zip_));
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  // One byte more than announced shows a size that lies.
  char extra;
  const zip_int64_t n = bytes.empty() ? 0 : zip_fread(file, bytes.data(), bytes.size());
  const zip_int64_t more = zip_fread(file, &extra, 1);
  const std::string error = zip_file_strerror(file);
  zip_fclose(file);
  if (n != static_cast<zip_int64_t>(bytes.size()) || more != 0)
    throw PresentationError(Kind::Unreadable, partName + ": damaged (" + error + ")");
  return bytes;
}

void replaceZipEntries(const std::string& path, const std::map<std::string, std::string>& entries,
                       const WriteProgress& progress) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), 0, &code);
  if (!zip) writeFailed(errorText(code));
  if (progress)
    zip_register_progress_callback_with_state(zip, 0.01, reportProgress, nullptr, const_cast<WriteProgress*>(&progress));
  for (const auto& [name, bytes] : entries) {
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), ZIP_FL_ENC_RAW);
    zip_source_t* source = index < 0 ? nullptr : zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_replace(zip, static_cast<zip_uint64_t>(index), source, 0) < 0) {
      const std::string why = index < 0 ? name + ": missing from the package" : std::string(zip_strerror(zip));
      if (source) zip_source_free(source);
      zip_discard(zip);
      writeFailed(why);
    }
  }
  // libzip writes a temporary file beside the archive and renames it over it.
  if (zip_close(zip) < 0) {
    const std::string why = zip_strerror(zip);
    zip_discard(zip);
    writeFailed(why);
  }
}

void writeZipCopy(const std::string& source, const std::string& destination,
                  const std::map<std::string, std::string>& entries, const WriteProgress& progress) {
  std::string temporary = folderOf(destination) + "/.tagger-copy.XXXXXX";
  Descriptor out{::mkstemp(temporary.data())};
  if (out.fd < 0) writeFailed(folderOf(destination) + ": " + std::strerror(errno));
  try {
    // A new file gets what the user's umask allows; a replaced one keeps its mode.
    struct stat existing {};
    mode_t mode;
    if (::stat(destination.c_str(), &existing) == 0) {
      mode = existing.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    if (::fchmod(out.fd, mode) != 0) writeFailed(std::strerror(errno));
    copyFile(source, out.fd, share(progress, 0, 0.5));
    if (::fsync(out.fd) != 0) writeFailed(std::strerror(errno));
    replaceZipEntries(temporary, entries, share(progress, 0.5, 1));
    if (::rename(temporary.c_str(), destination.c_str()) != 0) writeFailed(destination + ": " + std::strerror(errno));
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

void removeInterruptedWrites(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  DIR* listing = ::opendir(folderOf(path).c_str());
  if (!listing) return;
  const int folder = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    if (!isTemporaryOf(entry->d_name, name)) continue;
    // Looked at without following a link: a link or another's file stays.
    struct stat st {};
    if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid())
      ::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(listing);
}

}  // namespace tagger
