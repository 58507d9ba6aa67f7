#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>

#include "foundation/scrambler.h"
#include "foundation/settings.h"
#include "platform/paths.h"

// A data root with the agent's settings and a runtime folder of its own, so
// a benchmark's agent meets no running agent and no user's files. `change`
// adapts the settings (by default no sign-in happens by itself).
class AgentWorkplace {
 public:
  explicit AgentWorkplace(const std::function<void(TIniMngKOVE&)>& change = {}) {
    ::setenv("QUORVANE_DATA_ROOT", dir_.filePath("data").toLocal8Bit().constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir_.filePath("runtime").toLocal8Bit().constData(), 1);
    ::setenv("QUORVANE_REGISTRY", dir_.filePath("registry.ini").toLocal8Bit().constData(), 1);
    QDir().mkpath(dir_.filePath("runtime"));
    QFile::setPermissions(dir_.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(QString::fromStdString(platform::agentDataFolder()));
    OPAQUE_InitTF();
    TIniMngKOVE settings;
    settings.SetFile(settingsPath());
    settings.talk_server_address = settings.talk_server_address2 = "127.0.0.1";
    settings.auto_login = 0;
    settings.auto_start = 0;
    if (change) change(settings);
    settings.Save(false);
  }

  static std::string settingsPath() { return platform::kAgentSettings.path(); }

 private:
  QTemporaryDir dir_;
};
