#pragma once

#include "foundation/datetime.h"
#include "serverlink/kerberos/kerberosacceptor.h"
#include "tools/conference-server/linkfaults.h"
#include "tools/conference-server/messagecodec.h"
#include "tools/conference-server/serveroptions.h"
#include "tools/conference-server/userdirectory.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the server knows and how it answers: signed-in users with their
// presence, contact lists and groups, chat relay, conference rooms with their
// invitations, lost calls and contact requests. Lives on the server's thread;
// every connection is attached here and every message it carries is handled
// here.

namespace conference {

class ServerConnection;

// A message the server received, and from whom: the user the connection is
// signed in as, else the login a sign-in request names (empty for anything
// else from a connection that is not signed in).
struct ReceivedMessage {
  std::string login;
  WireMessage message;
};

struct ContactRequestState {
  std::int32_t sender = -1;
  std::int32_t receiver = -1;
  std::string text;
  TDateTime time = 0;
  std::int32_t status = 0;  // 0 waiting for an answer, 3 locked by the receiver
};

struct MissedCall {
  std::int32_t caller = -1;
  std::string room;
  std::string title;
  std::int32_t length = 0;
  bool delivered = false;  // the user's agent was told
};

struct UserSnapshot {
  std::int32_t dbid = -1;
  std::string login;
  std::int32_t presence = 0;  // as the user's watchers see it
  int connections = 0;        // signed in
  std::vector<std::string> cookies;
  std::vector<std::int32_t> contacts;
  std::vector<ContactGroup> groups;
  std::vector<std::string> rooms;  // the rooms the user is in
  std::vector<MissedCall> missedCalls;
  std::vector<ContactRequestState> requestsSent;
  std::vector<ContactRequestState> requestsReceived;
};

struct RoomSnapshot {
  std::string name;
  std::int32_t owner = -1;
  std::string title;
  std::string profile;
  std::int32_t length = 0;  // minutes
  std::set<std::int32_t> participants;
  std::vector<std::string> guests;     // invited by e-mail
  std::vector<std::string> terminals;  // H.323 terminals invited
  std::vector<std::int32_t> audioOnly;
};

class Conference : public QObject {
  Q_OBJECT

 public:
  Conference(ServerOptions options, std::vector<UserRecord> users, std::string messageKey,
             QObject* parent = nullptr);
  ~Conference() override;

  // The connection's handlers are set here; it stays the caller's.
  void Attach(ServerConnection* link);

  std::function<void(const ReceivedMessage&)> onReceived;

  // The test interface. A login names the connections signed in as that
  // user; the empty login names every connection, signed in or not, and for
  // the fault switches also the connections still to come. Each returns the
  // number of connections it reached.
  int Push(const std::string& login, const WireMessage& message);
  // A message made ready beforehand, so that a long burst costs this
  // thread no more than writing it.
  struct ReadyMessage {
    std::string logLine;  // Describe's
    std::string payload;  // the codec's
  };
  int PushTogether(const std::string& login, const std::vector<ReadyMessage>& messages);
  int PushNotice(const std::string& login, const std::string& text);
  int ForceStatus(const std::string& login, std::int32_t status);
  int SendBad(const std::string& login, BadFrame kind);
  // A data frame whose payload is no scrambled message frame.
  int SendUndecodable(const std::string& login);
  int SetLinkFaults(const std::string& login, const LinkFaults& faults);
  int Disconnect(const std::string& login);
  int Connections(const std::string& login) { return static_cast<int>(Targets(login).size()); }

  void SetRedirect(std::optional<Redirect> redirect) { redirect_ = std::move(redirect); }
  // The next sign-in of the user gets this result (7 shows the text).
  void SetNextSignInResult(const std::string& login, std::int32_t result,
                           const std::string& errorMsg = {});
  void SetVersion(const std::string& version) { options_.version = version; }

  std::optional<UserSnapshot> User(const std::string& login) const;
  std::vector<RoomSnapshot> Rooms() const;

 private:
  using ClientId = std::uint64_t;

  struct Client {
    ClientId id = 0;
    ServerConnection* link = nullptr;
    std::string peer;
    std::int32_t dbid = -1;  // -1 until signed in
    std::string cookie;
    std::int32_t status = 0;
    std::uint64_t statusOrder = 0;  // when the status was last set, across clients
    std::unique_ptr<KerberosAcceptor> kerberos;
    std::int32_t kerberosUser = -1;  // whom the accepted ticket names
    std::vector<std::int32_t> contactsBeingSaved;
    std::vector<std::string> lateJoins;  // rooms of its own offered at sign-in
  };

