#pragma once

// What the owner of a session (the main window, the dialogs) may rely on:
//
// - Every event is raised on the main thread. A report of the server is raised
//   synchronously from the handler of the socket that received it; the reports
//   of the work done off the main thread (tunnel probe, source-address look-up,
//   Kerberos step, update check, the media client's end) from the main
//   thread's event loop, in the order a sign-in has always had.
// - A handler may call Stop() on its session. It may also end the session:
//   with deleteLater(), which frees it once the handler's stack has unwound.
//   A plain delete inside a handler frees what is still running below it.
// - No event is raised after the destructor returns: the work off the main
//   thread reports to nobody, the transport's handlers are cleared, and a
//   media client still running is watched beyond the session for nobody. The
//   destructor itself runs no event loop; the one event it may raise is
//   OnCloseQV (a media client that does not carry a conference is asked to
//   close).

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/datetime.h"
#include "foundation/settings.h"
#include "foundation/syslog.h"
#include "foundation/utility.h"
#include "serverlink/kerberos/kerberoscomp.h"
#include "serverlink/messages/catalogue.h"
#include "serverlink/pools.h"
#include "serverlink/session/mainthreadcall.h"
#include "serverlink/session/manualresetevent.h"
#include "serverlink/session/mediaclientlauncher.h"
#include "serverlink/session/probethread.h"
#include "serverlink/transport/portalcore.h"
#include "serverlink/tunnel/httpconn.h"

namespace serverlink {

class UpdateRequest;

// How the session reaches its server.
enum KoveConnMode : int {
  KoveConnNone = -1,      // no path: nothing is sent
  KoveConnDllHT = 1,      // the tunnel library found the server directly reachable
  KoveConnDllHTTP = 2,    // through the library's listener, over HTTP
  KoveConnDllProxy = 3,   // through the library's listener and an HTTP proxy
  KoveConnHT = 5,         // direct TCP, without the library
};

// The Result of a sign-in reply.
enum KoveLoginResult : int {
  KoveLoginOk = 0,
  KoveLoginNoUser = 1,
  KoveLoginWrongPassword = 2,
  KoveLoginAlreadyPresent = 3,
  KoveLoginTooOld = 4,
  KoveLoginGenericError = 7,
  KoveLoginKerberosFailed = 8,
};

// Protocol versions the session compares, as text, with the server's.
namespace serverversion {
inline constexpr char Surname[] = "20091212";
inline constexpr char SearchLimitAndScheduler[] = "20110615";
inline constexpr char SignInByContactList[] = "20120515";
inline constexpr char GroupsOnServer[] = "20120914";
}  // namespace serverversion

// One server session of the agent: signs in to one server, keeps the user's
// presence and contact list there, exchanges every protocol message with it,
// and reports to its owner through events. Every operation and every event
// runs on the main thread; the worker threads hand their results over as
// queued calls. No operation lets an exception out: each logs and returns a
// neutral result.
//
// The operations are split by concern: tcportalslave.cpp (object, settings,
// life cycle), connection.cpp (paths, tunnel probe, source address),
// dispatch.cpp (outgoing frames, the dispatch of incoming ones, lost
// connections), sessionlog.cpp, signin.cpp, presence.cpp, chat.cpp,
// directory.cpp, updatecheck.cpp.
class TCPortalSlave : public QObject {
  Q_OBJECT

 public:
  // --- events: raised on the main thread; an unset event is skipped -------
  using NotifyEvent = std::function<void()>;
  using SlaveEvent = std::function<void(TCPortalSlave& slave)>;
  using FlagEvent = std::function<void(bool flag)>;
  using TextEvent = std::function<void(const QString& text)>;
  using LogEvent = std::function<void(const TSysLog& record)>;
  using ConnectedEvent =
      std::function<void(TCPortalSlave& slave, int status, int result, const QString& text, int agents)>;
  using DisConnectedEvent =
      std::function<void(TCPortalSlave& slave, const QString& text, bool notify, bool enableLogin)>;
  using SlaveFlagEvent = std::function<void(TCPortalSlave& slave, bool flag)>;
  using ProfileReplyEvent = std::function<void(const StringList& profiles, const std::string& defaultProfile)>;
  using GroupReplyEvent = std::function<void(const StringList& groups)>;
  using PrefEvent = std::function<void(TCPortalSlave& slave, TKOVEAgentPrefPool& contacts, bool flag)>;
  using CallReplyEvent = std::function<void(int result, const std::string& resultText, const std::string& room,
                                            int requestId, int callRequestReply)>;
  using CallJoinEvent =
      std::function<void(int joinResult, int requestId, const std::string& room, const std::string& title)>;
  using InviteReqEvent =
      std::function<void(TCPortalSlave& slave, int callerDbId, const std::string& callerName,
                         const std::string& title, const std::string& room, int lengthMinutes, int requestId)>;
  using SearchReplyEvent = std::function<void(TKOVEAgentPrefPool& results, int total, bool flag)>;
  using MessageRcvEvent = std::function<void(TCPortalSlave& slave, int senderDbId, const std::string& senderName,
                                             const std::string& text, int fromServer, int fromMe)>;
  using TalkRespEvent = std::function<void(TCPortalSlave& slave, TwspCommHand kind)>;
  using BackDoorEvent = std::function<void(TCPortalSlave& slave, bool personal, bool notify)>;
  using BackDoorLostCallEvent = std::function<void(bool personal, const std::string& callerName, bool notify)>;
  using UseSurnameEvent = std::function<void(TCPortalSlave& slave, int useSurname, bool flag)>;
  using SchedulerLinkEvent = std::function<void(TCPortalSlave& slave, const std::string& link, bool flag)>;
  using ForceStatusEvent = std::function<void(TCPortalSlave& slave, int status)>;
  using ProxyLoginEvent = std::function<void(TCPortalSlave& slave, const std::string& proxyName,
                                             const std::string& proxyUser, const std::string& proxyPassword)>;
  using MngGroupEvent = std::function<void(TCPortalSlave& slave, const std::string& group,
                                           const std::string& newGroup, int operation)>;
  using MngGroupUserEvent = std::function<void(TCPortalSlave& slave, const std::string& group,
                                               const StringList& contactIds, int sequence, int operation)>;
  using StopCallEvent = std::function<void(TCPortalSlave& slave, int dbId, int invitationResult)>;
  using InviteNewContactEvent =
      std::function<void(TCPortalSlave& slave, int dbId, const std::string& name, const std::string& text,
                         TDateTime timeStamp, int status, int operation, int direction)>;

