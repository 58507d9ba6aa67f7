#pragma once

#include "agent/dialogs/agentform.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QWidget;

// The join-a-conference dialog: a running conference by its room, with a
// role and, for a protected one, its PIN. It starts the media client through
// the shown session and sends nothing to the server.
class TKOVEClient : public TAgentForm {
  Q_OBJECT

 public:
  TKOVEClient();

  QWidget* TitlePanel = nullptr;
  QLabel* PanelTitle = nullptr;
  QLabel* Image1 = nullptr;
  QWidget* Panel1 = nullptr;
  QGroupBox* AdvGroupBox2 = nullptr;
  QGroupBox* AdvGroupBox1 = nullptr;
  QWidget* AdvPanel1 = nullptr;
  QLabel* conflbl = nullptr;
  QLineEdit* ConfName = nullptr;
  QRadioButton* Suprb = nullptr;    // role 2
  QRadioButton* Normrb = nullptr;   // role 1
  QRadioButton* Passivrb = nullptr; // role 3
  QCheckBox* PIN = nullptr;
  QLineEdit* PINName = nullptr;
  QToolButton* StartConf = nullptr;
  QLabel* QVIsOpen = nullptr;

  void UpdateGuiForSelectedLanguage(int language);
  void SetGUI();
  // Off while the media client runs, in a conference or a wait.
  void MakeACall(bool enable);
  void StartConfClick();
  void PINClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CallButtonRule();
};
