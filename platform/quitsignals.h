#pragma once

#include <functional>

// SIGINT, SIGTERM and SIGHUP end a program as its own quit does, on the main
// thread, so that its shutdown (the agent's sessions stopped and geometry
// written, the tagger's work folder removed) always runs. The handler only
// writes a byte to a pipe that the event loop reads.
namespace platform {

void QuitOnSignals(std::function<void()> quit);

}  // namespace platform
