#pragma once

// The agent's end of run. Terminate ends the event loop once it runs; asked
// while the forms are still being created (a second copy, a wrong command
// line, missing settings), it tells the program block to create no more forms
// and to run no loop at all, since a quit asked before the loop starts would
// be lost.
namespace agentapp {

void Terminate();
bool Terminated();
// A new run in the same process (the tests create the forms again).
void ClearTerminated();

}  // namespace agentapp