  struct Member {
    UserRecord record;  // contacts and groups change while the server runs
    std::int32_t announced = 0;
    std::vector<MissedCall> missedCalls;
    std::optional<std::pair<std::int32_t, std::string>> nextResult;
  };

  struct Room {
    RoomSnapshot state;
    std::chrono::steady_clock::time_point start;
  };

  struct Invitation {
    std::int32_t reqid = -1;
    std::string room;
    std::string title;
    std::int32_t length = 0;  // minutes, as the invitees are told
    std::int32_t caller = -1;
    ClientId callerClient = 0;
    bool callRequest = true;  // false: more people asked into a running room
    bool joined = false;      // the caller was told to join
    std::map<std::int32_t, std::optional<std::int32_t>> answers;  // invitee → answer
    QTimer* timer = nullptr;                                      // the conference's child
  };

  // Who a call request names, split by how they are reached.
  struct Invitees {
    std::vector<std::int32_t> agents;  // signed in: invited through their agents
    std::vector<std::int32_t> offline;
    std::vector<std::int32_t> audio;
    std::vector<std::string> guests;
    std::vector<std::string> terminals;
    bool anyExternal() const { return !audio.empty() || !guests.empty() || !terminals.empty(); }
  };

  // Handles a message; gives the login it names when it signs in.
  using Handler = std::function<std::string(Client&, const WireMessage&)>;

  // conference.cpp: connections, dispatch, sending, the test interface
  void Receive(ClientId id, const std::string& payload);
  void Detach(ClientId id);
  template <class M>
  void Route(void (Conference::*handle)(Client&, M&), bool signedRequest = true);
  void Log(const std::string& line) const;
  std::string Who(const Client& client) const;
  template <class M>
  void Send(Client& client, M& message);
  void SendWire(Client& client, const WireMessage& message, const std::string& dump);
  template <class M>
  int SendToUser(std::int32_t dbid, M& message, const Client* except = nullptr);
  std::vector<Client*> Targets(const std::string& login);
  std::vector<Client*> ClientsOf(std::int32_t dbid);
  bool Online(std::int32_t dbid) const;
  bool AnswersByItself(std::int32_t dbid) const;
  Client* ClientById(ClientId id);
  Member* FindMember(std::int32_t dbid);
  const Member* FindMember(std::int32_t dbid) const;
  Member* FindLogin(const std::string& login);
  const Member* FindLogin(const std::string& login) const;
  std::string DisplayName(std::int32_t dbid) const;

  // signin.cpp
  void OnAuthReq(Client& client, serverlink::TMessageKOVE_AUTH_REQ& request);
  void OnKerbAuth(Client& client, serverlink::TMessageKOVE_KERB_AUTH& request);
  bool RedirectAway(Client& client);
  void RefuseSignIn(Client& client, std::int32_t dbid, std::int32_t result,
                    const std::string& errorMsg = {});
  void SignIn(Client& client, Member& member);
  void OnQuit(Client& client, serverlink::TMessageKOVE_QUIT& request);
  void SignOut(Client& client);

  // presence.cpp
  std::int32_t PresenceOf(std::int32_t dbid) const;
  void SetStatus(Client& client, std::int32_t status);
  void AnnouncePresence(std::int32_t dbid);
  std::unique_ptr<serverlink::TKOVEAgentPref> ContactRecord(std::int32_t dbid) const;
  std::unique_ptr<serverlink::TKOVEAgentPrefPool> ContactPool(
      const std::vector<std::int32_t>& ids) const;
  std::unique_ptr<serverlink::TKOVEAgentPrefDiffPool> PresencePool(
      const std::vector<std::int32_t>& ids) const;
  void SendContactList(std::int32_t dbid);
  void SendContactList(Client& client);
  void SendServerGroups(Client& client);
  void OnChangeStatus(Client& client, serverlink::TMessageKOVE_CHANGE_ST_REQ& request);
  void OnSaveContacts(Client& client, serverlink::TMessageKOVE_SAVE_PREF_REQ& request);
  void OnNews(Client& client, serverlink::TMessageKOVE_NEWS_REQ& request);
  void OnManageGroup(Client& client, serverlink::TMessageKOVE_MNG_GROUP& request);

