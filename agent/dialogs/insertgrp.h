#pragma once

#include "agent/dialogs/agentform.h"

class QLineEdit;

// The group-name box over the contact tree; Enter creates the group.
class TInsertGRP : public TAgentForm {
  Q_OBJECT

 public:
  TInsertGRP();

  QLineEdit* GroupName = nullptr;
};