  // The local listener of the tunnel library for each session.
  static constexpr std::int32_t kTunnelListenerPort1 = 8014;
  static constexpr std::int32_t kTunnelListenerPort2 = 8016;
  static constexpr std::int32_t kDefaultConnPort = 443;
  static constexpr int kBatchSize = 50;  // ids per contact-list store message

  explicit TCPortalSlave(QObject* owner = nullptr, TunnelLibraryCalls tunnel = FerrolinkLibrary());
  ~TCPortalSlave() override;
  TCPortalSlave(const TCPortalSlave&) = delete;
  TCPortalSlave& operator=(const TCPortalSlave&) = delete;

  // --- life cycle (tcportalslave.cpp) ---------------------------------------
  void Init(TIniMngKOVE* settings);
  void SoftInit(TIniMngKOVE* settings);
  void Start();
  void Stop();
  bool IsStarted() const { return _start; }

  // --- accessors -----------------------------------------------------------------
  int CoreId() const { return _core_id; }
  void SetCoreId(int id) { _core_id = id; }
  bool CoreEnabled() const { return _core_enabled; }
  void SetCoreEnabled(bool enabled) { _core_enabled = enabled; }
  bool CoreConnected() const { return _core_connected; }
  void SetCoreConnected(bool connected) { _core_connected = connected; }
  int PortSlaveDbId() const { return _dbid; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }
  bool ReadIni() const { return FReadIni; }
  void SetReadIni(bool value);
  const std::string& ServerVer() const { return _server_ver; }
  int TimeoutInvite() const { return _timeoutinvite; }
  int TimeoutChat() const { return _timeoutchat; }
  int GroupMode() const { return _group_mode; }
  const std::string& GroupName() const { return _group_name; }
  bool GroupOnServer() const { return _GroupOnServer; }
  int ContactMode() const { return _ContactMode; }
  bool CallEnable() const { return _call_enable; }
  bool StopAutoConn() const { return _stop_auto_conn; }
  bool UseAudioCall() const { return _use_audio_call; }
  bool EnableAnonimous() const { return _enable_anonimous; }
  bool EnableCompUseH323GW() const { return _enable_comp_use_H323GW; }
  int CurrConnMode() const { return _curr_conn_mode; }
  const std::string& CurrConnAddr() const { return _curr_conn_addr; }
  int CurrConnPort() const { return _curr_conn_port; }
  int DllConnError() const { return _dll_error_code; }
  int LogLevel() const { return _loglevel; }
  // The options dialog changes it while the session runs.
  void SetLogLevel(int level) { _loglevel = level; }
  TIniMngKOVE* IniPar() const { return _par; }
  const std::string& OsVer() const { return _os_ver; }
  bool QVCheckForUpdate() const { return _QVCheckForUpdate; }
  void SetQVCheckForUpdate(bool check) { _QVCheckForUpdate = check; }
  const std::string& QVDownloadURL() const { return _QVDownloadURL; }
  TKOVEAgentPrefPool* KOVEAgentPrefList() const { return _KOVEAgentPrefList.get(); }
  TKOVEAgentPrefPool* GetKOVEAgentPrefList() const { return _KOVEAgentPrefList.get(); }
  const std::string& currentuser() const { return _currentuser; }
  void Setcurrentuser(const std::string& user) { _currentuser = user; }
  const std::string& kerberostoken() const { return _kerberostoken; }
  void Setkerberostoken(const std::string& token) { _kerberostoken = token; }
  std::uint32_t kerberostoklen() const { return _kerberostoklen; }
  void Setkerberostoklen(std::uint32_t length) { _kerberostoklen = length; }
  bool kerberosauthnow() const { return _kerberosauthnow; }
  void Setkerberosauthnow(bool value) { _kerberosauthnow = value; }
  bool AmISupervisor() const { return _amisupervisor; }
  void SetAmISupervisor(bool value) { _amisupervisor = value; }
  // The main window's proxy-credential gate, handed to every probe thread.
  void SetProxyLoginEvent(std::shared_ptr<TManualResetEvent> gate) { _proxylogin = std::move(gate); }

  // Tests shorten the pause between the two source-address lookups.
  void SetSourceAddressRetryInterval(std::chrono::milliseconds interval) { _srvAddRetry = interval; }

