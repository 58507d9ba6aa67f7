#pragma once

#include <memory>
#include <string>

#include "support/sessionowner.h"
#include "support/testserver.h"

namespace testsupport {

// Writes down, as lines of the owner's events, what the session reports about
// calls, invitations, lost calls and the media client:
//   OnCallReply(result,"text","room",reqid,callRequestReply)
//   OnCallJoin(result,reqid,"room","title")
//   OnInviteReq(dbid,"name","title","room",minutes,reqid)
//   OnStopCall(dbid,invres)  OnKillClientZT
//   OnUpdateCallLost  OnBackDoorLostCall(personal,"name",notify)  OnBackDoor(personal,notify)
//   OnStartQV  OnCloseQV  OnQVClose
// The media client is asked to close on OnCloseQV, as the main window does.
void RecordCallEvents(SessionOwner& owner);

// Alice and Bob signed in, their call events recorded, each seeing the other
// online; nothing of that is left in their events.
struct TwoAgents {
  explicit TwoAgents(TestServer& server);
  SessionOwner alice;
  SessionOwner bob{2};
};

// A list of texts for the senders that take one.
std::unique_ptr<StringList> Texts(std::initializer_list<std::string> items);

// Waits for a log entry of the session with exactly that text.
bool WaitForLog(SessionOwner& owner, const std::string& text, std::chrono::milliseconds timeout = 5s);

// Asks the running stand-in media client to close; true when it answered.
bool CloseMediaClient();

}  // namespace testsupport
