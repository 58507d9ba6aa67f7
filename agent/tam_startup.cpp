// Start-up, single instance and shutdown of the main window.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "agent/application.h"
#include "agent/contacthandler.h"
#include "agent/desktopshell.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/chatsingle.h"
#include "agent/forms.h"
#include "agent/interruptedwrites.h"
#include "agent/loadtestswitch.h"
#include "agent/tam.h"
#include "foundation/colors.h"
#include "foundation/error.h"
#include "foundation/scrambler.h"
#include "foundation/systemhelpers.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/folderlock.h"
#include "platform/messagewindow.h"
#include "platform/namedlock.h"
#include "platform/paths.h"
#include "platform/privatefolder.h"
#include "platform/profile.h"
#include "serverlink/session/mediaclientlauncher.h"

namespace {

// Two locks guard the start. TakeSingleInstance takes this one first; TakeDataFolder then takes
// kDataFolderLock, a file name inside the data folder, which also catches an agent in another
// session or on another machine that works on the same folder.
constexpr const char* kInstanceLock = "Global\\XJQ_KOVE";
constexpr const char* kDataFolderLock = "AgentKove.lock";
constexpr foundation::BgrColor kAutoLoginColour = 0xFEB783;

// n must not be negative: the cast to size_t would turn -1 into an enormous length.
std::string Row(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

std::string ProgramPath() { return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(); }

// The fatal log's frame around a command-line error.
std::string FatalFrame(const std::string& body) {
  // The closing row follows the body directly, so the body has to bring its own line end, as both
  // callers' texts do.
  return "\r\n" + Row('#', 58) + "\r\n" + "ERROR in " + ProgramPath() + "\r\n" + "\r\n" + body + Row('#', 58) +
         "\r\n";
}

std::string UsageText() {
  return FatalFrame(
      "The following parameters are required:\r\n"
      "<no parameters>: run by user\r\n"
      "\r\n"
      "<username> <password> <server> <HTport> <HTTPport> <HTqvport>: run by Java\r\n"
      "where:\r\n"
      "\t<username>: login name\r\n"
      "\t<password>: login password\r\n"
      "\t<server>: destination server\r\n"
      "\t<HTport>: TCP server port\r\n"
      "\t<HTTPport>: HTTP server port\r\n"
      "\t<HTqvport>: TCP server port for quorvane\r\n"
      "\r\n");
}

// A decimal integer, with an optional sign, and nothing else.
std::optional<int> DecimalPort(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // std::from_chars takes a minus sign but no plus, so one leading '+' is stepped over here: "+80"
  // gives 80.
  if (begin != end && *begin == '+') ++begin;
  int value = 0;
  const auto [at, error] = std::from_chars(begin, end, value);
  // Three ways to fail: nothing left to read ("" or "+"), a number too large for int, or text
  // after the digits, as in "80x", where parsing stops at the 'x' and not at the end.
  if (begin == end || error != std::errc() || at != end) return std::nullopt;
  return value;
}

// A settings file that is there but cannot be read as a file of the user's
// own (another user's, through another's link, not a file).
void RequireReadable(const std::string& path) {
  // The error thrown here ends up in the catch block of LoadSettingsStore, which shows its text in
  // a box and leaves the file alone.
  const std::string problem = platform::Profile(path, platform::kAgentSettings).readProblem();
  if (!problem.empty()) throw foundation::Error("The settings file " + path + " cannot be read: " + problem);
}

// The folders whose files the agent trusts, as an earlier version may have
// left them: made private where they are the user's own. Why one cannot be
// trusted (another user's), or empty.
std::string ClaimDataFolders() {
  // The number beside each folder is the depth passed to claimPrivateFolders. The agent's folder
  // needs 2 because its account folders lie two levels down.
  const std::pair<std::string, int> folders[] = {
      {platform::vendorFolder(), 0},
      {platform::agentDataFolder(), 2},  // Log/, XMLChat/<account>/
      {platform::clientDataFolder(), 0},
  };
  // The first folder with a problem ends the loop; those after it are not claimed in this run.
  for (const auto& [folder, depth] : folders)
    if (std::string why = platform::claimPrivateFolders(folder, depth); !why.empty()) return why;
  return {};
}

// The language of the settings as they are, for a box shown before they
// are loaded; English where they cannot be read.
int StoredLanguage() {
  // Opens the settings separately because the callers run before LoadSettingsStore has created
  // _IniMngKOVE.
  try {
    return platform::Profile(platform::kAgentSettings).readInteger("general", "language", 0);
  } catch (const std::exception&) {
    return 0;
  }
}

// lstat does not follow a link, so a link whose target is gone still counts as something there.
// LoadSettingsStore relies on this to tell a missing settings file from one it must not write
// over.
bool SomethingAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// BuildControls comes first because FormCreate works on the widgets and timers. A start refused
// inside FormCreate is not reported to the caller: the object is constructed all the same, and the
// end is requested through agentapp::Terminate().
TAM::TAM(StartOptions options) : _options(std::move(options)) {
  setObjectName(QStringLiteral("AM"));
  setWindowTitle(QLatin1String(kCaption));
  BuildControls();
  FormCreate();
}

TAM::~TAM() {
  FormDestroy();
  // Cleared only if it still names this window: a copy turned away by TakeSingleInstance never
  // registered itself, and must not wipe another entry.
  if (foundation::mainWindowInfo() == this) foundation::setMainWindowInfo(nullptr);
}

// False means that arguments were given but cannot be used; the reason is then in the fatal log.
// No arguments at all is a success that leaves startedWithArguments false and the other outputs
// untouched. Arguments after the sixth are ignored.
bool TAM::ReadCommandLine(bool& startedWithArguments, std::string& user, std::string& password,
                          std::string& server, int& HTport, int& HTTPport, int& HTqvport) {
  const std::vector<std::string>& args = _options.arguments;
  startedWithArguments = false;
  if (args.empty()) return true;
  if (args.size() < 6) {
    LOG_Fatal(UsageText());
    return false;
  }
  struct PortArgument {
    std::size_t index;
    int& port;
    const char* error;
  };
  // Positions 3 to 5 follow user, password and server at 0 to 2. The reference member lets the
  // loop below write straight into the caller's variables.
  const PortArgument ports[] = {{3, HTport, "Invalid TCP server port"},
                                {4, HTTPport, "Invalid HTTP server port"},
                                {5, HTqvport, "Invalid HT server port for quorvane"}};
  // Ports are checked before the texts are stored. With "5000 abc 7000" HTport is already 5000
  // when the second port fails, so callers must not use the outputs after false.
  for (const PortArgument& p : ports) {
    const auto value = DecimalPort(args[p.index]);
    if (!value) {
      LOG_Fatal(FatalFrame(std::string(p.error) + "\r\n"));
      return false;
    }
    p.port = *value;
  }
  user = args[0];
  // The second argument arrives encoded; from here on password holds the decoded text.
  password = OPAQUE_ZencDecode(args[1]);
  server = args[2];
  startedWithArguments = true;
  return true;
}

// True lets FormCreate go on, false makes it end the program. The lock sits in a member, not a
// local, so that it lives as long as the window.
bool TAM::TakeSingleInstance() {
  _instanceLock = std::make_unique<platform::NamedLock>(kInstanceLock);
  switch (_instanceLock->status()) {
    case platform::NamedLock::Status::Held:
      // The data folder is touched only once the instance lock is held, so a second copy stops
      // before it claims folders or removes leftovers.
      return TakeDataFolder();
    case platform::NamedLock::Status::HeldElsewhere:
      // The running copy's about box restores its main window.
      platform::postWindowMessage("TKOVEINFO", {WM_AGENT_TRAY, 0, kTrayDoubleClick});
      return false;
    case platform::NamedLock::Status::Unavailable:
      LOG_Fatal("ERROR in TAgentKove.FormCreate(): no usable folder for the single-instance lock: " +
                _instanceLock->problem());
      // lang gets its start value only later in FormCreate, so the box has to fetch the language
      // itself.
      lang = StoredLanguage();
      ShowQVMessage(this, MSG_LKoveMsgStr(400, lang).replace(QStringLiteral("%s"),
                                                             QFile::decodeName(_instanceLock->problem().c_str())),
                    1, 1);
      return false;
  }
  // Reached only by a status outside the three cases above, which counts as a refusal.
  return false;
}

// The order matters: claim the folders, create the agent's folder, lock it, and only then clean up
// in it. Nothing is created or locked when a claim fails.
bool TAM::TakeDataFolder() {
  const std::string folder = UT_GetCommonAppAgentFolder();
  if (const std::string why = ClaimDataFolders(); !why.empty()) {
    LOG_Fatal("ERROR in TAgentKove.FormCreate(): a data folder cannot be trusted: " + why);
    lang = StoredLanguage();
    ShowQVMessage(this, MSG_LKoveMsgStr(399, lang).replace(QStringLiteral("%s"), QFile::decodeName(why.c_str())), 1, 1);
    return false;
  }
  // The folder has to exist before a lock file can be placed in it.
  UT_mkdir2(folder);
  _dataFolderLock = std::make_unique<platform::FolderLock>(folder, kDataFolderLock);
  // What looks like an interrupted write may be one in progress when another agent holds the
  // folder, so nothing is removed in that case. A folder that cannot be locked is still cleaned.
  if (_dataFolderLock->status() != platform::FolderLock::Status::HeldElsewhere) RemoveInterruptedWrites();
  switch (_dataFolderLock->status()) {
    case platform::FolderLock::Status::Held:
      return true;
    case platform::FolderLock::Status::HeldElsewhere:
      LOG_Fatal("ERROR in TAgentKove.FormCreate(): another agent, in another session or on another machine, "
                "works on the data folder " + folder + " (" + _dataFolderLock->path() + " is locked)");
      // No window of this agent ever shows: the box says why it ends.
      lang = StoredLanguage();
      ShowQVMessage(this, MSG_LKoveMsgStr(394, lang).replace(QStringLiteral("%s"), QFile::decodeName(folder.c_str())),
                    1, 1);
      return false;
    case platform::FolderLock::Status::Unusable:
      // A folder that takes no lock file (read-only) must not keep the agent
      // from starting; the log and a box say so once they can.
      return true;
  }
  return false;
}

// Runs the whole start: command line, default values, locks, then InitApplication for log,
// settings, contacts and sessions, and last the window size and automatic login. Defaults are set
// before InitApplication so that loaded settings can replace them. Exceptions end in the catch
// block, so the constructor does not throw for them.
void TAM::FormCreate() {
  // Its destructor drops _startupWrites on every way out, early return or exception alike. It
  // stands before the try block so that it also outlives the handler.
  struct EndOfStartup {
    TAM& am;
    ~EndOfStartup() { am._startupWrites.reset(); }
  } endOfStartup{*this};
  try {
    _osver = GetOS();
    bool startedWithArguments = false;
    std::string user, password, server;
    int HTport = 0, HTTPport = 0, HTqvport = 0;
    // agentapp::Terminate() only requests the end and comes back, so each refusal needs its own
    // return to keep the rest of the start from running.
    if (!ReadCommandLine(startedWithArguments, user, password, server, HTport, HTTPport, HTqvport)) {
      agentapp::Terminate();
      return;
    }

    _QVDownloadURL.clear();
    // Shared with both sessions through SetProxyLoginEvent, so it must exist before
    // CreateSessions. FormDestroy sets it to release a waiting thread.
    _proxylogin = std::make_shared<serverlink::TManualResetEvent>(true);
    _CPortalSlave = nullptr;
    _CPSelected = _CPStartQV = _firstitemvscoreid = -1;
    StatusToShow.clear();
    _StatusContactCnt = 0;
    _traymodifyiconcnt = 0;
    _showicon = _showmodifyicon = false;
    _disconnfunct = true;

    OPAQUE_InitTF();

    _can_stop_call = _scroll_down = false;
    for (auto& slot : _chatwndlist) slot.clear();
    _tryconnwithin = 10;
    _120dpi = ComputeDpi();
    _FontSize = _120dpi ? 8 : 9;
    _QV_is_running = false;

    if (!TakeSingleInstance()) {
      agentapp::Terminate();
      return;
    }
    foundation::setMainWindowInfo(this);

    if (QAction* all = Action("ShowAll_PM")) all->setChecked(true);
    _showingpref = _showingcall = -1;
    _editmode = _shiftdown = _ctrldown = false;
    lang = 0;
    _ring_enabled = _ringchat_enabled = true;
    for (TPerSession& p : _persession) {
      p._tryinglogin = false;
      p._sendlogin = true;
      p._loginfailedfordata = p._personaldiscon = false;
    }
    _showpopup = true;
    _waitingforclientzt = 0;
    _coreidlastmsg = _idlastchatmsg = -1;
    _fromlastchatmsg.clear();
    _configinconnected = false;
    _iniispresent = true;
    _CheckMainGroup = true;
    _dragX = _dragY = 0;
    _realweblink = _reglink = _reglink2 = agentdefaults::DefaultSchedulerLink;
    for (TPerSession& p : _persession) {
      p._realweblink = agentdefaults::DefaultSchedulerLink;
      p._useweblink = false;
    }
    _sessionselected = -1;
    _sessionnameselected.clear();
    _cancel_pressed = _clear_warnmsg = false;
    _lastHintNode = nullptr;
    _lastHintII = -1;
    _mstoserach = Now();
    _usesurname = true;
    for (TPerSession& p : _persession) p._usesurname = true;

    // The window's default place: centred on the screen of the task bar.
    const ScreenLayout screen = ScreenLayout::fromDesktop();
    // Without a known task bar screen the first monitor is used.
    const int monitor = screen.taskbar >= 0 ? screen.taskbar : 0;
    const QRect area = screen.monitors.empty() ? QRect() : screen.monitors[monitor];
    // Half of the free space goes on each side: a window 400 wide on an area of 1920 gets (1920 -
    // 400) / 2 = 760.
    _leftmf = (area.width() - width()) / 2;
    _topmf = (area.height() - height()) / 2;
    _widthmf = width();
    _heightmf = height();

    SetGUI();
    InitApplication(startedWithArguments, user, password, server, HTport, HTTPport, HTqvport);
    // The second argument of LogMsg is a level: in this code 5 goes with errors, 4 with warnings,
    // 1 and 2 with plain information.
    LogMsg(std::string("Internal version: ") + kInternalVersion, 2);
    // TakeDataFolder let the start go on in this state. The warning waits until here because
    // InitApplication has to set up the log and the language first.
    if (_dataFolderLock->status() == platform::FolderLock::Status::Unusable) {
      LogMsg("WARNING: no lock in the data folder, another agent could work on it: " + _dataFolderLock->reason(), 4);
      PostBox(MSG_LKoveMsgStr(395, lang).replace(QStringLiteral("%s"), QFile::decodeName(_dataFolderLock->reason().c_str())),
              3, 1);
    }
    // Before any chat window adds to the histories.
    ChatHistory::writeKeptLines(platform::agentDataFolder(), [this](const std::string& line, const std::string& why) {
      if (!why.empty()) LogException(std::runtime_error(why));
      LogMsg(line, 5);
    });
    // InitApplication returns nothing, so this flag carries a failure of LoadSettingsStore back.
    // The end has been requested by then and _IniMngKOVE is gone.
    if (!_iniispresent) return;

    for (TPerSession& p : _persession) p._firstlogin = true;
    _wasclosed = 1;
    FormDimension();

    FKOVE_STATE = false;
    UpdateGUIonState(false);
    // The cast assigns only the TPresence part of each entry; the other fields, such as
    // _firstlogin set just above, keep their values.
    for (TPerSession& p : _persession) static_cast<presence::TPresence&>(p) = {};
    FChatBlinkFlag = FCallBlinkFlag = true;
    LoadArabicMenu();
    if (_ContactHnd) _ContactHnd->SetItemHeight(18);

    // InitApplication may have stopped at a failed step, so contacts, settings and sessions are
    // each tested before use. Automatic login comes first; the Kerberos branch, fed by the setting
    // that Init() passed to the first session, applies only when auto_login is off.
    if (_IniMngKOVE) {
      if (_IniMngKOVE->auto_login > 0) {
        TryLogin();
      } else if (_CPortalSlave1 && _CPortalSlave1->kerberosauthnow()) {
        WelcomeMsg->hide();
        SetWarnMsg(TLanguageText::Message(333), kAutoLoginColour);
        for (QWidget* w : std::initializer_list<QWidget*>{labUserName, UserloginName, labPassword, LoginPassword})
          w->setEnabled(false);
      }
    }
  } catch (const std::exception& e) {
    LogCritical(std::string("FormCreate") + e.what());
  }
}

// Later steps lean on earlier ones: the log comes first so that failures can be recorded, the
// settings come before all that reads _IniMngKOVE, and the sessions come last because Init()
// starts them. Most failed steps return at once and leave the later members null.
void TAM::InitApplication(bool startedWithArguments, const std::string& user, const std::string& password,
                          const std::string& server, int HTport, int HTTPport, int HTqvport) {
  // A failed step ends the start-up of the server link when it could be
  // logged; without a log it is passed over.
  auto step = [this](const char* failureText, auto&& body) {
    try {
      body();
      return true;
    } catch (const std::exception& e) {
      // A failure of InitLog itself that leaves no _log lands here, and the start goes on without
      // a log.
      if (!_log) return true;
      LogException(e);
      LogMsg(failureText, 5);
      return false;
    }
  };

  setWindowTitle(QLatin1String(kCaption));
  SetWarnMsg({}, WarnMsgColour());
  _QV_is_running = false;
  _FHWnd = std::make_unique<platform::MessageWindow>(
      [this](const platform::WindowMessage& m, const std::optional<std::string>&) {
        return WndMethod(m.message, m.wParam, m.lParam);
      },
      this);
  ConnectDesktop();

  if (!step("ERROR in TAgentKove.FormCreate(): TAgentKove.InitLog()", [&] { InitLog(); })) return;
  if (!step("ERROR in TAgentKove.FormCreate(): TAgentKove.CreateImg()", [&] { CreateImg(); })) return;
  if (!step("ERROR in TAgentKove.FormCreate(): TAgentKove.InitPath()", [&] { InitPath(); })) return;
  if (!step("ERROR in TAgentKove.FormCreate(): TAgentKove.InitImg()", [&] { InitImg(); })) return;
  if (!step("ERROR in TAgentKove.FormCreate(): TAgentKove.InitializeSystemTray()", [&] { InitializeSystemTray(0); }))
    return;
  LoadGridLayout(grid_lostcall, lostcallpath, lostcall120path, "grid_lostcall");
  LoadGridLayout(grid_sessions, sessionpath, session120path, "grid_sessions");
  LoadGridLayout(grid_search_new, searchtxtpath, searchtxt120path, "grid_search_new");
  LoadGridLayout(grid_search_old, searchtxtpath, searchtxt120path, "grid_search_old");
  if (!step("ERROR in TAgentKove.FormCreate(): ChatTimer.Interval", [&] { ChatTimer->setInterval(1000); })) return;
  LogMsg("CheckQuorvane.Enabled := FALSE (1)", 2);
  if (!step("ERROR in TAgentKove.FormCreate(): CheckQuorvane.Interval", [&] {
        // The timer is only prepared, with a period of 10 seconds. It is stopped first because
        // setInterval on a running QTimer would keep it running with the new period.
        CheckQuorvane->stop();
        CheckQuorvane->setInterval(10000);
      }))
    return;
  if (!step("ERROR in TAgentKove.FormCreate(): CheckWait.Interval", [&] {
        CheckWait->stop();
        CheckWait->setInterval(1000);
      }))
    return;

  LogMsg("Start with parameters: " + UT_bool2str(startedWithArguments), 2);
  if (startedWithArguments) {
    // The password is not logged. One entry a line: an entry is one line of the log.
    const std::string row = Row('#', 29);
    for (const std::string& line :
         {row, "<username>: " + user, "<ipserver>: " + server, "<HTport>:   " + std::to_string(HTport),
          "<HTTPport>: " + std::to_string(HTTPport), "<HTqvport>: " + std::to_string(HTqvport), row})
      LogMsg(line, 1);
  }

  // The code below uses _IniMngKOVE without a test, so it must not run when loading failed.
  if (!LoadSettingsStore(startedWithArguments, HTport, server, HTTPport, user, password, HTqvport)) return;

  ActiveLoginPage();
  if (!step("ERROR in TAgentKove.FormCreate(): TAgentKove.InitMainName()", [&] { InitMainName(); })) return;
  if (!step("ERROR in TAgentKove.FormCreate(): TAgentKove.InitLoginPanel()", [&] { InitLoginPanel(); })) return;
  // Until here lang was the 0 set in FormCreate; from here on messages use the stored language.
  lang = _IniMngKOVE->language;
  setLayoutDirection(lang == language::Arabic ? Qt::RightToLeft : Qt::LeftToRight);

  // Unlike the steps around it, a failure here does not end the start: the default port is used.
  // The number in the warning is plain text and has to be kept in line with kClientZTDefaultPort.
  try {
    ReadClientZTPort();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.InitApplication(): impossible to extract the ClientZT server port", 5);
    LogMsg("WARNING: the ClientZT default port will be used (8010)", 4);
    _IniMngKOVE->port = serverlink::kClientZTDefaultPort;
  }

  if (!step("ERROR in TContactHandler.Create()", [&] { CreateContactHandler(); })) {
    // CreateContactHandler may have set the pointer before it threw; delete accepts null if not.
    // Clearing it matters because FormCreate tests it and FormDestroy deletes it again.
    delete _ContactHnd;
    _ContactHnd = nullptr;
    return;
  }

  if (!step("ERROR in TAgentKove.FormCreate(): TAgentKove.UpdateGuiForSelectedLanguage()",
            [&] { UpdateGuiForSelectedLanguage(lang); }))
    return;

  if (!step("ERROR in TAgentKove.FormCreate(): TEST", [&] {
        const loadtest::TSwitch loop = loadtest::ReadSwitch(_IniMngKOVE->Test);
        if (loop.malformed) LogMsg(loadtest::MalformedWarning("Test", _IniMngKOVE->Test), 4);
        // An interval of 0 means no login loop. This return leaves only the lambda, so the step
        // counts as done and the start goes on.
        if (loop.intervalMs == 0) return;
        SetWarnMsg({}, WarnMsgColour());
        _QV_is_running = false;
        LoginLoop->setInterval(loop.intervalMs);
        LoginLoop->start();
      }))
    return;

  QFont autoRecFont = AutoRec->font();
  // Four points above the normal size: 12 where _FontSize is 8, 13 where it is 9.
  autoRecFont.setPointSize(_FontSize + 4);
  AutoRec->setFont(autoRecFont);
  SetLabelColour(AutoRec, kAutoLoginColour);
  AutoRec->setText(MSG_LKoveMsgStr(245, lang));

  if (!step("ERROR in TAgentKove.FormCreate(): TAgentKove.InitMailWebImg()", [&] { InitMailWebImg(); })) return;

  if (!CreateSessions()) return;
  Init();
}

// The parameters come in another order than in InitApplication. Three are int and three are
// strings, so swapped arguments would still compile.
bool TAM::LoadSettingsStore(bool startedWithArguments, int HTport, const std::string& server, int HTTPport,
                            const std::string& user, const std::string& password, int HTqvport) {
  const std::string path = platform::kAgentSettings.path();
  // Has to be read before CreateIni, which may create the file; the catch block uses it to choose
  // between leaving the file alone and writing a new one.
  const bool existed = SomethingAt(path);
  try {
    _IniMngKOVE = std::make_unique<TIniMngKOVE>();
    // The callbacks are set before the file is touched, so that what loading reports reaches the
    // log and the user.
    _IniMngKOVE->OnLog = [this](TSysLog& record) { OnLog(record); };
    _IniMngKOVE->OnNotSaved = [this](const std::string& reason) { SettingsNotSaved(reason); };
    _IniMngKOVE->OnSavedAgain = [this] { SettingsSavedAgain(); };
    _IniMngKOVE->SetFile(path);
    // Checked ahead of CreateIni and Load, so a file that cannot be read stops the start before
    // the store works on it.
    if (existed) RequireReadable(path);
    _IniMngKOVE->CreateIni(true);
    // Built on the store, so it has to be dropped before the store is destroyed; the catch block
    // below and FormDestroy both keep that order.
    _startupWrites.emplace(*_IniMngKOVE);
    const ScreenLayout screen = ScreenLayout::fromDesktop();
    _IniMngKOVE->Load(&screen, true, _realweblink, _reglink, _reglink2);
    _IniMngKOVE->LoadResponse();
    _IniMngKOVE->LoadWantUpdate();
    _IniMngKOVE->LoadLastUpdateAsk();

    // Only 0 and 2 are accepted here; any other value, such as 7, is logged and treated as manual.
    if (_IniMngKOVE->response == 0) {
      ManualClick();
    } else if (_IniMngKOVE->response == 2) {
      AlwaysyesClick();
    } else {
      LogMsg("WARNING: invalid response value, the \"manual\" value is set", 4);
      ManualClick();
    }

    // Arguments win over the stored values and are saved in their place. HTport becomes talk_port
    // and HTTPport becomes TCP_SERVER_PORT; enabless = 0 keeps CreateSessions from enabling the
    // second session.
    if (startedWithArguments) {
      _IniMngKOVE->enabless = 0;
      _IniMngKOVE->talk_port = HTport;
      _IniMngKOVE->talk_server_address = server;
      _IniMngKOVE->TCP_SERVER_PORT = HTTPport;
      _IniMngKOVE->user_name = user;
      _IniMngKOVE->user_pass = password;
      _IniMngKOVE->Save(false);
      SaveClientZTIni(user, server, HTTPport, HTqvport);
    }
    return true;
  } catch (const std::exception& e) {
    _startupWrites.reset();
    _iniispresent = false;
    if (existed) {
      // A file that is there is never written over: its settings are the
      // user's, and defaults in their place would lose them.
      ShowQVMessage(this, QString::fromStdString(std::string(e.what())), 1, 1);
    } else {
      try {
        _IniMngKOVE->Save(false);
      } catch (const std::exception&) {
      }
      ShowQVMessage(this, QStringLiteral("Ini file missing: a new file is created"), 2, 1);
    }
    agentapp::Terminate();
    // Logging has to come before StopLogger below, which releases _log.
    if (_log) {
      LogException(e);
      LogMsg("ERROR in TAgentKove.FormCreate(): TIniMngKOVE.Create()", 5);
    }
    _IniMngKOVE.reset();
    StopLogger();
    return false;
  }
}

// Builds both sessions without starting them; Init() does that. It is all or nothing: if the
// second fails, FreeSessions releases the first as well.
bool TAM::CreateSessions() {
  auto makeSession = [this](int coreId) {
    auto session = std::make_unique<TCPortalSlave>(this);
    session->SetCoreId(coreId);
    BindSessionEvents(*session);
    session->SetProxyLoginEvent(_proxylogin);
    return session;
  };
  try {
    _CPortalSlave1 = makeSession(1);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.Create(): _CPortalSlave1", 5);
    _CPortalSlave1.reset();
    return false;
  }
  // A plain pointer into _CPortalSlave1 that owns nothing, so it must be cleared whenever that
  // session is freed.
  _CPortalSlave = _CPortalSlave1.get();
  try {
    _CPortalSlave2 = makeSession(2);
    // The second session is created even when it is switched off, because Init() refuses to run
    // without both.
    _CPortalSlave2->SetCoreEnabled(_IniMngKOVE->enabless > 0);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TCPortalSlave.Create(): _CPortalSlave2", 5);
    FreeSessions();
    return false;
  }
  return true;
}

// The plain pointer goes first so that it never points at a freed session; then the sessions go in
// reverse order of creation.
void TAM::FreeSessions() {
  _CPortalSlave = nullptr;
  _CPortalSlave2.reset();
  _CPortalSlave1.reset();
}

void TAM::Init() {
  if (!_CPortalSlave1) return LogCritical("ERROR in TAgentKove.Init(): _CPortalSlave1 is nil");
  if (!_CPortalSlave2) return LogCritical("ERROR in TAgentKove.Init(): _CPortalSlave2 is nil");
  if (!_IniMngKOVE) return LogCritical("ERROR in TAgentKove.Init(): _IniMngKOVE is nil");
  // Both sessions are initialised before either is started. The first step that fails ends the
  // loop and frees both, even if one is already running.
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"ERROR in TAgentKove.FormCreate(): _CPortalSlave1.Init()",
       [this] {
         // The sessions are handed a bare pointer to the store, which is why FormDestroy ends them
         // before it releases the settings.
         _CPortalSlave1->Init(_IniMngKOVE.get());
         _CPortalSlave1->Setkerberosauthnow(_IniMngKOVE->kerberos > 0);
       }},
      {"ERROR in TAgentKove.FormCreate(): _CPortalSlave2.Init()", [this] { _CPortalSlave2->Init(_IniMngKOVE.get()); }},
      {"ERROR in TAgentKove.FormCreate(): _CPortalSlave1.Start()", [this] { _CPortalSlave1->Start(); }},
      {"ERROR in TAgentKove.FormCreate(): _CPortalSlave2.Start()", [this] { _CPortalSlave2->Start(); }},
  };
  for (const auto& [failureText, body] : steps)
    if (!Guarded(failureText, body)) return FreeSessions();
}