  // calls.cpp
  template <class R>
  Invitees SplitInvitees(const Client& caller, const R& request) const;
  void OnCallRequest(Client& client, serverlink::TMessageKOVE_CALL_REQ& request);
  void OnPostInvite(Client& client, serverlink::TMessageKOVE_POST_INVITE& request);
  void OnInviteReply(Client& client, serverlink::TMessageKOVE_INVITE_REPLY& request);
  void OnStopCall(Client& client, serverlink::TMessageKOVE_STOP_CALL& request);
  void OnKillMediaClient(Client& client, serverlink::TMessageKOVE_KILL_CLIENTZT& request);
  Room& OpenRoom(std::int32_t owner, const std::string& title, std::int32_t length,
                 const std::string& profile);
  void AddExternals(Room& room, const Invitees& invitees);
  // callerClient 0: the caller answers by himself and has no agent.
  Invitation& StartInvitation(std::int32_t reqid, Room& room, std::int32_t caller,
                              ClientId callerClient, bool callRequest,
                              const std::vector<std::int32_t>& invitees, std::int32_t length);
  // False when the invitation is over or the invitee answered already.
  bool AnswerInvitation(std::int32_t reqid, std::int32_t invitee, std::int32_t result,
                        const Client* answering);
  void CallBack(std::int32_t caller, std::int32_t callee);
  void SendCallReply(Client& client, std::int32_t result, std::int32_t reqid,
                     const std::string& room, bool callRequest, const std::string& text = {});
  void SendCallJoin(Client& caller, std::int32_t result, std::int32_t reqid,
                    const std::string& room);
  void InvitationExpired(std::int32_t reqid);
  void FinishInvitation(std::int32_t reqid);
  void EndInvitationElsewhere(std::int32_t invitee, const Client* answering);
  void MissCall(std::int32_t invitee, std::int32_t caller, const std::string& room,
                const std::string& title, std::int32_t length);
  void DeliverMissedCalls(Client& client);
  void OfferLateJoin(Client& client);
  void EnterLateJoins(Client& client);
  void JoinRoom(const std::string& room, std::int32_t dbid);
  void LeaveRooms(std::int32_t dbid);
  std::int32_t MinutesLeft(const Room& room) const;
  void PruneRooms();

  // messaging.cpp
  void OnChat(Client& client, serverlink::TMessageKOVE_SEND_MSG& request);
  void SendNotice(Client& client, const std::string& text);
  void OnSearch(Client& client, serverlink::TMessageKOVE_SEARCH_REQ& request);
  void OnProfiles(Client& client, serverlink::TMessageKOVE_PROFILE_REQ& request);
  void OnDirectoryGroups(Client& client, serverlink::TMessageKOVE_GROUP_REQ& request);
  void AskToBecomeContacts(Client& client, const std::vector<std::int32_t>& ids,
                           const std::string& text);
  void OnContactResponse(Client& client, serverlink::TMessageKOVE_RESPONSE_NEW_CONTACT& request);
  void SendRequestChange(std::int32_t dbid, std::int32_t operation, std::int32_t direction,
                         const ContactRequestState& request);
  void SendContactRequests(Client& client);
  std::vector<ContactRequestState>::iterator FindRequest(std::int32_t sender,
                                                         std::int32_t receiver);

  ServerOptions options_;
  MessageCodec codec_;
  std::map<std::int32_t, Member> members_;
  std::map<ClientId, Client> clients_;
  std::map<std::string, Room> rooms_;
  std::map<std::int32_t, Invitation> invitations_;
  std::vector<ContactRequestState> requests_;
  std::map<std::int32_t, Handler> handlers_;
  std::optional<Redirect> redirect_;
  LinkFaults defaultFaults_;
  ClientId nextClient_ = 1;
  std::uint64_t nextStatusOrder_ = 1;
  std::int32_t nextReqId_ = 1000;
  std::int32_t nextRoom_ = 1;
};

template <class M>
void Conference::Send(Client& client, M& message) {
  SendWire(client, Wire(message), message.Dump());
}

template <class M>
int Conference::SendToUser(std::int32_t dbid, M& message, const Client* except) {
  int sent = 0;
  for (Client* client : ClientsOf(dbid)) {
    if (client == except) continue;
    Send(*client, message);
    ++sent;
  }
  return sent;
}

}  // namespace conference
