#pragma once

#include "agent/dialogs/agentform.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;
class QWidget;
class TGuestMailList;

// The e-mail invitation dialog: the supervisor of the running conference
// invites more guests by their addresses.
class TExtPostInvite : public TAgentForm {
  Q_OBJECT

 public:
  TExtPostInvite();

  QWidget* TitlePanel = nullptr;
  QLabel* PanelTitle = nullptr;
  QLabel* Image1 = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* ConferenceLbl = nullptr;
  QGroupBox* ParamBox = nullptr;
  QWidget* ParamPanel = nullptr;
  QLabel* anoninfo = nullptr;
  QLineEdit* NewMail = nullptr;
  QToolButton* ADD = nullptr;
  QToolButton* StartConf = nullptr;
  QLabel* QVIsOpen = nullptr;
  QLabel* anonlbl = nullptr;
  QTableWidget* AnonList = nullptr;

  void UpdateGuiForSelectedLanguage(int language);
  void SetGUI();
  // On in presence 1, 2, 3, 101 and 102: during a conference too.
  void MakeACall(bool enable);
  void FormShow();
  // Sends the e-mail invitations on the shown session and reports the result.
  void StartConfClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SendButtonRule();

  TGuestMailList* _guests = nullptr;  // a child of AnonList
};
