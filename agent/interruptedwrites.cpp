#include "agent/interruptedwrites.h"

#include "platform/autostart.h"
#include "platform/partialfile.h"
#include "platform/paths.h"

void RemoveInterruptedWrites() {
  platform::removeInterruptedWrites(platform::agentDataFolder(), 2);  // XMLChat/<account>/
  platform::removeInterruptedWrites(platform::clientDataFolder());
  platform::removeInterruptedWrites(platform::autostartFolder());
}
