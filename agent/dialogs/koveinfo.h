#pragma once

#include <memory>

#include "agent/dialogs/agentform.h"

namespace platform {
class WindowMessageListener;
}

// The about box. Its window class "TKOVEINFO" lives as long as the running
// copy: a second copy of the agent posts the tray's double click (1579, 515)
// to it, which restores the running copy's main window.
class TKOVEINFO : public TAgentForm {
  Q_OBJECT

 public:
  static constexpr const char* kWindowClass = "TKOVEINFO";

  TKOVEINFO();
  ~TKOVEINFO() override;

  // False when another live window of the class already listens.
  bool ListensForOtherCopies() const;

 private:
  std::unique_ptr<platform::WindowMessageListener> _listener;
};
