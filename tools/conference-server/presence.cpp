/*
 * Works out each user's presence, tells it to those who have him as a contact, and keeps contact
 * lists and groups. A status change goes through SetStatus to AnnouncePresence, which reads
 * PresenceOf and sends only what differs from the value last announced. Long lists are cut by
 * Pieces into several messages, the last one flagged. Contacts and groups live in the member's
 * record, and saving contacts also prunes the groups, so that a group holds nobody outside the new
 * list.
 */
#include "serverlink/integertext.h"
#include "tools/conference-server/conference.h"
#include "tools/conference-server/serverconnection.h"

#include <algorithm>

namespace conference {

using namespace serverlink;

namespace {

bool Holds(const std::vector<std::int32_t>& ids, std::int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

constexpr std::int32_t kInConference = 3;

// Statuses of a user who is in no conference.
bool OutOfConference(std::int32_t status) {
  // Any other value, 3 included, counts as being in a conference and leaves the user in his rooms.
  return status == 0 || status == 1 || status == 2 || status == 101 || status == 102;
}

// The ids in pieces of at most `size`; an empty list is one empty piece.
std::vector<std::vector<std::int32_t>> Pieces(const std::vector<std::int32_t>& ids,
                                              std::size_t size) {
  // Five ids with a size of 2 give pieces of 2, 2 and 1. The size must be above 0, or the loop
  // would never advance.
  std::vector<std::vector<std::int32_t>> pieces;
  for (std::size_t at = 0; at < ids.size(); at += size)
    pieces.emplace_back(ids.begin() + at, ids.begin() + std::min(ids.size(), at + size));
  // Callers send one message per piece, so the empty piece is what gets an empty list its final
  // message.
  if (pieces.empty()) pieces.emplace_back();
  return pieces;
}

StringList Texts(const std::vector<std::int32_t>& ids) {
  StringList texts;
  for (const std::int32_t id : ids) texts.push_back(std::to_string(id));
  return texts;
}

}  // namespace

// The status set last on any of the user's connections; 0 without one.
std::int32_t Conference::PresenceOf(std::int32_t dbid) const {
  // The highest statusOrder among open connections wins. If one agent sets 1 and a second then
  // sets 2, the user shows 2; when the second closes, he shows 1 again. The id -1 matches no
  // connection.
  const Client* latest = nullptr;
  for (const auto& [id, client] : clients_)
    if (client.dbid == dbid && dbid != -1 && client.link->IsOpen() &&
        (!latest || client.statusOrder > latest->statusOrder))
      latest = &client;
  if (latest) return latest->status;
  // A user who answers by himself is available without an agent, and in
  // conference while a room holds him.
  if (!AnswersByItself(dbid)) return 0;
  const bool inRoom = std::any_of(rooms_.begin(), rooms_.end(), [dbid](const auto& room) {
    return room.second.state.participants.count(dbid) > 0;
  });
  return inRoom ? kInConference : 1;
}

// The counter is shared by all clients, so a later call always outranks an earlier one. Both
// fields must be set before the announcement, which reads them through PresenceOf.
void Conference::SetStatus(Client& client, std::int32_t status) {
  client.status = status;
  client.statusOrder = nextStatusOrder_++;
  AnnouncePresence(client.dbid);
}

// Tells every signed-in user who has this one as a contact.
void Conference::AnnouncePresence(std::int32_t dbid) {
  Member* member = FindMember(dbid);
  if (!member) return;
  const std::int32_t presence = PresenceOf(dbid);
  // Stands before the comparison below, so the rooms are left even when the presence is the one
  // already announced.
  if (OutOfConference(presence)) LeaveRooms(dbid);
  // Keeps watchers from hearing the same thing twice, as when a second agent of the user sets the
  // status he already shows.
  if (presence == member->announced) return;
  member->announced = presence;
  for (auto& [id, client] : clients_) {
    const Member* watcher = FindMember(client.dbid);
    if (!watcher || !client.link->IsOpen() || !Holds(watcher->record.contacts, dbid)) continue;
    TMessageKOVE_PREF_REFRESH refresh;
    refresh.SetPref_diff(PresencePool({dbid}));
    refresh.SetComplete(0);
    Send(client, refresh);
  }
}

// Builds the full record with names and company for lists and search results; the status is worked
// out at the time of the call. An unknown id gives null.
std::unique_ptr<TKOVEAgentPref> Conference::ContactRecord(std::int32_t dbid) const {
  const Member* member = FindMember(dbid);
  if (!member) return nullptr;
  auto contact = std::make_unique<TKOVEAgentPref>();
  const UserRecord& user = member->record;
  contact->SetDbId(dbid);
  contact->SetUser(user.login);
  contact->SetName(user.name);
  contact->SetSurname(user.surname);
  contact->SetMail(user.mail);
  contact->SetStatus(PresenceOf(dbid));
  contact->SetSiglaH323(user.h323);
  contact->SetUserCompany(user.company);
  contact->SetUserComprole(user.role);
  return contact;
}

std::unique_ptr<TKOVEAgentPrefPool> Conference::ContactPool(
    const std::vector<std::int32_t>& ids) const {
  auto pool = std::make_unique<TKOVEAgentPrefPool>();
  for (const std::int32_t id : ids) pool->Append(ContactRecord(id));
  return pool;
}

// The short form, with id, status and H.323 name, for agents that know the contact already.
// Unknown ids are left out, so the pool can be smaller than the list.
std::unique_ptr<TKOVEAgentPrefDiffPool> Conference::PresencePool(
    const std::vector<std::int32_t>& ids) const {
  auto pool = std::make_unique<TKOVEAgentPrefDiffPool>();
  for (const std::int32_t id : ids) {
    const Member* member = FindMember(id);
    if (!member) continue;
    auto change = std::make_unique<TKOVEAgentPrefDiff>();
    change->SetDbId(id);
    change->SetStatus(PresenceOf(id));
    change->SetSiglaH323(member->record.h323);
    pool->Append(std::move(change));
  }
  return pool;
}

// The whole contact list as forced lists, the last one marked final.
void Conference::SendContactList(Client& client) {
  const Member* member = FindMember(client.dbid);
  if (!member) return;
  const auto pieces = Pieces(member->record.contacts, options_.contactsPerMessage);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    TMessageKOVE_FORCE_PREF list;
    // For a user without contacts the message goes out with no list but marked final.
    if (!pieces[i].empty()) list.SetPrefList(ContactPool(pieces[i]));
    list.SetFinal(i + 1 == pieces.size() ? 1 : 0);
    Send(client, list);
  }
}

void Conference::SendContactList(std::int32_t dbid) {
  for (Client* client : ClientsOf(dbid)) SendContactList(*client);
}

// Each group, then its members in pieces, the last piece with sequence 1.
void Conference::SendServerGroups(Client& client) {
  const Member* member = FindMember(client.dbid);
  if (!member) return;
  for (const ContactGroup& group : member->record.groups) {
    TMessageKOVE_MNG_GROUP create;
    create.SetDbId(client.dbid);
    // The operation numbers are those that OnManageGroup handles: 2 creates a group, and 5 below
    // adds members to it. The group has to be created first.
    create.SetOp(2);
    create.SetGroupName(group.name);
    Send(client, create);
    // Without this, Pieces would turn the empty group into one needless message that adds nobody.
    if (group.members.empty()) continue;
    const auto pieces = Pieces(group.members, options_.contactsPerMessage);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      TMessageKOVE_MNG_GROUP members;
      members.SetDbId(client.dbid);
      members.SetOp(5);
      members.SetGroupName(group.name);
      members.SetContactsDbId(Texts(pieces[i]));
      members.SetSequence(i + 1 == pieces.size() ? 1 : 0);
      Send(client, members);
    }
  }
}

