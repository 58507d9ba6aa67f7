#pragma once

#include "agent/dialogs/agentform.h"

class QPushButton;

// The update offer, shown non-modally by the main window; its buttons call
// TAM.OnUpdateBoxYes and TAM.OnUpdateBoxNo.
class TBOXUPDATE : public TAgentForm {
  Q_OBJECT

 public:
  TBOXUPDATE();

  QPushButton* YesBtn = nullptr;
  QPushButton* NoBtn = nullptr;
  QPushButton* NeverBtn = nullptr;

  // "Never": wantupdate := 0, saved with SaveWantUpdate.
  void NeverUpdateClick();
};
