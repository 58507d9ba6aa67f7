#include "foundation/utility.h"
#include "serverlink/kerberos/kerberoscomp.h"
#include "tools/conference-server/conference.h"
#include "tools/conference-server/serverconnection.h"

#include <QRandomGenerator>

namespace conference {

using namespace serverlink;

namespace {

// Versions are eight digits, so they compare as texts.
bool AtLeast(const std::string& version, const char* gate) { return version >= gate; }

std::string NewCookie() {
  const quint64 value = QRandomGenerator::system()->generate64();
  return QByteArray::number(value, 16).rightJustified(16, '0').toStdString();
}

// Reads a Kerberos token as a message carries it: Base64 text and its length.
std::optional<std::vector<std::uint8_t>> Token(const std::string& text, std::uint32_t length,
                                               std::string& error) {
  if (length == 0 || length > TKerberosComp::kKerberosMaxToken) {
    error = "token length " + std::to_string(length) + " out of range";
    return std::nullopt;
  }
  std::vector<std::uint8_t> token(length);
  try {
    StringToPbyte(token, text);
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
  return token;
}

}  // namespace

void Conference::OnAuthReq(Client& client, TMessageKOVE_AUTH_REQ& request) {
  if (client.dbid != -1) {
    Log("WARNING: " + Who(client) + " is signed in already; a second sign-in is ignored");
    return;
  }
  Member* member = nullptr;
  if (request.KerbLenToken() > 0) {
    // The second Kerberos step: the password carries the client's seal.
    std::string error;
    const auto seal =
        Token(request.UserPwd(), static_cast<std::uint32_t>(request.KerbLenToken()), error);
    if (!client.kerberos || !seal || !client.kerberos->Confirm(*seal, error)) {
      Log("ERROR: the Kerberos sign-in of " + Who(client) + " is not confirmed: " + error);
      client.kerberos.reset();
      return RefuseSignIn(client, -1, 8);
    }
    member = FindMember(client.kerberosUser);
    client.kerberos.reset();
  } else {
    if (RedirectAway(client)) return;
    member = FindLogin(request.UserName());
    if (!member) return RefuseSignIn(client, -1, 1);
    // A user without a password signs in with Kerberos only.
    if (member->record.password.empty() ||
        !PasswordMatches(member->record.password, request.UserPwd()))
      return RefuseSignIn(client, member->record.dbid, 2);
  }
  if (!options_.minimumAgentVersion.empty() && request.Version() < options_.minimumAgentVersion)
    return RefuseSignIn(client, member->record.dbid, 4);
  if (member->nextResult) {
    const auto [result, text] = *member->nextResult;
    member->nextResult.reset();
    if (result != 0) return RefuseSignIn(client, member->record.dbid, result, text);
  }
  if (options_.singleSignIn && !ClientsOf(member->record.dbid).empty())
    return RefuseSignIn(client, member->record.dbid, 3);
  SignIn(client, *member);
}

void Conference::OnKerbAuth(Client& client, TMessageKOVE_KERB_AUTH& request) {
  if (client.dbid != -1) {
    Log("WARNING: " + Who(client) + " is signed in already; a Kerberos step is ignored");
    return;
  }
  if (RedirectAway(client)) return;
  TMessageKOVE_KERB_AUTH answer;
  answer.SetRes(1);
  std::string error = "Kerberos sign-in is off";
  if (options_.kerberos) {
    auto acceptor = std::make_unique<KerberosAcceptor>();
    std::vector<std::uint8_t> reply;
    const auto ticket = Token(request.Token(), request.TkLen(), error);
    if (ticket && acceptor->Accept(*ticket, reply, error)) {
      // The user is whom the ticket names, whatever name the request gives.
      const std::string principal = acceptor->clientPrincipal();
      const Member* member = FindLogin(principal.substr(0, principal.find('@')));
      if (member) {
        client.kerberos = std::move(acceptor);
        client.kerberosUser = member->record.dbid;
        answer.SetRes(0);
        answer.SetToken(PbyteToString(reply));
        answer.SetTkLen(static_cast<std::uint32_t>(reply.size()));
      } else {
        error = "no user for " + principal;
      }
    }
  }
  if (answer.Res() != 0) Log("ERROR: Kerberos ticket of " + Who(client) + " refused: " + error);
  Send(client, answer);
}

bool Conference::RedirectAway(Client& client) {
  if (!redirect_) return false;
  TMessageKOVE_REDIRECT redirect;
  redirect.SetFExt_SrvVersion(redirect_->version.empty() ? options_.version : redirect_->version);
  redirect.SetFExt_SrvHost(redirect_->host);
  redirect.SetFExt_SrvPort(redirect_->port);
  redirect.SetFExt_SrvMode(redirect_->mode);
  redirect.SetFExt_Cookie(redirect_->cookie);
  if (redirect_->once) redirect_.reset();
  Send(client, redirect);
  return true;
}

namespace {

constexpr std::int32_t kWrongPassword = 2;

bool StopsAutoConnect(const ServerOptions& options, std::int32_t result) {
  using Stop = ServerOptions::StopAutoConnect;
  return options.stopAutoConnect == Stop::Always ||
         (options.stopAutoConnect == Stop::OnRefusedPassword && result == kWrongPassword);
}

// What every sign-in reply carries, whatever its result.
void FillServerTerms(TMessageKOVE_AUTH_REPLY& reply, const ServerOptions& options, std::int32_t result) {
  reply.SetVersion(options.version);
  reply.SetInvTimeoutRec(options.inviteWindow.recommended);
  reply.SetInvTimeoutMin(options.inviteWindow.minimum);
  reply.SetInvTimeoutMax(options.inviteWindow.maximum);
  reply.SetChatTimeoutRec(options.chatWindow.recommended);
  reply.SetChatTimeoutMin(options.chatWindow.minimum);
  reply.SetChatTimeoutMax(options.chatWindow.maximum);
  reply.SetUseSurname(options.useSurname ? 1 : 0);
  reply.SetStopAutoConn(StopsAutoConnect(options, result) ? 1 : 0);
  reply.SetUseAudioCall(options.useAudioCall ? 1 : 0);
  reply.SetEnableAnonimous(options.enableAnonymous ? 1 : 0);
  reply.SetEnableCompUseH323GW(options.enableH323 ? 1 : 0);
  reply.SetContactMode(options.contactRequests ? 1 : 0);
}

}  // namespace

void Conference::RefuseSignIn(Client& client, std::int32_t dbid, std::int32_t result,
                              const std::string& errorMsg) {
  TMessageKOVE_AUTH_REPLY reply;
  FillServerTerms(reply, options_, result);
  reply.SetDbId(dbid);
  reply.SetResult(result);
  reply.SetErrorMsg(errorMsg);
  Send(client, reply);
}

void Conference::SignIn(Client& client, Member& member) {
  const std::int32_t dbid = member.record.dbid;
  client.dbid = dbid;
  client.cookie = NewCookie();
  client.status = 1;
  client.statusOrder = nextStatusOrder_++;
  Log(member.record.login + " signs in from " + client.peer);

  TMessageKOVE_AUTH_REPLY reply;
  FillServerTerms(reply, options_, 0);
  reply.SetDbId(dbid);
  reply.SetResult(0);
  reply.SetName(member.record.signInName.value_or(DisplayName(dbid)));
  reply.SetGroupMode(member.record.groupMode);
  reply.SetFixedGroup(member.record.groupMode == 1 ? member.record.directoryGroup : std::string());
  reply.SetCookie(client.cookie);
  reply.SetCallEnable(member.record.callEnable ? 1 : 0);
  reply.SetSchedulerLink(options_.schedulerLink);
  reply.SetTotAgentConn(static_cast<std::int32_t>(ClientsOf(dbid).size()));
  // Newer agents take their contact list from the forced lists that follow.
  const bool forcedList = AtLeast(options_.version, "20120515");
  if (!forcedList) reply.SetPrefList(ContactPool(member.record.contacts));
  Send(client, reply);

  if (forcedList) SendContactList(client);
  if (AtLeast(options_.version, "20120914")) SendServerGroups(client);
  if (options_.contactRequests) SendContactRequests(client);
  DeliverMissedCalls(client);
  OfferLateJoin(client);
  AnnouncePresence(dbid);
}

void Conference::OnQuit(Client& client, TMessageKOVE_QUIT&) { SignOut(client); }

void Conference::SignOut(Client& client) {
  const std::int32_t dbid = client.dbid;
  Log(Who(client) + " signs out");
  client.dbid = -1;
  client.cookie.clear();
  client.status = 0;
  client.contactsBeingSaved.clear();
  client.lateJoins.clear();
  client.kerberos.reset();
  client.kerberosUser = -1;
  AnnouncePresence(dbid);
}

}  // namespace conference
