/*
 * Keeps one named file in a fresh folder: the constructor makes the folder, each write replaces
 * the whole content, and the destructor removes the folder with all in it.
 */
#include "support/scratchfile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace fuzzsupport {

namespace {

// Memory-backed where the system has it: the file targets write and read the
// file several times for every input.
std::filesystem::path scratchRoot() {
  std::error_code ignored;
  const std::filesystem::path memory = "/dev/shm";
  // With the error_code a missing /dev/shm gives false instead of throwing, and the temporary
  // folder is used.
  if (std::filesystem::is_directory(memory, ignored) && access(memory.c_str(), W_OK) == 0) return memory;
  return std::filesystem::temp_directory_path();
}

}  // namespace

ScratchFile::ScratchFile(const std::string& name) {
  // mkdtemp fills in the six X in place, so afterwards the pattern holds the real folder name.
  std::string pattern = (scratchRoot() / "quorvane-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
  folder_ = pattern;
  path_ = folder_ + "/" + name;
}

ScratchFile::~ScratchFile() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void ScratchFile::write(const std::string& bytes) const {
  std::ofstream file(path_, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path_);
}

std::string ScratchFile::read() const {
  std::ifstream file(path_, std::ios::binary);
  // A file that cannot be opened reads as an empty text.
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace fuzzsupport
