#pragma once

#include "agent/dialogs/agentform.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The proxy credentials prompt, opened by the main window while a session's
// tunnel probe waits, modal to the main window but without a modal loop of
// its own: the main window hears the answer from finished(), and clickType
// tells it.
class TAUTHPROXY : public TAgentForm {
  Q_OBJECT

 public:
  TAUTHPROXY();

  void UpdateGuiForSelectedLanguage(int language);
  void SetGUI();

  QWidget* TitlePanel = nullptr;
  QLabel* PanelTitle = nullptr;
  QLabel* Image1 = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* ProxyFoundLbl = nullptr;  // the prompt naming the proxy
  QGroupBox* GroupBox1 = nullptr;
  QLabel* PxyName = nullptr;
  QLineEdit* PxyUserBox = nullptr;
  QLabel* PxyPass = nullptr;
  QLineEdit* PxyPassBox = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;
  int clickType = -1;  // 1 OK, 0 Cancel, -1 no answer yet

  // OK, and Enter in either box: the credentials the code page carries end the prompt.
  void OKClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};
