#pragma once

#include <string>

namespace fuzzsupport {

// One file in a folder of its own, in memory where the system allows it, for
// decoders that read a file. The folder goes when the process ends normally.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }
  void write(const std::string& bytes) const;
  std::string read() const;

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace fuzzsupport
