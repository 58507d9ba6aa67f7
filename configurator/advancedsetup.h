#pragma once

#include "configurator/shownsettings.h"
#include "platform/profile.h"

#include <QDialog>
#include <QString>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TClient_Configuator;
class TImage;

// The expert setup: the media client's less common settings in nine pages:
// network interfaces and tunnelling, video sender and receiver, document and
// screen sharing, routing with its route table, the help file, the outside
// virus scanner, and the registration of the media client's components.
class TNon_typical_config : public QDialog {
  Q_OBJECT

 public:
  explicit TNon_typical_config(TClient_Configuator& main);

  // Checks every value in turn and says the first refusal; only when all
  // pass are the keys written, each only when the user changed its value.
  // False when a value was refused or a write failed.
  bool advSave();

  // Runs `program` and waits for its end without blocking the window, at
  // most FProcessTimeout: its exit code, or -1 when it could not be started
  // or had to be ended.
  int ExecAndWait(const std::string& program, const std::vector<std::string>& arguments);

  std::unique_ptr<platform::Profile> FIniFile;
  QString FComponentFolder;
  int FLanguage = 0;
  bool FCreateFailed = false;
  QString FErrorText;
  std::chrono::milliseconds FProcessTimeout{30000};
  // The registration tool beside the program.
  std::string FRegistrarPath;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void buildPages();
  void addSettingRows(QWidget* page, QWidget* parent, QGridLayout* grid, int columns);
  QWidget* buildNetworkPage();
  // A page that holds nothing but its settings, in `columns` column pairs.
  QWidget* buildSettingsPage(const char* name, const char* groupName, int columns);
  QWidget* buildRoutingPage();
  QWidget* buildHelpPage();
  QWidget* buildAntivirusPage();
  QWidget* buildComponentPage();
  void setCaptions();

  void FormCreate();
  void FormShow();
  void advLoad();
  QStringList GetNicList();
  void nic_checkClick();
  void adv_resetClick();
  void nTS_ok_btnClick();
  void antivirus_browseClick();
  void antivirus_defaultClick();

  // The routing page.
  void fillRoutes();
  void route_addClick();
  void route_deleteClick();
  void route_saveClick();

  // The components page.
  void registerComponents(bool unregister);
  ShownSettings shown_;
  bool FWaiting = false;  // a registration runs: the window cannot be left

  TClient_Configuator& main_;

  TImage* Image1;
  QTabWidget* main;
  QPushButton* nTS_ok_btn;
  QPushButton* adv_ok;
  QPushButton* adv_cancel;
  QPushButton* adv_reset;
  QFileDialog* Antivirus_dialog = nullptr;

  QWidget *Network, *Sender1, *Receiver, *datacast, *screensharing, *routing, *help, *antivirus, *component;

  QComboBox* cmbsnd_server;
  QComboBox* cmbric_server;
  QCheckBox* nic_check;
  QCheckBox* dgramtunnel;
  QCheckBox* use_multicast_;

  QCheckBox* enable_route;
  QTableWidget* route_grid_c;
  QTableWidget* route_grid;
  QPushButton* route_add;
  QPushButton* route_delete;
  QPushButton* route_save;

  QLineEdit* antivirus_path;
  QLineEdit* antivirus_cmd;
  QCheckBox* antivirus_enable;
  QPushButton* antivirus_browse;
  QPushButton* antivirus_default;
  QPushButton* antivirus_save;

  QPushButton* Reg_comp_btn;
  QPushButton* UnReg_comp_btn;
  QListWidget* component_;
};
