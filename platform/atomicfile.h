#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// A file that could not be written; the file named keeps what it held.
class FileWriteError : public std::runtime_error {
 public:
  explicit FileWriteError(const std::string& text) : std::runtime_error(text) {}
};

// Replaces the file at `path` with `bytes` through a temporary file in the same
// folder, flushed before the rename, so a reader sees the old or the new file,
// never a part, and a crash leaves one of the two. A file that exists keeps its
// mode; a new one gets `newFileMode` less the umask. `written`, when given,
// receives the new file's status as it was flushed, before it took the name,
// so a caller can tell later whether the file at `path` is still this one.
void replaceFileAtomically(const std::string& path, const std::string& bytes, mode_t newFileMode,
                           struct stat* written = nullptr);

// The same with the bytes handed over by `produce`, piece by piece, to the sink
// it is given, so they need not be held whole; what `produce` throws leaves
// the file as it was.
using ByteSink = std::function<void(std::string_view piece)>;
void replaceFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                           mode_t newFileMode, struct stat* written = nullptr);

}  // namespace platform