void TAM::ReadClientZTPort() {
  if (!_IniMngKOVE) return;
  _IniMngKOVE->port = serverlink::ReadClientZTPortFrom(
      platform::kClientSettings.path(), "TAgentKove",
      [this](const std::string& text, int level) { LogMsg(text, level); },
      [this](const std::exception& failure) { LogException(failure); });
}

void TAM::SaveClientZTIni(const std::string& user, const std::string& server, int HTTPport, int HTqvport) {
  platform::Profile config(platform::kClientSettings);
  // The client's settings are only updated, not created: without the file nothing is written.
  if (!config.fileExists()) return;
  config.writeString("KRWBconfigHDW", "username", user);
  config.writeString("KRWBconfigHDW", "wspIPadrsTalk", server);
  config.writeInteger("FERROLINKTUNNEL", "TCP_SERVER_PORT", HTTPport);
  config.writeInteger("KRWBconfigHDW", "wspIPportTalk", HTqvport);
}

TAM::WaitingChatLines TAM::ChatLinesWaiting() const {
  WaitingChatLines waiting;
  auto count = [&waiting](ChatHistory& history) {
    history.flush();  // what can be written now needs no keeping
    waiting.lines += history.waitingLines();
    // One history that cannot keep its lines makes the whole answer false. With 3 kept lines in
    // one and 2 unkept in another, lines is 5 and kept is false, so QuitAll shows text 393.
    waiting.kept = waiting.kept && history.waitingKept();
    if (!history.keptIn().empty()) waiting.files.push_back(history.keptIn());
  };
  if (Chat_Kove)
    for (ChatHistory* history : Chat_Kove->Histories()) count(*history);
  for (TChatSingle_Kove* window : _chatwndlist)
    if (window) count(window->History());
  return waiting;
}