  // --- connection modes and tunnel probe (connection.cpp) -------------------
  void InitStartHttpDll(const std::string& host, std::int32_t port);
  void CheckConnection();
  std::string GetIpToDb(const std::string& host);
  void InitProxyLogin();
  // The user has answered the proxy-credential prompt and the library has the
  // answer (InitProxyLogin): the probe that asked goes on.
  void ProxyLoginAnswered();
  void ForceDisconnect(bool raiseEvent);
  // The tunnel library's reports, on the main thread.
  void HttpConnLog(const std::string& text, int level);
  void HttpConnError(const std::string& text, int code);
  void HttpConn(int mode, const std::string& address, int port, int realConn);
  void HttpDisconn();

  // --- outgoing frames and dispatch (dispatch.cpp) ---------------------------
  // True when the frame went to the transport; false when it could not be
  // built or there is no connection to send it on.
  bool EncodeSendBaseMessage(const std::string& body, int messageType);
  void OnMsgReceivedFromServer(std::string payload);
  void OnAgentDisconnectFromServer();
  void OnTalkRespFromServer(TwspCommHand kind);

  // --- session log (sessionlog.cpp) ----------------------------------------------
  void LogMsg(const std::string& text, int level);
  // Whether a line of `level` reaches the log at the session's log level.
  bool LogKept(int level) const { return level >= _loglevel; }
  void LogException(const std::exception& failure);
  void LogCritical(const std::string& text);
  void SendExpLog(TSysLog& record);
  void OnLogFromServer(const TSysLog* record);

  // --- sign-in and redirect (signin.cpp) ------------------------------------------
  // Both true when the sign-in is under way: the source-address look-up or,
  // on the tunnel path, the probe that sends the request was started.
  bool send_KOVE_AUTH_REQ(const std::string& host, std::int32_t port, const std::string& user,
                          const std::string& password, std::int32_t kerbTokenLength);
  bool send_KOVE_KERB_AUTH(const std::string& host, std::int32_t port, const std::string& user,
                           const std::string& token, std::uint32_t tokenLength);
  bool StartKerberos();
  // One client step; the length of the new token, 0 on failure. The first
  // step may wait for the KDC: KerberosSignIn runs it off the main thread.
  std::uint32_t KerberosAuth(std::span<const std::uint8_t> input);
  // The sign-in page's Kerberos sign-in: the first step off the main thread,
  // then send_KOVE_KERB_AUTH with its token (a step that gives none is refused
  // as a blank token is). True when the step was started.
  bool KerberosSignIn(const std::string& host, std::int32_t port);
  // What one client step answered.
  struct KerberosStep {
    bool ok = false;
    std::vector<std::uint8_t> token;
    std::string error;    // the library's, when not ok
    std::string thrown;   // a failure of the step itself
    std::uint32_t maxToken = 0;
  };
  void manage_KOVE_KERB_AUTH(const TKOVEBaseMessage& frame);
  void manage_KOVE_AUTH_REPLY(const TKOVEBaseMessage& frame);
  void manage_KOVE_REDIRECT(const TKOVEBaseMessage& frame);
  // The installed package's version and kind from the registry; "-" without.
  static std::string GetPacketVer();
  static std::string GetKindVer();

  // --- presence and contact list (presence.cpp) -------------------------------
  void SetStatus(int status);
  int GetStatus() const { return _status; }
  void SetStatusAfterStopCall();
  bool send_KOVE_CHANGE_ST_REQ(int status, bool localOnly);
  // Takes the list: it is freed and the caller's pointer cleared in every case.
  bool send_KOVE_SAVE_PREF_REQ(std::unique_ptr<StringList>& dbIds, bool add, const std::string& contactText);
  bool send_KOVE_QUIT();
  void manage_KOVE_PREF_REFRESH(const TKOVEBaseMessage& frame);
  void manage_KOVE_NEWS_REPLY(const TKOVEBaseMessage& frame);
  void manage_KOVE_SAVE_PREF_REPLY(const TKOVEBaseMessage& frame);
  void manage_KOVE_FORCE_PREF(const TKOVEBaseMessage& frame);
  void manage_KOVE_FORCE_STATUS(const TKOVEBaseMessage& frame);
  void CheckPrefStatus(const TKOVEAgentPrefDiffPool* changes, bool complete);
  bool IsPreferred(int dbId) const;
  TKOVEAgentPref* GetKOVEAgentPrefByDbId(int dbId) const;
  std::string GetKOVEAgentPrefMailByDbId(int dbId);
  int GetKOVEAgentStatusByDbId(int dbId) const;
  std::string GetKOVEAgentSiglaH323ByDbId(int dbId) const;
  // New owning pools of copies; none when nothing matches.
  std::unique_ptr<TKOVEAgentPrefPool> GetChatPref(bool all) const;
  std::unique_ptr<TKOVEAgentPrefPool> GetAllPref() const;
  std::unique_ptr<TKOVEAgentPrefPool> GetNotOfflinePref() const;
  std::unique_ptr<TKOVEAgentPrefPool> GetOffLinePref() const;
  std::unique_ptr<TKOVEAgentPrefPool> GetOnLinePref() const;
  std::unique_ptr<TKOVEAgentPrefPool> GetOffOnLinePref() const;
  std::unique_ptr<TKOVEAgentPrefPool> GetDndPref() const;
  std::unique_ptr<TKOVEAgentPrefPool> GetInConfPref() const;
  std::unique_ptr<TKOVEAgentPrefPool> GetNotPresPref() const;
  std::unique_ptr<TKOVEAgentPrefPool> GetNotAvailPref() const;
  // The status a contact keeps for a status it was sent.
  static int StoredContactStatus(int status);

