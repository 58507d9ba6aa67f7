#pragma once

#include "platform/partialfile.h"

#include <functional>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// Replaces the file at `path` with `bytes` through a PartialFile beside it,
// flushed before the rename, so a reader sees the old or the new file, never a
// part, and a crash leaves one of the two. A file that exists keeps its mode; a
// new one gets `newFileMode` less the umask; a Secret one is 0600 either way.
// `written`, when given, receives the new file's status as it was flushed,
// before it took the name, so a caller can tell later whether the file at
// `path` is still this one.
void replaceFileAtomically(const std::string& path, const std::string& bytes, mode_t newFileMode,
                           struct stat* written = nullptr, FileContent content = FileContent::Plain);

// The same with the bytes handed over by `produce`, piece by piece, to the sink
// it is given, so they need not be held whole; what `produce` throws leaves
// the file as it was.
using ByteSink = std::function<void(std::string_view piece)>;
void replaceFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                           mode_t newFileMode, struct stat* written = nullptr,
                           FileContent content = FileContent::Plain);

}  // namespace platform
