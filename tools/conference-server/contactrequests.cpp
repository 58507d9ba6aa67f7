/*
 * Keeps the pending contact requests in requests_ and reports changes to the users' connected
 * agents. AskToBecomeContacts adds an entry, OnContactResponse changes or ends it, and both report
 * through SendRequestChange, which sends one record with an operation and a direction.
 * SendContactRequests instead sends one client its two complete lists. An accepted request ends by
 * editing both users' contact lists and sending them out again.
 */
#include "foundation/datetime.h"
#include "tools/conference-server/conference.h"
#include "tools/conference-server/serverconnection.h"

#include <algorithm>

// Contacts by consent: a request waits until its receiver accepts, refuses or
// locks it, or its sender withdraws it. Both users see every change: the
// sender in the list of requests sent (direction 0), the receiver in the list
// of requests received (direction 1).

namespace conference {

using namespace serverlink;

namespace {

// The first four are operations on the agent's list, the next two name which list is meant, and
// kLocked is a request's status, not an operation, although it equals kState.
constexpr std::int32_t kAdd = 0;
constexpr std::int32_t kDelete = 1;
constexpr std::int32_t kReplaceAll = 2;
constexpr std::int32_t kState = 3;
constexpr std::int32_t kSent = 0;
constexpr std::int32_t kReceived = 1;
constexpr std::int32_t kLocked = 3;

}  // namespace

std::vector<ContactRequestState>::iterator Conference::FindRequest(std::int32_t sender,
                                                                   std::int32_t receiver) {
  // The pair is ordered: a request from 5 to 9 is not found when looking for one from 9 to 5.
  return std::find_if(requests_.begin(), requests_.end(), [=](const ContactRequestState& request) {
    return request.sender == sender && request.receiver == receiver;
  });
}

void Conference::AskToBecomeContacts(Client& client, const std::vector<std::int32_t>& ids,
                                     const std::string& text) {
  for (const std::int32_t id : ids) {
    // Keeps at most one request per sender and receiver, also within one call: for ids 7, 7 the
    // first is stored and the second only logs the warning.
    if (FindRequest(client.dbid, id) != requests_.end()) {
      Log("WARNING: " + Who(client) + " has asked " + DisplayName(id) + " already");
      continue;
    }
    requests_.push_back({client.dbid, id, text, Now(), 0});
    // Each side gets its own view of the same entry: the sender's list of sent requests and the
    // receiver's list of received ones.
    SendRequestChange(client.dbid, kAdd, kSent, requests_.back());
    SendRequestChange(id, kAdd, kReceived, requests_.back());
  }
}

namespace {

std::unique_ptr<TKOVEAgentInvNewContact> RequestRecord(const ContactRequestState& request,
                                                       std::int32_t other,
                                                       const std::string& name) {
  auto record = std::make_unique<TKOVEAgentInvNewContact>();
  record->SetDbIdInv(other);
  record->SetNameInv(name);
  record->SetMsgInv(request.text);
  record->SetTimeStamp(request.time);
  record->SetStatusReq(request.status);
  return record;
}

}  // namespace

void Conference::SendRequestChange(std::int32_t dbid, std::int32_t operation,
                                   std::int32_t direction, const ContactRequestState& request) {
  // The record names the person at the other end. For a request from 5 to 9, user 5 is shown 9 and
  // user 9 is shown 5.
  const std::int32_t other = direction == kSent ? request.receiver : request.sender;
  TMessageKOVE_INVITE_NEW_CONTACT change;
  change.SetDbId(dbid);
  auto pool = std::make_unique<TKOVEAgentInvNewContactPool>();
  pool->Append(RequestRecord(request, other, DisplayName(other)));
  change.SetInv_New_Contact(std::move(pool));
  change.SetOperation(operation);
  change.SetDirection(direction);
  // Goes to all of the user's connections; a user without one gets nothing here, and the entry
  // stays in requests_ for SendContactRequests.
  SendToUser(dbid, change);
}

// Both lists whole, each replacing what the agent holds.
void Conference::SendContactRequests(Client& client) {
  for (const std::int32_t direction : {kSent, kReceived}) {
    // An empty pool is sent too, so that an agent holding outdated entries drops them.
    auto pool = std::make_unique<TKOVEAgentInvNewContactPool>();
    for (const ContactRequestState& request : requests_) {
      const bool mine =
          direction == kSent ? request.sender == client.dbid : request.receiver == client.dbid;
      if (!mine) continue;
      const std::int32_t other = direction == kSent ? request.receiver : request.sender;
      pool->Append(RequestRecord(request, other, DisplayName(other)));
    }
    TMessageKOVE_INVITE_NEW_CONTACT list;
    list.SetDbId(client.dbid);
    list.SetInv_New_Contact(std::move(pool));
    list.SetOperation(kReplaceAll);
    list.SetDirection(direction);
    Send(client, list);
  }
}

void Conference::OnContactResponse(Client& client, TMessageKOVE_RESPONSE_NEW_CONTACT& request) {
  const std::int32_t sender = request.DbId_sender();
  const std::int32_t receiver = request.DbId_receiver();
  const std::int32_t response = request.Response();
  const auto found = FindRequest(sender, receiver);
  // Only the sender withdraws; only the receiver answers.
  const std::int32_t party = response == 0 ? sender : receiver;
  // The test for a missing request must come first, as the last condition reads found. A locked
  // request cannot be accepted until response 4 unlocks it, but it can still be refused or
  // withdrawn.
  if (found == requests_.end() || party != client.dbid || response < 0 || response > 4 ||
      (response == 1 && found->status == kLocked)) {
    Log("WARNING: " + Who(client) + " cannot answer " + std::to_string(response) +
        " to a contact request from " + std::to_string(sender) + " to " + std::to_string(receiver));
    return;
  }
  // Response 3 locks and 4 sets the request back to waiting. The entry stays, and only the
  // receiver is sent the change.
  if (response == 3 || response == 4) {
    found->status = response == 3 ? kLocked : 0;
    SendRequestChange(receiver, kState, kReceived, *found);
    return;
  }
  // Copied because erase invalidates the iterator, while both messages still need the request's
  // contents.
  const ContactRequestState ended = *found;
  requests_.erase(found);
  SendRequestChange(sender, kDelete, kSent, ended);
  SendRequestChange(receiver, kDelete, kReceived, ended);
  // Response 0 (withdrawn) and 2 (refused) end here, with the request gone and no contacts
  // changed.
  if (response != 1) return;
  // Accepted: each becomes the other's contact.
  for (const auto& [user, contact] : {std::pair{sender, receiver}, std::pair{receiver, sender}}) {
    std::vector<std::int32_t>& contacts = FindMember(user)->record.contacts;
    // A contact already listed is not added twice, which happens when only one side had the other;
    // the list is sent in either case.
    if (std::find(contacts.begin(), contacts.end(), contact) == contacts.end())
      contacts.push_back(contact);
    SendContactList(user);
  }
}

}  // namespace conference