  // Chat, directory, contact requests, update check (chat.cpp, directory.cpp,
  // updatecheck.cpp). Every sender is true when its message went out.
  bool send_KOVE_SEND_MSG(int toDbId, const std::string& text);
  void manage_KOVE_RECV_MSG(const TKOVEBaseMessage& frame);
  bool send_KOVE_SEARCH_REQ(int mode, const std::string& name, const std::string& surname,
                            const std::string& group);
  void manage_KOVE_SEARCH_REPLY(const TKOVEBaseMessage& frame);
  void RemoveAllAgentFound();
  bool Send_KOVE_PROFILE_REQ();
  void manage_KOVE_PROFILE_REPLY(const TKOVEBaseMessage& frame);
  bool Send_KOVE_GROUP_REQ();
  void manage_KOVE_GROUP_REPLY(const TKOVEBaseMessage& frame);
  bool send_KOVE_MNG_GROUP_HANDLEGRP(const std::string& group, const std::string& newGroup, int op);
  // Takes the list: it is freed and the caller's pointer cleared in every case.
  bool send_KOVE_MNG_USRGRP(int op, int sequence, const std::string& group, std::unique_ptr<StringList>& dbIds);
  void manage_KOVE_MNG_GROUP(const TKOVEBaseMessage& frame);
  bool send_KOVE_RESPONSE_NEW_CONTACT(int senderDbId, int receiverDbId, int response, const std::string& text);
  void manage_KOVE_INVITE_NEW_CONTACT(const TKOVEBaseMessage& frame);
  void RefreshInviteList();
  bool IsPresentInInviteSend(int dbId) const;
  void manage_KOVE_REJECT(const TKOVEBaseMessage& frame);
  void manage_KOVE_DUMMY(const TKOVEBaseMessage& frame);
  // A modal message box through the session's presenter; returns when it is
  // closed. The sender is not used.
  void _ShowMessage(QObject* sender, const std::string& text, int kind, int button);
  // The update check after a sign-in: whether one is due, and running it.
  void ReadClientZTUpdate();
  void CheckQuorvaneUpdate();
  void CheckQVUpdateResult();
  // A check's GET is out and its reply not read yet.
  bool QVUpdateRunning() const;

 private:
  // Logs a message this agent receives but has no use for.
  template <class M>
  void LogUnhandled(const TKOVEBaseMessage& frame, const char* handler);
  void StartQuorvaneUpdate();
  void UpdateQuorvaneGet(bool ok, const std::string& reply);
  // What a lost connection does to the update check.
  void ClearUpdateCheck();
  // The check's HTTP client: the session is its only owner.
  std::unique_ptr<UpdateRequest> _QVUpdateCheck;

 public:

  // --- event setters ---------------------------------------------------------------
  void SetOnCloseQV(NotifyEvent h) { FOnCloseQV = std::move(h); }
  void SetOnServerLog(LogEvent h) { FOnServerLog = std::move(h); }
  void SetOnServerStart(FlagEvent h) { FOnServerStart = std::move(h); }
  void SetOnServerStop(FlagEvent h) { FOnServerStop = std::move(h); }
  void SetOnConnected(ConnectedEvent h) { FOnConnected = std::move(h); }
  void SetOnDisConnected(DisConnectedEvent h) { FOnDisConnected = std::move(h); }
  void SetOnInviteTimeout(NotifyEvent h) { FOnInviteTimeout = std::move(h); }
  void SetOnChatTimeout(NotifyEvent h) { FOnChatTimeout = std::move(h); }
  void SetOnGUIAfterConnError(SlaveFlagEvent h) { FOnGUIAfterConnError = std::move(h); }
  void SetOnDisplayErrorMessage(TextEvent h) { FOnDisplayErrorMessage = std::move(h); }
  void SetOnProfileReply(ProfileReplyEvent h) { FOnProfileReply = std::move(h); }
  void SetOnGroupReply(GroupReplyEvent h) { FOnGroupReply = std::move(h); }
  void SetOnUpdatePref(PrefEvent h) { FOnUpdatePref = std::move(h); }
  void SetOnUpdatePref2(PrefEvent h) { FOnUpdatePref2 = std::move(h); }
  void SetOnUpdateCallLost(NotifyEvent h) { FOnUpdateCallLost = std::move(h); }
  void SetOnReject(SlaveEvent h) { FOnReject = std::move(h); }
  void SetOnCallReply(CallReplyEvent h) { FOnCallReply = std::move(h); }
  void SetOnCallJoin(CallJoinEvent h) { FOnCallJoin = std::move(h); }
  void SetOnInviteReq(InviteReqEvent h) { FOnInviteReq = std::move(h); }
  void SetOnSearchReply(SearchReplyEvent h) { FOnSearchReply = std::move(h); }
  void SetOnMessageRcv(MessageRcvEvent h) { FOnMessageRcv = std::move(h); }
  void SetOnTalkRespSlave(TalkRespEvent h) { FOnTalkRespSlave = std::move(h); }
  void SetOnPostError(TextEvent h) { FOnPostError = std::move(h); }
  void SetQVClose(NotifyEvent h) { FOnQVClose = std::move(h); }
  void SetOnIniEvent(SlaveEvent h) { FOnIniEvent = std::move(h); }
  void SetOnBackDoor(BackDoorEvent h) { FOnBackDoor = std::move(h); }
  void SetOnBackDoorLostCall(BackDoorLostCallEvent h) { FOnBackDoorLostCall = std::move(h); }
  void SetOnUseSurname(UseSurnameEvent h) { FOnUseSurname = std::move(h); }
  void SetOnSchedulerLink(SchedulerLinkEvent h) { FOnSchedulerLink = std::move(h); }
  void SetOnStartQV(SlaveEvent h) { FOnStartQV = std::move(h); }
  void SetOnForceStatus(ForceStatusEvent h) { FOnForceStatus = std::move(h); }
  void SetOnKillClientZT(NotifyEvent h) { FOnKillClientZT = std::move(h); }
  void SetOnProxyLogin(ProxyLoginEvent h) { FOnProxyLogin = std::move(h); }
  void SetOnUpdateBox(SlaveEvent h) { FOnUpdateBox = std::move(h); }
  void SetOnCheckForUpdate(FlagEvent h) { FOnCheckForUpdate = std::move(h); }
  void SetOnMngGroupHandle(MngGroupEvent h) { FOnMngGroupHandle = std::move(h); }
  void SetOnMngGroupUserHandle(MngGroupUserEvent h) { FOnMngGroupUserHandle = std::move(h); }
  void SetOnStopCall(StopCallEvent h) { FOnStopCall = std::move(h); }
  void SetOnInviteNewContact(InviteNewContactEvent h) { FOnInviteNewContact = std::move(h); }
  void SetOnUpdateINCLabel(SlaveEvent h) { FOnUpdateINCLabel = std::move(h); }
  void SetOnLoading(SlaveEvent h) { FOnLoading = std::move(h); }