// Lines that wait for their history are said at every quit: the question
// tells whether they are kept for the next start or lost.
void TAM::QuitAll(bool force) {
  const WaitingChatLines waiting = ChatLinesWaiting();
  const bool confirm = _IniMngKOVE && _IniMngKOVE->confirmclose > 0;
  // The question is skipped when force is set, or when no lines wait and the user wants no
  // confirmation. Waiting lines bring it up even with confirmclose off.
  if (force || (waiting.lines == 0 && !confirm)) return Quit(waiting);
  const QString text = waiting.lines == 0 ? MSG_LKoveMsgStr(370, lang)
                                          : MSG_LKoveMsgStr(waiting.kept ? 392 : 393, lang)
                                                .replace(QStringLiteral("%s"), QString::number(waiting.lines));
  // Closing the old box finishes it with the rejected result, 0, so its handler does not quit.
  if (_quitquestion) _quitquestion->close();  // asked again with what waits now
  _quitquestion = ConfirmationBox(text, 3, 2, false);
  // Shown without a loop of its own: sessions and windows go on meanwhile.
  connect(_quitquestion, &QDialog::finished, this, [this](int answer) {
    // Counted again because lines may have been written or added while the box was open.
    if (answer == 1) Quit(ChatLinesWaiting());
  });
  _quitquestion->open();
}

