#pragma once

#include "support/agentfixture.h"
#include "support/callevents.h"
#include "support/sessionowner.h"

#include <QString>

class QTableWidget;

#include <memory>
#include <string>

namespace agenttest {

// The other end of a call: a plain session signed in to the agent's server,
// its call events written down.
class CallPeer {
 public:
  explicit CallPeer(AgentFixture& agent, const std::string& login = "bob");
  serverlink::TCPortalSlave& session() { return *owner.session; }
  // Calls `dbids` for a conference of that title; the request's result.
  int Call(std::initializer_list<std::string> dbids, const std::string& title = "Weekly review", int minutes = 30);
  testsupport::SessionOwner owner{1};
};

// The warning line as the user sees it.
QString Warning();
bool WarningIsRed();

// The agent's first session, signed in.
serverlink::TCPortalSlave& AgentSession();
// Waits until the agent's first session sees the contact with that presence.
bool SeesContact(int dbid, int status);

// What the profile reply does before the start-a-conference dialog opens: the
// server's profiles, "medio." chosen, and the shown session's contacts.
void OpenCallDialog();

// A click in that cell, as the user's.
void ClickCell(QTableWidget& grid, int row, int column);

// The server's reply to a call request (callRequestReply 1) or to an
// invitation into the running conference, to alice; the connections it reached.
int PushCallReply(AgentFixture& agent, int result, int callRequestReply, const std::string& room = "room-9",
                  int requestId = 41, const std::string& resultText = "Not today");
// alice's first session after a call request the server took: waiting for
// the join of request 41 in "room-9", with `preCall` the presence to go back
// to; true once it waits.
bool AwaitingTheJoin(AgentFixture& agent, int preCall);

// The server's answer to the call request `requestId` of `login`: who joined
// (0 somebody, else why nobody) and the room; the connections it reached.
int PushCallJoin(AgentFixture& agent, int joinResult, const std::string& room, int requestId = 41,
                 const std::string& login = "alice");

// The installation's media client taken away for the object's lifetime.
class WithoutMediaClient {
 public:
  explicit WithoutMediaClient(AgentFixture& agent);
  ~WithoutMediaClient();

 private:
  std::string program_;
};

// Starts the stand-in media client with a saved session it can open, as the
// sessions page does; true once it runs.
bool StartMediaClientWithASession(AgentFixture& agent);
// Ends the stand-in media client that runs, and waits until its lock is free.
bool EndMediaClient();
bool MediaClientRuns();

}  // namespace agenttest
