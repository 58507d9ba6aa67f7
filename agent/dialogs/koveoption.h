#pragma once

#include "agent/dialogs/agentform.h"

class QPushButton;
class TIniMngKOVE;

// The options dialog, shown modally over the settings store.
class TKOVEOPTION : public TAgentForm {
  Q_OBJECT

 public:
  TKOVEOPTION();

  TIniMngKOVE* FiniMng = nullptr;
  QPushButton* SAVE_INI = nullptr;

  // Copies the controls into the store, saves it and refreshes the main window.
  void SAVE_INIClick();
  // As it closes: the session reloads, the sign-in page comes to the front.
  void FormClose();
};
