/*
 * Serves chat, user search and the lists of profiles and directory groups. The handlers take a
 * decoded request, look things up in members_ or options_, and reply through Send to the asking
 * client or SendToUser to the agents of a user. Chat and search look up the client's own member
 * without a check, so they must run only after sign-in.
 */
#include "foundation/datetime.h"
#include "tools/conference-server/conference.h"
#include "tools/conference-server/serverconnection.h"

#include <algorithm>
#include <set>

namespace conference {

using namespace serverlink;

namespace {

// Searching backwards from position 0 can match at the very start only, so the rest of the text is
// not scanned. An empty start always matches.
bool StartsWith(const std::string& text, const std::string& start) {
  return LowerAscii(text).rfind(LowerAscii(start), 0) == 0;
}

std::unique_ptr<TKOVEAgentMsg> ChatRecord(std::int32_t from, std::int32_t to,
                                          const std::string& name, const std::string& mail,
                                          const std::string& text) {
  auto record = std::make_unique<TKOVEAgentMsg>();
  record->SetFrom_dbid(from);
  record->SetTo_dbid(to);
  record->SetFrom_name(name);
  record->SetTimestamp(Now());
  record->SetFrom_mail(mail);
  record->SetMsg(text);
  return record;
}

}  // namespace

// To every agent of the recipient, and to the sender's other agents as the
// sender's own words.
void Conference::OnChat(Client& client, TMessageKOVE_SEND_MSG& request) {
  const Member* recipient = FindMember(request.To_dbid());
  if (!recipient) {
    SendNotice(client, "The message is not delivered: user " + std::to_string(request.To_dbid()) +
                           " is unknown");
    return;
  }
  // Nothing is stored for later: a message to a user who is offline ends here with a notice to the
  // sender.
  if (!Online(request.To_dbid())) {
    SendNotice(client,
               DisplayName(request.To_dbid()) + " is not connected: the message is not delivered");
    return;
  }
  const Member& sender = *FindMember(client.dbid);
  // Both rounds carry the same sender and recipient and differ in the flag and in who gets them.
  // For a chat from 5 to 7, user 7 receives it with FromMe 0, then user 5 with FromMe 1.
  for (const auto& [id, fromMe] : {std::pair{request.To_dbid(), 0}, std::pair{client.dbid, 1}}) {
    TMessageKOVE_RECV_MSG message;
    message.SetStruct_msg(ChatRecord(client.dbid, request.To_dbid(), DisplayName(client.dbid),
                                     sender.record.mail, request.Msg()));
    message.SetFromMe(fromMe);
    SendToUser(id, message, &client);
  }
  if (!recipient->record.autoreply.empty()) {
    TMessageKOVE_RECV_MSG answer;
    // The ids are swapped, as the recipient now speaks: after a chat from 5 to 7 the automatic
    // answer goes from 7 to 5.
    answer.SetStruct_msg(ChatRecord(request.To_dbid(), client.dbid, DisplayName(request.To_dbid()),
                                    recipient->record.mail, recipient->record.autoreply));
    answer.SetFromMe(0);
    SendToUser(client.dbid, answer);
  }
  // The roles turn round here: the recipient becomes the caller. The timer keeps the two ids and
  // not the client, whose connection may be gone when the delay ends, and it does not fire once
  // this object is destroyed.
  if (recipient->record.AsksForCallback(request.Msg()))
    QTimer::singleShot(options_.answerDelay, this,
                       [this, caller = request.To_dbid(), callee = client.dbid] {
                         CallBack(caller, callee);
                       });
}

// The server's own words reach the agent as a message from id -1 named
// "Server".
void Conference::SendNotice(Client& client, const std::string& text) {
  TMessageKOVE_RECV_MSG notice;
  notice.SetStruct_msg(ChatRecord(-1, client.dbid, "Server", {}, text));
  Send(client, notice);
}

// Names and surnames match from their start, ignoring case; an empty one
// matches everybody. The total counts every match, the reply carries at most
// the limit.
void Conference::OnSearch(Client& client, TMessageKOVE_SEARCH_REQ& request) {
  const Member& searcher = *FindMember(client.dbid);
  // An account tied to its group searches that group only.
  const bool inGroup = request.Mode() != 0 || searcher.record.groupMode == 1;
  const std::string group = request.Mode() != 0 ? request.Group() : searcher.record.directoryGroup;
  // The request's limit holds only when its switch and its number are both above 0; a switch of 1
  // with a limit of 0 still gives 100.
  const std::int32_t limit =
      request.UseSearchLimit() > 0 && request.SearchLimit() > 0 ? request.SearchLimit() : 100;
  std::vector<std::int32_t> found;
  for (const auto& [dbid, member] : members_) {
    const UserRecord& user = member.record;
    if (inGroup && user.directoryGroup != group) continue;
    if (StartsWith(user.name, request.Name()) && StartsWith(user.surname, request.Surname()))
      found.push_back(dbid);
  }
  TMessageKOVE_SEARCH_REPLY reply;
  // Taken before the cut below: with 250 matches and a limit of 100, the total says 250 while the
  // first 100 in the order of members_ are sent.
  reply.SetSearchTotCount(static_cast<std::int32_t>(found.size()));
  if (found.size() > static_cast<std::size_t>(limit)) found.resize(static_cast<std::size_t>(limit));
  reply.SetPrefList(ContactPool(found));
  Send(client, reply);
}

void Conference::OnProfiles(Client& client, TMessageKOVE_PROFILE_REQ&) {
  TMessageKOVE_PROFILE_REPLY reply;
  reply.SetProfile_list(options_.profiles);
  reply.SetDefault_prof(options_.defaultProfile);
  Send(client, reply);
}

void Conference::OnDirectoryGroups(Client& client, TMessageKOVE_GROUP_REQ&) {
  // The set leaves each group once, in sorted order, however many members share it.
  std::set<std::string> groups;
  for (const auto& [dbid, member] : members_)
    if (!member.record.directoryGroup.empty()) groups.insert(member.record.directoryGroup);
  TMessageKOVE_GROUP_REPLY reply;
  reply.SetGroup_list(StringList(groups.begin(), groups.end()));
  Send(client, reply);
}

}  // namespace conference
