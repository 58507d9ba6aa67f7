#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class TClient_Configuator;
class TImage;
class Tadvsetup;
class WizardPage;

// The communication wizard: questions and answers that set how the media
// client reaches the server (its address; automatic or manual type; in
// manual type the product's own protocol or web; in web mode whether a proxy
// is used, and which), written into "ConfigZT.ini" step by step.
class Tcommunication_form : public QDialog {
  Q_OBJECT

 public:
  explicit Tcommunication_form(Tadvsetup& hub);

  // What a save writes: a step writes what it decided, "DONE" everything.
  enum SavedKeys {
    kServer = 1,          // the server address
    kType = 2,            // the connection type
    kModeAndProxyUse = 4, // the connection mode and whether a proxy is used
    kProxy = 8,           // the proxy's address and port
    kAll = kServer | kType | kModeAndProxyUse | kProxy,
  };
  // False, with the reason said, when nothing was written.
  bool SaveCommunication(int keys);

  int FLanguage = 0;
  bool FCreateFailed = false;
  QString FWizardProxyAddress;
  QString FWizardProxyPort;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildPages();
  void wireHandlers();
  void FormCreate();
  void FormShow();
  void GoTo(WizardPage* page);
  void Handle(const std::function<void()>& work);
  // The store follows the file again; without the file there is nothing to
  // follow, and loading would create it.
  void reloadStore();
  void goToTypePage();
  void goToModePage();
  void changeServerFrom(WizardPage* report);
  void showStoredServer();

  void change_server_nextClick();
  void change_proxy_nextClick();
  void finish(bool automatic);

  Tadvsetup& hub_;
  TClient_Configuator& main_;
  bool FAutomatic = false;
  bool FWeb = false;
  bool FProxy = false;
  WizardPage* FReturnPage = nullptr;

  TImage* Image1;
  QStackedWidget* comm_Pages;
  QTimer* CommTimer;

  WizardPage* welcome_page;
  QLabel *welcome_lbl1, *welcome_lbl2;
  QPushButton* welcome_next_btn;

  WizardPage* server_configuration;
  QLabel *server_lbl1, *server_lbl2, *current_serverIp, *server_lbl3, *server_section;
  QPushButton *server_Y_btn, *server_N_btn;

  WizardPage* change_server_config;
  QLabel *change_server_lbl1, *change_server_lbl2, *change_server_section;
  QLineEdit* server_ip;
  QPushButton *change_server_prv, *change_server_next;

  WizardPage* connection_mode_auto;
  QLabel *auto_mode_lbl1, *auto_mode_lbl2, *curent_comm_mode, *lbl_cnt_1, *man_lbl, *lbl_cnt_2, *auto_lbl, *lbl_cnt_3,
      *auto_mode_lbl4, *auto_section;
  QPushButton *auto_Y_btn, *auto_N_btn;

  WizardPage* connection_type_xjq;
  QLabel *xjq_type_lbl1, *xjq_type_lbl2, *conn_xjq_lbl, *lbl_xjq_type, *xjq_term_lbl, *lbl_cnt_xjq, *web_term_lbl,
      *lbl_cnt_web, *xjq_type_lbl4, *xjq_section;
  QPushButton *xjq_Y_btn, *xjq_N_btn;

  WizardPage* proxy_configuration;
  QLabel *proxy_lbl1, *proxy_lbl2, *Current_Proxy_add, *proxy_lbl4, *Current_Proxy_Port, *proxy_lbl6, *proxy_section;
  QPushButton *proxy_Y_btn, *proxy_N_btn;

  WizardPage* change_proxy;
  QLabel *change_proxy_lbl1, *change_proxy_lbl2, *change_proxy_lbl3, *change_proxy_section;
  QLineEdit *proxy_server, *proxy_port;
  QPushButton *change_proxy_prv, *change_proxy_next;

  WizardPage* report_page_auto;
  QLabel *final_report_lbl1, *final_report_lbl2, *server_ip_auto, *final_report_lbl3, *comm_mode_auto,
      *report_auto_section;
  QPushButton *RP_auto_change_server, *RP_auto_change_mode, *RP_auto_finish;

  WizardPage* report_page_xjq;
  QLabel *rp_xjq_type_lbl1, *rp_xjq_type_lbl2, *RP_server_lbl, *rp_xjq_type_lbl3, *RP_comm_mode, *rp_xjq_type_lbl4,
      *RP_con_type, *report_xjq_section;
  QPushButton *Xjq_change_server, *Xjq_change_type, *Xjq_change_mode, *Xjq_finish;

  WizardPage* RP_Http_NoProxyy;
  QLabel *final_http_nproxy_lbl1, *final_http_nproxy_lbl2, *HttpN_Server_ip, *final_http_nproxy_lbl3, *HttpN_mode,
      *final_http_nproxy_lbl4, *HttpN_type, *report_httpn_section;
  QPushButton *Httpn_change_server, *Httpn_change_type, *Httpn_change_mode, *Httpn_finish;

  WizardPage* connection_mode_manual;
  QLabel *manual_lbl1, *lbl_dmn, *manual_conn_mode, *lbl_cntm_1, *man_lblm, *lbl_cntm_2, *auto_lblm, *lbl_cntm_3,
      *manual_lbl4, *manual_section;
  QPushButton *manual_Y_btn, *manual_N_btn;

  WizardPage* connection_type_http;
  QLabel *http_mode_lbl1, *http_mode_lbl2, *con_http_lbl, *lbl_expl_type, *xjq_term_lblh, *lbl_xjq_expl,
      *web_term_lblh, *lbl_web_exp, *http_mode_lbl4, *http_section;
  QPushButton *http_Y_btn, *http_N_btn;

  WizardPage* use_proxy;
  QLabel *use_proxy_lbl1, *Label46, *use_proxy_section;
  QPushButton *use_proxy_Y_btn, *use_proxy_N_btn;

  WizardPage* RP_http_proxy;
  QLabel *Label58, *final_rp_lbl1, *http_server_ip, *final_rp_lbl2, *http_com_mode, *final_rp_lbl3, *http_com_type,
      *final_lbl_add_prx, *http_server_add, *final_rp_lbl4, *http_server_port, *report_http_section;
  QPushButton *http_change_server, *http_change_type, *http_change_mode, *http_change_proxy, *http_finish_btn;
};
