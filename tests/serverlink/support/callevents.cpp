/*
 * Turns the call callbacks of a session into text lines in its owner's event list, so that a test
 * can wait for and compare plain strings. RecordCallEvents installs the handlers. TwoAgents
 * installs them on both sessions before it signs them in, then empties alice's list once bob's
 * arrival has shown there. The handlers refer to the owner, so the owner must outlive the
 * callbacks of its session.
 */
#include "support/callevents.h"

#include <gtest/gtest.h>

#include "platform/windowmessage.h"

namespace testsupport {

using serverlink::TCPortalSlave;

namespace {

// Quotes keep an empty text visible: an empty room appears as "" and not as a gap between two
// commas. Quotes inside the text are not escaped.
std::string Quote(const std::string& text) { return "\"" + text + "\""; }
std::string Bit(bool flag) { return flag ? "1" : "0"; }

}  // namespace

void RecordCallEvents(SessionOwner& owner) {
  TCPortalSlave& s = *owner.session;
  // Each handler gets its own copy of this lambda, but the copies share one reference to the
  // owner, so the lines land in one list in the order of the callbacks.
  auto note = [&owner](std::string line) { owner.events.push_back(std::move(line)); };
  s.SetOnCallReply([note](int result, const std::string& text, const std::string& room, int reqId, int callReply) {
    note("OnCallReply(" + std::to_string(result) + "," + Quote(text) + "," + Quote(room) + "," + std::to_string(reqId) +
         "," + std::to_string(callReply) + ")");
  });
  s.SetOnCallJoin([note](int result, int reqId, const std::string& room, const std::string& title) {
    note("OnCallJoin(" + std::to_string(result) + "," + std::to_string(reqId) + "," + Quote(room) + "," + Quote(title) +
         ")");
  });
  s.SetOnInviteReq([note](TCPortalSlave&, int dbId, const std::string& name, const std::string& title,
                          const std::string& room, int minutes, int reqId) {
    note("OnInviteReq(" + std::to_string(dbId) + "," + Quote(name) + "," + Quote(title) + "," + Quote(room) + "," +
         std::to_string(minutes) + "," + std::to_string(reqId) + ")");
  });
  s.SetOnStopCall([note](TCPortalSlave&, int dbId, int invRes) {
    note("OnStopCall(" + std::to_string(dbId) + "," + std::to_string(invRes) + ")");
  });
  s.SetOnKillClientZT([note] { note("OnKillClientZT"); });
  s.SetOnUpdateCallLost([note] { note("OnUpdateCallLost"); });
  s.SetOnBackDoorLostCall([note](bool personal, const std::string& name, bool notify) {
    note("OnBackDoorLostCall(" + Bit(personal) + "," + Quote(name) + "," + Bit(notify) + ")");
  });
  s.SetOnBackDoor([note](TCPortalSlave&, bool personal, bool notify) {
    note("OnBackDoor(" + Bit(personal) + "," + Bit(notify) + ")");
  });
  s.SetOnStartQV([note](TCPortalSlave&) { note("OnStartQV"); });
  // The line is noted before the close request, so it is recorded even if the media client doesn't
  // answer; the result of the request is dropped.
  s.SetOnCloseQV([note] {
    note("OnCloseQV");
    CloseMediaClient();
  });
  s.SetQVClose([note] { note("OnQVClose"); });
}

TwoAgents::TwoAgents(TestServer& server) {
  RecordCallEvents(alice);
  RecordCallEvents(bob);
  EXPECT_TRUE(SignedIn(server, alice, "alice"));
  EXPECT_TRUE(SignedIn(server, bob, "bob"));
  // Alice signs in first, so she is the one told when bob comes online. Clearing her list before
  // that line arrives would let it turn up later, among the events of the test itself.
  EXPECT_TRUE(alice.WaitForEvent("OnUpdatePref2(2:1)"));
  alice.events.clear();
}

std::unique_ptr<StringList> Texts(std::initializer_list<std::string> items) {
  return std::make_unique<StringList>(items);
}

bool WaitForLog(SessionOwner& owner, const std::string& text, std::chrono::milliseconds timeout) {
  return RunUntil([&] { return owner.Logged(text); }, timeout);
}

bool CloseMediaClient() {
  using namespace std::chrono_literals;
  return platform::sendWindowMessage("TFormSpk", {1579, 0, 0}, 1000ms).status == platform::SendResult::Status::Answered;
}

}  // namespace testsupport
