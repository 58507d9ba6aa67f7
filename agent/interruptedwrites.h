#pragma once

// Removes what the agent's own writes left when they were killed halfway, in
// every folder whose files a writer of the agent replaces, as the writers name
// them: the settings in the data folder, the chat histories, the kept chat
// lines, the media client's settings folder and the autostart folder. Nothing
// but those temporary files is touched.
void RemoveInterruptedWrites();
