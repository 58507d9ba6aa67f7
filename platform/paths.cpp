/*
 * Works out where the programs keep their data, runtime files and logs, from environment
 * variables, the password database and /proc. The data paths all build on dataRoot(), which reads
 * the environment anew at each call, so a changed variable moves every path asked for later. The
 * folder functions end their results with '/' so that a file name can be appended directly;
 * dataRoot() does not. Only openFatalLog() and checkRuntimeFolder() make folders, and the latter
 * also judges what it finds before handing the path out.
 */
#include "platform/paths.h"

#include "platform/privatefolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string envValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The XDG variables hold absolute paths; anything else is to be ignored.
std::string absoluteEnvValue(const char* name) {
  std::string value = envValue(name);
  return !value.empty() && value.front() == '/' ? value : std::string();
}

// Keeps a lone "/", so the root folder does not turn into an empty path: "/data//" gives "/data",
// "/" stays "/".
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string homeFolder() {
  std::string home = envValue("HOME");
  if (!home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may answer -1 when it knows no limit, hence the fallback size. The strings of `entry`
  // point into this buffer, so the folder is copied out before it goes.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is no error to getpwuid_r: it returns 0 and leaves `found` null.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir)
    return {};
  return found->pw_dir;
}

// Why a runtime folder of these properties cannot be trusted; empty when it can.
std::string unusableFolder(const struct stat& st) {
  // Met only with a status from lstat, since the open in checkRuntimeFolder does not go through a
  // link.
  if (S_ISLNK(st.st_mode)) return "is a link";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != geteuid())
    return "belongs to user " + std::to_string(st.st_uid) + ", not to user " + std::to_string(geteuid());
  // Any right for group or others is enough: 0750 & 077 leaves 050, so the folder is refused,
  // while 0700 leaves 0.
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("is open to other users (mode ") + mode + ")";
  }
  return {};
}

}  // namespace

std::string dataRoot() {
  // Taken as it stands, even when relative, unlike XDG_DATA_HOME.
  std::string root = envValue("QUORVANE_DATA_ROOT");
  if (root.empty()) root = absoluteEnvValue("XDG_DATA_HOME");
  if (root.empty()) {
    std::string home = homeFolder();
    if (home.empty()) return {};
    root = withoutTrailingSlashes(home) + "/.local/share";
  }
  return withoutTrailingSlashes(root);
}

std::string vendorFolder() { return dataRoot() + "/quorvane/"; }

std::string agentDataFolder() { return vendorFolder() + "ConferenceHovrel/"; }

std::string clientDataFolder() { return vendorFolder() + "Client/"; }

std::string fatalLogPath() { return vendorFolder() + "quorvane_service_fatal.txt"; }

AppendFile openFatalLog() {
  // Without a data root the path would fall to the file-system root.
  if (dataRoot().empty()) return {};
  makePrivateFolders(vendorFolder());
  return openLog(fatalLogPath());
}

RuntimeFolderCheck checkRuntimeFolder() {
  std::string base = absoluteEnvValue("XDG_RUNTIME_DIR");
  // No '/' at the end until the check has passed: with one, open and lstat would follow a link at
  // the name.
  std::string folder = base.empty() ? "/tmp/quorvane-" + std::to_string(geteuid())
                                    : withoutTrailingSlashes(base) + "/quorvane";
  const auto refused = [&folder](const std::string& why) { return RuntimeFolderCheck{{}, folder + " " + why}; };
  // Made 0700 whatever the umask; one that was there is judged as it stands.
  const bool made = makePrivateFolders(folder);
  // Saved at once, as the open below may overwrite errno.
  const int makeError = errno;
  // Judge what was opened, not the name, so a swap after the check cannot slip by.
  struct stat st{};
  int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Only to say why: what stands there is refused either way.
    const int openError = errno;
    // When the status shows nothing wrong, the saved errors below give the reason instead.
    if (lstat(folder.c_str(), &st) == 0 && !unusableFolder(st).empty()) return refused(unusableFolder(st));
    if (!made) return refused(std::string("cannot be made: ") + std::strerror(makeError));
    return refused(std::string("cannot be opened: ") + std::strerror(openError));
  }
  const bool known = fstat(fd, &st) == 0;
  const int statError = errno;
  close(fd);
  if (!known) return refused(std::string("cannot be read: ") + std::strerror(statError));
  if (const std::string why = unusableFolder(st); !why.empty()) return refused(why);
  return {folder + "/", {}};
}

std::string runtimeFolder() { return checkRuntimeFolder().folder; }

std::string programFolder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !program.has_parent_path()) return {};
  std::string folder = program.parent_path().string();
  // A program directly in "/" has a parent that already ends with '/'.
  return folder.back() == '/' ? folder : folder + "/";
}

std::string toLinuxPath(const std::string& windowsPath) {
  std::string path = windowsPath;
  std::replace(path.begin(), path.end(), '\\', '/');
  static const std::string exe = ".exe";
  // The length is tested first so that the iterator below cannot start before the string. Case is
  // ignored: "bin\Tool.EXE" becomes "bin/Tool".
  if (path.size() >= exe.size() &&
      std::equal(exe.begin(), exe.end(), path.end() - static_cast<std::ptrdiff_t>(exe.size()),
                 [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
    path.resize(path.size() - exe.size());
  return path;
}

}  // namespace platform
