/*
 * Reads entries out of a zip package and writes a package with some entries replaced, both through
 * libzip. Reading keeps one read-only handle open, and each call looks its entry up by name.
 * Writing takes one of two paths: without changed entries the file is copied piece by piece into a
 * PartialFile; otherwise ArchiveFile stands between libzip and the file system, and the
 * replacements are queued first and written when zip_close runs. Trouble is reported as
 * PresentationError, Unreadable on the reading side and WriteFailed on the writing side.
 */
#include "tagger/zippackage.h"

#include "tagger/xmldocument.h"

#include "platform/ownfile.h"
#include "platform/partialfile.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tagger {

namespace {

using Kind = PresentationError::Kind;

// The text belongs to the zip_error_t, so it is copied into a string before zip_error_fini
// releases it.
std::string errorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

[[noreturn]] void writeFailed(const std::string& why) { throw PresentationError(Kind::WriteFailed, why); }

void copyFile(const std::string& from, platform::PartialFile& to, const WriteProgress& progress) {
  const platform::OwnFile in = platform::openOwnFile(from, O_RDONLY, kPresentationFile);
  if (!in.isOpen()) writeFailed(from + " " + in.problem());
  // An empty file counts as size 1 so that the division below has no zero divisor.
  const double size = in.status().st_size > 0 ? static_cast<double>(in.status().st_size) : 1.0;
  off_t copied = 0;
  if (!platform::readPieces(in.descriptor(), 0, [&](std::string_view piece) {
        to.write(piece);
        copied += static_cast<off_t>(piece.size());
        // With a size of 200, 50 copied bytes report 0.25. The cap at 1 holds when the file has
        // grown since its size was taken.
        if (progress) progress(std::min(1.0, static_cast<double>(copied) / size));
        return true;
      }))
    writeFailed(from + ": " + std::strerror(errno));
}

// The archive as libzip sees it: read from one file and written, when libzip
// writes it, into a PartialFile in another's place, so that libzip's own
// temporary names, which only look random, are never used and a killed save
// leaves a name that the sweep knows for ours.
class ArchiveFile {
 public:
  ArchiveFile(const std::string& readFrom, std::string writeTo)
      : in_(platform::openOwnFile(readFrom, O_RDONLY, kPresentationFile)), writeTo_(std::move(writeTo)) {
    zip_error_init(&error_);
    if (!in_.isOpen()) writeFailed(readFrom + " " + in_.problem());
  }
  ~ArchiveFile() { zip_error_fini(&error_); }
  // libzip keeps the address of this object as the callback's state, so it must not be copied or
  // replaced.
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // What made the write fail, in the file system's words where it gave them.
  std::string failure(zip_t* zip) const { return writeFailure_.empty() ? zip_strerror(zip) : writeFailure_; }

  // libzip is C code and an exception must not pass through its frames, so one becomes the return
  // value -1, with its text kept for failure().
  static zip_int64_t command(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    try {
      return static_cast<ArchiveFile*>(state)->handle(data, length, command);
    } catch (const std::exception& e) {
      return static_cast<ArchiveFile*>(state)->fail(ZIP_ER_INTERNAL, 0, e.what());
    }
  }

 private:
  // Keeps the codes for ZIP_SOURCE_ERROR, through which libzip fetches them. An empty `why` leaves
  // an earlier text standing.
  zip_int64_t fail(int zipError, int systemError, const std::string& why = {}) {
    zip_error_set(&error_, zipError, systemError);
    if (!why.empty()) writeFailure_ = why;
    return -1;
  }

  // Serves both positions: libzip's helper applies the request in `data` to `at` and refuses a
  // target outside 0 to `size`, in which case `at` stays as it was. With size 1000, an offset of
  // -22 from the end gives 978.
  zip_int64_t seek(zip_uint64_t& at, zip_uint64_t size, void* data, zip_uint64_t length) {
    const zip_int64_t to = zip_source_seek_compute_offset(at, size, data, length, &error_);
    if (to < 0) return -1;
    at = static_cast<zip_uint64_t>(to);
    return 0;
  }

  // Reads go to in_ at readAt_ and writes to out_ at writeAt_. The two must stay independent,
  // because libzip copies unchanged entries out of the old file while it is writing the new one.
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
      case ZIP_SOURCE_OPEN:
        readAt_ = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        ssize_t n;
        while ((n = ::pread(in_.descriptor(), data, length, static_cast<off_t>(readAt_))) < 0 && errno == EINTR) {
        }
        if (n < 0) return fail(ZIP_ER_READ, errno);
        readAt_ += static_cast<zip_uint64_t>(n);
        return n;
      }
      // Nothing is released here: libzip may open the source again after a close, and the object
      // itself belongs to writeZip.
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (!st) return -1;
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(in_.status().st_size);
        st->mtime = in_.status().st_mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof *st;
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_SEEK:
        return seek(readAt_, static_cast<zip_uint64_t>(in_.status().st_size), data, length);
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(readAt_);
      case ZIP_SOURCE_BEGIN_WRITE:
        try {
          out_.emplace(writeTo_, 0666, platform::FileContent::Plain, platform::FilePlace::Chosen);
        } catch (const platform::FileWriteError& e) {
          return fail(ZIP_ER_TMPOPEN, errno, e.what());
        }
        // Each write starts a new file, so the position and the size reached both go back to zero.
        writeAt_ = written_ = 0;
        return 0;
      case ZIP_SOURCE_WRITE:
        if (!platform::writeAllAt(out_->descriptor(), std::string_view(static_cast<const char*>(data), length),
                                  static_cast<off_t>(writeAt_)))
          return fail(ZIP_ER_WRITE, errno, writeTo_ + ": " + std::strerror(errno));
        writeAt_ += length;
        // libzip goes back to fill in headers, so the position can fall below the size. After 1000
        // bytes, a seek to 0 and a write of 30, writeAt_ is 30 and written_ stays 1000, the size
        // that seeks from the end need.
        written_ = std::max(written_, writeAt_);
        return static_cast<zip_int64_t>(length);
      case ZIP_SOURCE_SEEK_WRITE:
        return seek(writeAt_, written_, data, length);
      case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(writeAt_);
      case ZIP_SOURCE_COMMIT_WRITE:
        try {
          out_->commit();
        } catch (const platform::FileWriteError& e) {
          out_.reset();
          return fail(ZIP_ER_WRITE, errno, e.what());
        }
        out_.reset();
        return 0;
      // Dropping the PartialFile without commit() gives the new bytes up. It does no harm when a
      // failed commit has already emptied out_.
      case ZIP_SOURCE_ROLLBACK_WRITE:
        out_.reset();
        return 0;
      default:  // REMOVE among them: a save never empties a package
        return fail(ZIP_ER_OPNOTSUPP, 0);
    }
  }

  platform::OwnFile in_;
  zip_uint64_t readAt_ = 0;
  std::string writeTo_;
  // Holds a file from BEGIN_WRITE until the commit or rollback.
  std::optional<platform::PartialFile> out_;
  zip_uint64_t writeAt_ = 0;
  zip_uint64_t written_ = 0;
  zip_error_t error_;
  std::string writeFailure_;
};

