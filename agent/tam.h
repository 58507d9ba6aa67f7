#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <exception>
#include <initializer_list>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/chatplacement.h"
#include "agent/imagelist.h"
#include "agent/languagetext.h"
#include "agent/presencestate.h"
#include "foundation/logger.h"
#include "foundation/mainwindowinfo.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/syslog.h"
#include "serverlink/session/manualresetevent.h"
#include "serverlink/session/tcportalslave.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;


class TElidedLabel;     // the settings notice in the status bar
class TStatusPanel;
class TWaitAnimation;    // the spinner of the waiting and loading pages
class TContactHandler;   // the contact model over tree_gestione
class TMyTreeNode;       // one node of that tree
class TChatSingle_Kove;  // a one-to-one chat window, made on demand
class DesktopShell;      // tray icon, balloons and taskbar alerts

namespace platform {
class MessageWindow;
class FolderLock;
class NamedLock;
class PowerWatch;
}  // namespace platform
namespace foundation {
class TEzRgnBtn;
class TMapiControl;
}
namespace contactview {
class TContactFilter;
}

using serverlink::TCPortalSlave;

// The agent's main form and application controller. Everything the agent
// owns for its whole run lives here: the two server sessions, the settings
// store, the log, the contact model, the hidden message window, the skin and
// every control of the main window. Dialogs reach it through the global AM.
//
// One class, split by feature across files; each block below names its file.
// Every control is a widget or action whose objectName is its name here, so
// the tests (and the right-to-left twins, whose names end in "A") find it.
class TAM : public QMainWindow, public foundation::MainWindowInfo {
  Q_OBJECT

 public:
  // What a run starts from: the command line as the bytes of argv after the
  // program name, and the folder the skin lies in ("Resource/", "Audio/").
  struct StartOptions {
    std::vector<std::string> arguments;
    std::string applicationpath;  // empty: the program's own folder
    // The desktop's tray; empty: the desktop's own.
    std::function<std::unique_ptr<DesktopShell>(QObject* owner)> makeShell;
    // Who reports suspend and resume; empty: logind on the system bus. A
    // factory that gives nothing leaves them unwatched.
    std::function<std::unique_ptr<platform::PowerWatch>(QObject* owner)> makePowerWatch;
  };

  // What the main window keeps for each session, reached by core id.
  struct TPerSession : presence::TPresence {
    bool _sendlogin = true;            // to be signed in
    bool _tryinglogin = false;         // a sign-in is under way
    bool _loginfailedfordata = false;  // refused for its data: no automatic retry
    bool _personaldiscon = false;      // the user signed out: no automatic retry
    bool _firstlogin = true;           // its first sign-in result brings the window on screen
    std::string _realweblink;          // the scheduler link the server sent
    bool _useweblink = false;
    bool _usesurname = true;
    // The account ("id@server") the session's chat windows belong to: they
    // wait for it through a lost link, and go when another signs in.
    std::string _chatAccount;
    bool _requestsreported = false;  // contact requests reported since the sign-in
  };

  explicit TAM(StartOptions options);
  ~TAM() override;

  // --- window messages (tam_startup.cpp) --------------------------------------
  static constexpr std::uint32_t WM_AGENT_LOGIN = 1325;         // WM_USER+301
  static constexpr std::uint32_t WM_AGENT_SHOW_ERROR = 1326;    // WM_USER+302
  static constexpr std::uint32_t WM_AGENT_LINK_RESULT = 1327;   // WM_USER+303
  static constexpr std::uint32_t WM_AGENT_OPEN_OPTIONS = 1328;  // WM_USER+304
  static constexpr std::uint32_t WM_AGENT_TRAY = 1579;          // WM_USER+555
  static constexpr std::uint32_t WM_QUERYENDSESSION = 17;
  static constexpr std::uint32_t WM_POWERBROADCAST = 536;
  // The tray came back (a panel restarted); registered by name where windows have it.
  static constexpr std::uint32_t WM_TASKBARCREATED = 0xC000;
  static constexpr std::int32_t kTrayDoubleClick = 515;
  static constexpr std::int32_t kTrayLeftUp = 514;
  static constexpr std::int32_t kTrayRightUp = 517;
  static constexpr const char* kInternalVersion = "20130527";
  static constexpr const char* kCaption = "quorvaneHovrel";

  // --- start-up, single instance, shutdown (tam_startup.cpp) -------------------
  void FormCreate();
  void InitApplication(bool startedWithArguments, const std::string& user, const std::string& password,
                       const std::string& server, int HTport, int HTTPport, int HTqvport);
  void ReadClientZTPort();
  void SaveClientZTIni(const std::string& user, const std::string& server, int HTTPport, int HTqvport);
  void Init();
  // Unless forced, asks first: about the chat lines that wait for their
  // history (texts 392, 393), else, when confirmclose is on, text 370. On yes
  // removes the tray icon, stops the timers and ends the loop.
  void QuitAll(bool force);
  void FormDestroy();
  void FormShow();
  // The hidden window's procedure: returns the message's answer.
  std::int32_t WndMethod(std::uint32_t message, std::int32_t wParam, std::int32_t lParam);

  // --- logging and message boxes (tam_logging.cpp) --------------------------
  void InitLog();
  void OnLog(const TSysLog& record);
  void LogMsg(const std::string& text, int level);
  void LogException(const std::exception& failure);
  void LogCritical(const std::string& text);
  // The window's place into the settings; false when it could not be written.
  bool WriteWindowGeometry(const char* failureText);
  void SendExpLog(TSysLog& record);
  void Log1Click();
  // kind 1 error, 2 information, 3 warning; buttons 1 OK, 2 Yes/No.
  void ShowQVMessage(QObject* sender, const QString& text, int kind, int buttons);
  // 1 for Yes or OK, 0 for No, Cancel or a box closed otherwise.
  int ShowQVConfirmation(QObject* sender, const QString& text, int kind, int buttons, bool noIsCancel);
  // The box ShowQVConfirmation shows, for the caller to show.
  foundation::TKOVEMSGBOX* ConfirmationBox(const QString& text, int kind, int buttons, bool noIsCancel);