// Records the fate of waiting lines, then silences the tray icon and the timers so that no tick
// starts new work while the program ends. Sessions, settings and log are released later, in
// FormDestroy.
void TAM::Quit(const WaitingChatLines& waiting) {
  std::string files;
  for (const std::string& file : waiting.files) files += (files.empty() ? "" : ", ") + file;
  if (waiting.lines > 0 && waiting.kept)
    LogMsg("WARNING: " + std::to_string(waiting.lines) + " chat lines wait for their history, kept in " + files +
               " for the next start",
           4);
  else if (waiting.lines > 0)
    LogMsg("ERROR: " + std::to_string(waiting.lines) + " chat lines could not be written to their history nor kept",
           5);
  if (_shell) _shell->deleteIcon();
  _showicon = false;
  for (QTimer* timer : {ChatTimer, CallTimer, LoginLoop, RespLoop, CheckQuorvane, CheckWait}) timer->stop();
  CloseProxyLoginPrompt();
  agentapp::Terminate();
}

void TAM::closeEvent(QCloseEvent* event) {
  // Closing only hides the window; the program ends through QuitAll. Without
  // a tray it is minimised instead, so the user can still reach it.
  ApplicationEvents1Minimize();
  // Keeps Qt from carrying out the close itself, so the window and its sessions stay alive.
  event->ignore();
  if (TrayAvailable()) hide();
  else showMinimized();
}

