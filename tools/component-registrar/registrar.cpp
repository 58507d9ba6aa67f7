/*
 * Loads a shared library, calls its register or unregister function and records the outcome in an
 * INI file that maps file names to full paths. ParseArguments builds the request that Run carries
 * out. Run checks the register before it loads anything, so that no library code runs when the
 * register is plainly unusable, and changes it only after the library's function has reported
 * success.
 */
#include "registrar.h"

#include "platform/paths.h"
#include "platform/profile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace registrar {

namespace {

constexpr char kSection[] = "Components";

// The letter has to be given in lower case; the arithmetic derives its capital, so 's' accepts /s,
// /S, -s and -S.
bool isSwitch(const std::string& argument, char letter) {
  return argument.size() == 2 && (argument[0] == '/' || argument[0] == '-') &&
         (argument[1] == letter || argument[1] == letter - 'a' + 'A');
}


// The register can take a write: its folder exists or can be made, and it is
// a file, or nothing yet.
bool registerUsable(const std::string& path) {
  if (path.empty()) return false;
  const std::filesystem::path file(path);
  std::error_code error;
  // An existing folder is no error here. A missing one is created, so this check can leave a new
  // folder behind.
  std::filesystem::create_directories(file.parent_path(), error);
  if (error || !std::filesystem::is_directory(file.parent_path())) return false;
  struct stat st {};
  // A failing stat passes, since the register may not exist yet; a folder or device of that name
  // is refused.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  return ::access(file.parent_path().c_str(), W_OK) == 0;
}

struct LibraryCloser {
  void operator()(void* handle) const { ::dlclose(handle); }
};

}  // namespace

// Exactly one file is required, in any position among the switches. An unknown switch such as /x,
// an empty argument or a second file gives nullopt; repeating a switch changes nothing.
std::optional<Request> ParseArguments(const std::vector<std::string>& arguments) {
  Request request;
  bool haveFile = false;
  for (const std::string& argument : arguments) {
    // Two characters after "/" or "-" are a switch; anything longer is the
    // file, so that absolute paths read as files.
    const bool looksLikeSwitch = argument.size() == 2 && (argument[0] == '/' || argument[0] == '-');
    if (isSwitch(argument, 's')) request.silent = true;
    else if (isSwitch(argument, 'u')) request.unregister = true;
    else if (looksLikeSwitch || argument.empty() || haveFile) return std::nullopt;
    else {
      request.file = argument;
      haveFile = true;
    }
  }
  if (!haveFile) return std::nullopt;
  return request;
}

// An empty variable counts as unset. The vendor folder is joined without a separator, so it has to
// end in a slash; if it is empty the result is empty too, which registerUsable refuses.
std::string RegisterPath() {
  if (const char* own = std::getenv("QUORVANE_COMPONENTS"); own && *own) return own;
  const std::string vendor = platform::vendorFolder();
  return vendor.empty() ? std::string() : vendor + "components.ini";
}

Exit Run(const Request& request, std::string& report) {
  const char* entryName = request.unregister ? "DllUnregisterServer" : "DllRegisterServer";
  const std::string registerPath = RegisterPath();
  if (!registerUsable(registerPath)) {
    report = "The components register " + registerPath + " cannot be written.";
    return kRegisterUnusable;
  }
  // An absolute path, so that the loader never looks for the file elsewhere.
  std::error_code error;
  const std::string path = std::filesystem::absolute(request.file, error).lexically_normal().string();
  // RTLD_NOW resolves the library's functions at load time, so a missing one is reported here and
  // not in the middle of the call. The handle closes on every return, after the entry has run.
  std::unique_ptr<void, LibraryCloser> library(error ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library) {
    const char* reason = ::dlerror();
    report = "LoadLibrary(\"" + request.file + "\") failed: " + (reason ? reason : "no such file");
    return kNotLoadable;
  }
  const auto entry = reinterpret_cast<long (*)()>(::dlsym(library.get(), entryName));
  if (!entry) {
    report = std::string(entryName) + " was not found in " + path + ".";
    return kEntryMissing;
  }
  const long result = entry();
  // Only negative results are failures: 0 and 1 both go on to the register.
  if (result < 0) {
    report = std::string(entryName) + " in " + path + " failed with code " + std::to_string(result) + ".";
    return kEntryFailed;
  }
  try {
    platform::Profile components(registerPath, platform::ProfileAccess::Shared);
    // The key is the file name alone: /opt/a/x.so is stored as x.so=/opt/a/x.so, and registering
    // another x.so replaces that path.
    const std::string name = std::filesystem::path(path).filename().string();
    if (request.unregister) components.deleteKey(kSection, name);
    else components.writeString(kSection, name, path);
  } catch (const std::exception& e) {
    report = "The components register " + registerPath + " cannot be written: " + e.what();
    return kRegisterUnusable;
  }
  report = std::string(entryName) + " in " + path + " succeeded.";
  return kDone;
}

}  // namespace registrar
