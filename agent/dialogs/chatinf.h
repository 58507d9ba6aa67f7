#pragma once

#include <QPixmap>
#include <QString>

#include "agent/dialogs/agentform.h"

class QLabel;
class QTimer;
namespace serverlink {
class TCPortalSlave;
}

// The new-message popup. The main window fills its fields before showing it.
class TChatInf : public TAgentForm {
  Q_OBJECT

 public:
  TChatInf();

  serverlink::TCPortalSlave* FCPSlave = nullptr;
  // Presence pictures, taken once from the main window's.
  QPixmap online, offline, dnd, inconf, notpresent, notavailable;
  QString myname;
  int mystate = 0;
  QLabel* Msg = nullptr;
  QLabel* from_lbl = nullptr;
  bool ChatInfo = false;
  int Id = -1;
  bool AlreadyInvited = false;
  int ContactMode = 0;
  std::string EntireFromName;
  QTimer* chk = nullptr;  // the auto-close timer

  // The auto-close time: seconds x 1000 ms, restarted when running.
  void DefineChkTimeout(int seconds);
};
