#pragma once

#include <string>

#include "platform/logfile.h"

// Where the programs keep their files. Folder texts end with '/', except the bare
// data root.
namespace platform {

// $QUORVANE_DATA_ROOT, else $XDG_DATA_HOME, else ~/.local/share; empty variables
// count as unset and a relative $XDG_DATA_HOME is ignored. No trailing '/'. Empty
// when not even a home folder is known.
std::string dataRoot();

// "<root>/quorvane/": one folder for both spellings of the vendor name, which
// differ only in case.
std::string vendorFolder();

// "<root>/quorvane/ConferenceHovrel/": the agent's settings, logs and chat history.
std::string agentDataFolder();

// "<root>/quorvane/Client/": the media client's settings and saved sessions.
std::string clientDataFolder();

// A file the programs keep for the user, named here once: its folder, its
// name, and whether it holds a secret (a password), which makes it 0600 after
// every write whatever mode it had.
struct StoredFile {
  std::string (*folder)();
  const char* name;
  bool secret;
  std::string path() const { return folder() + name; }
};

// The agent's settings, with its passwords.
inline constexpr StoredFile kAgentSettings{agentDataFolder, "AgentKove.ini", true};
// The media client's settings, with the proxy password; the agent and Setuvia
// write them too.
inline constexpr StoredFile kClientSettings{clientDataFolder, "ConfigZT.ini", true};
// The media client's routes, as private as its settings beside them.
inline constexpr StoredFile kClientRoutes{clientDataFolder, "RouteZT.ini", true};

// "<root>/quorvane/quorvane_service_fatal.txt".
std::string fatalLogPath();

// Opens the fatal log for appending as openLog does, making its missing folders
// private (makePrivateFolders). Not open on any failure.
AppendFile openFatalLog();

// The folder of locks and local message sockets: $XDG_RUNTIME_DIR/quorvane/, else
// /tmp/quorvane-<uid>/, created with mode 0700. Empty when the folder cannot be
// made, or exists but is a link, not a folder, not ours or open to others: anyone
// who can write there could plant a lock or a socket the programs would trust.
std::string runtimeFolder();

// runtimeFolder() with, when it cannot be used, why, in words for a log or a
// terminal: "/tmp/quorvane-1000 belongs to user 1001, not to user 1000".
struct RuntimeFolderCheck {
  std::string folder;   // as runtimeFolder() gives it; empty when refused
  std::string problem;  // empty when the folder can be used
};
RuntimeFolderCheck checkRuntimeFolder();

// The folder of the running program file, with a trailing '/'; empty when unknown.
std::string programFolder();

// A relative Windows-style path as the installation lays it out here:
// "Client\ClientZT.exe" becomes "Client/ClientZT" ('/' separators, a final ".exe"
// in any case dropped).
std::string toLinuxPath(const std::string& windowsPath);

}  // namespace platform