  // --- skin, images and layout (tam_skin.cpp) ---------------------------------
  void CreateImg();
  void InitPath();
  void InitImg();
  void InitMailWebImg();
  void InitMailWebHint(const std::string& link);
  void InitMainName();
  void InitLoginPanel();
  void DefinePagerName();
  bool ComputeDpi();
  void FormDimension();
  void dabtnMouseUp();
  void uabtnMouseUp();
  void DeleteGrp_PMClick();
  // The warning line above the pages, in a colour 0x00BBGGRR.
  // The status line, in the language shown; a switch of language shows it
  // again in the new one.
  void SetWarnMsg(const TLanguageText& text, std::uint32_t bgrColour);
  // A write of the settings file failed: the window is told the first time,
  // every one is logged.
  void SettingsNotSaved(const std::string& reason);
  void SettingsSavedAgain();
  // The window at that place and size, moved and shrunk into the free area of
  // its screen where it would leave it.
  void PlaceOnScreen(const QRect& rect);
  // A call's outcome on the status line: it gives way once a conference starts.
  void SetCallOutcome(const TLanguageText& text, std::uint32_t bgrColour);
  std::uint32_t WarnMsgColour() const { return _warnMsgColour; }
  static void SetLabelColour(QLabel* label, std::uint32_t bgrColour);
  // A grid layout file, the larger one at 120 dpi; false with the log line
  // when it is missing or corrupt (the grid keeps its built-in layout then).
  bool LoadGridLayout(QTableWidget* grid, const std::string& path, const std::string& path120, const char* gridName);

  // --- accessors (tam_chat.cpp is the rest of their Part) -----------------------
  int GetFontSize() const override { return _FontSize; }
  QString symbolpathinfo() const override { return QString::fromStdString(symbolpathinfo_); }
  bool Is120Dpi() const { return _120dpi; }
  bool GetRingEnabled() const { return _ring_enabled; }
  bool GetRingChatEnabled() const { return _ringchat_enabled; }

