#pragma once

#include "agent/dialogs/agentform.h"

class QLineEdit;
class QTextEdit;

// The contact-request composer; its confirmation hands the request to the
// main window's search grid.
class TInvConta : public TAgentForm {
  Q_OBJECT

 public:
  TInvConta();

  QLineEdit* NameC = nullptr;  // the person's name
  QLineEdit* NameA = nullptr;
  QLineEdit* NameR = nullptr;
  QLineEdit* DbIdInv = nullptr;  // the target id as text
  QTextEdit* MsgLbl = nullptr;   // the request's message
  int InvRow = -1;               // the search grid's row, -1 for none
};