  // What the media client is started with; written by the main window.
  std::string Fusername;
  std::string Fpassword;
  std::string Fserver;

 private:
  // Raises an event when its handler is set.
  template <class Event, class... Args>
  static void Raise(const Event& event, Args&&... args) {
    if (event) event(std::forward<Args>(args)...);
  }
  // Runs an operation's body; a failure is logged as "Exception: " + its
  // message and the operation's error line, both at level 5.
  template <class Body>
  void Guarded(const std::string& errorLine, Body&& body);
  // The critical entry of a sender or handler that needs a started session.
  bool RequireStarted(const char* operation);
  // The same for a sender that also needs the main window's sign-in.
  bool RequireConnected(const char* operation);
  // The critical entry of a handler that needs the transport core.
  bool RequireCore(const char* operation);
  // Decodes a received body and logs it; none (and the decode error) when it
  // does not decode.
  template <class M>
  std::unique_ptr<M> DecodeFrame(const TKOVEBaseMessage& frame, const char* handler);
  // Encodes a message and hands it to EncodeSendBaseMessage, logging a failure
  // in the sender's name.
  template <class M>
  bool SendBody(M& message, const char* sender);
  // A request that carries the user's id and cookie and nothing more; the
  // sender's name is send_ or Send_ and the message's.
  template <class M>
  bool SendSignedOnly(const char* sender);
  std::string Core() const { return std::to_string(_core_id); }
  std::string CoreTag() const { return " (#" + Core() + ")"; }
  int Language() const;
  QString StateText(int id) const;

  // tcportalslave.cpp
  void InitCoreFromSettings();
  void OnStartFromServer();
  void OnStopFromServer();

  // connection.cpp
  enum class SignInPath { Direct, Tunnel };
  SignInPath ChooseConnectionPath(const std::string& host, std::int32_t port, const char* sender);
  bool TunnelPathChosen() const;
  // Looks the source address up, at most twice, off the main thread; `then`
  // runs on the main thread, unless a later sign-in or a stop came first.
  void LookUpSourceAddress(const std::string& host, const char* sender, std::function<void(bool found)> then);
  // The sign-in request once the tunnel's path is known.
  void SendSignInFromSettings();
  // The sign-in once the path to the server is known: after the source
  // address, when it is not known yet.
  void SignInOnThePath();
  // Off the main thread: signs in only when the tunnel library's own listener
  // answers on the port.
  void ConfirmOwnListener(std::int32_t port);
  // The tunnel cannot carry the sign-in: a failed connection, told with the
  // text and the listener's port.
  void RefuseTunnel(int textId, std::int32_t port);
  void EndProbeThread();
  std::int32_t TunnelListenerPort() const;
  bool ReportsAccepted() const { return _start && !_stopping; }
  void HttpConnLogFromThread(const std::string& text, int level);
  void HttpConnErrorFromThread(const std::string& text, int code);
  void HttpConnFromThread(int mode, const std::string& address, int port, int realConn);
  void HttpDisconnFromThread();
  void HttpExitFromThread(bool probed);
  // True when the prompt was raised: its owner then answers through
  // ProxyLoginAnswered and sets the gate again.
  bool HttpProxyLoginFromThread(const std::string& proxyName, const std::string& user,
                                const std::string& password, std::function<void()> answered);

