#pragma once

#include <string>

namespace testsupport {

// Counts the files renamed onto a name in a folder, which is what one
// replacement of a file does, while the object lives. The renames away from
// the temporary files are watched too: the kernel would merge renames onto
// one name that follow each other unread.
class Replacements {
 public:
  explicit Replacements(const std::string& folder);
  ~Replacements();
  Replacements(const Replacements&) = delete;
  Replacements& operator=(const Replacements&) = delete;

  // The replacements of `name` since the last call.
  int of(const std::string& name);

 private:
  int fd_ = -1;
};

}  // namespace testsupport
