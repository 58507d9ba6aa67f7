#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Starting the media client ClientZT for a conference or a saved session, and
// watching its process until it ends. Nothing here blocks: the process's end
// arrives as the runner's exit callback on the main thread.
namespace serverlink {

// The first field of the media client's command line.
enum QVRole : int {
  QVRoleParticipant = 1,
  QVRoleSupervisor = 2,  // the agent that called the conference
  QVRolePassive = 3,
};

inline constexpr int kClientZTDefaultPort = 8010;
// Versions of the media client after this one take the scrambled argument.
inline constexpr char kScrambledArgumentSince[] = "20111220";

// The program inside an installation folder: <folder>/Client/ClientZT.
std::string ClientZTProgram(const std::string& installFolder);

// The installed media client's version (registry TPQVer); "-" without one.
std::string ReadTPQVer();

// The installation folder (registry Dir); nothing when it cannot be read or
// is blank.
std::optional<std::string> ReadInstallFolder();

using LaunchLog = std::function<void(const std::string& text, int level)>;

// The TCP port the media client reaches the server on, from its settings file
// (section KRWBconfigHDW, key wspIPportTalk). A missing file or a port outside
// 1024..65535 gives the default port, with the log lines that say why; a file
// that cannot be read is logged as a failure of `reader` ("TCPortalSlave", ...),
// its exception first handed to `logFailure` where the reader logs those too.
using LaunchFailureLog = std::function<void(const std::exception& failure)>;
int ReadClientZTPortFrom(const std::string& configPath, const char* reader, const LaunchLog& log,
                         const LaunchFailureLog& logFailure = {});

// One start of the media client, owned by the session. It is filled while
// suspended; Resume starts the process. The end of the process is reported
// through the close handler, on the main thread, as long as FLaunchEvent is
// set: the session clears it before it replaces or frees a launch.
class TQVLaunchThd : public QObject {
  Q_OBJECT

 public:
  using NotifyEvent = std::function<void()>;
  using StartFailedEvent = std::function<void(const std::string& program)>;

  enum Mode : int { ModeConference = 0, ModeSession = 1 };

  // How long a new start waits for the media client it replaces to end; the
  // replaced client was asked to close, and the lock it holds would make the
  // new one give up at once.
  static constexpr std::chrono::milliseconds kPreviousEndWait{10000};

  TQVLaunchThd();
  ~TQVLaunchThd() override;
  TQVLaunchThd(const TQVLaunchThd&) = delete;
  TQVLaunchThd& operator=(const TQVLaunchThd&) = delete;

  std::string GetTPQVer() const { return ReadTPQVer(); }
  void SetQVClose(NotifyEvent handler) { FOnQVClose = std::move(handler); }
  // Raises the close handler (what runs on the main thread at the end).
  void AssignEvent();
  // A process that could not be started is reported here at once, and its
  // end follows on the event loop.
  void SetOnStartFailed(StartFailedEvent handler) { _onStartFailed = std::move(handler); }
  void SetPreviousEndWait(std::chrono::milliseconds wait) { _previousWait.setInterval(wait); }

  // The program and its arguments, one argument per list entry: the saved
  // session file as it stands, or "-l" / "-m" and the conference argument.
  std::string Program() const;
  std::vector<std::string> Arguments() const;

  // Starts the process. A previous launch whose process still runs is kept
  // until that process ends (or the wait runs out) and then freed; one that
  // never started is freed at once, and the launch it was waiting for is
  // waited for instead. Only the first call does anything.
  void Resume(std::unique_ptr<TQVLaunchThd> previous = nullptr);

  bool Started() const { return _state == State::Running || _state == State::Ended; }
  bool Running() const { return _state == State::Running; }
  bool Ended() const { return _state == State::Ended; }
  bool StartFailed() const { return _startFailed; }

  // As the owner goes, without waiting: a launch that has not started never
  // will, and nothing it runs is reported any more. The client it runs (or
  // waits for) is watched until it ends by the application, which outlives
  // every owner; the launch is freed then.
  static void LetGo(std::unique_ptr<TQVLaunchThd> launch);

  NotifyEvent FOnQVClose;
  std::string Fusername;
  std::string Fpassword;
  std::string Froom;
  std::string FPIN;
  std::string Fpath;
  int FAppType = 0;
  std::string FServer;
  int FPort = 0;
  std::string Fsession;
  int FMode = ModeConference;
  bool FLaunchEvent = true;

 private:
  enum class State { Suspended, WaitingForPrevious, Running, Ended, Abandoned };

  std::string ConferenceArgument() const;
  void StartNow();
  void ProcessEnded();

  State _state = State::Suspended;
  bool _startFailed = false;
  StartFailedEvent _onStartFailed;
  std::unique_ptr<TQVLaunchThd> _previous;
  NotifyEvent _onEndedForSuccessor;
  QTimer _previousWait;
  bool _letGo = false;  // watched for nobody: freed once its process ends
};

}  // namespace serverlink
