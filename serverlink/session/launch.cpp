/*
 * Starts, replaces and lets go of the media client, held as one TQVLaunchThd in FQVLaunch. Both
 * start methods go the same way: take the present launch out, fill a new one, and let ResumeLaunch
 * store it and start it once the former client has ended or the wait for it has run out. EndLaunch
 * gives the launch up without waiting for its process.
 */
#include "foundation/systemhelpers.h"
#include "platform/paths.h"
#include "serverlink/session/tcportalslave.h"

namespace serverlink {

// The result goes to _par->port, where StartQuorvane picks it up. A missing file or a port outside
// 1024 to 65535 already comes back as the default.
void TCPortalSlave::ReadClientZTPort() {
  if (!_par) return;
  _par->port = ReadClientZTPortFrom(platform::kClientSettings.path(), "TCPortalSlave",
                                    [this](const std::string& text, int level) { LogMsg(text, level); });
}

// An empty result means the user has been told. It must not go on to a start method, since an
// empty folder puts the program path at the root.
std::string TCPortalSlave::ReadQuorvanePath() {
  if (const auto folder = ReadInstallFolder()) return *folder;
  Raise(FOnDisplayErrorMessage,
        QStringLiteral("You can not join the conference because your quorvane path is missing"));
  return {};
}

// Clearing FLaunchEvent keeps the old client's end from being reported, and also lets ProcessEnded
// call the waiting successor, which it does not do when it reports. The caller owns the result and
// FQVLaunch is left null.
std::unique_ptr<TQVLaunchThd> TCPortalSlave::TakeLaunchToReplace() {
  if (!FQVLaunch) return nullptr;
  FQVLaunch->FLaunchEvent = false;
  Raise(FOnCloseQV);
  return std::move(FQVLaunch);
}

// The handlers must be set before Resume, which can fail to start the program and call the failure
// handler before it returns. That handler keeps operation as a bare pointer, so pass a string
// literal.
void TCPortalSlave::ResumeLaunch(std::unique_ptr<TQVLaunchThd> launch, std::unique_ptr<TQVLaunchThd> previous,
                                 const char* operation) {
  launch->SetQVClose(FOnQVClose);
  // A client that does not start is told to the user; its end follows as usual.
  launch->SetOnStartFailed([this, operation](const std::string& program) {
    LogMsg(std::string("ERROR in TCPortalSlave.") + operation + "(): impossible to start " + program, 5);
    Raise(FOnDisplayErrorMessage,
          QStringLiteral("You can not join the conference because the media client can not be started"));
  });
  FQVLaunch = std::move(launch);
  Raise(FOnStartQV, *this);
  FQVLaunch->Resume(std::move(previous));
}

void TCPortalSlave::StartQuorvane(const std::string& room, int role, const std::string& installFolder, bool,
                                  const std::string& pin) {
  Guarded("ERROR in TCPortalSlave.StartQuorvane()", [&] {
    if (!_par) return;
    try {
      ReadClientZTPort();
    } catch (const std::exception&) {
      LogMsg("ERROR in TCPortalSlave.StartQuorvane(): impossible to extract the ClientZT server port", 5);
      LogMsg("WARNING: the ClientZT default port will be used (" + std::to_string(kClientZTDefaultPort) + ")", 4);
      _par->port = kClientZTDefaultPort;
    }
    Fport = _par->port;
    std::unique_ptr<TQVLaunchThd> previous = TakeLaunchToReplace();
    auto launch = std::make_unique<TQVLaunchThd>();
    launch->FServer = Fserver;
    launch->FPort = Fport;
    launch->Fusername = Fusername;
    launch->Fpassword = Fpassword;
    launch->Froom = room;
    launch->Fpath = installFolder;
    launch->FAppType = role;
    launch->FPIN = pin;
    launch->FMode = TQVLaunchThd::ModeConference;
    ResumeLaunch(std::move(launch), std::move(previous), "StartQuorvane");
  });
}

// Session mode hands the program only the session file, so _par, port and credentials are not
// needed.
void TCPortalSlave::StartQVSession(const std::string& installFolder, const std::string& sessionFile) {
  Guarded("ERROR in TCPortalSlave.StartQVSession()", [&] {
    std::unique_ptr<TQVLaunchThd> previous = TakeLaunchToReplace();
    auto launch = std::make_unique<TQVLaunchThd>();
    launch->Fpath = installFolder;
    launch->Fsession = sessionFile;
    launch->FMode = TQVLaunchThd::ModeSession;
    ResumeLaunch(std::move(launch), std::move(previous), "StartQVSession");
  });
}

void TCPortalSlave::EndLaunch() {
  if (!FQVLaunch) return;
  // Cleared before the close request, so a client that ends because of it is not reported.
  FQVLaunch->FLaunchEvent = false;
  // A media client that carries a conference of this service, or runs while
  // the user is signed out, outlives the agent; any other is asked to close.
  // Either way the session does not wait for it.
  if (_status != 0 && _status != 3) Raise(FOnCloseQV);
  TQVLaunchThd::LetGo(std::move(FQVLaunch));
}

}  // namespace serverlink