void Conference::OnChangeStatus(Client& client, TMessageKOVE_CHANGE_ST_REQ& request) {
  // Late joins are dealt with before the new status is stored and announced to the watchers.
  if (request.Status() == kInConference) EnterLateJoins(client);
  SetStatus(client, request.Status());
}

void Conference::OnNews(Client& client, TMessageKOVE_NEWS_REQ&) {
  TMessageKOVE_NEWS_REPLY news;
  news.SetPref_diff(PresencePool(FindMember(client.dbid)->record.contacts));
  Send(client, news);
}

// Collects the pieces of a new contact list; the final one stores it.
void Conference::OnSaveContacts(Client& client, TMessageKOVE_SAVE_PREF_REQ& request) {
  // The list may be missing, as in a final message that only closes the series. Ids gather in the
  // client, across messages, until the final one; unreadable or unknown ids and the user's own are
  // logged and skipped, and repeated ones are kept once.
  if (request.User_list()) {
    for (const std::string& text : *request.User_list()) {
      const auto id = ParseInteger(text);
      if (!id || !FindMember(*id) || *id == client.dbid) {
        Log("WARNING: " + Who(client) + " cannot have " + text + " as a contact");
        continue;
      }
      if (!Holds(client.contactsBeingSaved, *id)) client.contactsBeingSaved.push_back(*id);
    }
  }
  if (request.Finale() == 0) return;

  std::vector<std::int32_t> wanted;
  // The swap also empties the collection, so the next save starts afresh and does not add to this
  // one.
  wanted.swap(client.contactsBeingSaved);
  Member& member = *FindMember(client.dbid);
  std::vector<std::int32_t>& contacts = member.record.contacts;
  std::vector<std::int32_t> asked;
  if (options_.contactRequests) {
    // Whoever is not a contact yet is asked first.
    std::vector<std::int32_t> kept;
    // With contacts 1 and 2 stored and 2 and 3 wanted, 2 is kept, 3 is asked and 1 is dropped.
    // This needs the old list, so it must come before the assignment below.
    for (const std::int32_t id : wanted) (Holds(contacts, id) ? kept : asked).push_back(id);
    wanted = std::move(kept);
  }
  contacts = wanted;
  for (ContactGroup& group : member.record.groups)
    std::erase_if(group.members, [&](std::int32_t id) { return !Holds(contacts, id); });

  // The reply reports the list as stored; users who are still to be asked are not in it.
  const auto pieces = Pieces(contacts, options_.contactsPerMessage);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    TMessageKOVE_SAVE_PREF_REPLY reply;
    if (!pieces[i].empty()) reply.SetPref_diff(PresencePool(pieces[i]));
    reply.SetFinal(i + 1 == pieces.size() ? 1 : 0);
    Send(client, reply);
  }
  // The user's other agents take the new list whole.
  for (Client* other : ClientsOf(client.dbid))
    if (other != &client) SendContactList(*other);
  // Comes last, after the agents have the stored list without these users.
  if (!asked.empty()) AskToBecomeContacts(client, asked, request.Contact_msg());
}

