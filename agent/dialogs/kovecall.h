#pragma once

#include <functional>
#include <string>

#include "agent/dialogs/agentform.h"

class QLabel;
class QPushButton;
class QTimer;
namespace serverlink {
class TCPortalSlave;
}

// The incoming invitation popup. The main window fills it; the popup answers
// the server itself through FCPSlave.
class TKOVECALL : public TAgentForm {
  Q_OBJECT

 public:
  TKOVECALL();

  serverlink::TCPortalSlave* FCPSlave = nullptr;  // the session that raised the invitation
  std::string fromwho;
  std::string conftitle;
  int reqid = -1;
  std::string conf;  // the room to join
  QLabel* Who = nullptr;
  QLabel* whatabout = nullptr;
  QLabel* confLen = nullptr;
  QPushButton* CallBtn = nullptr;
  QPushButton* EndCallBtn = nullptr;
  QTimer* chk = nullptr;   // answer time-out
  QTimer* Ring = nullptr;  // the ring's repetition

  void DefineChkTimeout(int seconds);
  void ResponseYes();
  void ResponseNo();
  void chkTimer();
  void CallClick() { ResponseYes(); }
  void EndCallClick() { ResponseNo(); }
  // The main window's handler once an accepted invitation started the conference.
  void SetOnStartConf(std::function<void()> handler) { FOnStartConf = std::move(handler); }

 private:
  std::function<void()> FOnStartConf;
};
