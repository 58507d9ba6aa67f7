#pragma once

// Removes what the agent's own writes left when they were killed halfway, in
// every folder whose files it replaces: its data folder with the chat
// histories two levels below, the media client's settings folder and the
// autostart folder. Nothing but those temporary files is touched.
void RemoveInterruptedWrites();
