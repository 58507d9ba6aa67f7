/*
 * Holds the server's connections, members and rooms, and leads each incoming message to its
 * handler. Attach gives a connection an id and sets its callbacks; Receive reads a payload and
 * picks the handler by message type; the closure made by Route decodes the message, checks the
 * sender and calls the method. The test interface at the end acts on the same state, by login.
 * Callbacks keep client ids instead of pointers, so a client that has gone is simply not found,
 * and a dbid of -1 marks a connection nobody is signed in on.
 */
#include "tools/conference-server/conference.h"

#include "foundation/error.h"
#include "foundation/utility.h"
#include "tools/conference-server/serverconnection.h"

#include <algorithm>

namespace conference {

using namespace serverlink;

namespace {

// The login a sign-in request names, for the record of a connection that is
// not signed in yet.
template <class M>
std::string NamedLogin(const M& message) {
  if constexpr (requires { message.UserName(); })
    return message.UserName();
  else
    return {};
}

}  // namespace

Conference::Conference(ServerOptions options, std::vector<UserRecord> users, std::string messageKey,
                       QObject* parent)
    : QObject(parent), options_(std::move(options)), codec_(std::move(messageKey)) {
  for (UserRecord& user : users) {
    // Copied before the record is moved into the map. If two records share a dbid, the later one
    // replaces the earlier.
    const std::int32_t dbid = user.dbid;
    members_[dbid].record = std::move(user);
  }
  // The two sign-in requests pass false, as they come from clients that have no cookie to show
  // yet. The others leave Route's check on.
  Route(&Conference::OnAuthReq, false);
  Route(&Conference::OnKerbAuth, false);
  Route(&Conference::OnQuit);
  Route(&Conference::OnNews);
  Route(&Conference::OnChangeStatus);
  Route(&Conference::OnSaveContacts);
  Route(&Conference::OnManageGroup);
  Route(&Conference::OnSearch);
  Route(&Conference::OnProfiles);
  Route(&Conference::OnDirectoryGroups);
  Route(&Conference::OnChat);
  Route(&Conference::OnCallRequest);
  Route(&Conference::OnPostInvite);
  Route(&Conference::OnInviteReply);
  Route(&Conference::OnStopCall);
  Route(&Conference::OnKillMediaClient);
  Route(&Conference::OnContactResponse);
}

Conference::~Conference() = default;

// The message type is deduced from the handler's parameter and gives the key in handlers_, so a
// second handler for the same type would replace the first. The closure returns the login the
// message names, or nothing if it was unreadable or rejected.
template <class M>
void Conference::Route(void (Conference::*handle)(Client&, M&), bool signedRequest) {
  handlers_[M::kInfo.typeId] = [this, handle, signedRequest](Client& client,
                                                             const WireMessage& wire) {
    M message;
    try {
      message.Decode(wire.body);
    } catch (const std::exception& e) {
      Log("ERROR: " + std::string(M::kInfo.logName) + " from " + Who(client) +
          " does not read: " + e.what());
      return std::string();
    }
    Log("<- " + Who(client) + " " + message.Dump());
    if constexpr (requires {
                    message.Cookie();
                    message.DbId();
                  }) {
      // Compiled in only for messages that carry both a cookie and a dbid. Both must match this
      // connection's own: a client signed in as 5 that sends dbid 7 gets a reject, and the handler
      // does not run.
      if (signedRequest && (client.dbid == -1 || message.DbId() != client.dbid ||
                            message.Cookie() != client.cookie)) {
        Log("WARNING: " + Who(client) + " is not signed in as user " +
            std::to_string(message.DbId()) + "; the request is rejected");
        TMessageKOVE_REJECT reject;
        reject.SetRes(1);
        Send(client, reject);
        return std::string();
      }
    }
    (this->*handle)(client, message);
    return NamedLogin(message);
  };
}

void Conference::Attach(ServerConnection* link) {
  const ClientId id = nextClient_++;
  Client& client = clients_[id];
  client.id = id;
  client.link = link;
  client.peer = link->peer();
  // Faults set earlier for everyone apply to new connections too.
  link->SetFaults(defaultFaults_);
  link->onLog = [this](const std::string& line) { Log(line); };
  link->onPayload = [this, id](const std::string& payload) { Receive(id, payload); };
  // Answers -1 for a payload the codec cannot read, so the error does not reach the link.
  link->typeOf = [this](const std::string& payload) {
    try {
      return codec_.Read(payload).type;
    } catch (const foundation::Error&) {
      return -1;
    }
  };
  // Handlers may close the connection; the client goes once they are done.
  link->onClosed = [this, id] {
    QMetaObject::invokeMethod(
        this, [this, id] { Detach(id); }, Qt::QueuedConnection);
  };
  Log("connection from " + client.peer);
}

void Conference::Receive(ClientId id, const std::string& payload) {
  const auto found = clients_.find(id);
  if (found == clients_.end()) return;
  Client& client = found->second;
  WireMessage wire;
  try {
    wire = codec_.Read(payload);
  } catch (const foundation::Error& e) {
    Log("ERROR: a payload from " + Who(client) + " is no message: " + e.what());
    return;
  }
  // Whom the message is from: the user signed in when it came, or the one it
  // signs in.
  const auto login = [this](const Client& c) {
    const Member* member = FindMember(c.dbid);
    return member ? member->record.login : std::string();
  };
  // Taken before the handler runs, because a handler may sign the user out.
  std::string from = login(client);
  if (const auto handler = handlers_.find(wire.type); handler != handlers_.end()) {
    const std::string named = handler->second(client, wire);
    // Nobody was signed in before. If the handler signed someone in, that login counts; if the
    // sign-in failed, the login the request named is recorded instead.
    if (from.empty()) from = login(client).empty() ? named : login(client);
  } else {
    Log("WARNING: " + Who(client) + " sent " + Describe(wire) + ", which the server does not take");
  }
  if (options_.keepReceived && onReceived) onReceived({from, std::move(wire)});
}

void Conference::Detach(ClientId id) {
  const auto found = clients_.find(id);
  if (found == clients_.end()) return;
  Log("connection from " + found->second.peer + " closed");
  // SignOut works on the client's entry, so it has to run before the erase below.
  if (found->second.dbid != -1) SignOut(found->second);
  found->second.link->deleteLater();
  clients_.erase(found);
}

void Conference::Log(const std::string& line) const {
  if (options_.log) options_.log(line);
}

std::string Conference::Who(const Client& client) const {
  const Member* member = FindMember(client.dbid);
  return member ? member->record.login : client.peer;
}

void Conference::SendWire(Client& client, const WireMessage& message, const std::string& dump) {
  Log("-> " + Who(client) + " " + dump);
  client.link->Send(codec_.Payload(message));
}

std::vector<Conference::Client*> Conference::ClientsOf(std::int32_t dbid) {
  std::vector<Client*> clients;
  // Without the test for -1, asking for that id would return the connections nobody is signed in
  // on. Closed links are skipped because their entries stay in clients_ until the queued Detach
  // runs.
  for (auto& [id, client] : clients_)
    if (client.dbid == dbid && dbid != -1 && client.link->IsOpen()) clients.push_back(&client);
  return clients;
}

bool Conference::Online(std::int32_t dbid) const {
  if (AnswersByItself(dbid)) return true;
  return std::any_of(clients_.begin(), clients_.end(), [dbid](const auto& entry) {
    return dbid != -1 && entry.second.dbid == dbid && entry.second.link->IsOpen();
  });
}

bool Conference::AnswersByItself(std::int32_t dbid) const {
  const Member* member = FindMember(dbid);
  return member && member->record.AnswersByItself();
}

Conference::Client* Conference::ClientById(ClientId id) {
  const auto found = clients_.find(id);
  return found == clients_.end() || !found->second.link->IsOpen() ? nullptr : &found->second;
}

// An empty login means every open connection, signed in or not, which is why some callers skip
// clients with dbid -1. An unknown login gives no targets.
std::vector<Conference::Client*> Conference::Targets(const std::string& login) {
  if (!login.empty()) {
    const Member* member = FindLogin(login);
    return member ? ClientsOf(member->record.dbid) : std::vector<Client*>{};
  }
  std::vector<Client*> clients;
  for (auto& [id, client] : clients_)
    if (client.link->IsOpen()) clients.push_back(&client);
  return clients;
}

Conference::Member* Conference::FindMember(std::int32_t dbid) {
  const auto found = members_.find(dbid);
  return found == members_.end() ? nullptr : &found->second;
}

const Conference::Member* Conference::FindMember(std::int32_t dbid) const {
  const auto found = members_.find(dbid);
  return found == members_.end() ? nullptr : &found->second;
}

// Logins compare as Windows compares them, ignoring the case of letters.
Conference::Member* Conference::FindLogin(const std::string& login) {
  for (auto& [dbid, member] : members_)
    if (LowerAscii(member.record.login) == LowerAscii(login)) return &member;
  return nullptr;
}

const Conference::Member* Conference::FindLogin(const std::string& login) const {
  // The cast is sound because the other overload changes nothing, and the result is const again.
  return const_cast<Conference*>(this)->FindLogin(login);
}

std::string Conference::DisplayName(std::int32_t dbid) const {
  const Member* member = FindMember(dbid);
  return member ? UT_username(member->record.name, member->record.surname, true) : std::string();
}

// --- The test interface ---------------------------------------------------------

int Conference::Push(const std::string& login, const WireMessage& message) {
  const std::vector<Client*> targets = Targets(login);
  for (Client* client : targets) SendWire(*client, message, Describe(message));
  return static_cast<int>(targets.size());
}

// The payloads are ready-made and do not pass through the codec here; the link gets them all in
// one call.
int Conference::PushTogether(const std::string& login, const std::vector<ReadyMessage>& messages) {
  std::vector<std::string> payloads;
  for (const ReadyMessage& message : messages) payloads.push_back(message.payload);
  const std::vector<Client*> targets = Targets(login);
  for (Client* client : targets) {
    for (const ReadyMessage& message : messages) Log("-> " + Who(*client) + " " + message.logLine + " (written together)");
    client->link->SendTogether(payloads);
  }
  return static_cast<int>(targets.size());
}

int Conference::PushNotice(const std::string& login, const std::string& text) {
  int sent = 0;
  for (Client* client : Targets(login)) {
    // A notice is for a user, so connections without one are neither sent to nor counted.
    if (client->dbid == -1) continue;
    SendNotice(*client, text);
    ++sent;
  }
  return sent;
}

int Conference::ForceStatus(const std::string& login, std::int32_t status) {
  int sent = 0;
  for (Client* client : Targets(login)) {
    if (client->dbid == -1) continue;
    TMessageKOVE_FORCE_STATUS force;
    force.SetFExt_Status(status);
    Send(*client, force);
    // The server takes over the status at once, without waiting for the agent to confirm it.
    SetStatus(*client, status);
    ++sent;
  }
  return sent;
}

int Conference::SendBad(const std::string& login, BadFrame kind) {
  const std::vector<Client*> targets = Targets(login);
  for (Client* client : targets) {
    TMessageKOVE_DUMMY dummy;
    dummy.SetDbId(client->dbid);
    Log("-> " + Who(*client) + " a frame that breaks the transport's rules");
    // The payload is a proper message; kind chooses how the frame around it is broken.
    client->link->SendBad(kind, codec_.Payload(Wire(dummy)));
  }
  return static_cast<int>(targets.size());
}

int Conference::SendUndecodable(const std::string& login) {
  const std::vector<Client*> targets = Targets(login);
  for (Client* client : targets) {
    Log("-> " + Who(*client) + " a payload that is no message frame");
    // Two bytes are shorter than any message frame's header.
    client->link->Send(codec_.Scramble("\x03\x11"));
  }
  return static_cast<int>(targets.size());
}

int Conference::SetLinkFaults(const std::string& login, const LinkFaults& faults) {
  // Without a login the faults also become the default for later connections; with one, only that
  // user's open connections change.
  if (login.empty()) defaultFaults_ = faults;
  const std::vector<Client*> targets = Targets(login);
  for (Client* client : targets) client->link->SetFaults(faults);
  return static_cast<int>(targets.size());
}

int Conference::Disconnect(const std::string& login) {
  const std::vector<Client*> targets = Targets(login);
  for (Client* client : targets) {
    Log("closing the connection of " + Who(*client));
    // Closing leaves the entries in clients_ for now, since Attach queues the Detach, so the
    // remaining pointers in targets stay good.
    client->link->Close();
  }
  return static_cast<int>(targets.size());
}

void Conference::SetNextSignInResult(const std::string& login, std::int32_t result,
                                     const std::string& errorMsg) {
  // An unknown login is ignored without a word, and a second call replaces a result not yet used.
  if (Member* member = FindLogin(login)) member->nextResult = std::make_pair(result, errorMsg);
}

std::optional<UserSnapshot> Conference::User(const std::string& login) const {
  const Member* member = FindLogin(login);
  if (!member) return std::nullopt;
  UserSnapshot user;
  user.dbid = member->record.dbid;
  user.login = member->record.login;
  user.presence = PresenceOf(user.dbid);
  // Each open connection adds to the count and to the cookies, so the two agree in number.
  for (const auto& [id, client] : clients_) {
    if (client.dbid != user.dbid || !client.link->IsOpen()) continue;
    ++user.connections;
    user.cookies.push_back(client.cookie);
  }
  user.contacts = member->record.contacts;
  user.groups = member->record.groups;
  for (const auto& [name, room] : rooms_)
    if (room.state.participants.count(user.dbid)) user.rooms.push_back(name);
  user.missedCalls = member->missedCalls;
  for (const ContactRequestState& request : requests_) {
    if (request.sender == user.dbid) user.requestsSent.push_back(request);
    if (request.receiver == user.dbid) user.requestsReceived.push_back(request);
  }
  return user;
}

// Copies the rooms as they stand and does not prune, so a room whose time is up may still be
// listed.
std::vector<RoomSnapshot> Conference::Rooms() const {
  std::vector<RoomSnapshot> rooms;
  for (const auto& [name, room] : rooms_) rooms.push_back(room.state);
  return rooms;
}

}  // namespace conference
