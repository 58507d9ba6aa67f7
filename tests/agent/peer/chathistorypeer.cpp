// The chat history's work in a process of its own, killed with SIGKILL at a
// step the test names, as a crash or a kill by the system would end it:
//
//   chathistorypeer [--kill <call>:<before|after>:<part of a path>[:<nth>]] <command> ...
//
//   restore <agent folder>                 the lines earlier runs kept, written as a start does
//   lines <agent folder> <peer login> <text>...  alice's (9) history of the peer (5) opened and
//                                          the peer's lines appended
//   open <agent folder> <peer login>       the same history opened and replayed, as a window does
//
// <call> is rename (renameat too, its form with folder descriptors), renameat2,
// link or unlink ("renames": any of the renames), and the path the one it
// names last, made whole from its folder's descriptor. At the step the peer writes "killed at <call> <path>" and kills itself;
// a command that ends writes "done".
#include "agent/chathistory.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct KillAt {
  std::string call;
  bool after = false;
  std::string pathPart;
  int nth = 1;
  int seen = 0;
};

KillAt& killAt() {
  static KillAt at;
  return at;
}

void say(const std::string& line) {
  const std::string text = line + "\n";
  (void)!::write(1, text.data(), text.size());
}

void step(const char* call, bool after, const char* path) {
  KillAt& at = killAt();
  const bool named = at.call == call || (at.call == "renames" && std::string_view(call).starts_with("rename"));
  if (!named || at.after != after || !path || !std::strstr(path, at.pathPart.c_str())) return;
  if (++at.seen != at.nth) return;
  say(std::string("killed at ") + call + " " + path);
  ::kill(::getpid(), SIGKILL);
}

// `name` in the folder open at `folder`, as a path from the root.
std::string wholePath(int folder, const char* name) {
  if (!name || name[0] == '/' || folder == AT_FDCWD) return name ? name : "";
  char target[4096] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  const ssize_t got = ::readlink(link.c_str(), target, sizeof target - 1);
  return got > 0 ? std::string(target, static_cast<std::size_t>(got)) + "/" + name : name;
}

template <typename Real>
Real real(const char* name) {
  return reinterpret_cast<Real>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  static const auto call = real<int (*)(const char*, const char*)>("rename");
  step("rename", false, to);
  const int result = call(from, to);
  step("rename", true, to);
  return result;
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static const auto call = real<int (*)(int, const char*, int, const char*)>("renameat");
  const std::string path = wholePath(toFolder, to);
  step("rename", false, path.c_str());
  const int result = call(fromFolder, from, toFolder, to);
  step("rename", true, path.c_str());
  return result;
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  static const auto call = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  const std::string path = wholePath(toFolder, to);
  step("renameat2", false, path.c_str());
  const int result = call(fromFolder, from, toFolder, to, flags);
  step("renameat2", true, path.c_str());
  return result;
}

extern "C" int link(const char* from, const char* to) {
  static const auto call = real<int (*)(const char*, const char*)>("link");
  step("link", false, to);
  const int result = call(from, to);
  step("link", true, to);
  return result;
}

extern "C" int unlink(const char* path) {
  static const auto call = real<int (*)(const char*)>("unlink");
  step("unlink", false, path);
  const int result = call(path);
  step("unlink", true, path);
  return result;
}

namespace {

ChatHistory::Log toStandardError() {
  return [](const std::string& line, const std::string& exception) { std::cerr << line << " | " << exception << "\n"; };
}

ChatHistory bobsHistory(const std::string& agentFolder, const std::string& login) {
  ChatHistory history = ChatHistory::oneToOne(agentFolder, {"alice", false, 9}, [] { return ChatHistory::Options{}; },
                                              toStandardError());
  history.setPeer(5, login);
  return history;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--kill") {
    KillAt& at = killAt();
    const std::string spec = args[1];
    std::size_t a = spec.find(':'), b = spec.find(':', a + 1), c = spec.find(':', b + 1);
    at.call = spec.substr(0, a);
    at.after = spec.substr(a + 1, b - a - 1) == "after";
    at.pathPart = spec.substr(b + 1, c == std::string::npos ? c : c - b - 1);
    if (c != std::string::npos) at.nth = std::atoi(spec.c_str() + c + 1);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() >= 2 && args[0] == "restore") {
    ChatHistory::writeKeptLines(args[1], toStandardError());
  } else if (args.size() >= 3 && args[0] == "lines") {
    ChatHistory history = bobsHistory(args[1], args[2]);
    history.open(false);
    TDateTime time = EncodeDateTime(2013, 5, 27, 10, 0, 0, 0);
    for (std::size_t i = 3; i < args.size(); ++i) history.append("Bob", 5, time += 1.0 / 86400, args[i], false);
  } else if (args.size() == 3 && args[0] == "open") {
    bobsHistory(args[1], args[2]).open(true);
  } else {
    std::cerr << "usage: chathistorypeer [--kill <call>:<before|after>:<path part>[:<nth>]] restore|lines|open ...\n";
    return 2;
  }
  say("done");
  return 0;
}
