/*
 * Both overloads end in one PartialFile: whole bytes become a producer that calls its sink once,
 * and the commit comes only after the producer has returned and the buffered rest is written.
 */
#include "platform/atomicfile.h"

namespace platform {

void replaceFileAtomically(const std::string& path, const std::string& bytes, mode_t newFileMode,
                           struct stat* written, FileContent content) {
  replaceFileAtomically(path, [&bytes](const ByteSink& sink) { sink(bytes); }, newFileMode, written, content);
}

void replaceFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                           mode_t newFileMode, struct stat* written, FileContent content) {
  PartialFile file(path, newFileMode, content);
  // Small pieces go out together.
  constexpr std::size_t kBuffer = 1 << 16;
  std::string buffer;
  produce([&](std::string_view piece) {
    // Flushing first keeps the bytes in order and the buffer within 65536: with 60000 waiting, a
    // piece of 10000 sends the 60000 out and then waits itself.
    if (buffer.size() + piece.size() > kBuffer) {
      file.write(buffer);
      buffer.clear();
    }
    if (piece.size() >= kBuffer) file.write(piece);
    else buffer += piece;
  });
  file.write(buffer);
  file.commit(written);
}

}  // namespace platform