  // --- the session events, bound by BindSessionEvents in the setters' order -------
  // tam_events.cpp
  void BindSessionEvents(TCPortalSlave& session);
  // tam_signin.cpp
  void OnTCPConnection(TCPortalSlave& session, int connected, int result, const QString& reason, int agents);
  void OnTCPDisConnection(TCPortalSlave& session, const QString& reason, bool notify, bool enableLogin);
  bool DefaultLogin(const std::string& user, const std::string& password);
  void TryLogin();
  bool AgentKOVELogin();
  // The session is to be signed in by the automatic sign-in: enabled, neither
  // signed in nor trying, and not stopped for its data or by the user.
  bool SignInDue(int coreId) const;
  bool AnotherConnection() const;
  void ActiveLoginPage();
  void ActiveMainPage();
  void ActiveWaitPage();
  // Both spinners stopped, their pages hidden.
  void StopWaitAnimations();
  void SetupTabShow();
  void AutoLoginClick();
  void AutoStartClick();
  void send_KOVE_AUTH_REQ();
  void send_KOVE_PROFILE_REQ();
  void send_KOVE_GROUP_REQ();
  void LoginPasswordKeyUp(QObject* box, int key);
  void LoginTabShow();
  void LoginLoopTimer();
  void RespLoopTimer();
  // tam_tray.cpp
  void InitializeSystemTray(int presence);
  void ShowBalloonTips(const QString& account, int mode, const QString& text);
  void Icontray(std::int32_t mouseMessage);
  void SysTryMenuClick(int tag);
  void RestoreApplication();
  void ApplicationEvents1Minimize();
  void ApplicationEvents1Restore();
  void ManualClick();
  void AlwaysyesClick();
  // Makes the tray and the power watch of the run and binds their reports.
  void ConnectDesktop();
  bool TrayAvailable() const;
  // The icon's picture for a presence, from the skin; none for an unknown one.
  std::optional<QIcon> TrayIconOf(int presence) const;
  // Changes the icon's picture in place; _showmodifyicon keeps the outcome.
  void ModifyTrayIcon(int presence);
  // A main window parked off the desktop comes back to its remembered place,
  // or to 330, 114, 356 x 700 when that is off the desktop too.
  void BringBackParked();
  // tam_presence.cpp
  void SetState(int coreId, int state, bool restore, bool forced);
  void SetStateOnline();
  void SetStateDnD();
  void SetStateNotPresent();
  void SetStateNotAvailable();
  void SetStateInConf();
  void SetStateInNoKoveConf();
  void SetStateWaitCallRepConf();
  void SetStateWaitCallJoinConf();
  void SetStateWaitInvRepConf();
  void OnlineStClick();
  void DonotDisturbStClick();
  void NotPresentStClick();
  void NotAvailableStClick();
  void OnStartConfFromKoveCall();
  void SetQVIsRunning(bool flag) { _QV_is_running = flag; }
  // Every signed-in session back to its pre-call presence, told to the
  // server (a forced one too unless sendWhenForced is off): the end of any
  // call or invitation that did not become a conference.
  void RestorePreCallPresence(bool sendWhenForced = true);
  // tam_refresh.cpp
  void UpdateGUIonState(bool signedIn);
  void DefineMsgPage(bool signedIn);
  void UpdatePanelsOnState(bool signedIn);
  void UpdateChatOnState(bool signedIn);
  void UpdateMenuonSelection();
  void UpdateMenuBySelectAndStatus(bool anyOnline, bool anyBusy, bool anyInConference, bool anyOffline,
                                   bool anyOfflineTerminal, int notOfflineCount, int userCount, int groupCount);
  void UpdateMenuAllDisabled();
  void UpdateMenuOnlyGrpAndRemoveEnabled();
  void ClearAllGrid();
  void MyShow(bool autoLogin);
  // A new list of the contact ids in column 2 of the selected rows.
  std::unique_ptr<StringList> GetSelectedUserID(QTableWidget* grid);
  // An exception that no handler caught: shown, logged, and the run goes on.
  void mainexception(QObject* sender, const std::exception& failure);
  // The box shown once the running event has returned, as ShowQVMessage
  // (buttons 1) or ShowQVConfirmation shows it; `answered` then gets the
  // answer. A session event shows its boxes only this way: its frames keep
  // arriving while the box is up.
  void PostBox(const QString& text, int kind, int buttons, std::function<void(int)> answered = {});
  // tam_watchdog.cpp
  void CheckQuorvaneTimer();
  void CheckQuorvaneRun();
  void CheckWaitTimer();
  void SineOut_mClick();
  void Close2Click() { QuitAll(false); }
  void EnterInCnfClick();
  void CloseQV_mClick();
  void CloseOtherQV_mClick();
  void QVclose();
  void TalkRespSlave(TCPortalSlave& session, serverlink::TwspCommHand kind);
  void HttpError(const QString& text);
  void ReadIni(TCPortalSlave& session);
  // tam_look.cpp
  void SetGUI();
  void UpdateSearchTabWithCorrectFont();
  void UpdateLostCallTabWithCorrectFont();
  void LoadArabicMenu();
  void UpdateGuiForSelectedLanguage(int language);
  void UserPagerShow();
  void CallPagerShow();
  void SessionPagerShow();
  // tam_calls.cpp
  bool QuorvaneExists();
  void OnServerCallReply(int result, const std::string& resultText, const std::string& room, int requestId,
                         int isCallRequestReply);
  void OnServerCallJoin(int joinResult, int requestId, const std::string& room, const std::string& title);
  void OnInvited(TCPortalSlave& session, int callerId, const std::string& callerName, const std::string& title,
                 const std::string& room, int minutes, int requestId);
  void OnStopCall(TCPortalSlave& session, int contactId, int invitationResult);
  void OnBackDoorCall(TCPortalSlave& session, bool myConference, bool notify);
  void OnKillClientZT();
  void OnInviteTimeout();
  void OnStartQV(TCPortalSlave& session);
  // tam_commands.cpp
  void btnOKClick(QObject* sender);
  void KOVE_CALLClick();
  void KOVE_CHAT2Click();
  void KOVE_WEBClick();
  void KOVE_EICClick();
  void CCSel_PMClick();
  void CCExt_PMClick();
  void SendEmail_PMClick();
  void RemoveFromContact_PMClick();
  void CreateGrp_PMClick();
  void RenameGrp_PMClick();
  void MoveTo_PMClick(QAction* item);
  void callalarmClick();
  void msgalarmClick();
  void MsgPanelClick();
  void CALL_KOVEClick();
  void KOVE_SEARCHClick();
  void ISendClick();
  void labRegistry2Click();
  void labRegistry22Click();
  void More1Click();
  void More2Click();
  void HelpOL1Click();
  void About1Click();
  // A web page from the server or the settings, through the desktop; anything
  // but an http or https link shows "Wrong web link".
  void OpenLink(const std::string& link);
  // The confirmation before contacts leave the contact list.
  QString RemovalQuestion(const StringList& names) const;
  void ToggleRing(int& setting, bool& enabled, void (TIniMngKOVE::*save)(), const char* item, int enableText,
                  int disableText);
  // tam_lostcalls.cpp, tam_sessions.cpp
  void grid_lostcallClickCell(int row, int column);
  // The hint of a cell; empty for a row that shows no call.
  QString grid_lostcallGridHint(int row, int column);
  void grid_lostcallMouseMove(int row, int column);
  // The record a row shows and its session: session 1 first.
  serverlink::TKOVEAgentCallLost* FindLostCall(int row, TCPortalSlave*& origin) const;
  void ShowLostCalls(int view, const char* item, const char* failureText);
  // The calls page comes on screen: the indicator of a new lost call goes off.
  void LostCallPageShown();
  void LostCall_SAllClick();
  void LostCall_SPersClick();
  void LostCall_SNotPersClick();
  void LostCall_SEndClick();
  void LostCall_RemoveClick();
  void LostCall2Click();
  void CallTimerTimer();
  void FindFiles(const std::string& folder, const std::string& mask, bool active);
  void SessionTimerTimer();
  void grid_sessionsAnchorClick(int row, const QString& target);
  // True when the click may open the context menu: column 1 of a listed file.
  bool grid_sessionsRightClickCell(int row, int column);
  // The media client's "Session/" folder, with a trailing '/'.
  static std::string SessionFolder();
  void Session2Click();
  void APFClick();
  void ConfClientBtnClick();
  // tam_serverevents.cpp
  void OnServerStartStop(bool started);
  void OnGUIAfterConnError(TCPortalSlave& session, bool reinit);
  void OnDisplayErrorMessage(const QString& text);
  void OnProfileReply(const StringList& profiles, const std::string& defaultProfile);
  void OnGroupReply(const StringList& groups);
  void OnReject(TCPortalSlave& session);
  void OnChatTimeout();
  void OnBackDoorLostCall(bool myConference, const std::string& callerName, bool notify);
  void OnUseSurname(TCPortalSlave& session, int value, bool store);
  void OnSchedulerLink(TCPortalSlave& session, const std::string& link, bool store);
  void OnForceStatus(TCPortalSlave& session, int state);
  void OnMngGroupHandle(TCPortalSlave& session, const std::string& group, const std::string& newGroup,
                        int operation);
  void OnMngGroupUserHandle(TCPortalSlave& session, const std::string& group, const StringList& contactIds,
                            int sequence, int operation);
  void OnInviteNewContact(TCPortalSlave& session, int contactId, const std::string& name, const std::string& text,
                          TDateTime time, int status, int operation, int direction);
  void OnUpdateINCLabel(TCPortalSlave& session);
  void OnProxyLogin(TCPortalSlave& session, const std::string& proxyName, const std::string& proxyUser,
                    const std::string& proxyPassword);
  // The user closed the proxy-credential prompt: the asking session's probe
  // gets the answer and the gate opens again.
  void ProxyLoginPromptAnswered();
  // An open prompt is answered Cancel (at the program's end).
  void CloseProxyLoginPrompt();
  void InitProxyLoginWithPlaceholder(TCPortalSlave& session);
  void EndProxyLogin(TCPortalSlave& session);
  void OnCheckForUpdate(bool check);
  void OnUpdateBox(TCPortalSlave& session);
  void OnLoading(TCPortalSlave& session);
  void OnUpdateBoxForTimer();
  void OnUpdateBoxYes();
  void OnUpdateBoxNo();
  // The session signed in to the account the tree shows.
  bool IsShownAccount(const TCPortalSlave& session) const;
  // Runs `change` on the settings section of the session's account, which is not shown.
  void InOtherAccountGroups(TCPortalSlave& session, const std::function<void(TIniMngKOVE&)>& change);
  // A group the server names, in the tree and the file of the shown account.
  TMyTreeNode* InsertServerGroup(const std::string& group);
  // tam_contactlist.cpp
  void OnUpdatePref(TCPortalSlave& session, serverlink::TKOVEAgentPrefPool& contacts, bool updateChatWindows);
  void OnUpdatePref2(TCPortalSlave& session, serverlink::TKOVEAgentPrefPool& changed, bool updateChatWindows);
  // The rebuild's stored groups into the tree; the number of contacts of
  // the main group that the text filter lets through.
  int FillStoredGroups(TCPortalSlave& session, serverlink::TKOVEAgentPrefPool& contacts,
                       const contactview::TContactFilter& filter);
  void OnUpdateCallLost();
  void OnServerSearchReply(serverlink::TKOVEAgentPrefPool* results, int total, bool fromServer);
  void ConnSwitchChange();
  void OrdByNClick();
  void OrdByNAClick();
  void OrdBySClick();
  void OrdBySAClick();
  // 0 by name, 1 by surname: stored, then the tree rebuilt in that order.
  void SortContactsBy(int order);
  void Option1Click();
  // tam_contactmenu.cpp
  void SendMessageToMany_PMClick();
  void SendMessageToOne_PMClick();
  void ChangeContactByStatus();
  void AgentToFilterChange();
  void AgentToFilterClick();
  void ChangeGroupStatus(QTreeWidgetItem* node, const std::string& state);
  void OnUserGroup(int operation, int last, const std::string& group, std::unique_ptr<StringList>& contactIds);
  void OnCloseQV();
  // tam_tree.cpp
  // The contact model over tree_gestione, and the events of the contacts and
  // search pages.
  void CreateContactHandler();
  void AddUserToPrefList(int filter);
  // The Show filter back to all after a sign-in. The contact list that comes
  // with the sign-in's answer fills the tree; the fill waits one pass of the
  // event loop and is left out when that list came first.
  void ShowAllAfterSignIn();
  // The Show submenu's item and the filter label for a filter.
  void SelectShowFilter(int filter);
  void ShowAll_PMClick() { AddUserToPrefList(-1); }
  void ShowConn_PMClick() { AddUserToPrefList(5555); }
  void ShowAva_PMClick() { AddUserToPrefList(1); }
  void ShowNotConn_PMClick() { AddUserToPrefList(0); }
  void ShowDnd_PMClick() { AddUserToPrefList(2); }
  void ShowInConf_PMClick() { AddUserToPrefList(3); }
  void ShowNotPres_PMClick() { AddUserToPrefList(101); }
  void ShowBusy_PMClick() { AddUserToPrefList(102); }
  // pos in the tree's viewport.
  void tree_gestioneContextPopup(const QPoint& pos);
  void tree_gestioneMouseDown(Qt::MouseButton button, const QPoint& pos);
  void tree_gestioneMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
  void tree_gestioneMouseMove(const QPoint& pos);
  // True when the key was the tree's to handle alone.
  bool tree_gestioneKeyDown(int key);
  void tree_gestioneKeyUp(int key);
  // fromKey: Enter, where the view does not toggle a group by itself.
  void tree_gestioneDblClick(bool fromKey);
  // True when the drag is accepted: only the tree's own.
  bool tree_gestioneDragOver(QObject* source, const QPoint& pos);
  void tree_gestioneDragDrop(const QPoint& pos);
  void tree_gestioneEndDrag();
  void ScrollTVTimer();
  // fromTree: the user ended the edit (with server groups the rename is then
  // asked of the server); otherwise the server's answer completes it.
  void tree_gestioneEdited(QTreeWidgetItem* node, QString& newName, bool fromTree);
  void tree_gestioneCollapsed(QTreeWidgetItem* node);
  void tree_gestioneExpanded(QTreeWidgetItem* node);
  void InsertGroupKeyUp(const std::string& name);
  void IRecvClick();
  void ChatTimerTimer();
  void StartChatBlinking();
  void StopChatBlinking();
  // tam_search.cpp
  void BindSearchPage();
  // Grey "Search..." in the search box.
  void ShowSearchPlaceholder();
  // The search box's grey hint in italics where an italic face draws the
  // language's letters; a typed name upright.
  void StyleSearchBox(bool showsHint);
  void ShowNoUsersFound();
  // No result rows (a grid emptied shows none).
  static bool SearchGridIsEmpty(const QTableWidget* grid);
  void NameSearchChange();
  void NameSearchKeyUp(int key);
  void SearchTmrTimer();
  void SEARCHClick();
  // The request SEARCHClick holds back for half a second, from the account
  // shown when it was asked.
  void SendSearchRequest();
  // A session's search answer: listed only while its account is shown.
  void OnSearchAnswer(TCPortalSlave& session, serverlink::TKOVEAgentPrefPool& results, int total, bool fromServer);
  void grid_search_newMouseMove(const QPoint& pos);
  void grid_search_newClickCell(QObject* sender, int row, int column);
  void SearchPagerShow();
  void SearchPagerExit();
  void ClearSearchBtnClick();
  // tam_recipients.cpp
  void AddUserToChatList(bool keepSelection, bool fromTree);
  void AddUserToGuestList(bool keepTreeSelection);
  // After a contact-list change: the lists of the windows on screen; a hidden
  // one is filled when it opens.
  void RefreshShownRecipientLists();
  void AddUserToSingleChatList(TCPortalSlave* session, int contactId, const std::string& name,
                               TChatSingle_Kove* window);
  // tam_chat.cpp (the one-to-one window table and the chat routing)
  int GetChatWindowOrdId(int coreId, int contactId) const;
  int CreateChatWindow(TCPortalSlave* session, int contactId, const std::string& name, bool isNewContact);
  void ShowChatWindow(int slot);
  void RemoveChatWindow(int slot);
  void CloseAllChatWindow(TCPortalSlave* session, bool keepNonContacts);
  void ChangeChatWinState(TCPortalSlave* session, serverlink::TKOVEAgentPrefPool* contacts);
  void WriteMyMessageTOChatWindow(bool toGroup, int contactId, const QString& from, const QString& text, int type,
                                  bool clear);
  void ShowSingleChatFromChatinfo(TCPortalSlave* session, int contactId, const std::string& name,
                                  bool onlyExisting);
  void OnServerChatMsg(TCPortalSlave& session, int senderId, const std::string& senderName, const std::string& text,
                       int fromServer, int fromMe);
  void CHATClick();
  void Handle_KOVE_CHATClick(QObject* sender, TCPortalSlave* session);
  void CloseAllWindow(TCPortalSlave* session);
  // At a sign-in: the session's chat windows stay for the account they belong
  // to, and go (the group chat reset with them) when another account signs in.
  void ChatsFollowTheAccount(TCPortalSlave& session);
  // Status-bar panel 1: a picture while a chat message waits to be read.
  bool ChatIndicatorOn() const;
  void ChatIndicatorOff();
  // tam_chatplacement.cpp: spots for a one-to-one window (see chatplacement.h)
  bool SingleChatPositionByMain(chatplacement::Rect& rect, const chatplacement::SkipList* skip);
  bool SingleChatPositionAvailable(const chatplacement::Rect& rect, const chatplacement::SkipList* skip);
  bool SingleChatPositionByChat(chatplacement::Rect& rect, chatplacement::SkipList& skip);
  chatplacement::Screen ChatScreen() const;

