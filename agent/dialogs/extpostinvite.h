#pragma once

#include "agent/dialogs/agentform.h"

class QPushButton;
class QTableWidget;

// The e-mail invitation dialog, for guests of the running conference.
class TExtPostInvite : public TAgentForm {
  Q_OBJECT

 public:
  TExtPostInvite();

  QTableWidget* AnonList = nullptr;
  QPushButton* StartConf = nullptr;

  void MakeACall(bool enable);
  // Sends the e-mail invitations on the shown session and reports the result.
  void StartConfClick();
};
