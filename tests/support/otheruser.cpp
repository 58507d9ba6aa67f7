/*
 * Runs commands as a second user by way of setpriv and a shell, and answers questions about file
 * access by trying the access in such a process. Needs root; otherUserUnavailable() tells
 * beforehand whether it can work.
 */
#include "support/otheruser.h"

#include "support/childprocess.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

namespace testsupport {
namespace {

constexpr char kSetpriv[] = "/usr/bin/setpriv";

}  // namespace

std::string otherUserUnavailable() {
  if (::geteuid() != 0) return "only root can act as another user";
  if (::access(kSetpriv, X_OK) != 0) return std::string(kSetpriv) + " is missing";
  return {};
}

int runAsOtherUser(const std::vector<std::string>& command, mode_t umask, std::string* output) {
  char mask[8];
  // 022 becomes "0022", which the shell reads as octal.
  std::snprintf(mask, sizeof mask, "%04o", static_cast<unsigned>(umask));
  // The "sh" after the script fills $0, so the command appended below becomes "$@" with its words
  // unsplit. Thanks to exec, the exit code is the command's own.
  std::vector<std::string> arguments = {"--reuid=" + std::to_string(kOtherUser),
                                        "--regid=" + std::to_string(kOtherUser), "--clear-groups", "/bin/sh",
                                        "-c", std::string("umask ") + mask + " && exec \"$@\"", "sh"};
  arguments.insert(arguments.end(), command.begin(), command.end());
  ChildProcess process(kSetpriv, arguments);
  if (output) {
    while (const std::optional<std::string> line = process.readLine(10s)) *output += *line + "\n";
  }
  return process.waitForExit(10s).value_or(-1);
}

bool otherUserCanRead(const std::string& path) {
  return runAsOtherUser({"/bin/sh", "-c", "exec 3<\"$1\"", "sh", path}) == 0;
}

bool otherUserCanWrite(const std::string& path) {
  // Opening with >> creates a missing file where the folder allows it.
  return runAsOtherUser({"/bin/sh", "-c", "exec 3>>\"$1\"", "sh", path}) == 0;
}

void giveToOtherUser(const std::string& path) {
  ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
}

}  // namespace testsupport
