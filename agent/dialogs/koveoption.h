#pragma once

#include <QPointer>

#include <functional>

#include "agent/dialogs/agentform.h"
#include "agent/optionvalues.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;
class QWidget;
class TIniMngKOVE;
namespace serverlink {
class TCPortalSlave;
}

// The options dialog, shown modally over the settings store while signed out.
// Each showing fills the controls from the store; Save checks every value
// before any reaches the store, writes the settings files and relabels the
// other windows when the language changed.
class TKOVEOPTION : public TAgentForm {
  Q_OBJECT

 public:
  TKOVEOPTION();

  TIniMngKOVE* FiniMng = nullptr;
  QPointer<serverlink::TCPortalSlave> FCPSlave;
  // Told the name of each window as it takes the new language, in order.
  std::function<void(const QString& formName)> OnRelabel;

  void UpdateGuiForSelectedLanguage(int language);
  void SetGUI();
  void FormShow();
  void FormClose();
  void SAVE_INIClick();
  void RESETClick();
  void G_CMChange();
  void GUIByButton();
  void EnablesscbClick();
  void EnableSaveChatClick();
  void UWLClick();
  void LIMSEClick();

  // Title band and buttons.
  QWidget *TitlePanel = nullptr, *ButtonPanel = nullptr;
  QLabel *PanelTitle = nullptr, *Image1 = nullptr;
  QPushButton *RESET = nullptr, *SAVE_INI = nullptr, *EXIT_INI = nullptr;
  QTabWidget* MainPagerOpt = nullptr;
  QWidget *GeneralTab = nullptr, *CommunTab = nullptr, *AdvancedTab = nullptr;
  QLabel *GenBackGround = nullptr, *QVBackGround = nullptr, *HttpBackGround = nullptr;
  // General
  QGroupBox *GroupBox1 = nullptr, *GroupBox6 = nullptr, *GroupBox10 = nullptr;
  QCheckBox *AUSTART = nullptr, *AULO = nullptr, *RIEN = nullptr, *RINGCHAT = nullptr, *WUPDATE = nullptr,
            *Conficlose = nullptr, *ApplyToConf = nullptr, *EnableSaveChat = nullptr;
  QLabel *L_G = nullptr, *SortLbl = nullptr, *TopicLbl = nullptr, *DuratLbl = nullptr, *DurMin = nullptr,
         *MaxMsgLbl = nullptr, *MaxMsgLbl2 = nullptr;
  QComboBox *G_L = nullptr, *S_L = nullptr;
  QLineEdit *TopicConf = nullptr, *DuratConf = nullptr, *MaxMsgEdt = nullptr;
  // Communication
  QGroupBox *GroupBox2 = nullptr, *GroupBox5 = nullptr, *GroupBox8 = nullptr;
  QLabel *SERV_P = nullptr, *CM_G = nullptr, *PROXY_ADDRESS_PROXY2 = nullptr, *PROXY_PORT_PROXY2 = nullptr,
         *PROXY_USER_PROXY2 = nullptr, *PROXY_PASS_PROXY2 = nullptr, *ssaddrlbl = nullptr, *Loginsrv2 = nullptr;
  QLineEdit *CM_S = nullptr, *P_A2 = nullptr, *P_P2 = nullptr, *P_U2 = nullptr, *P_PAS2 = nullptr,
            *ssaddredit = nullptr;
  QComboBox *G_CM = nullptr, *sslogincx = nullptr;
  QRadioButton *XJQUse = nullptr, *WEBUse = nullptr;
  QCheckBox *ProxyUse = nullptr, *ProxyAuthUse = nullptr, *Enablesscb = nullptr;
  // Advanced
  QGroupBox *GroupBox3 = nullptr, *GroupBox9 = nullptr, *GroupBox4 = nullptr, *GroupBox7 = nullptr;
  QScrollBar *InvScrll = nullptr, *ChatScrll = nullptr;
  QLabel *invlbl = nullptr, *invval = nullptr, *InvSec = nullptr, *chatlbl = nullptr, *chatval = nullptr,
         *ChatSec = nullptr, *L_Link = nullptr, *LL_G = nullptr, *LIMSELbl = nullptr;
  QCheckBox *UWL = nullptr, *LIMSE = nullptr;
  QLineEdit *G_Link = nullptr, *LIMSEEd = nullptr;
  QComboBox* G_LL = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildGeneralTab();
  void BuildCommunicationTab();
  void BuildAdvancedTab();
  options::TOptionValues ControlValues() const;
  // What the controls showed, so a save writes only what the user changed.
  options::TOptionValues FShownValues;
  void ShowValues(const options::TOptionValues& values);
  // Every other window, then the main window, in the new language.
  void RelabelWindows(int language);
  QWidget* _proxyRows = nullptr;  // hidden with the automatic connection type
};