  // signin.cpp
  void RefuseSignIn(int textId);
  bool SendAuthRequest(const std::string& user, const std::string& password, std::int32_t port,
                       std::int32_t kerbTokenLength, const char* sender);
  bool SendKerbAuth(const std::string& user, const std::string& token, std::uint32_t tokenLength,
                    const char* sender);
  // The checks and the path of a first Kerberos request carrying `token`.
  bool SendFirstKerberosCredentials(const std::string& host, std::int32_t port, const std::string& user,
                                    const std::string& token, std::uint32_t tokenLength);
  // Session 2's own component and first step; a failure to start is a failed
  // sign-in.
  bool SecondSessionKerberosSignIn(const std::string& host, std::int32_t port);
  bool SignInReplyExpected(const char* handler);
  // Closes a refused sign-in's connection; the next one starts from the
  // configured server again.
  void CloseSignInConnection(const char* handler);
  void KerberosFailed();
  bool KerberosStepPossible();
  // Logs a step and keeps its token; the token's length, 0 without one.
  std::uint32_t KeepKerberosStep(const KerberosStep& step);
  // The step runs off the main thread; `then` gets KeepKerberosStep's answer
  // on the main thread. False when no step could start.
  bool KerberosAuthOffMainThread(std::vector<std::uint8_t> input, std::function<void(std::uint32_t length)> then);
  void ApplyWindowTimeouts(const TMessageKOVE_AUTH_REPLY& reply);

  // presence.cpp
  // After a sign-out over the tunnel: the tunnel ends once its request is out.
  void SignOutFrameDone();
  // The link of a signed-out session ended before the sign-out was
  // acknowledged: nothing is lost, the tunnel goes now.
  void SignedOutLinkEnded();
  void EndSignOutTunnel();
  // EndSignOutTunnel once the event loop's turn is over, while the sign-out still waits.
  void EndSignOutTunnelSoon();
  void ChangeStatus(int newStatus, const std::string& shownStatus, bool tagged);
  void ReplaceContacts(std::unique_ptr<TKOVEAgentPrefPool> pool);
  // What came of a list sent in several messages belongs to one connection.
  void ForgetListsInPieces();
  std::unique_ptr<TKOVEAgentPrefPool> SelectPref(const std::function<bool(int status)>& keep) const;

  // Fields, in the order of the session's description.
  bool _QVCheckForUpdate = false;
  std::string _QVDownloadURL;
  int _QVClientUpdateCode = 0;
  std::string _QVErrorUpdateString;
  std::string _SrvAdd;
  std::shared_ptr<TManualResetEvent> _proxylogin;
  std::function<void()> _proxyLoginAnswered;  // the probe waiting for the prompt's answer
  int _core_id = -1;
  bool _core_enabled = true;
  bool _core_connected = false;
  bool _start = false;
  bool _stopping = false;
  QTimer _check_conn_timer;
  std::string _conn_timer_srv;
  std::int32_t _conn_timer_port = 8014;
  int _status = 0;
  int _totagent = 0;
  int _dbid = -1;
  std::string _cookie;
  std::string _server_ver = kProtocolVersion;
  int _timeoutinvite = 30;
  int _timeoutchat = 30;
  int _group_mode = 0;
  std::string _group_name;
  bool _call_enable = true;
  bool _stop_auto_conn = false;
  bool _use_audio_call = false;
  bool _enable_anonimous = true;
  bool _enable_comp_use_H323GW = false;
  TIniMngKOVE* _par = nullptr;
  TSysLog _log;
  int _curr_conn_mode = KoveConnNone;
  std::string _curr_conn_addr;
  std::int32_t _curr_conn_port = kDefaultConnPort;
  int _dll_error_code = 0;
  std::unique_ptr<TCPortalCore> _CPortalCore;
  int _loglevel = 2;
  std::shared_ptr<THTTPConn> _HTTPConn;
  std::unique_ptr<TKOVEAgentPrefPool> _KOVEAgentPrefList;
  std::unique_ptr<TKOVEAgentPrefPool> _KOVEAgentPrefListTmp;
  std::unique_ptr<TKOVEAgentPrefDiffPool> _KOVEAgentPrefListDiffTmp;
  std::unique_ptr<TKOVEAgentPrefPool> _KOVEAgentFoundList;
  std::unique_ptr<TKOVEAgentPrefPool> _KOVEAgentMsgList;
  std::unique_ptr<TKOVEAgentCallLostPool> _KOVEAgentLostCalls;
  int _confreqid = -1;
  std::string _confname;
  int _conflen = -1;
  TDateTime _confstarttime = Now();
  std::string _conftitle;
  std::string _confprofile = "medio.";
  bool _amisupervisor = false;
  std::string _os_ver;
  std::unique_ptr<TQVConnThd> _QVConnThd;
  bool _GroupOnServer = false;
  int _ContactMode = 0;
  std::string _currentuser;
  std::shared_ptr<TKerberosComp> _KerbComp;  // shared with a step under way off the main thread
  std::string _kerberostoken;
  std::uint32_t _kerberostoklen = 0;
  bool _kerberosauthnow = false;
  std::string _cookieredirect;
  std::unique_ptr<TKOVEAgentInvNewContactPool> _KOVEAgentInvSend;
  std::unique_ptr<TKOVEAgentInvNewContactPool> _KOVEAgentInvRecv;

