// The agent's side of the shared "ConfigZT.ini": writes its tunnel, proxy,
// connection and proxy-login keys again and again until stdin closes.
//   agentstorepeer <AgentKove.ini>    prints "ready", then the rounds written
#include "foundation/scrambler.h"
#include "foundation/settings.h"

#include <cstdio>
#include <iostream>

#include <poll.h>
#include <unistd.h>

namespace {

bool inputClosed() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  char c;
  return ::read(STDIN_FILENO, &c, 1) <= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  OPAQUE_InitTF();
  TIniMngKOVE store;
  store.SetFile(argv[1]);
  store.TCP_SERVER_PORT = 4443;
  store.USE_PROXY = 1;
  store.PROXY_ADDR = "proxy.agent.example";
  store.PROXY_PORT = 3129;
  store.USE_PROXY_AUTH = 1;
  store.PROXY_USER = "agentuser";
  store.PROXY_PASS = "agentsecret";
  store.Comtype = 0;
  store.ComMode = 1;
  store.proxyname = "agentproxy";
  store.proxyuser = "agentlogin";
  store.proxypass = "agentpass";
  std::cout << "ready" << std::endl;
  int rounds = 0;
  while (!inputClosed()) {
    try {
      store.SaveIniClientZT();
      store.SaveProxylogin();
    } catch (const std::exception& e) {
      std::cout << "failed: " << e.what() << std::endl;
      return 1;
    }
    ++rounds;
  }
  std::cout << rounds << std::endl;
  return 0;
}
