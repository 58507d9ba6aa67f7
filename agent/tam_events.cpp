// The session events, bound to each session in the order of its setters; the
// same handlers serve both sessions.
#include "agent/tam.h"

using serverlink::TKOVEAgentPrefPool;
using serverlink::TwspCommHand;

// Installs on one session object the lambdas through which it calls back into the main window.
// Each lambda captures the window and forwards its arguments to one member function, so the work
// and the decisions lie in the handlers and nothing is returned to the session. The window is
// captured as a raw pointer and must therefore outlive the last event a session fires. Handlers
// that need to know which session spoke are given it as a TCPortalSlave reference; the others,
// such as those for logging and timeouts, get no hint of it.
void TAM::BindSessionEvents(TCPortalSlave& s) {
  s.SetOnCloseQV([this] { OnCloseQV(); });
  s.SetOnServerLog([this](const TSysLog& record) { OnLog(record); });
  // Start and stop end in the same handler, which receives nothing but the flag, so the value the
  // session passes has to tell the two apart.
  s.SetOnServerStart([this](bool started) { OnServerStartStop(started); });
  s.SetOnServerStop([this](bool started) { OnServerStartStop(started); });
  s.SetOnGUIAfterConnError([this](TCPortalSlave& slave, bool reinit) { OnGUIAfterConnError(slave, reinit); });
  s.SetOnDisplayErrorMessage([this](const QString& text) { OnDisplayErrorMessage(text); });
  s.SetOnProfileReply(
      [this](const StringList& profiles, const std::string& defaultProfile) { OnProfileReply(profiles, defaultProfile); });
  s.SetOnGroupReply([this](const StringList& groups) { OnGroupReply(groups); });
  // The pool comes by non-const reference here and in the next event, so a change the handler
  // makes to it is made in the caller's object, not in a copy.
  s.SetOnUpdatePref([this](TCPortalSlave& slave, TKOVEAgentPrefPool& contacts, bool updateChatWindows) {
    OnUpdatePref(slave, contacts, updateChatWindows);
  });
  s.SetOnUpdatePref2([this](TCPortalSlave& slave, TKOVEAgentPrefPool& changed, bool updateChatWindows) {
    OnUpdatePref2(slave, changed, updateChatWindows);
  });
  s.SetOnUpdateCallLost([this] { OnUpdateCallLost(); });
  s.SetOnReject([this](TCPortalSlave& slave) { OnReject(slave); });
  // connected, result and agents are plain ints, so two of them swapped would still compile; keep
  // the order of the handler's parameters.
  s.SetOnConnected([this](TCPortalSlave& slave, int connected, int result, const QString& reason, int agents) {
    OnTCPConnection(slave, connected, result, reason, agents);
  });
  s.SetOnCallReply([this](int result, const std::string& resultText, const std::string& room, int requestId,
                          int isCallRequestReply) {
    OnServerCallReply(result, resultText, room, requestId, isCallRequestReply);
  });
  s.SetOnCallJoin([this](int joinResult, int requestId, const std::string& room, const std::string& title) {
    OnServerCallJoin(joinResult, requestId, room, title);
  });
  // This event does not carry its session, so s is captured as well. The capture is a reference to
  // the caller's object, which stays valid after this method returns but ties the lambda to that
  // object: copied to another session, it would still report the first one.
  s.SetOnSearchReply([this, &s](TKOVEAgentPrefPool& results, int total, bool fromServer) {
    OnSearchAnswer(s, results, total, fromServer);
  });
  s.SetOnMessageRcv([this](TCPortalSlave& slave, int senderId, const std::string& senderName, const std::string& text,
                           int fromServer, int fromMe) {
    OnServerChatMsg(slave, senderId, senderName, text, fromServer, fromMe);
  });
  s.SetOnInviteTimeout([this] { OnInviteTimeout(); });
  s.SetOnChatTimeout([this] { OnChatTimeout(); });
  s.SetOnDisConnected([this](TCPortalSlave& slave, const QString& reason, bool notify, bool enableLogin) {
    OnTCPDisConnection(slave, reason, notify, enableLogin);
  });
  s.SetOnInviteReq([this](TCPortalSlave& slave, int callerId, const std::string& callerName, const std::string& title,
                          const std::string& room, int minutes, int requestId) {
    OnInvited(slave, callerId, callerName, title, room, minutes, requestId);
  });
  s.SetOnPostError([this](const QString& text) { HttpError(text); });
  s.SetQVClose([this] { QVclose(); });
  s.SetOnTalkRespSlave([this](TCPortalSlave& slave, TwspCommHand kind) { TalkRespSlave(slave, kind); });
  s.SetOnIniEvent([this](TCPortalSlave& slave) { ReadIni(slave); });
  s.SetOnBackDoor([this](TCPortalSlave& slave, bool myConference, bool notify) {
    OnBackDoorCall(slave, myConference, notify);
  });
  // Unlike the event before it, this one names no session, and the caller's name stands between
  // the two flags.
  s.SetOnBackDoorLostCall([this](bool myConference, const std::string& callerName, bool notify) {
    OnBackDoorLostCall(myConference, callerName, notify);
  });
  s.SetOnUseSurname([this](TCPortalSlave& slave, int value, bool store) { OnUseSurname(slave, value, store); });
  s.SetOnSchedulerLink(
      [this](TCPortalSlave& slave, const std::string& link, bool store) { OnSchedulerLink(slave, link, store); });
  s.SetOnForceStatus([this](TCPortalSlave& slave, int state) { OnForceStatus(slave, state); });
  s.SetOnKillClientZT([this] { OnKillClientZT(); });
  s.SetOnMngGroupHandle([this](TCPortalSlave& slave, const std::string& group, const std::string& newGroup,
                               int operation) { OnMngGroupHandle(slave, group, newGroup, operation); });
  // ids is only borrowed for the duration of the call; a handler that needs the list later has to
  // copy it.
  s.SetOnMngGroupUserHandle([this](TCPortalSlave& slave, const std::string& group, const StringList& ids,
                                   int sequence, int operation) {
    OnMngGroupUserHandle(slave, group, ids, sequence, operation);
  });
  s.SetOnStopCall([this](TCPortalSlave& slave, int contactId, int invitationResult) {
    OnStopCall(slave, contactId, invitationResult);
  });
  // status, operation and direction are three ints in a row, and the compiler cannot notice a
  // wrong order.
  s.SetOnInviteNewContact([this](TCPortalSlave& slave, int contactId, const std::string& name, const std::string& text,
                                 TDateTime time, int status, int operation, int direction) {
    OnInviteNewContact(slave, contactId, name, text, time, status, operation, direction);
  });
  s.SetOnUpdateINCLabel([this](TCPortalSlave& slave) { OnUpdateINCLabel(slave); });
  s.SetOnProxyLogin([this](TCPortalSlave& slave, const std::string& proxyName, const std::string& proxyUser,
                           const std::string& proxyPassword) {
    OnProxyLogin(slave, proxyName, proxyUser, proxyPassword);
  });
  s.SetOnStartQV([this](TCPortalSlave& slave) { OnStartQV(slave); });
  s.SetOnCheckForUpdate([this](bool check) { OnCheckForUpdate(check); });
  s.SetOnUpdateBox([this](TCPortalSlave& slave) { OnUpdateBox(slave); });
  s.SetOnLoading([this](TCPortalSlave& slave) { OnLoading(slave); });
}
