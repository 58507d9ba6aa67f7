#pragma once

#include "agent/dialogs/agentform.h"

class QCheckBox;
class QLabel;
class QPushButton;

// The update offer, shown non-modally by the main window: Yes updates now, No
// asks again another day, "never" stops the offers.
class TBOXUPDATE : public TAgentForm {
  Q_OBJECT

 public:
  TBOXUPDATE();

  void UpdateGuiForSelectedLanguage(int language);
  void SetGUI();
  void ConYesClick();
  void ConNOClick();
  // Ticked and confirmed: wantupdate 0, saved, and the offer closes; a save
  // that fails leaves the offer open with the box unticked.
  void NeverUpdateClick();

  QWidget* TitlePanel = nullptr;
  QLabel* PanelTitle = nullptr;
  QLabel* Image2 = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* mMsg_ = nullptr;
  QPushButton* ConYes = nullptr;
  QPushButton* ConNO = nullptr;
  QCheckBox* NeverUpdate = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};