  // The per-session state of the first or second session by core id: 1 for
  // core id 1, 2 for any other.
  static int SessionIndex(int coreId) { return coreId == 1 ? 1 : 2; }
  TCPortalSlave* SessionByCoreId(int coreId) const;
  TPerSession& PerSession(int coreId) { return _persession[SessionIndex(coreId) - 1]; }
  const TPerSession& PerSession(int coreId) const { return _persession[SessionIndex(coreId) - 1]; }
  // The shown session's presence.
  // The session's server asks a person before making him a contact: its
  // contact mode says so, or it has reported contact requests (the sign-in
  // leaves the contact mode at 0).
  bool AsksForContacts(const TCPortalSlave& session) const;
  int ShownState() const { return _CPortalSlave ? PerSession(_CPortalSlave->CoreId()).FMYState : 0; }
  // The status bar's numbered panels (1 chat, 2 lost call, 3 further).
  TStatusPanel* StatusPanel(int index) const;

  // --- fields ------------------------------------------------------------------
  // Objects owned for the whole run.
  int _osver = 0;
  std::unique_ptr<platform::MessageWindow> _FHWnd;
  std::unique_ptr<TSysLog> _log;
  std::unique_ptr<TLogger3> _logger;
  std::string _logfile;
  std::unique_ptr<TIniMngKOVE> _IniMngKOVE;
  // The start-up's writes of the settings file, held back to go in one
  // replacement when FormCreate ends.
  std::optional<TIniMngKOVE::Batch> _startupWrites;
  TContactHandler* _ContactHnd = nullptr;  // a component of the form, freed with it
  std::unique_ptr<TCPortalSlave> _CPortalSlave1;
  std::unique_ptr<TCPortalSlave> _CPortalSlave2;
  TCPortalSlave* _CPortalSlave = nullptr;  // the shown session, one of the two
  std::shared_ptr<serverlink::TManualResetEvent> _proxylogin;
  TCPortalSlave* _proxyAsker = nullptr;  // the session whose question the prompt shows
  std::string _proxyAskedFor;            // the proxy it names
  QStringList StatusToShow;
  int _StatusContactCnt = 0;
  // A destroyed window leaves its slot by itself, and only its own slot.
  std::array<QPointer<TChatSingle_Kove>, 30> _chatwndlist{};
  QPointer<foundation::TKOVEMSGBOX> _info_w;  // the last box shown; each frees itself
  QPointer<foundation::TKOVEMSGBOX> _quitquestion;
  // The chat lines of every chat window that wait for their history.
  struct WaitingChatLines {
    std::size_t lines = 0;
    bool kept = true;  // each of them also in a file for the next start
    std::vector<std::string> files;
  };
  WaitingChatLines ChatLinesWaiting() const;
  void Quit(const WaitingChatLines& waiting);
  DesktopShell* _shell = nullptr;             // the tray's desktop side, a child of the form
  platform::PowerWatch* _power = nullptr;     // suspend and resume, a child of the form; none when unwatched

