#include "agent/application.h"

#include <QCoreApplication>

namespace agentapp {
namespace {
bool terminated = false;
}

void Terminate() {
  terminated = true;
  // exit(), not quit(): quit() first asks the windows to close, and the main
  // window refuses (closing it only hides or minimises it).
  QCoreApplication::exit(0);
}

bool Terminated() { return terminated; }

void ClearTerminated() { terminated = false; }

}  // namespace agentapp
