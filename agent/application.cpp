#include "agent/application.h"

#include <QCoreApplication>

namespace agentapp {
namespace {
bool terminated = false;
}

void Terminate() {
  terminated = true;
  QCoreApplication::quit();
}

bool Terminated() { return terminated; }

void ClearTerminated() { terminated = false; }

}  // namespace agentapp