  // Start-up.
  bool _iniispresent = true;
  int _leftmf = 0, _topmf = 0, _widthmf = 0, _heightmf = 0;
  bool _windowsnap = false;
  bool _120dpi = false;
  int _FontSize = 9;
  int lang = 0;
  int _wasclosed = 0;
  bool _geometryRestorePending = true;  // FormDimension applies the stored geometry once

  // Sign-in and sessions.
  bool FKOVE_STATE = false;
  int _CPSelected = -1;
  int _CPStartQV = -1;
  int _firstitemvscoreid = -1;
  bool _showpopup = true;
  int _signinformfor = 0;  // the core id of the refused account whose form is up; 0: none
  bool _configinconnected = false;
  bool _cancel_pressed = false;
  bool _clear_warnmsg = false;
  bool _disconnfunct = true;
  int _tryconnwithin = 10;
  int _waitingforclientzt = 0;
  std::string _msg;
  std::uint32_t _warnMsgColour = 0;
  TLanguageText _warnMsgText;
  TLanguageText _settingsNotSavedText;  // empty until a write failed
  bool _warnMsgIsCallOutcome = false;

  // Presence and sign-in state of session 1 and session 2.
  std::array<TPerSession, 2> _persession{};
  bool _QV_is_running = false;
  bool _can_stop_call = false;

