#pragma once

#include "agent/dialogs/agentform.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The start-a-conference dialog.
class TConfKove : public TAgentForm {
  Q_OBJECT

 public:
  TConfKove();

  QComboBox* ProfileBox = nullptr;
  QLabel* Profilelbl = nullptr;
  QLineEdit* ConfName = nullptr;
  QLineEdit* Length = nullptr;
  QTableWidget* PrefList = nullptr;  // the guests among the contacts
  QTableWidget* AnonList = nullptr;  // e-mail guests; the last row stays empty
  QPushButton* StartConf = nullptr;

  // The call button: checks the length, sends the call request on the shown
  // session and reports its result.
  void StartConfClick();
  // Switches the call inputs on or off.
  void MakeACall(bool enable, bool allowExternal);
};
