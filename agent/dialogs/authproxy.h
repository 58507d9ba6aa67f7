#pragma once

#include "agent/dialogs/agentform.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The proxy credentials prompt, shown modally by the main window while a
// session's tunnel probe waits.
class TAUTHPROXY : public TAgentForm {
  Q_OBJECT

 public:
  TAUTHPROXY();

  QLabel* ProxyFoundLbl = nullptr;  // the prompt naming the proxy
  QLineEdit* PxyUserBox = nullptr;
  QLineEdit* PxyPassBox = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  int clickType = -1;  // 1 OK, 0 Cancel, -1 no answer yet
};