  // Tray.
  bool _showicon = false;
  bool _showmodifyicon = false;
  int _traymodifyiconcnt = 0;
  QIcon _trayicon;          // the picture the icon shows
  QPoint _traycursor;       // where the desktop reported the right click
  bool _notraylogged = false;
  // Sessions whose sign-out is still on its way while the machine waits to sleep.
  std::vector<int> _quitbeforesleep;
  QTimer* _sleepwait = nullptr;

  // Contacts, search, lost calls, sessions.
  int _showingpref = -1;
  int _showingcall = -1;
  bool _treeFillDue = false;  // ShowAllAfterSignIn's fill has not been done by another yet
  bool _editmode = false;
  // Context of the tree editor's connections: they end with the window's own
  // part, before its widgets (an open editor among them) go.
  QObject _treeEditing;
  bool _shiftdown = false;
  bool _ctrldown = false;
  bool _CheckMainGroup = true;
  bool _usesurname = true;
  bool _scroll_down = false;
  int _dragX = 0, _dragY = 0;
  QTreeWidgetItem* _lastHintNode = nullptr;  // compared, never dereferenced
  int _lastHintII = -1;
  TDateTime _mstoserach = 0;
  std::string _pendingsearch;  // the name SearchSend sends
  int _pendingsearchcore = 1;  // and the session whose account asked
  int _sessionselected = -1;
  bool _hasSessionMenu = false;  // a listed file offers the folder
  std::string _sessionnameselected;

  // Web links.
  std::string _realweblink;
  std::string _reglink, _reglink2;
  std::string _QVDownloadURL;

  // Chat.
  int _idlastchatmsg = -1;
  int _coreidlastmsg = -1;
  std::string _fromlastchatmsg;
  bool _ring_enabled = true;
  bool _ringchat_enabled = true;
  bool FChatBlinkFlag = true;
  bool _FW = false;  // the taskbar entry asks for attention for an unread chat message
  bool _chatlimitshown = false;  // the "too many chat windows" box is up
  bool FCallBlinkFlag = true;

  // --- skin: folders, file paths, pictures (tam_skin.cpp) ------------------------
  std::string applicationpath;  // with a trailing '/'
  std::string Res = "Resource/", resourcepath;
  std::string Audio = "Audio/", audiopath;
  std::string LostCallTxt = "LostCallText/", SessionTxt = "SessionText/", SearchTxt = "SearchText/",
              InvSendTxt = "InvSendText/", InvRecvTxt = "InvRecvText/", BgImage = "BackGroundImage/",
              SymbolImage = "SymbolImage/", StatusImage = "StatusImage/", ToolBarStatusImage = "ToolBarStatusImage/",
              BarImage = "BarImage/", TabImage = "TabImage/", LoginImage = "LoginImage/", SetupImage = "SetupImage/",
              ContactsImage = "ContactsImage/", SearchImage = "SearchImage/", InvSRImage = "InvSRImage/",
              LostCallImage = "LostCallImage/", InviteNewImage = "InviteNewContact/", OptionImage = "OptionImage/",
              CallingImage = "CallingImage/", ChatImage = "ChatImage/", CalledImage = "CalledImage/",
              MsgImage = "MsgImage/";
  std::string pellicorringpath, pellicorringchatpath;
  std::string lostcallpath, lostcall120path, sessionpath, session120path, searchtxtpath, searchtxt120path,
      invsendtxtpath, invsendtxt120path, invrecvtxtpath, invrecvtxt120path;
  std::string bgimagepath;
  std::string symbolpath, symbolpathlog, symbolpathinfo_, symbolmsgpath, symbolcallpath, symbolupdatepath,
      iconwhitepath, icon32whitepath, logopath;
  std::string terminalpath, groupimagepath, groupimagepupath, onlinepath, offlinepath, dndpath, inconfpath,
      notpresentpath, notavailablepath, onlinedispath, offlinedispath, dnddispath, inconfdispath, notpresentdispath,
      notavailabledispath;
  std::string tbonlinepath, tbofflinepath, tbdndpath, tbinconfpath, tbnotpresentpath, tbnotavailablepath;
  QString tbonlinepathuc, tbofflinepathuc, tbdndpathuc, tbinconfpathuc, tbnotpresentpathuc, tbnotavailablepathuc;
  std::string enterinconfpath, chatkove1path, chatkove2path, callkove1path, callkove2path;
  std::string tabuppath, tabdownpath, contactstabpath, contactstabpath2, searchtabpath, searchtabpath2,
      lostcalltabpath, lostcalltabpath2, logintabpath, logintabpath2, setuptabpath, setuptabpath2, sessiontabpath,
      sessiontabpath2;
  std::string loginpath, clientztsetuppath, hovrelsetuppath;
  std::string uparrowup, uparrowdown, downarrowup, downarrowdown, filtercontactpath, callenabledpath,
      calldisabledpath, callrolloverpath, callstopenabledpath, callstopdisabledpath, callstoprolloverpath, strippath,
      chatenabledpath, chatdisabledpath, chatrolloverpath, mailenabledpath, maildisabledpath, mailrolloverpath,
      weblinkenabledpath, weblinkdisabledpath, weblinkrolloverpath, enterinconfenabledpath, enterinconfrolloverpath;
  std::string searchenabledpath, searchrolloverpath, addprefenabledpath, addprefrolloverpath, search2path,
      searchinvpath;
  std::string srmsgpath;
  std::string lostcallendpath, lostcalljoinpath, lostcallsubstpath, lostcallbackdoorpath;
  std::string invcancpath, invsendpath;
  std::string resetsetuppath, savesetuppath, exitsetuppath;
  std::string makecallenabledpath, makecalldisabledpath, makecallrolloverpath, addanonimousenpath,
      addanonimousdispath, deleteextpath;
  std::string sendmessageenabledpath, sendmessagerolloverpath, sendmessagedisabledpath, clearmessagesenabledpath,
      clearmessagesrolloverpath, clearmessagesdisabledpath;
  std::string acceptenabledpath, acceptrolloverpath, refuseenabledpath, refuserolloverpath;
  std::string closeuppath, closedownpath, msgaddprefenabledpath, msgaddprefrolloverpath;