// Runs at every show, also when the window returns from the tray, so FormShow must be fit to run
// repeatedly.
void TAM::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormShow();
}

void TAM::FormShow() {
  SetGUI();
  FormDimension();
  MsgPanelClick();
}

// The logger lets go of its grid before it is ended, and _log goes last. A second call does
// nothing, which matters because FormDestroy calls this again after a failed LoadSettingsStore.
void TAM::StopLogger() {
  if (_logger) {
    _logger->SetGrid(nullptr);
    _logger->Terminate();
    _logger.reset();
  }
  _log.reset();
}

bool TAM::WriteWindowGeometry(const char* failureText) {
  if (!_IniMngKOVE) return false;
  try {
    const QRect r = geometry();
    // The order is width, height, top, left: top comes before left, and all four are plain
    // integers.
    _IniMngKOVE->WriteDimensionClient(r.width(), r.height(), r.top(), r.left());
    return true;
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg(failureText, 5);
    return false;
  }
}

// Also runs after a refused start, so each member may still be null. Users of the settings go
// before the store: sessions, window geometry, contacts, then _IniMngKOVE, and the logger last so
// that earlier failures can be recorded.
void TAM::FormDestroy() {
  if (_proxylogin) {
    // A probe thread that waits for the prompt goes on.
    _proxylogin->SetEvent();
  }
  try {
    // Each session is stopped before it is destroyed, and both are gone before the contact model
    // and the settings are released.
    if (_CPortalSlave1) _CPortalSlave1->Stop();
    _CPortalSlave1.reset();
    if (_CPortalSlave2) _CPortalSlave2->Stop();
    _CPortalSlave2.reset();
    _CPortalSlave = nullptr;
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.FormDestroy(): TCPortalSlave.destroy()", 5);
  }
  WriteWindowGeometry("ERROR in TAgentKove.FormDestroy(): _IniMngKOVE.WriteDimensionClient()");
  _FHWnd.reset();
  // The contact model reads the settings store to its end.
  delete _ContactHnd;
  _ContactHnd = nullptr;
  try {
    _startupWrites.reset();
    _IniMngKOVE.reset();
    StopLogger();
  } catch (const std::exception& e) {
    // Goes to the fatal log because StopLogger may already have released the normal one.
    LOG_Fatal(std::string("ERROR: Error in TAM.FormDestroy(): ") + e.what());
  }
  _showicon = false;
  _proxylogin.reset();
}
