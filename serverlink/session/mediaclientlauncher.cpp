#include "serverlink/session/mediaclientlauncher.h"

#include <QCoreApplication>

#include "foundation/scrambler.h"
#include "foundation/utility.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace serverlink {

namespace {

std::string DefaultPortWarning() {
  return "WARNING: the ClientZT default port will be used (" + std::to_string(kClientZTDefaultPort) + ")";
}

}  // namespace

std::string ClientZTProgram(const std::string& installFolder) {
  std::string program = installFolder;
  if (program.empty() || program.back() != '/') program += '/';
  return program + platform::toLinuxPath("Client\\ClientZT.exe");
}

std::string ReadTPQVer() {
  return platform::registry::readString(platform::registry::kQuorvaneKey, "TPQVer").value_or("-");
}

std::optional<std::string> ReadInstallFolder() {
  auto folder = platform::registry::readString(platform::registry::kQuorvaneKey, "Dir");
  // A blank folder would put the program at the file system's root.
  if (!folder || UT_trim(*folder).empty()) return std::nullopt;
  return folder;
}

int ReadClientZTPortFrom(const std::string& configPath, const char* reader, const LaunchLog& log,
                         const LaunchFailureLog& logFailure) {
  try {
    const platform::Profile config(configPath, platform::ProfileAccess::Shared);
    if (!config.fileExists()) {
      log("ERROR: the " + configPath + " file does not exist", 4);
      log(DefaultPortWarning(), 4);
      return kClientZTDefaultPort;
    }
    if (const std::string problem = config.readProblem(); !problem.empty()) {
      log("ERROR: " + problem, 4);
      log(DefaultPortWarning(), 4);
      return kClientZTDefaultPort;
    }
    const int port = config.readInteger("KRWBconfigHDW", "wspIPportTalk", kClientZTDefaultPort);
    if (port < 1024 || port > 65535) {
      log("ERROR: the ClientZT port is not valid (" + std::to_string(port) + ")", 4);
      log(DefaultPortWarning(), 4);
      return kClientZTDefaultPort;
    }
    return port;
  } catch (const std::exception& e) {
    if (logFailure) logFailure(e);
    log(std::string("ERROR in ") + reader + ".ReadClientZTPort(): impossible to extract the ClientZT server port", 5);
    log(DefaultPortWarning(), 4);
    return kClientZTDefaultPort;
  }
}

TQVLaunchThd::TQVLaunchThd() {
  _previousWait.setSingleShot(true);
  _previousWait.setInterval(kPreviousEndWait);
  connect(&_previousWait, &QTimer::timeout, this, &TQVLaunchThd::StartNow);
}

TQVLaunchThd::~TQVLaunchThd() = default;

void TQVLaunchThd::AssignEvent() {
  // A copy: the handler may replace or free this launch.
  const NotifyEvent handler = FOnQVClose;
  if (handler) handler();
}

std::string TQVLaunchThd::Program() const { return ClientZTProgram(Fpath); }

std::string TQVLaunchThd::ConferenceArgument() const {
  std::string argument = std::to_string(FAppType);
  for (const std::string& field :
       {Fusername, Fpassword, Froom, FPIN, std::string("1"), FServer, std::to_string(FPort)})
    argument.append(":").append(UT_tpg_escape(field));
  return argument;
}

std::vector<std::string> TQVLaunchThd::Arguments() const {
  // Each entry reaches the program as one argument: no quoting is needed for
  // a session file with blanks, and nothing in a field can add an argument.
  if (FMode == ModeSession) return {Fsession};
  const std::string argument = ConferenceArgument();
  if (GetTPQVer() > kScrambledArgumentSince) return {"-m", OPAQUE_ZencEncode(argument)};
  return {"-l", argument};
}

void TQVLaunchThd::Resume(std::unique_ptr<TQVLaunchThd> previous) {
  if (_state != State::Suspended) return;
  // A launch that never started has nothing to wait for but its own previous.
  while (previous && !previous->Started()) previous = std::move(previous->_previous);
  if (previous && previous->Running()) {
    _state = State::WaitingForPrevious;
    _previous = std::move(previous);
    _previous->_onEndedForSuccessor = [this] { StartNow(); };
    _previousWait.start();
    return;
  }
  previous.reset();
  StartNow();
}

void TQVLaunchThd::StartNow() {
  if (_state != State::Suspended && _state != State::WaitingForPrevious) return;
  _previousWait.stop();
  // A replaced media client that still runs is left alone; its end is no
  // longer reported to anyone.
  _previous.reset();
  const std::string program = Program();
  _state = State::Running;
  const bool started = platform::processRunner().start(
      program, Arguments(), [this](int) { ProcessEnded(); }, this);
  if (started) return;
  _state = State::Ended;
  _startFailed = true;
  // Nothing runs, so it has ended at once; the caller that started it finishes
  // first, as it would for a process that ends.
  QMetaObject::invokeMethod(
      this, [this] { if (FLaunchEvent) AssignEvent(); }, Qt::QueuedConnection);
  const StartFailedEvent failed = _onStartFailed;
  const NotifyEvent successor = std::move(_onEndedForSuccessor);
  if (failed) failed(program);
  if (successor) successor();
}

void TQVLaunchThd::LetGo(std::unique_ptr<TQVLaunchThd> launch) {
  if (!launch) return;
  launch->FLaunchEvent = false;
  launch->_previousWait.stop();
  launch->_onEndedForSuccessor = nullptr;
  if (launch->_state == State::Suspended || launch->_state == State::WaitingForPrevious) {
    launch->_state = State::Abandoned;
    std::unique_ptr<TQVLaunchThd> awaited = std::move(launch->_previous);
    launch = std::move(awaited);
    if (!launch) return;
    launch->FLaunchEvent = false;
    launch->_onEndedForSuccessor = nullptr;
  }
  QCoreApplication* application = QCoreApplication::instance();
  if (!launch->Running() || !application) return;
  launch->_letGo = true;
  launch->setParent(application);
  launch.release();
}

void TQVLaunchThd::ProcessEnded() {
  _state = State::Ended;
  if (_letGo) {
    deleteLater();
    return;
  }
  const NotifyEvent successor = std::move(_onEndedForSuccessor);
  const bool report = FLaunchEvent;
  // Either call may free this launch: nothing is touched after them.
  if (report) {
    AssignEvent();
    return;
  }
  if (successor) successor();
}

}  // namespace serverlink
