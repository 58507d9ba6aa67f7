/*
 * Signs a session in to the server, by user and password or by a two-step Kerberos exchange, and
 * handles the server's answers. A request first passes its checks, then goes to the tunnel probe
 * or through a source address lookup before it is sent. In the Kerberos case the first token goes
 * out in a KERB_AUTH message, the server's token feeds a second local step, and that result
 * travels as the password of an AUTH_REQ. _kerberosauthnow marks an exchange in progress,
 * _awaitingSignIn allows a redirect to be followed, and _signInTag lets late results of abandoned
 * steps be dropped.
 */
#include "serverlink/session/tcportalslave.h"

#include <vector>

#include "foundation/error.h"
#include "foundation/systemhelpers.h"
#include "foundation/texts.h"
#include "platform/codepage.h"
#include "platform/registry.h"

namespace serverlink {

namespace {

std::string RegistryValueOrDash(const char* name) {
  return platform::registry::readString(platform::registry::kQuorvaneKey, name).value_or("-");
}

// Compares character by character and not as numbers, so server versions and gates have to share
// one fixed-width format. An empty version is below any non-empty gate.
bool VersionBelow(const std::string& version, const char* gate) { return version < gate; }

// Null stands for a result without a log line of its own. manage_KOVE_AUTH_REPLY tests for success
// first, so there a null means an unknown code, which it logs as critical.
const char* LoginResultLog(int result) {
  switch (result) {
    case KoveLoginNoUser:
    case KoveLoginWrongPassword: return "ERROR: Wrong user/password";
    case KoveLoginAlreadyPresent: return "ERROR: the KOVE Agent is already present";
    case KoveLoginTooOld: return "ERROR: the KOVE Agent is too old for the server";
    case KoveLoginGenericError: return "ERROR: a generic error was occurred in the KOVE server";
    case KoveLoginKerberosFailed: return "ERROR: Kaerberos failed";
    default: return nullptr;
  }
}

// KoveLoginGenericError has no case here and would give 19, but the reply handler shows the
// server's own message for it instead.
int LoginResultTextId(int result) {
  switch (result) {
    case KoveLoginNoUser: return 3;
    case KoveLoginWrongPassword: return 4;
    case KoveLoginAlreadyPresent: return 5;
    case KoveLoginTooOld: return 6;
    case KoveLoginKerberosFailed: return 25;
    default: return 19;  // a result this agent does not know: "The server is not compatible"
  }
}

}  // namespace

std::string TCPortalSlave::GetPacketVer() { return RegistryValueOrDash("PackVer"); }
std::string TCPortalSlave::GetKindVer() { return RegistryValueOrDash("Kind"); }

// The log gets the English text whatever the user's language, while the handlers get the text in
// the session's language. Clearing _kerberosauthnow makes the next send_KOVE_AUTH_REQ choose its
// connection path afresh instead of passing for a second Kerberos step.
void TCPortalSlave::RefuseSignIn(int textId) {
  LogMsg(platform::toCodePage(MSG_KOVEAgentStr(textId, language::English)), 5);
  const QString text = StateText(textId);
  Raise(FOnDisplayErrorMessage, text);
  Raise(FOnDisConnected, *this, text, true, true);
  _kerberosauthnow = false;
}

// True means that the sign-in is under way, not that the server accepted it or even that the
// request has left. The outcome arrives later, through the reply handlers or as a wspCommHandNAK
// when the address lookup fails.
bool TCPortalSlave::send_KOVE_AUTH_REQ(const std::string& host, std::int32_t port, const std::string& user,
                                       const std::string& password, std::int32_t kerbTokenLength) {
  bool sent = false;
  Guarded("ERROR in TCPortalSlave.send_KOVE_AUTH_REQ()", [&] {
    if (!_par) {
      LogCritical("ERROR in TCPortalSlave.send_KOVE_AUTH_REQ(): _par is nill");
      return;
    }
    if (!_start) {
      LogCritical("ERROR in TCPortalSlave.send_KOVE_AUTH_REQ(): _CPortalSlave #" + Core() + " is not started");
      return;
    }
    _dll_error_code = 0;
    ForgetListsInPieces();
    // A name of blanks counts as empty and is refused before any connection path is chosen.
    if (UT_trim(user).empty()) {
      RefuseSignIn(12);
      return;
    }
    if (_kerberosauthnow) {
      // The second Kerberos step goes where the first went.
      LogMsg("Send Kerberos authentication (AUTH_REQ)", 2);
      sent = SendAuthRequest(user, password, port, kerbTokenLength, "send_KOVE_AUTH_REQ");
      return;
    }
    if (ChooseConnectionPath(host, port, "send_KOVE_AUTH_REQ") == SignInPath::Tunnel) {
      // Nothing is sent on this path yet; the result just tells whether a probe thread exists to
      // carry the sign-in on.
      sent = _QVConnThd != nullptr;
      return;
    }
    // The strings are captured by value, because the parameters are references that need not
    // outlive this call while the lookup's answer may come after it.
    LookUpSourceAddress(host, "send_KOVE_AUTH_REQ", [this, user, password, port, kerbTokenLength](bool found) {
      if (found)
        SendAuthRequest(user, password, port, kerbTokenLength, "send_KOVE_AUTH_REQ");
      else
        Raise(FOnTalkRespSlave, *this, wspCommHandNAK);
    });
    sent = true;
  });
  return sent;
}

// The caller must have checked _par, which is read here without a test. kerbTokenLength is 0 for a
// password sign-in; in the second Kerberos step it is the token's length and password holds the
// token.
bool TCPortalSlave::SendAuthRequest(const std::string& user, const std::string& password, std::int32_t port,
                                    std::int32_t kerbTokenLength, const char* sender) {
  TMessageKOVE_AUTH_REQ request;
  _os_ver = UT_GetOS();
  request.SetOSVer(_os_ver);
  request.SetUserName(user);
  request.SetUserPwd(password);
  request.SetCookie(_cookieredirect);
  request.SetMode(0);
  request.SetIpI(_SrvAdd);
  request.SetPortI(port);
  request.SetLang(_par->language);
  request.SetPckVersion(GetPacketVer());
  request.SetKindVersion(GetKindVer());
  request.SetKerbLenToken(kerbTokenLength);
  if (!SendBody(request, sender)) return false;
  // Set only once the message has gone out, so a failed send does not open the way for
  // manage_KOVE_REDIRECT, which ignores redirects while this is false.
  _awaitingSignIn = true;
  return true;
}

bool TCPortalSlave::SendKerbAuth(const std::string& user, const std::string& token, std::uint32_t tokenLength,
                                 const char* sender) {
  TMessageKOVE_KERB_AUTH request;
  request.SetUserName(user);
  request.SetToken(token);
  request.SetTkLen(tokenLength);
  request.SetLang(_par->language);
  if (!SendBody(request, sender)) return false;
  _awaitingSignIn = true;
  return true;
}

bool TCPortalSlave::send_KOVE_KERB_AUTH(const std::string& host, std::int32_t port, const std::string& user,
                                        const std::string& token, std::uint32_t tokenLength) {
  // The sign-in page runs the first step on session 1 and hands its token to
  // both sessions; that token belongs to session 1's security context, so the
  // second session runs a step of its own over the same credentials cache.
  if (_core_id != 1) return SecondSessionKerberosSignIn(host, port);
  return SendFirstKerberosCredentials(host, port, user, token, tokenLength);
}

// Takes no token from the caller: StartKerberos makes a new component, and KerberosSignIn obtains
// a token from it off the main thread. True therefore means that the step was started, and later
// failures are reported from its callback.
bool TCPortalSlave::SecondSessionKerberosSignIn(const std::string& host, std::int32_t port) {
  bool started = false;
  Guarded("ERROR in TCPortalSlave.send_KOVE_KERB_AUTH()", [&] {
    LogMsg("Kerberos sign-in of session #" + Core() + " with a context of its own", 2);
    started = StartKerberos() && KerberosSignIn(host, port);
  });
  // A sign-in that cannot even start is a failed one, told like any other.
  if (!started) KerberosFailed();
  return started;
}

bool TCPortalSlave::SendFirstKerberosCredentials(const std::string& host, std::int32_t port, const std::string& user,
                                                 const std::string& token, std::uint32_t tokenLength) {
  bool sent = false;
  Guarded("ERROR in TCPortalSlave.send_KOVE_KERB_AUTH()", [&] {
    // The second step sends _SrvAdd in its request without a new lookup, so an address left from
    // an earlier attempt must not survive into this one.
    _SrvAdd.clear();
    LogMsg("Send a KOVE_KERB_AUTH message", 1);
    if (!_par) {
      LogCritical("ERROR in TCPortalSlave.send_KOVE_KERB_AUTH(): _par is nill");
      return;
    }
    if (!_KerbComp) {
      LogCritical("ERROR in TCPortalSlave.send_KOVE_KERB_AUTH(): _KerbComp is nill");
      return;
    }
    if (!_start) {
      LogCritical("ERROR in TCPortalSlave.send_KOVE_KERB_AUTH(): _CPortalSlave #" + Core() + " is not started");
      return;
    }
    _dll_error_code = 0;
    ForgetListsInPieces();
    if (UT_trim(token).empty()) {
      LogMsg("ERROR in TCPortalSlave.send_KOVE_KERB_AUTH(): token is not valid", 5);
      RefuseSignIn(25);
      return;
    }
    // The length must lie in 1 to cbMaxMessage, both included: with a maximum of 12000, 12000
    // passes and 12001 is refused with the same text as a blank token.
    if (tokenLength == 0 || tokenLength > _KerbComp->cbMaxMessage()) {
      LogMsg("ERROR in TCPortalSlave.send_KOVE_KERB_AUTH(): tokenlen is not valid", 5);
      RefuseSignIn(25);
      return;
    }
    if (ChooseConnectionPath(host, port, "send_KOVE_KERB_AUTH") == SignInPath::Tunnel) {
      sent = _QVConnThd != nullptr;
      return;
    }
    LookUpSourceAddress(host, "send_KOVE_KERB_AUTH", [this, user, token, tokenLength](bool found) {
      if (!found) {
        Raise(FOnTalkRespSlave, *this, wspCommHandNAK);
        // Without this the next send_KOVE_AUTH_REQ would take itself for the second step and skip
        // both path choice and lookup.
        _kerberosauthnow = false;
        return;
      }
      LogMsg("Send first Kerberos credentials", 2);
      SendKerbAuth(user, token, tokenLength, "send_KOVE_KERB_AUTH");
    });
    sent = true;
  });
  return sent;
}

// Replaces the component of an earlier attempt, which also makes a step still running on the old
// one void. _kerberosauthnow becomes true only after InitPackage succeeds; _currentuser is stored
// even when it fails.
bool TCPortalSlave::StartKerberos() {
  if (!_par || _par->kerberos <= 0) return false;
  try {
    _KerbComp.reset();
    _kerberosauthnow = false;
    _KerbComp = std::make_shared<TKerberosComp>();
    std::string user, error;
    const bool ready = _KerbComp->InitPackage(user, error);
    _currentuser = user;
    if (!ready) {
      LogMsg("ERROR in KerbComp.StartKerberos(): " + error, 5);
      return false;
    }
    _kerberosauthnow = true;
    const std::string row(32, 'K');
    LogMsg(row, 2);
    LogMsg("KK Kerberos MaxMessage: " + std::to_string(_KerbComp->cbMaxMessage()), 2);
    LogMsg(row, 2);
    return true;
  } catch (const std::exception& e) {
    LogMsg(std::string("ERROR in TCPortalSlave.StartKerberos(): ") + e.what(), 5);
    return false;
  }
}

namespace {

// One client step: what the Kerberos library answered. Runs on any thread.
TCPortalSlave::KerberosStep RunKerberosStep(TKerberosComp& component, const std::string& target,
                                            std::span<const std::uint8_t> input) {
  TCPortalSlave::KerberosStep step;
  try {
    step.ok = component.GenClientContext(target, input, step.token, step.error);
    // The limit travels with the result, so KeepKerberosStep can check the token's size without
    // touching the component.
    step.maxToken = component.cbMaxMessage();
  } catch (const std::exception& e) {
    // An exception is carried back as text, since this may run on a worker thread;
    // KeepKerberosStep logs it once the result is back in the session.
    step.thrown = e.what();
  }
  return step;
}

}  // namespace

bool TCPortalSlave::KerberosStepPossible() {
  if (!_KerbComp) {
    LogCritical("ERROR in TCPortalSlave.KerberosAuth(): _KerbComp is nil");
    return false;
  }
  return true;
}

// The blocking variant: the step runs on the calling thread, and the return value is the token
// length, or 0 on failure.
std::uint32_t TCPortalSlave::KerberosAuth(std::span<const std::uint8_t> input) {
  if (!KerberosStepPossible()) return 0;
  return KeepKerberosStep(RunKerberosStep(*_KerbComp, _par ? _par->kerbname : std::string(), input));
}

// True means that the step was started. `then` later gets the token length, or 0 when the step
// failed, but it is not called at all if the sign-in has been given up or replaced in the
// meantime.
bool TCPortalSlave::KerberosAuthOffMainThread(std::vector<std::uint8_t> input,
                                              std::function<void(std::uint32_t length)> then) {
  if (!KerberosStepPossible()) return false;
  // The step may ask the KDC for a ticket: it runs off the main thread, on a
  // component that stays alive for it.
  std::shared_ptr<TKerberosComp> component = _KerbComp;
  const std::string target = _par ? _par->kerbname : std::string();
  // Stop and KerberosSignIn raise the counter: a step begun with tag 4 finds 5 after a Stop, and
  // its result is dropped.
  const unsigned signIn = _signInTag;
  RunOffMainThread<KerberosStep>(
      _mainThread, [component, target, input = std::move(input)] { return RunKerberosStep(*component, target, input); },
      [this, signIn, component, then = std::move(then)](KerberosStep step) {
        // The component is compared as well because StartKerberos replaces it without raising the
        // tag. The lambda's own share keeps the old component alive, so a new one cannot turn up
        // at the same address and pass for it.
        if (signIn != _signInTag || component != _KerbComp) return;
        Guarded("ERROR in TCPortalSlave.KerberosAuth()", [&] { then(KeepKerberosStep(step)); });
      });
  return true;
}

// Keeps _kerberostoken and _kerberostoklen in step: after this both describe the new token, or
// both are empty and 0 is returned. The length counts the raw token bytes, not the characters of
// the string that PbyteToString makes from them.
std::uint32_t TCPortalSlave::KeepKerberosStep(const KerberosStep& step) {
  std::uint32_t length = 0;
  if (!step.thrown.empty()) {
    LogMsg("ERROR in TCPortalSlave.KerberosAuth(): " + step.thrown, 5);
  } else if (!step.ok) {
    LogMsg("Kerberos auth: failed! (error message: " + step.error + ")", 5);
  } else if (step.token.empty()) {
    // A step that reports success without output still fails here, because there would be nothing
    // to send to the server.
    LogMsg("Kerberos auth: failed! (pOut is nil)", 5);
  } else if (step.token.size() > step.maxToken) {
    LogMsg("Kerberos auth: failed! (token length is not valid)", 5);
  } else {
    const std::string row(20, '#');
    LogMsg(row, 0);
    LogMsg("# Kerberos auth len:  " + std::to_string(step.token.size()), 0);
    LogMsg(row, 0);
    _kerberostoken = PbyteToString(step.token);
    _kerberostoklen = static_cast<std::uint32_t>(step.token.size());
    length = _kerberostoklen;
  }
  if (length == 0) {
    _kerberostoken.clear();
    _kerberostoklen = 0;
  }
  return length;
}

// Raising the tag first drops any step still running for an earlier attempt. The empty input makes
// this the opening step, as no server token exists yet.
bool TCPortalSlave::KerberosSignIn(const std::string& host, std::int32_t port) {
  bool started = false;
  Guarded("ERROR in TCPortalSlave.KerberosSignIn()", [&] {
    ++_signInTag;
    started = KerberosAuthOffMainThread({}, [this, host, port](std::uint32_t length) {
      // Without a token the request is refused as a blank token is.
      if (length == 0) _kerberostoken.clear();
      // Calls the sending method directly: for a session other than 1, send_KOVE_KERB_AUTH would
      // start another Kerberos step and come back here without end.
      SendFirstKerberosCredentials(host, port, _currentuser, _kerberostoken, _kerberostoklen);
    });
  });
  return started;
}

// Lets an answer through only while the session is not signed in (_status 0), has settings and has
// a connection mode. Callers rely on it for _par, which they use afterwards without a test.
bool TCPortalSlave::SignInReplyExpected(const char* handler) {
  if (_status != 0) {
    LogMsg("WARNING: Impossible to handle the auth reply because the status is " + UT_KOVE_AgentStatus2Str(_status) +
               CoreTag(),
           4);
    return false;
  }
  if (!_par) {
    LogCritical(std::string("ERROR in TCPortalSlave.") + handler + "(): _par is nil");
    return false;
  }
  if (_curr_conn_mode == KoveConnNone) {
    _CPortalCore->ForceDisconnect();
    return false;
  }
  return true;
}

// Drops the connection and sets the core up again from the settings, ready for another attempt. An
// exception is logged and goes no further, so the callers can finish their own work.
void TCPortalSlave::CloseSignInConnection(const char* handler) {
  try {
    _CPortalCore->ForceDisconnect();
    _linkUp = false;
    InitCoreFromSettings();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg(std::string("ERROR in TCPortalSlave.") + handler + "(): impossible to init the _KOVETalk component", 5);
  }
}

// Takes the server's answer to the first step. A refused, malformed or unusable token ends in
// KerberosFailed, whereas an unexpected or undecodable message is left without any change to the
// exchange.
void TCPortalSlave::manage_KOVE_KERB_AUTH(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_KERB_AUTH message", 1);
  if (!SignInReplyExpected("manage_KOVE_KERB_AUTH")) return;
  const auto answer = DecodeFrame<TMessageKOVE_KERB_AUTH>(frame, "manage_KOVE_KERB_AUTH");
  if (!answer) return;

  if (answer->Res() != 0) {
    LogMsg("Kerberos token is not correct (server side)", 2);
  } else {
    LogMsg("Kerberos token is correct (server side)", 2);
    // The buffer holds what the server announced; an announcement beyond any
    // real token, or a token that does not fit it, is refused.
    std::vector<std::uint8_t> serverToken;
    try {
      // The length comes from the message, so it is checked before the buffer is allocated with
      // it. The exception leads to the catch below, which empties the buffer, and so on to
      // KerberosFailed.
      if (answer->TkLen() == 0 || answer->TkLen() > TKerberosComp::kKerberosMaxToken)
        throw foundation::Error("Kerberos token length " + std::to_string(answer->TkLen()) + " is not valid");
      serverToken.assign(answer->TkLen(), 0);
      StringToPbyte(serverToken, answer->Token());
    } catch (const std::exception& e) {
      LogException(e);
      LogMsg("ERROR in TCPortalSlave.manage_KOVE_KERB_AUTH(): impossible to handle the token from server", 5);
      serverToken.clear();
    }
    if (!serverToken.empty()) {
      const bool started = KerberosAuthOffMainThread(std::move(serverToken), [this](std::uint32_t length) {
        if (length == 0) {
          LogMsg("ERROR: Wrong Kerberos token (client side)", 5);
          KerberosFailed();
          return;
        }
        LogMsg("Send second Kerberos credentials", 2);
        const bool first = _core_id == 1;
        // _kerberosauthnow is still set, so this sends at once over the existing connection. The
        // token goes in the password's place, with its length as the last argument.
        if (!send_KOVE_AUTH_REQ(first ? _par->talk_server_address : _par->talk_server_address2,
                                first ? _par->talk_port : _par->talk_port2, _currentuser, _kerberostoken,
                                static_cast<std::int32_t>(_kerberostoklen)))
          LogMsg("ERROR in TCPortalSlave.manage_KOVE_KERB_AUTH(): impossible to send second Kerberos credentials",
                 5);
      });
      // From here the callback reports the outcome; going on to KerberosFailed would close the
      // connection while the step is still running.
      if (started) return;
      LogMsg("ERROR: Wrong Kerberos token (client side)", 5);
    }
  }
  KerberosFailed();
}

// The handlers of FOnConnected hear of the failure, with status 0 and no agents, before the
// exchange is cleared and the connection closed.
void TCPortalSlave::KerberosFailed() {
  _stop_auto_conn = true;
  _status = 0;
  _awaitingSignIn = false;
  Raise(FOnConnected, *this, 0, KoveLoginKerberosFailed, StateText(25), 0);
  _kerberosauthnow = false;
  _kerberostoken.clear();
  _kerberostoklen = 0;
  CloseSignInConnection("manage_KOVE_KERB_AUTH");
}

// Keeps a configured timeout inside the server's range, bounds included, and otherwise takes the
// recommended value as it comes. With a range of 30 to 120 and 60 recommended, 30 stays 30 and 20
// becomes 60.
void TCPortalSlave::ApplyWindowTimeouts(const TMessageKOVE_AUTH_REPLY& reply) {
  const auto apply = [this](int configured, int low, int high, int recommended, const char* what,
                            const char* newWhat) {
    if (configured >= low && configured <= high) return configured;
    LogMsg(std::string("WARNING: Current window ") + what + " timeout (" + std::to_string(configured) +
               ") is out of range [" + std::to_string(low) + "..." + std::to_string(high) + "]",
           4);
    LogMsg(std::string("New window ") + newWhat + " timeout: " + std::to_string(recommended) + CoreTag(), 2);
    return recommended;
  };
  _timeoutinvite = apply(_par->Invite, reply.InvTimeoutMin(), reply.InvTimeoutMax(), reply.InvTimeoutRec(),
                         "invite", "invite");
  _timeoutchat =
      apply(_par->Chat, reply.ChatTimeoutMin(), reply.ChatTimeoutMax(), reply.ChatTimeoutRec(), "chat", "chat");
}

// Stores what the server allows, then the result, then the timeouts, and raises the handlers after
// the values they may read are in place. _server_ver is set first because several later decisions
// compare against it.
void TCPortalSlave::manage_KOVE_AUTH_REPLY(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_AUTH_REPLY message", 1);
  if (!RequireStarted("manage_KOVE_AUTH_REPLY")) return;
  if (!SignInReplyExpected("manage_KOVE_AUTH_REPLY")) return;
  const auto reply = DecodeFrame<TMessageKOVE_AUTH_REPLY>(frame, "manage_KOVE_AUTH_REPLY");
  if (!reply) return;
  // The sign-in has its answer now, so a redirect that arrives after this is ignored.
  _awaitingSignIn = false;

  _server_ver = reply->Version();
  if (VersionBelow(_server_ver, serverversion::SearchLimitAndScheduler))
    LogMsg("WARNING: for this version of the KOVE the search limit is 100" + CoreTag(), 4);
  if (VersionBelow(_server_ver, serverversion::GroupsOnServer)) {
    LogMsg("WARNING: for this version of the KOVE it is not possible to invite anonimous by email" + CoreTag(), 4);
    _enable_anonimous = false;
  } else {
    _enable_anonimous = UT_int2bool(reply->EnableAnonimous());
    if (!_enable_anonimous) LogMsg("WARNING: KOVE anonimous call is not enabled" + CoreTag(), 4);
  }
  _enable_comp_use_H323GW = UT_int2bool(reply->EnableCompUseH323GW());
  _stop_auto_conn = UT_int2bool(reply->StopAutoConn());
  // Like its sibling permissions, the audio-call permission follows the server.
  _use_audio_call = UT_int2bool(reply->UseAudioCall());
  _GroupOnServer = !VersionBelow(_server_ver, serverversion::GroupsOnServer);
  _ContactMode = 0;
  _totagent = reply->TotAgentConn();
  if (!_use_audio_call) LogMsg("WARNING: KOVE audio call is not enabled" + CoreTag(), 4);

  const int result = reply->Result();
  const bool success = result == KoveLoginOk;
  // A failing update check is logged; the sign-in goes on without it.
  if (success && !_QVCheckForUpdate)
    Guarded("ERROR in TCPortalSlave.manage_KOVE_AUTH_REPLY(): CheckQuorvaneUpdate()", [&] {
      ReadClientZTUpdate();
      if (!_QVCheckForUpdate) return;
      Raise(FOnCheckForUpdate, true);
      CheckQuorvaneUpdate();
    });
  QString text;
  if (success) {
    LogMsg("The KOVE Agent is authenticated" + CoreTag(), 2);
  } else if (const char* line = LoginResultLog(result)) {
    LogMsg(line, 5);
    // A generic error shows the server's own message, converted from the code page; the other
    // known refusals use the agent's text in the user's language.
    text = result == KoveLoginGenericError ? platform::fromCodePage(reply->ErrorMsg()) : StateText(LoginResultTextId(result));
  } else {
    // Still a refusal: the sign-in ends here rather than waiting for ever.
    LogCritical("ERROR in TCPortalSlave.manage_KOVE_AUTH_REPLY(): response type #" + std::to_string(result) +
                " not recognized !");
    text = StateText(LoginResultTextId(result));
  }

  if (success) {
    _status = 1;
    _group_mode = reply->GroupMode();
    _group_name = reply->FixedGroup();
    _call_enable = UT_int2bool(reply->CallEnable());
    if (_group_mode == 1 && _group_name.empty())
      LogMsg("WARNING: group_mode_fix is defined but the group is empty" + CoreTag(), 4);
    Raise(FOnUseSurname, *this, VersionBelow(_server_ver, serverversion::Surname) ? 0 : reply->UseSurname(), true);
    const std::string link = UT_trim(reply->SchedulerLink());
    // The link is offered only if the server is recent enough, the link is not blank, and neither
    // use_mail nor use_link is set in the settings.
    if (!VersionBelow(_server_ver, serverversion::SearchLimitAndScheduler) && !link.empty() &&
        !UT_int2bool(_par->use_mail) && !UT_int2bool(_par->use_link))
      Raise(FOnSchedulerLink, *this, link, true);
    FName = UT_trim(reply->Name()).empty() ? Fusername : reply->Name();
    _dbid = reply->DbId();
    _cookie = reply->Cookie();
    LogMsg("The KOVE Agent \"" + FName + "\" has dbid=" + std::to_string(_dbid) + CoreTag(), 2);
  } else {
    _status = 0;
  }

  ApplyWindowTimeouts(*reply);

  // A refusal is reported here for any server version. A successful sign-in is reported here only
  // for servers older than SignInByContactList; for later ones this method does not raise
  // FOnConnected.
  const bool reportedNow = !success || VersionBelow(_server_ver, serverversion::SignInByContactList);
  if (reportedNow) Raise(FOnConnected, *this, _status, result, text, _totagent);

  if (_status == 0 && result == KoveLoginKerberosFailed) _kerberosauthnow = false;
  _kerberostoken.clear();
  _kerberostoklen = 0;

  if (!success) {
    CloseSignInConnection("manage_KOVE_AUTH_REPLY");
    return;
  }
  Raise(FOnInviteTimeout);
  Raise(FOnChatTimeout);
  if (const TKOVEAgentPrefPool* contacts = reply->PrefList()) {
    // The session gets a duplicate because the list read here belongs to the decoded reply, which
    // goes away when this method returns.
    ReplaceContacts(contacts->Dup());
    if (VersionBelow(_server_ver, serverversion::SignInByContactList))
      Raise(FOnUpdatePref, *this, *_KOVEAgentPrefList, true);
  }
  Raise(FOnLoading, *this);
}

// Moves the sign-in to the server named in the message: disconnect, set the new destination, then
// sign in again. If the move itself fails, no new attempt is made.
void TCPortalSlave::manage_KOVE_REDIRECT(const TKOVEBaseMessage& frame) {
  LogMsg("Received a KOVE_REDIRECT message", 1);
  if (!RequireStarted("manage_KOVE_REDIRECT")) return;
  if (!_par) {
    LogCritical("ERROR in TCPortalSlave.manage_KOVE_REDIRECT(): _par is nil");
    return;
  }
  // Only an answer to this session's own sign-in may move it elsewhere.
  if (!_awaitingSignIn) {
    LogMsg("WARNING: Impossible to handle the redirect because no sign-in reply is awaited, the status is " +
               UT_KOVE_AgentStatus2Str(_status) + CoreTag(),
           4);
    return;
  }
  const auto redirect = DecodeFrame<TMessageKOVE_REDIRECT>(frame, "manage_KOVE_REDIRECT");
  if (!redirect) return;
  const std::string host = redirect->Ext_SrvHost();
  const std::int32_t port = redirect->Ext_SrvPort();
  // SendAuthRequest puts this cookie into the next AUTH_REQ, so it has to be stored before the new
  // sign-in starts.
  _cookieredirect = redirect->Ext_Cookie();
  // Cleared before the move, so a repeated redirect is ignored until a new request has gone out
  // and set it again.
  _awaitingSignIn = false;
  try {
    ForceDisconnect(false);
    _CPortalCore->DefineDestPak(host, port);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.manage_KOVE_REDIRECT(): impossible to move to " + host + ":" +
               std::to_string(port),
           5);
    return;
  }
  Guarded("ERROR in TCPortalSlave.manage_KOVE_REDIRECT(): impossible to sign in again", [&] {
    if (_kerberosauthnow) {
      send_KOVE_KERB_AUTH(host, port, _currentuser, _kerberostoken, _kerberostoklen);
      return;
    }
    // A session other than 1 uses the second account only when newlogin is set; otherwise it signs
    // in with the same account as session 1.
    const bool ownAccount = _core_id != 1 && UT_int2bool(_par->newlogin);
    send_KOVE_AUTH_REQ(host, port, ownAccount ? _par->user_name2 : _par->user_name,
                       ownAccount ? _par->user_pass2 : _par->user_pass, 0);
  });
}

}  // namespace serverlink
