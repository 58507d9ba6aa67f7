/*
 * Runs a private Kerberos KDC for a test, with its configuration, database, keytabs and ticket
 * cache in one temporary folder. The constructor points the Kerberos environment variables there.
 * Start then writes the profiles, creates the database and the principals, launches the KDC and
 * fetches the user's ticket, and each step needs the one before. The process id, the port and the
 * folder are shared by the methods, so calls on one object must not overlap. SilenceKdc later
 * replaces the KDC by a listener that accepts and says nothing.
 */
#include "support/localkdc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

using namespace std::chrono_literals;

constexpr const char* kService = "kove";
// A start that takes longer than this is broken, not slow.
constexpr std::chrono::seconds kStartBound = 60s;

// The tools live in sbin, which a user's PATH may lack.
std::string FindTool(const std::string& name) {
  // Directories from PATH come first, so a tool found there wins over the system's. If none has
  // the tool, the bare name is returned and the spawn is tried with that.
  std::string dirs = "/usr/sbin:/usr/bin:/sbin:/bin";
  if (const char* path = std::getenv("PATH")) dirs = std::string(path) + ":" + dirs;
  std::stringstream list(dirs);
  for (std::string dir; std::getline(list, dir, ':');) {
    std::string candidate = dir + "/" + name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

// Spawns argv[0] with stdin from `input` and stdout and stderr appended to `log`.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& input, const std::string& log) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The actions run in this order in the child: output must be opened as 1 before 2 can become its
  // duplicate. Appending keeps the output of earlier tools in the same log.
  posix_spawn_file_actions_addopen(&files, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which stay alive through the call. The tool sees
  // its plain name as argument 0, while the path found above selects the program.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const std::string tool = FindTool(argv.front());
  if (posix_spawn(&pid, tool.c_str(), &files, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

// A port that is free for both TCP and UDP on 127.0.0.1 right now.
int FreePort() {
  // Binding to port 0 lets the system choose, and getsockname writes the choice into address, so
  // the UDP bind asks for the same number. If UDP has it taken, another round starts; 0 is
  // returned after 20 rounds without a match. Both sockets are closed again, so the port is not
  // reserved.
  for (int attempt = 0; attempt < 20; ++attempt) {
    int tcp = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      int udp = socket(AF_INET, SOCK_DGRAM, 0);
      if (bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) port = ntohs(address.sin_port);
      close(udp);
    }
    close(tcp);
    if (port != 0) return port;
  }
  return 0;
}

bool Accepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

}  // namespace

LocalKdc::LocalKdc() {
  // The client keytab named here is not written by this class, so the Kerberos library finds no
  // keys there with which to fetch a ticket by itself. The ticket in the cache is the one that
  // Start obtains.
  const std::pair<const char*, std::string> variables[] = {
      {"KRB5_CONFIG", folder_.file("krb5.conf")},
      {"KRB5_KDC_PROFILE", folder_.file("kdc.conf")},
      {"KRB5CCNAME", "FILE:" + folder_.file("ccache")},
      {"KRB5_KTNAME", "FILE:" + folder_.file("service.keytab")},
      {"KRB5_CLIENT_KTNAME", "FILE:" + folder_.file("no-client.keytab")},
      {"KRB5RCACHEDIR", folder_.path()},
  };
  for (const auto& [name, value] : variables) env_.push_back(std::make_unique<ScopedEnv>(name, value));
}

LocalKdc::~LocalKdc() {
  StopKdc();
  // The order matters: shutdown wakes the accept, join waits for the thread, and only then is the
  // descriptor closed, so its number can't be reused while the thread still holds it. A thread in
  // the middle of its hold delays the join by the time that is left.
  if (silent_ >= 0) shutdown(silent_, SHUT_RDWR);  // ends the listener's accept
  if (silence_.joinable()) silence_.join();
  if (silent_ >= 0) close(silent_);
}

testing::AssertionResult LocalKdc::SilenceKdc(std::chrono::milliseconds hold) {
  StopKdc();
  // Close-on-exec keeps the listener out of tools spawned later, which would otherwise hold the
  // port open.
  silent_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  // Connections of the stopped KDC may linger on the port, and without this option they could make
  // the bind fail.
  setsockopt(silent_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  if (bind(silent_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(silent_, 16) != 0)
    return testing::AssertionFailure() << "cannot take the KDC's port " << port_;
  // Clients are held one at a time. With a hold of 2 s, two that connect together are dropped
  // after about 2 s and 4 s, the second waiting in the backlog meanwhile. The thread ends when
  // accept fails.
  silence_ = std::thread([listener = silent_, hold] {
    for (;;) {
      const int client = accept(listener, nullptr, nullptr);
      if (client < 0) return;
      std::this_thread::sleep_for(hold);
      close(client);
    }
  });
  return testing::AssertionSuccess();
}

// The host-based form, service@host, as GSSAPI takes it; servicePrincipal names the same service
// in Kerberos form, with a slash and the realm.
std::string LocalKdc::serviceName() const { return std::string(kService) + "@" + kServiceHost; }

std::string LocalKdc::servicePrincipal() const {
  return std::string(kService) + "/" + kServiceHost + "@" + kRealm;
}

std::string LocalKdc::userPrincipal() const { return std::string(kUser) + "@" + kRealm; }

void LocalKdc::WriteProfiles(int port) {
  // Kept for StartKdc, which probes this port, and for SilenceKdc, which takes it over. A second
  // call changes only the port, so a database already created stays valid.
  port_ = port;
  const std::string kdc = "127.0.0.1:" + std::to_string(port);
  // TCP only, so that the KDC's readiness shows on the port that clients use.
  folder_.write("krb5.conf", std::string("[libdefaults]\n") +
                                 "  default_realm = " + kRealm + "\n" +
                                 "  dns_lookup_kdc = false\n"
                                 "  dns_lookup_realm = false\n"
                                 "  dns_canonicalize_hostname = false\n"
                                 "  rdns = false\n"
                                 "  udp_preference_limit = 1\n"
                                 "[realms]\n  " + kRealm + " = {\n    kdc = " + kdc + "\n  }\n"
                                 "[domain_realm]\n  " + kServiceHost + " = " + kRealm + "\n");
  folder_.write("kdc.conf", "[kdcdefaults]\n  kdc_listen = " + kdc + "\n  kdc_tcp_listen = " + kdc + "\n" +
                                "[realms]\n  " + kRealm + " = {\n" +
                                "    database_name = " + folder_.file("principal") + "\n" +
                                "    key_stash_file = " + folder_.file("stash") + "\n" +
                                "    acl_file = " + folder_.file("kadm5.acl") + "\n  }\n" +
                                "[logging]\n  kdc = FILE:" + folder_.file("kdc.log") + "\n" +
                                "  admin_server = FILE:" + folder_.file("kadmin.log") + "\n" +
                                "  default = FILE:" + folder_.file("krb5.log") + "\n");
}

// The tools' log grows over the object's life, while the KDC's is emptied before each launch and
// so covers the latest attempt.
std::string LocalKdc::ToolLog() const { return folder_.read("tools.log") + folder_.read("kdc.log"); }

testing::AssertionResult LocalKdc::Run(const std::vector<std::string>& argv, const std::string& input) {
  // Input goes through a file, so a tool that asks for more than it was given meets the end of the
  // file instead of waiting for a terminal.
  folder_.write("stdin", input);
  pid_t pid = Spawn(argv, folder_.file("stdin"), folder_.file("tools.log"));
  if (pid < 0) return testing::AssertionFailure() << "cannot start " << argv.front();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An end by signal counts as failure, just like a nonzero exit code.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << argv.front() << " failed:\n" << ToolLog();
}

testing::AssertionResult LocalKdc::Start() {
  WriteProfiles(FreePort());
  // The -s option stashes the master key in a file, so the KDC can start later without asking for
  // it.
  if (auto r = Run({"kdb5_util", "create", "-s", "-r", kRealm, "-P", "throw-away master key"}); !r) return r;
  const std::string service = std::string(kService) + "/" + kServiceHost;
  // One command per line, read by kadmin.local from stdin. The principals get random keys and no
  // password, so the exported keytabs are the means to authenticate, for kinit below as for the
  // service.
  const std::string commands = std::string("addprinc -randkey ") + kUser + "\n" +
                               "ktadd -k " + folder_.file("user.keytab") + " " + kUser + "\n" +
                               "addprinc -randkey " + service + "\n" +
                               "ktadd -k " + folder_.file("service.keytab") + " " + service + "\n";
  if (auto r = Run({"kadmin.local", "-r", kRealm}, commands); !r) return r;
  if (auto r = StartKdc(); !r) return r;
  return Run({"kinit", "-k", "-t", folder_.file("user.keytab"), userPrincipal()});
}

testing::AssertionResult LocalKdc::StartKdc() {
  // The port was free when chosen; a parallel test may take it before the KDC
  // binds, and then the KDC ends at once and another port is tried. A port that
  // accepts is not proof: it may be another test's listener. The KDC is ready
  // once it logs that it has bound its ports; a loaded machine may take long.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) WriteProfiles(FreePort());
    // Emptied so that the ready message of an earlier attempt can't pass for this one's.
    folder_.write("kdc.log", "");
    folder_.write("stdin", "");
    // With -n the KDC stays in the foreground, so this id is the server itself and not a parent
    // that exits at once; waitpid and kill depend on that.
    kdc_ = Spawn({"krb5kdc", "-n", "-r", kRealm}, folder_.file("stdin"), folder_.file("tools.log"));
    if (kdc_ < 0) return testing::AssertionFailure() << "cannot start krb5kdc";
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // The KDC has ended and is reaped here. Setting the id to -1 leads to the next attempt and
      // keeps StopKdc from signalling a number that may belong to another process.
      if (waitpid(kdc_, &status, WNOHANG) == kdc_) {
        kdc_ = -1;
        break;
      }
      if (folder_.read("kdc.log").find("commencing operation") != std::string::npos && Accepts(port_))
        return testing::AssertionSuccess();
      std::this_thread::sleep_for(20ms);
    }
    // Still running at the deadline means too slow rather than a lost port, so no other port is
    // tried.
    if (kdc_ > 0) {
      StopKdc();
      return testing::AssertionFailure() << "krb5kdc did not start within " << kStartBound.count() << " s:\n"
                                         << ToolLog();
    }
  }
  return testing::AssertionFailure() << "krb5kdc did not start:\n" << ToolLog();
}

void LocalKdc::StopKdc() {
  if (kdc_ < 0) return;
  kill(kdc_, SIGTERM);
  int status = 0;
  // A result of 0 means still running. It is asked every 10 ms, and once more than 3 s are counted
  // the process is killed; the blocking waitpid then reaps it.
  for (auto waited = 0ms; waitpid(kdc_, &status, WNOHANG) == 0; waited += 10ms) {
    if (waited > 3s) {
      kill(kdc_, SIGKILL);
      waitpid(kdc_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  // Makes a second call return at once, as when the destructor follows SilenceKdc.
  kdc_ = -1;
}

// Empties the cache that KRB5CCNAME names; the KDC itself keeps running.
testing::AssertionResult LocalKdc::DropTicket() { return Run({"kdestroy"}); }

}  // namespace testsupport