  NotifyEvent FOnCloseQV;
  LogEvent FOnServerLog;
  FlagEvent FOnServerStart;
  FlagEvent FOnServerStop;
  ConnectedEvent FOnConnected;
  DisConnectedEvent FOnDisConnected;
  NotifyEvent FOnInviteTimeout;
  NotifyEvent FOnChatTimeout;
  SlaveFlagEvent FOnGUIAfterConnError;
  TextEvent FOnDisplayErrorMessage;
  ProfileReplyEvent FOnProfileReply;
  GroupReplyEvent FOnGroupReply;
  PrefEvent FOnUpdatePref;
  PrefEvent FOnUpdatePref2;
  NotifyEvent FOnUpdateCallLost;
  SlaveEvent FOnReject;
  CallReplyEvent FOnCallReply;
  CallJoinEvent FOnCallJoin;
  InviteReqEvent FOnInviteReq;
  SearchReplyEvent FOnSearchReply;
  MessageRcvEvent FOnMessageRcv;
  TalkRespEvent FOnTalkRespSlave;
  std::string FName;
  TextEvent FOnPostError;
  NotifyEvent FOnQVClose;
  bool FReadIni = false;
  SlaveEvent FOnIniEvent;
  BackDoorEvent FOnBackDoor;
  BackDoorLostCallEvent FOnBackDoorLostCall;
  UseSurnameEvent FOnUseSurname;
  SchedulerLinkEvent FOnSchedulerLink;
  SlaveEvent FOnStartQV;
  ForceStatusEvent FOnForceStatus;
  NotifyEvent FOnKillClientZT;
  ProxyLoginEvent FOnProxyLogin;
  SlaveEvent FOnUpdateBox;
  FlagEvent FOnCheckForUpdate;
  MngGroupEvent FOnMngGroupHandle;
  MngGroupUserEvent FOnMngGroupUserHandle;
  StopCallEvent FOnStopCall;
  InviteNewContactEvent FOnInviteNewContact;
  SlaveEvent FOnUpdateINCLabel;
  SlaveEvent FOnLoading;

  // Beyond the fields above: what keeps the threads and the connection
  // reports sound.
  std::shared_ptr<platform::MainThreadMailbox> _mainThread;
  std::chrono::milliseconds _srvAddRetry{1000};
  bool _awaitingSignIn = false;  // a sign-in request is out and its answer is due
  bool _linkUp = false;          // a frame went out since the last loss was handled
  unsigned _probeTag = 0;        // the probe whose reports count
  unsigned _signInTag = 0;       // the sign-in whose work off the main thread counts
  QTimer _signOutTunnelWait;     // how long a sign-out keeps the tunnel for its request
  // The user's sign-out went out: until the next sign-in, the link's end is
  // the sign-out's end, whichever comes first, never a lost connection.
  bool _signedOut = false;

  // Calls, invitations, lost calls (calls.cpp, launch.cpp, lostcalls.cpp)
 public:
  // The results of the two conference senders.
  enum KoveCallRequestResult : int {
    KoveCallRequestSent = 0,
    KoveCallRequestImpossible = -1,
    KoveCallRequestNobody = -2,
    KoveCallRequestBadLength = -4,
    KoveCallRequestBadProfile = -5,
    KoveCallRequestNobodyReachable = -6,
  };
  // The answers to an invitation.
  enum KoveInviteReplyResult : int {
    KoveInviteAccept = 0,
    KoveInviteRefuse = 1,
    KoveInviteNoAnswer = 2,
    KoveInviteBusy = 3,
  };
  static constexpr std::size_t kTitleLimit = 128;

  // Both conference senders take the two lists (either may be empty) only
  // when they answer KoveCallRequestSent; otherwise the caller keeps them.
  int send_KOVE_CALL_REQ(int length, const std::string& title, std::unique_ptr<StringList>& invitees,
                         std::unique_ptr<StringList>& mailGuests, const std::string& profile);
  int send_KOVE_POST_INVITE(std::unique_ptr<StringList>& invitees, std::unique_ptr<StringList>& mailGuests,
                            bool mailOnly);
  bool send_KOVE_INVITE_REPLY(int result, int reqId);
  bool send_KOVE_STOP_CALL();
  bool send_KOVE_KILL_CLIENTZT();
  void SetCurrentConf(const std::string& room, int length, TDateTime startTime, const std::string& title,
                      const std::string& profile);
  void manage_KOVE_CALL_REPLY(const TKOVEBaseMessage& frame);
  void manage_KOVE_CALL_JOIN(const TKOVEBaseMessage& frame);
  void manage_KOVE_INVITE_REQ(const TKOVEBaseMessage& frame);
  void manage_KOVE_STOP_CALL(const TKOVEBaseMessage& frame);
  void manage_KOVE_KILL_CLIENTZT(const TKOVEBaseMessage& frame);
  void CheckCallJoin(const TKOVEAgentCallJoin* join);
  void CheckInviteReq(const TKOVEAgentInvite* invite);
  int ConfReqId() const { return _confreqid; }
  const std::string& ConfName() const { return _confname; }
  int ConfLen() const { return _conflen; }
  const std::string& ConfTitle() const { return _conftitle; }
  const std::string& ConfProfile() const { return _confprofile; }

  // The media client (launch.cpp).
  void StartQuorvane(const std::string& room, int role, const std::string& installFolder, bool flag,
                     const std::string& pin);
  void StartQVSession(const std::string& installFolder, const std::string& sessionFile);
  void ReadClientZTPort();
  std::string ReadQuorvanePath();
  const TQVLaunchThd* QVLaunch() const { return FQVLaunch.get(); }