  // Pictures, made by CreateImg and loaded by InitImg.
  QPixmap online, offline, dnd, inconf, notpresent, notavailable, groupimage, groupimagepopup, terminal, searchinv,
      srmsg, deleteext, enterinconfimage, chatkove1image, chatkove2image, callkove1image, callkove2image;
  QPixmap ContactsTabImg, ContactsTabImg2, SearchTabImg, SearchTabImg2, LostCallTabImg, LostCallTabImg2,
      SessionTabImg, SessionTabImg2, LoginTabImg, LoginTabImg2, SetupTabImg, SetupTabImg2;
  QPixmap LostCallEndImg, LostCallJoinImg, LostCallSubstImg, LostCallBackDoorImg;
  QPixmap TbOnline, TbOffline, Tbdnd, Tbinconf, Tbnotpresent, Tbnotavailable;
  QPixmap bgimage;  // the sign-in and setup pages' background
  TImageList TreeImgL{Qt::white};
  TImageList OBImagelist{Qt::magenta};
  TImageList MainPagerImgL{Qt::magenta};
  TImageList LoginPagerImgL{Qt::magenta};

  // --- controls (built in tam_controls.cpp) --------------------------------------
  // Main menu and its right-to-left twin; one of the two is the window's menu.
  QMenuBar* MainAppMenu = nullptr;
  QMenuBar* MainAppMenuA = nullptr;
  QMenu* SysTrayMenu = nullptr;
  QMenu* SysTrayMenuA = nullptr;
  QMenu* StatusBarMenu = nullptr;
  QMenu* StatusBarMenuA = nullptr;
  QMenu* UserSelMenu = nullptr;
  QMenu* SearchSelMenu = nullptr;
  QMenu* LostCallMenu = nullptr;
  QMenu* SessionMenu = nullptr;
  // Every menu item by name, twins included ("SineOut_m", "SineOut_mA").
  QAction* Action(const char* name) const;
  // The menus' own items by name, filled as the menus are built: a lookup
  // by name then costs no search of the window's many children.
  using NamedActions = QHash<QString, QPointer<QAction>>;
  NamedActions _menuActions;

  // Top panel.
  QWidget* MsgPanel = nullptr;
  QWidget* MsgBox = nullptr;
  QLabel* WarnMsg = nullptr;
  QLabel* WelcomeMsg = nullptr;
  QWidget* UserNameBox = nullptr;
  QWidget* UserNameBoxPnl = nullptr;
  QLabel* MainNameLbl = nullptr;
  QComboBox* ConnSwitch = nullptr;
  QToolButton* StatusMainPanelBtn = nullptr;
  QWidget* LogoPanel = nullptr;
  QLabel* LogoImage = nullptr;
  // Pages.
  QWidget* MainPanelPager = nullptr;
  QTabWidget* LoginPager = nullptr;
  QWidget* LoginTab = nullptr;
  QWidget* SetupTab = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel* SrvLbl1 = nullptr;
  QLineEdit* SrvEdit1 = nullptr;
  QLabel* SrvLbl11 = nullptr;
  QLineEdit* SrvEdit11 = nullptr;
  QLabel* labUserName = nullptr;
  QLineEdit* UserloginName = nullptr;
  QLabel* labPassword = nullptr;
  QLineEdit* LoginPassword = nullptr;
  QLabel* labRegistry = nullptr;
  QLabel* labRegistry2 = nullptr;
  QPushButton* More1 = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QLabel* SrvLbl2 = nullptr;
  QLineEdit* SrvEdit2 = nullptr;
  QLabel* labUserName2 = nullptr;
  QLineEdit* UserloginName2 = nullptr;
  QLabel* labPassword2 = nullptr;
  QLineEdit* LoginPassword2 = nullptr;
  QLabel* labRegistry11 = nullptr;
  QLabel* labRegistry22 = nullptr;
  QPushButton* More2 = nullptr;
  QCheckBox* AutoLogin = nullptr;
  QCheckBox* AutoStart = nullptr;
  QPushButton* LoginBtn = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QLabel* ConfClientLbl = nullptr;
  QPushButton* ConfClientBtn = nullptr;
  QLabel* ConfQHRLbl = nullptr;
  QPushButton* ConfQHRBtn = nullptr;
  QTabWidget* MainPager = nullptr;
  QWidget* UserPager = nullptr;
  QLineEdit* AgentToFilter = nullptr;
  QLabel* FilterImage = nullptr;
  QLabel* Contactst = nullptr;
  QToolButton* dabtn = nullptr;
  QToolButton* uabtn = nullptr;
  QTreeWidget* tree_gestione = nullptr;
  QLabel* ISend = nullptr;
  QLabel* IRecv = nullptr;
  QWidget* SearchPager = nullptr;
  QGroupBox* SearchGroupBox = nullptr;
  QLabel* NameCaption = nullptr;
  QLineEdit* NameSearch = nullptr;
  QLabel* SearchImage2 = nullptr;
  QPushButton* SEARCH = nullptr;
  QPushButton* SEND = nullptr;
  QLabel* TuoiContact = nullptr;
  QTableWidget* grid_search_old = nullptr;
  QLabel* QVContact = nullptr;
  QTableWidget* grid_search_new = nullptr;
  QWidget* NoUserPnl = nullptr;
  QLabel* Search_lbl = nullptr;
  TWaitAnimation* JvGIFAnimator1 = nullptr;
  QWidget* CallPager = nullptr;
  QWidget* MessagePanel = nullptr;
  QTableWidget* grid_lostcall = nullptr;
  QWidget* NoCallPnl = nullptr;
  QLabel* LostCall_lbl = nullptr;
  QWidget* SessionPager = nullptr;
  QWidget* SessionPanel = nullptr;
  QTableWidget* grid_sessions = nullptr;
  QWidget* NoSessionPnl = nullptr;
  QLabel* Session_lbl = nullptr;
  QWidget* WaitGBX = nullptr;
  TWaitAnimation* WaitGIF = nullptr;
  QLabel* AutoRec = nullptr;
  QWidget* LoadPnl = nullptr;
  TWaitAnimation* JvGIFAnimator2 = nullptr;
  // The contacts page's button panel.
  QWidget* ButtonPanel = nullptr;
  foundation::TEzRgnBtn* KOVE_CALL = nullptr;
  foundation::TEzRgnBtn* KOVE_CHAT2 = nullptr;
  foundation::TEzRgnBtn* KOVE_WEB = nullptr;
  foundation::TEzRgnBtn* KOVE_EIC = nullptr;
  // Status bar.
  QStatusBar* OSBBottom = nullptr;
  QToolButton* StatusBarBtn = nullptr;
  QLabel* StatusBarLbl = nullptr;
  // Says, from the first write of the settings file that failed, that the
  // settings are not being saved and why.
  TElidedLabel* SettingsNotSavedLbl = nullptr;
  foundation::TMapiControl* MailCtrl = nullptr;
  // Timers.
  QTimer* ChatTimer = nullptr;
  QTimer* CallTimer = nullptr;
  QTimer* LoginLoop = nullptr;
  QTimer* RespLoop = nullptr;
  QTimer* CheckQuorvane = nullptr;
  QTimer* CheckWait = nullptr;
  QTimer* ScrollTV = nullptr;
  QTimer* SearchTmr = nullptr;
  QTimer* SearchSend = nullptr;  // single shot: the pause before a search goes out
  QTimer* SessionTimer = nullptr;

