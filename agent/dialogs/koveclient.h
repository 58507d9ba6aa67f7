#pragma once

#include "agent/dialogs/agentform.h"

class QLineEdit;
class QPushButton;

// The join-a-conference dialog: room, PIN and role.
class TKOVEClient : public TAgentForm {
  Q_OBJECT

 public:
  TKOVEClient();

  QLineEdit* Room = nullptr;
  QLineEdit* Pin = nullptr;
  QPushButton* JoinBtn = nullptr;

  void MakeACall(bool enable);
};
