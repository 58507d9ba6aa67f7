#pragma once

#include <functional>

// SIGINT, SIGTERM and SIGHUP end the agent as its own quit does, on the main
// thread, so that the shutdown (sessions stopped, geometry written) always
// runs. The handler only writes a byte to a pipe that the event loop reads.
namespace agentapp {

void QuitOnSignals(std::function<void()> quit);

}  // namespace agentapp