  // The call button and its menu item as they start a call, or stop the one under way.
  void ShowCallButton(bool stopsCall);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // tam_presence.cpp: the display of each presence.
  void ShowPresence(int state);
  void ShowAvailable(int state, int textId, const std::string& picture, const std::string& disabledPicture);
  void ShowConference(int state);
  void ShowWaiting(int state);
  void SetStatusPictures(const std::string& picture, const std::string& disabledPicture, bool dropDown, bool enabled);
  void SetStatusMenus(int state);
  void StatusCommand(int state, const char* failureText);
  // tam_refresh.cpp
  QList<QAction*> ItemAndTwin(const char* name) const;  // a menu item and its right-to-left twin
  void EnableItems(std::initializer_list<const char*> names, bool enabled);
  // The call button and its menu item; kept while they stop a running call.
  void EnableCall(bool enabled);
  void SetJoinInputs(bool enabled);
  void ClearSearchAndLostCalls();
  void ResetSearchBox();
  // tam_look.cpp
  // The ring and sign-out items, whose captions follow a setting or a state.
  void SetStateCaptions(int column, bool ordinary, bool twins);
  void ShowOrdinaryTrayCaptions();
  void ShowPagePictures(int shownTab);
  // tam_signin.cpp
  QString AccountText(const TCPortalSlave& session) const;
  void FillMediaClientCredentials(TCPortalSlave& session);
  void RefusedForData(TCPortalSlave& session, int result);
  void NotifyNotConnected(TCPortalSlave& session, const QString& reason);
  // The form of an account refused for its data while the other stays signed
  // in: up until the account signs in, the user picks the signed-in account in
  // the switch, or no account is signed in any more.
  void OfferSignInForm(TCPortalSlave& refused);
  void ShowSignInForm();
  bool SignInFormUp();
  void EndSignInForm();
  void LeaveSignInForm();
  QString SwitchItemText(const TCPortalSlave& session) const;
  void SelectSwitchItem(int index);
  void SendToShownSession(const char* operation, bool (TCPortalSlave::*send)());
  // tam_tray.cpp
  void OnLinkResult(int code, int coreId);
  void SignOutForSleep();
  void ReadyForSleep();
  // tam_controls.cpp
  void BuildControls();
  void BuildMenus();
  void BuildTopPanel(QWidget* parent);
  void BuildLoginPages(QWidget* parent);
  void BuildMainPages(QWidget* parent);
  void BuildStatusBar();
  void BuildTimers();
  // tam_lostcalls.cpp, tam_sessions.cpp: the two list pages' mouse and menus.
  void BindLostCallPage();
  void BindSessionPage();
  // tam_startup.cpp
  bool ReadCommandLine(bool& startedWithArguments, std::string& user, std::string& password, std::string& server,
                       int& HTport, int& HTTPport, int& HTqvport);
  bool TakeSingleInstance();
  // Besides the runtime folder's lock, one in the data folder itself: an
  // agent of this user in another session or on another machine may work on
  // the same data folder, whose history and settings two would overwrite.
  bool TakeDataFolder();
  bool LoadSettingsStore(bool startedWithArguments, int HTport, const std::string& server, int HTTPport,
                         const std::string& user, const std::string& password, int HTqvport);
  bool CreateSessions();
  void FreeSessions();
  void StopLogger();
  // tam_logging.cpp
  std::string LogFolder() const;
  // The guard of one start-up step: a failure is logged with its text.
  template <class Step>
  bool Guarded(const std::string& failureText, Step&& step);

  StartOptions _options;
  std::unique_ptr<platform::NamedLock> _instanceLock;
  std::unique_ptr<platform::FolderLock> _dataFolderLock;
};

template <class Step>
bool TAM::Guarded(const std::string& failureText, Step&& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg(failureText, 5);
    return false;
  }
}
