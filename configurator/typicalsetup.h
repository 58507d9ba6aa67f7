#pragma once

#include "configurator/shownsettings.h"

#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TClient_Configuator;
class TImage;

// The basic setup: the connection to the server, the user role, language,
// menu, echo cancellation, update switch, screen options and skin of the media
// client, shown from the settings store and written into "ConfigZT.ini" when
// the user applies them. Only the fields that matter for the chosen
// connection are enabled.
class Ttypical_config : public QDialog {
  Q_OBJECT

 public:
  explicit Ttypical_config(TClient_Configuator& main);

  // Checks every field in turn and says the first refusal; only when all
  // pass are the keys written, each only when the user changed its value.
  // False when a value was refused or a write failed.
  bool ApplyTypical();

  int FLanguageCount = 5;
  int FLanguage = 0;
  bool FApplyFailed = false;  // the last apply refused a value
  QString FErrorText;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildCommunicationTab(QWidget* tab);
  void buildInterfaceTab(QWidget* tab);
  void buildSkinTab(QWidget* tab);
  void wireHandlers();
  void setCaptions();

  void FormCreate();
  void FormShow();
  void ListSkins(const QString& folder);
  void FillRoles(bool withPassive);
  void SetAdvSetupdata();
  // Every key the window edits, as its controls would write it now.
  std::vector<SettingValue> ControlSettings() const;
  void UpdateEnabling();
  void setFieldEnabled(QWidget* field, bool enabled);
  void handlerFailed(const std::exception& e);

  void tS_ok_btnClick();
  void adv_resetClick();

  TClient_Configuator& main_;
  bool tunnelLocked_ = false;  // the tunnelling service locks the type to automatic
  bool filling_ = false;
  ShownSettings shown_;
  std::vector<std::pair<QLabel*, QWidget*>> fieldLabels_;

  TImage* Image1;
  QTabWidget* main;
  QWidget* CommTabSheet;
  QWidget* TabSheet1;
  QWidget* TabSheet5;
  QPushButton* adv_ok;
  QPushButton* tS_ok_btn;
  QPushButton* adv_cancel;
  QPushButton* adv_reset;

  QGroupBox* comm_con_Gpbox;
  QRadioButton* Comm_Autobtn;
  QRadioButton* Comm_Manualbtn;
  QLabel* Label1;
  QLineEdit* ServerAdd_edit;
  QLabel* dgramtunnel_alert;

  QGroupBox* comm_XJQ_gpBox;
  QCheckBox* XJQ_use_chkBox;
  QLabel* talk_port_caption;
  QLineEdit* XJQ_severPort;
  QLabel* sertimeout_lbl;
  QLineEdit* Server_Timeout;
  QLabel* pingtimeout_lbl;
  QLineEdit* ping_timeout;

  QGroupBox* Comm_HTTP_grpBox;
  QCheckBox* HTTP_use_ChkBox;
  QLabel* http_serport_lbl;
  QLineEdit* HTTP_Serverport;
  QCheckBox* useProxy_chkBox;
  QLabel* HTTP_ProxyAdd_lbl;
  QLineEdit* proxyAdd_edt;
  QLabel* HTTP_proxyport_lbl;
  QLineEdit* Proxyport_edt;
  QCheckBox* use_Auth_ChkBox;
  QLabel* user_lbl;
  QLineEdit* user_edtBox;
  QLabel* pass_lbl;
  QLineEdit* pass_edtBox;

  QGroupBox* GroupBox2;
  QLabel* app_mode_caption;
  QComboBox* App_Mode;
  QLabel* pass_client_caption;
  QCheckBox* Pass_Client;
  QLabel* lang_interface_caption;
  QComboBox* App_Lang;
  QLabel* main_app_caption;
  QCheckBox* menu_chk;
  QLabel* echo_label;
  QComboBox* ECHO_CB;
  QLabel* client_update_caption;
  QCheckBox* client_update_check;
  QLabel* bg_chk_caption;
  QCheckBox* bg_chk;
  QLabel* blank_chk_caption;
  QCheckBox* blank_chk;
  QLabel* ss_stretch_chk_caption;
  QCheckBox* ss_stretch_chk;

  QGroupBox* skin_GB;
  QLabel* skin_caption;
  QComboBox* skin;
  QLabel* no_skinpath_lbl;
};
