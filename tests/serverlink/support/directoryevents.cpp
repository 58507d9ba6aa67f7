/*
 * Turns a session's directory and contact callbacks into text lines in the owner's event list.
 * NoteDirectoryEvents installs one handler per event, and each formats its arguments and appends
 * through a shared helper. Because the helper refers to the owner, the owner has to outlive the
 * callbacks.
 */
#include "support/directoryevents.h"

namespace testsupport {

namespace {

std::string Joined(const StringList& list) {
  std::string text;
  // The comma depends on the text so far, not on the position: "a" and "b" give a,b, while an
  // empty first item leaves no comma before the second.
  for (const std::string& item : list) text += (text.empty() ? "" : ",") + item;
  return text;
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

void NoteDirectoryEvents(SessionOwner& owner) {
  using serverlink::TCPortalSlave;
  TCPortalSlave& s = *owner.session;
  auto note = [&owner](std::string line) { owner.events.push_back(std::move(line)); };
  // The ids follow the pool's own order. Two entries with ids 7 and 9 out of a total of 12 give
  // OnSearchReply(2,12:7,9). The last flag is not recorded.
  s.SetOnSearchReply([note](serverlink::TKOVEAgentPrefPool& found, int total, bool) {
    std::string ids;
    for (int i = 0; i < found.GetCount(); ++i)
      ids += (i ? "," : "") + std::to_string(found.GetKOVEAgentPrefByOrdId(i)->GetDbId());
    note("OnSearchReply(" + std::to_string(found.GetCount()) + "," + std::to_string(total) + ":" + ids + ")");
  });
  s.SetOnProfileReply([note](const StringList& profiles, const std::string& preferred) {
    note("OnProfileReply(" + Joined(profiles) + "," + Quote(preferred) + ")");
  });
  s.SetOnGroupReply([note](const StringList& groups) { note("OnGroupReply(" + Joined(groups) + ")"); });
  s.SetOnMngGroupHandle([note](TCPortalSlave&, const std::string& group, const std::string& newGroup, int op) {
    note("OnMngGroupHandle(" + Quote(group) + "," + Quote(newGroup) + "," + std::to_string(op) + ")");
  });
  // The ids are not quoted or bracketed, so ids 3 and 4 with sequence 1 and op 2 end the line as
  // 3,4,1,2.
  s.SetOnMngGroupUserHandle(
      [note](TCPortalSlave&, const std::string& group, const StringList& ids, int sequence, int op) {
        note("OnMngGroupUserHandle(" + Quote(group) + "," + Joined(ids) + "," + std::to_string(sequence) + "," +
             std::to_string(op) + ")");
      });
  // The time argument is left out, so the expected line doesn't depend on the clock.
  s.SetOnInviteNewContact([note](TCPortalSlave&, int dbId, const std::string& name, const std::string& text,
                                 TDateTime, int status, int operation, int direction) {
    note("OnInviteNewContact(" + std::to_string(dbId) + "," + Quote(name) + "," + Quote(text) + "," +
         std::to_string(status) + "," + std::to_string(operation) + "," + std::to_string(direction) + ")");
  });
  s.SetOnUpdateINCLabel([note](TCPortalSlave&) { note("OnUpdateINCLabel"); });
  s.SetOnUpdateBox([note](TCPortalSlave&) { note("OnUpdateBox"); });
  s.SetOnReject([note](TCPortalSlave&) { note("OnReject"); });
}

}  // namespace testsupport