void reportProgress(zip_t*, double done, void* progress) { (*static_cast<const WriteProgress*>(progress))(done); }

}  // namespace

ZipReader::ZipReader(const std::string& path) {
  platform::OwnFile file = platform::openOwnFile(path, O_RDONLY, kPresentationFile);
  if (!file.isOpen()) throw PresentationError(Kind::Unreadable, path + " " + file.problem());
  int code = 0;
  // From here until zip_fdopen succeeds no object owns the descriptor, so the failure branch has
  // to close it.
  const int fd = file.release();
  zip_ = zip_fdopen(fd, ZIP_RDONLY, &code);  // takes the descriptor when it succeeds
  if (!zip_) {
    ::close(fd);
    throw PresentationError(Kind::Unreadable, "not a presentation package: " + errorText(code));
  }
}

ZipReader::~ZipReader() {
  if (zip_) zip_discard(zip_);
}

// writeZip matches names exactly, byte for byte, so a part name whose case may differ is turned
// into the stored name here first.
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
  // Checked before the buffer is allocated, so a huge announced size costs no memory. A size equal
  // to `limit` passes.
  if (stat.size > limit) throw PresentationError(Kind::Unreadable, partName + ": larger than 64 MiB");
  zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (!file) throw PresentationError(Kind::Unreadable, partName + ": " + zip_strerror(zip_));
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  // One byte more than announced shows a size that lies.
  char extra;
  const zip_int64_t n = bytes.empty() ? 0 : zip_fread(file, bytes.data(), bytes.size());
  // For an announced 500 bytes the first read must give 500 and this one 0. Reaching the end is
  // also where libzip compares the checksum, so a mismatch shows up here as -1.
  const zip_int64_t more = zip_fread(file, &extra, 1);
  // Copied before zip_fclose frees the file that owns the text.
  const std::string error = zip_file_strerror(file);
  zip_fclose(file);
  if (n != static_cast<zip_int64_t>(bytes.size()) || more != 0)
    throw PresentationError(Kind::Unreadable, partName + ": damaged (" + error + ")");
  return bytes;
}

void writeZip(const std::string& readFrom, const std::string& writeTo,
              const std::map<std::string, std::string>& entries, const WriteProgress& progress) {
  if (entries.empty()) {
    // libzip writes nothing for an archive without changes.
    try {
      platform::PartialFile out(writeTo, 0666, platform::FileContent::Plain, platform::FilePlace::Chosen);
      copyFile(readFrom, out, progress);
      out.commit();
    } catch (const platform::FileWriteError& e) {
      writeFailed(e.what());
    }
    return;
  }
  // Declared ahead of the archive because libzip calls back into it until zip_close or zip_discard
  // is done.
  ArchiveFile file(readFrom, writeTo);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(ArchiveFile::command, &file, &error);
  zip_t* zip = source ? zip_open_from_source(source, 0, &error) : nullptr;
  if (!zip) {
    const std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    // The archive takes the source over only when opening succeeds; after a failure it is still
    // ours to free.
    if (source) zip_source_free(source);
    writeFailed(why);
  }
  zip_error_fini(&error);
  if (progress)
    zip_register_progress_callback_with_state(zip, 0.01, reportProgress, nullptr, const_cast<WriteProgress*>(&progress));
  for (const auto& [name, bytes] : entries) {
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), ZIP_FL_ENC_RAW);
    // The final 0 means libzip neither copies nor frees the bytes. It reads them in zip_close, so
    // `entries` must stay alive and unchanged until then.
    zip_source_t* part = index < 0 ? nullptr : zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    // A missing name leaves `part` null, which stops the test before the negative index is cast. A
    // successful replace hands `part` to the archive; a failed one leaves it to be freed below.
    if (!part || zip_file_replace(zip, static_cast<zip_uint64_t>(index), part, 0) < 0) {
      const std::string why = index < 0 ? name + ": missing from the package" : std::string(zip_strerror(zip));
      if (part) zip_source_free(part);
      zip_discard(zip);
      writeFailed(why);
    }
  }
  // The new file is written and committed inside this call. When it fails the archive stays open,
  // so the reason is read from it first and then it is discarded.
  if (zip_close(zip) < 0) {
    const std::string why = file.failure(zip);
    zip_discard(zip);
    writeFailed(why);
  }
}

}  // namespace tagger
