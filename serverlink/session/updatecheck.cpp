#include "serverlink/session/tcportalslave.h"

#include "foundation/systemhelpers.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "serverlink/session/updaterequest.h"

// Whether a newer version is offered: one GET of the installation's update
// URL after a sign-in, read on the main thread when Qt's client has the
// reply. The session owns the client alone; replacing it or destroying the
// session abandons a request still running, whose reply then reaches nobody.

namespace serverlink {

void TCPortalSlave::ReadClientZTUpdate() {
  Guarded("ERROR in TCPortalSlave.ReadClientZTUpdate()", [&] {
    if (!_par) {
      LogCritical("ERROR in TCPortalSlave.ReadClientZTUpdate(): _par is nil");
      return;
    }
    const platform::Profile clientSettings(platform::kClientSettings);
    if (!clientSettings.fileExists()) {
      LogMsg("ERROR: the " + clientSettings.path() + " file does not exist", 4);
      return;
    }
    if (clientSettings.readInteger("GENERAL", "M_QVUPDATE", 0) == 0) return;
    _QVCheckForUpdate = _par->wantupdate == 1 && _par->lastupdateask != UT_DateForLastUpdate();
  });
}

void TCPortalSlave::CheckQuorvaneUpdate() {
  Guarded("ERROR in TCPortalSlave.CheckQuorvaneUpdate()", [&] {
    if (!_par) {
      LogCritical("ERROR in TCPortalSlave.CheckQuorvaneUpdate(): _par is nil");
      return;
    }
    const auto url = platform::registry::readString(platform::registry::kQuorvaneKey, "AutoGet");
    if (!url) return;
    _QVDownloadURL = *url;
    if (UT_trim(_QVDownloadURL).empty()) return;
    UpdateRequestInputs inputs;
    inputs.url = _QVDownloadURL;
    if (_curr_conn_mode == KoveConnDllProxy) {
      // The proxy the tunnel found is the way out for this request too.
      inputs.viaProxy = true;
      inputs.proxyHost = _curr_conn_addr;
      inputs.proxyPort = _curr_conn_port;
      inputs.proxy = UpdateProxyCredentials(*_par);
    }
    // The earlier client, and a request it may still run, go first.
    _QVUpdateCheck.reset();
    _QVUpdateCheck = std::make_unique<UpdateRequest>(std::move(inputs));
    StartQuorvaneUpdate();
  });
}

void TCPortalSlave::StartQuorvaneUpdate() {
  Guarded("ERROR in TCPortalSlave.StartQuorvaneUpdate()", [&] {
    if (!_QVCheckForUpdate) {
      _QVUpdateCheck.reset();
      return;
    }
    if (!_QVUpdateCheck) {
      LogCritical("ERROR in TCPortalSlave.UpdateQuorvaneGet(): _QVUpdateCheck #" + Core() + " is nil");
      return;
    }
    // The report comes from the event loop, outside the client's own calls,
    // and never from a client that was freed first.
    _QVUpdateCheck->Start([this](bool ok, const std::string& reply) {
      UpdateQuorvaneGet(ok, reply);
      CheckQVUpdateResult();
    });
  });
}

void TCPortalSlave::UpdateQuorvaneGet(bool ok, const std::string& reply) {
  _QVUpdateCheck.reset();
  if (!_QVCheckForUpdate) return;
  Guarded("ERROR in TCPortalSlave.UpdateQuorvaneGet()", [&] {
    if (!ok) {
      _QVClientUpdateCode = kUpdateCheckFailed;
      _QVErrorUpdateString = "URL ERROR";
      return;
    }
    ReadUpdateReply(reply, _QVClientUpdateCode, _QVErrorUpdateString);
  });
}

void TCPortalSlave::CheckQVUpdateResult() {
  Guarded("ERROR in TCPortalSlave.CheckQVUpdateResult()", [&] {
    if (_QVCheckForUpdate && _QVClientUpdateCode == kUpdateAvailable) Raise(FOnUpdateBox, *this);
  });
}

// The client lives from the start of its GET to the reading of the reply.
bool TCPortalSlave::QVUpdateRunning() const { return _QVUpdateCheck != nullptr; }

void TCPortalSlave::ClearUpdateCheck() {
  _QVUpdateCheck.reset();
  _QVCheckForUpdate = false;
  _QVDownloadURL.clear();
  _QVClientUpdateCode = 0;
  _QVErrorUpdateString.clear();
  Raise(FOnCheckForUpdate, false);
}

}  // namespace serverlink
