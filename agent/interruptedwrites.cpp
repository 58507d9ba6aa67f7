/*
 * Sweeps the folders one after another; the function only supplies the paths, and
 * platform::removeInterruptedWrites does the deleting.
 */
#include "agent/interruptedwrites.h"

#include "agent/chathistory.h"
#include "agent/keptchatlines.h"
#include "platform/autostart.h"
#include "platform/partialfile.h"
#include "platform/paths.h"

void RemoveInterruptedWrites() {
  const std::string dataFolder = platform::agentDataFolder();
  platform::removeInterruptedWrites(dataFolder);
  const ChatHistory::Folders histories = ChatHistory::foldersWritten(dataFolder);
  platform::removeInterruptedWrites(histories.folder, histories.depth);
  // Both possible folders are swept, since an earlier run may have used either.
  for (const std::string& folder : KeptChatLines::folders()) platform::removeInterruptedWrites(folder);
  platform::removeInterruptedWrites(platform::clientDataFolder());
  platform::removeInterruptedWrites(platform::autostartFolder());
}