  // The lost-call list and the late-join record (lostcalls.cpp).
  void AppendLostCall(int dbidcalling, const std::string& namecalling, const std::string& nameconf,
                      const std::string& titleconf, int lengthMinutes, bool personal, bool backDoor, bool notify);
  void UpdateLostCallEvent(int dbidcalling, const std::string& namecalling, const std::string& nameconf,
                           const std::string& titleconf, int lengthMinutes);
  void AppendLostCallFromBackDoor(bool personal, bool notify);
  void BackDoorSrvMessage(const TKOVEAgentBackDoorConf* record);
  void BackDoorJoinOK();
  void BackDoorInviteOK();
  void CheckCallLost();
  void RemoveAllLostCallSubstAndEnd();
  void FromLostCallToBackBoor(int row);
  void ResetRowInList();
  TKOVEAgentCallLost* GetLostCallAllByRowOrdId(int row) const;
  int GetTotalLostCall() const;
  // Views that do not own their entries; none when nothing matches.
  std::unique_ptr<TKOVEAgentCallLostPool> GetLostCallAll() const;
  std::unique_ptr<TKOVEAgentCallLostPool> GetLostCallPers() const;
  std::unique_ptr<TKOVEAgentCallLostPool> GetLostCallNotPers() const;
  std::unique_ptr<TKOVEAgentCallLostPool> GetLostCallEnd() const;
  void manage_KOVE_INVITE_REFUSED_TIMEOUT(const TKOVEBaseMessage& frame);
  void manage_KOVE_ENTER_BY_BACKDOOR(const TKOVEBaseMessage& frame);

 private:
  // Who an invitation reaches, split by how.
  struct SplitInvitees {
    StringList online;
    StringList audio;
    StringList h323;
  };
  SplitInvitees SplitInviteList(const StringList* invitees, bool callRequest);
  void ResetCurrentConf();
  void LogInviteeCounts(const SplitInvitees& split);
  // Raises an event; a failure in its handler is logged in the operation's
  // name and the event's, and goes no further.
  template <class Event, class... Args>
  void RaiseFrom(const char* operation, const char* eventName, const Event& event, Args&&... args) {
    try {
      Raise(event, std::forward<Args>(args)...);
    } catch (const std::exception& e) {
      LogException(e);
      LogMsg(std::string("ERROR in TCPortalSlave.") + operation + "(): " + eventName, 5);
    }
  }
  bool RequireLostCalls(const char* operation);
  // The launch a new start replaces, no longer reporting its end; the running
  // media client is asked to close.
  std::unique_ptr<TQVLaunchThd> TakeLaunchToReplace();
  void ResumeLaunch(std::unique_ptr<TQVLaunchThd> launch, std::unique_ptr<TQVLaunchThd> previous,
                    const char* operation);
  // As the session goes: asks the running media client to close unless the
  // status says it carries a conference of this service, and leaves it to be
  // watched beyond the session.
  void EndLaunch();

  int _invitefromdbid = -1;
  std::string _invitefromname;
  std::string _inviteconfname;
  std::string _inviteconftitle;
  int _inviteconflen = -1;
  int _backdoorfromdbid = -1;
  std::string _backdoorfromname;
  std::string _backdoorconfname;
  std::string _backdoorconftitle;
  int _backdoorconflen = 0;
  bool _backdoorinlostcall = false;
  std::unique_ptr<TQVLaunchThd> FQVLaunch;
  int Fport = kClientZTDefaultPort;
  // End of calls, invitations, lost calls
};

template <class Body>
void TCPortalSlave::Guarded(const std::string& errorLine, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg(errorLine, 5);
  }
}

template <class M>
std::unique_ptr<M> TCPortalSlave::DecodeFrame(const TKOVEBaseMessage& frame, const char* handler) {
  auto message = std::make_unique<M>();
  try {
    message->Decode(frame.Body());
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg(std::string("ERROR in TCPortalSlave.") + handler + "(): impossible to decode the " +
               std::string(M::kInfo.logName) + " message",
           5);
    return nullptr;
  }
  // The dump holds the whole body: not built when the line would be dropped.
  if (LogKept(1)) LogMsg("Process " + message->Dump() + " message", 1);
  return message;
}

template <class M>
bool TCPortalSlave::SendBody(M& message, const char* sender) {
  std::string body;
  try {
    body = message.Encode();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg(std::string("ERROR in TCPortalSlave.") + sender + "(): impossible to encode the " +
               std::string(M::kInfo.logName) + " message",
           5);
    return false;
  }
  if (EncodeSendBaseMessage(body, M::kInfo.typeId)) return true;
  LogMsg(std::string("ERROR in TCPortalSlave.") + sender + "(): impossible to encode the base message", 5);
  return false;
}

template <class M>
bool TCPortalSlave::SendSignedOnly(const char* sender) {
  bool sent = false;
  Guarded(std::string("ERROR in TCPortalSlave.") + sender + "()", [&] {
    LogMsg("Send a " + std::string(sender + 5) + " message", 1);
    if (!RequireConnected(sender)) return;
    M request;
    request.SetDbId(_dbid);
    request.SetCookie(_cookie);
    sent = SendBody(request, sender);
  });
  return sent;
}

}  // namespace serverlink
