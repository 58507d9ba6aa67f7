/*
 * Builds a file path from an object's name: the prefix is cut first, the remaining bytes are
 * escaped, and folder and extension go around the result.
 */
#include "platform/runtimeobject.h"

#include "platform/paths.h"

namespace platform {
namespace {

bool keptAsItIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

std::string withoutNamespace(const std::string& name) {
  for (const char* prefix : {"Global\\", "Local\\"}) {
    if (name.starts_with(prefix)) return name.substr(std::char_traits<char>::length(prefix));
  }
  return name;
}

}  // namespace

std::string runtimeObjectPath(const std::string& name, const std::string& extension) {
  const std::string bare = withoutNamespace(name);
  if (bare.empty()) return {};
  const std::string folder = runtimeFolder();
  if (folder.empty()) return {};
  static const char hex[] = "0123456789ABCDEF";
  std::string file;
  // Unsigned, so a byte above 0x7F shifts to a hex index from 8 to 15: 0xE9 becomes %E9.
  for (unsigned char c : bare) {
    if (keptAsItIs(c)) {
      file += static_cast<char>(c);
    } else {
      file += '%';
      file += hex[c >> 4];
      file += hex[c & 0xF];
    }
  }
  // No separator is added, so the folder must end in one.
  return folder + file + extension;
}

}  // namespace platform