// Applies one group order to the user's record: 2 creates, 3 deletes, 4 renames, 5 adds members
// and 6 removes them. A refused order changes nothing and is only logged; an accepted one is sent
// on to the user's agents as the answer.
void Conference::OnManageGroup(Client& client, TMessageKOVE_MNG_GROUP& request) {
  Member& member = *FindMember(client.dbid);
  auto& groups = member.record.groups;
  const auto named = [&groups](const std::string& name) {
    return std::find_if(groups.begin(), groups.end(),
                        [&name](const ContactGroup& group) { return group.name == name; });
  };
  // The creating case may move the vector's storage and so invalidate this iterator; it must not
  // be used after that push_back.
  const auto group = named(request.GroupName());
  const bool exists = group != groups.end();
  std::string refusal;
  switch (request.Op()) {
    case 2:
      if (request.GroupName().empty() || exists)
        refusal = "the group exists already";
      else
        groups.push_back({request.GroupName(), {}});
      break;
    case 3:
      if (!exists)
        refusal = "no such group";
      else
        groups.erase(group);
      break;
    case 4:
      // Renaming a group to the name it already has is refused too, since the lookup finds the
      // group itself.
      if (!exists || request.NewGroupName().empty() ||
          named(request.NewGroupName()) != groups.end())
        refusal = "the group cannot take that name";
      else
        group->name = request.NewGroupName();
      break;
    case 5:
    case 6: {
      if (!exists) {
        refusal = "no such group";
        break;
      }
      // The answer names the contacts that changed.
      StringList changed;
      // Checks run against the list as it grows, so an id given twice is added once. An unreadable
      // text is looked up as -1.
      for (const std::string& text : request.ContactsDbId().value_or(StringList{})) {
        const std::int32_t id = ParseInteger(text).value_or(-1);
        const bool inGroup = Holds(group->members, id);
        // Only contacts can enter a group, the same rule that OnSaveContacts keeps when contacts
        // are dropped.
        if (request.Op() == 5 && !inGroup && Holds(member.record.contacts, id)) {
          group->members.push_back(id);
          changed.push_back(text);
        } else if (request.Op() == 6 && inGroup) {
          std::erase(group->members, id);
          changed.push_back(text);
        }
      }
      // Asked to add 4, 5 and 9, where 4 is in the group already and 9 is no contact, the answer
      // names 5 alone. If nothing changed, it goes out with an empty list.
      request.SetContactsDbId(changed);
      break;
    }
    default:
      refusal = "unknown operation " + std::to_string(request.Op());
  }
  if (!refusal.empty()) {
    Log("WARNING: group order of " + Who(client) + " refused: " + refusal);
    return;
  }
  // Every agent of the user applies the change, the one that asked included.
  request.SetCookie({});
  SendToUser(client.dbid, request);
}

}  // namespace conference
