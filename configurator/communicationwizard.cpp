/*
 * Leads the user through the connection settings one question page at a time and writes the
 * answers to the ini file. From the welcome page the path runs through the server, type, mode and
 * proxy questions to one of four report pages, whose buttons reopen single questions or finish.
 * Button clicks run inside Handle, which does nothing without FIniManager, and change pages
 * through GoTo. SaveCommunication writes to the file and not to the values FIniManager holds, so
 * handlers that show stored values call reloadStore after it. FormCreate fills in the values and
 * FormShow the captions.
 */
#include "configurator/communicationwizard.h"

#include "configurator/builtins.h"
#include "configurator/configtexts.h"
#include "configurator/hub.h"
#include "configurator/mainwindow.h"
#include "configurator/setupwindow.h"
#include "configurator/wizardpage.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

namespace {

// A question page: its heading, what it asks, YES and NO, and its section.
struct Question {
  QLabel* heading;
  QLabel* question;
  QLabel* section;
  QPushButton* yes;
  QPushButton* no;
};

}  // namespace

Tcommunication_form::Tcommunication_form(Tadvsetup& hub)
    : QDialog(&hub, kSetupWindowFlags), hub_(hub), main_(ConfiguratorMain()) {
  setObjectName(QStringLiteral("communication_form"));
  resize(622, 336);
  Image1 = AddBackgroundPicture(*this, main_);
  comm_Pages = new QStackedWidget(this);
  comm_Pages->setObjectName(QStringLiteral("comm_Pages"));
  // The order of the next steps matters: the pages must exist before they are laid out, and both
  // the buttons and CommTimer must exist before wireHandlers connects them.
  buildPages();
  LayOutWizard(*this, comm_Pages);
  CommTimer = new QTimer(this);
  CommTimer->setObjectName(QStringLiteral("CommTimer"));
  // Seven seconds, counted while the welcome page is showing.
  CommTimer->setInterval(7000);
  wireHandlers();
  // Without a store there is nothing to fill the pages from. The dialog still exists, but Handle
  // then ignores its buttons.
  if (main_.FIniManager) FormCreate();
}

// Builds each page from the same few parts. The helpers take the member pointers by reference, so
// one call both creates the widgets and stores them in the members that wireHandlers, FormCreate
// and FormShow use later; a member missed here would be used there without a widget behind it.
void Tcommunication_form::buildPages() {
  QStackedWidget& pages = *comm_Pages;
  // Closes a question page with its section label and the two answers, YES being the page's first
  // button.
  const auto yesNo = [](WizardPage* page, const char* yes, const char* no, const char* section,
                        QLabel*& sectionLabel, QPushButton*& yesButton, QPushButton*& noButton) {
    page->AddStretch();
    sectionLabel = page->Section(section);
    yesButton = page->Button(yes);
    noButton = page->Button(no);
    page->SetFirstButton(yesButton);
  };
  const auto line = [](WizardPage* page, QLabel*& label, QLabel*& value, const char* labelName,
                       const char* valueName) {
    const WizardPage::Line l = page->ValueLine(labelName, valueName);
    label = l.label;
    value = l.value;
  };
  // A term line pairs a short term with its explanation; the explanation comes back in the same
  // value field that the other lines use.
  const auto term = [](WizardPage* page, QLabel*& label, QLabel*& text, const char* labelName, const char* textName) {
    const WizardPage::Line l = page->TermLine(labelName, textName);
    label = l.label;
    text = l.value;
  };
  // A report line shows one setting with its own change button, which wireHandlers links to the
  // question behind that setting.
  const auto report = [](WizardPage* page, QLabel*& label, QLabel*& value, QPushButton*& change,
                         const char* labelName, const char* valueName, const char* changeName) {
    const WizardPage::Line l = page->ValueLine(labelName, valueName, changeName);
    label = l.label;
    value = l.value;
    change = l.change;
  };
  const auto finishPage = [](WizardPage* page, const char* section, QLabel*& sectionLabel, const char* done,
                             QPushButton*& doneButton) {
    page->AddStretch();
    sectionLabel = page->Section(section);
    doneButton = page->Button(done);
    page->SetFirstButton(doneButton);
  };

  // GoTo selects pages by pointer, so the order in which they are built does not set the path
  // through the wizard. That path lies in wireHandlers alone, apart from the start page that
  // FormCreate chooses.
  welcome_page = new WizardPage(pages, "welcome_page");
  welcome_lbl1 = welcome_page->Heading("welcome_lbl1");
  welcome_lbl2 = welcome_page->Text("welcome_lbl2");
  welcome_page->AddStretch();
  welcome_next_btn = welcome_page->Button("welcome_next_btn", QStringLiteral(">>"));
  welcome_page->SetFirstButton(welcome_next_btn);

  server_configuration = new WizardPage(pages, "server_configuration");
  server_lbl1 = server_configuration->Heading("server_lbl1");
  server_lbl2 = server_configuration->Text("server_lbl2");
  current_serverIp = server_configuration->Value("current_serverIp");
  server_lbl3 = server_configuration->Text("server_lbl3");
  yesNo(server_configuration, "server_Y_btn", "server_N_btn", "server_section", server_section, server_Y_btn,
        server_N_btn);

  change_server_config = new WizardPage(pages, "change_server_config");
  change_server_lbl1 = change_server_config->Heading("change_server_lbl1");
  change_server_lbl2 = change_server_config->Text("change_server_lbl2");
  server_ip = change_server_config->Control<QLineEdit>("server_ip");
  change_server_config->AddStretch();
  change_server_section = change_server_config->Section("change_server_section");
  change_server_prv = change_server_config->Button("change_server_prv", QStringLiteral("<<"));
  change_server_next = change_server_config->Button("change_server_next", QStringLiteral(">>"));
  change_server_config->SetFirstButton(change_server_next);

  // This page and connection_mode_manual ask the same question from opposite sides; goToTypePage
  // picks the one that matches the stored Type.
  connection_mode_auto = new WizardPage(pages, "connection_mode_auto");
  auto_mode_lbl1 = connection_mode_auto->Heading("auto_mode_lbl1");
  line(connection_mode_auto, auto_mode_lbl2, curent_comm_mode, "auto_mode_lbl2", "curent_comm_mode");
  lbl_cnt_1 = connection_mode_auto->Text("lbl_cnt_1");
  term(connection_mode_auto, man_lbl, lbl_cnt_2, "man_lbl", "lbl_cnt_2");
  term(connection_mode_auto, auto_lbl, lbl_cnt_3, "auto_lbl", "lbl_cnt_3");
  auto_mode_lbl4 = connection_mode_auto->Text("auto_mode_lbl4");
  yesNo(connection_mode_auto, "auto_Y_btn", "auto_N_btn", "auto_section", auto_section, auto_Y_btn, auto_N_btn);

  // Twin of connection_type_http: the two share their explanations, and goToModePage picks one by
  // the stored Mode.
  connection_type_xjq = new WizardPage(pages, "connection_type_xjq");
  xjq_type_lbl1 = connection_type_xjq->Heading("xjq_type_lbl1");
  line(connection_type_xjq, xjq_type_lbl2, conn_xjq_lbl, "xjq_type_lbl2", "conn_xjq_lbl");
  lbl_xjq_type = connection_type_xjq->Text("lbl_xjq_type");
  term(connection_type_xjq, xjq_term_lbl, lbl_cnt_xjq, "xjq_term_lbl", "lbl_cnt_xjq");
  term(connection_type_xjq, web_term_lbl, lbl_cnt_web, "web_term_lbl", "lbl_cnt_web");
  xjq_type_lbl4 = connection_type_xjq->Text("xjq_type_lbl4");
  yesNo(connection_type_xjq, "xjq_Y_btn", "xjq_N_btn", "xjq_section", xjq_section, xjq_Y_btn, xjq_N_btn);

  proxy_configuration = new WizardPage(pages, "proxy_configuration");
  proxy_lbl1 = proxy_configuration->Heading("proxy_lbl1");
  line(proxy_configuration, proxy_lbl2, Current_Proxy_add, "proxy_lbl2", "Current_Proxy_add");
  line(proxy_configuration, proxy_lbl4, Current_Proxy_Port, "proxy_lbl4", "Current_Proxy_Port");
  proxy_lbl6 = proxy_configuration->Text("proxy_lbl6");
  yesNo(proxy_configuration, "proxy_Y_btn", "proxy_N_btn", "proxy_section", proxy_section, proxy_Y_btn,
        proxy_N_btn);

  change_proxy = new WizardPage(pages, "change_proxy");
  change_proxy_lbl1 = change_proxy->Heading("change_proxy_lbl1");
  change_proxy_lbl2 = change_proxy->Text("change_proxy_lbl2");
  proxy_server = change_proxy->Control<QLineEdit>("proxy_server");
  change_proxy_lbl3 = change_proxy->Text("change_proxy_lbl3");
  proxy_port = change_proxy->Control<QLineEdit>("proxy_port");
  MakeNumberEdit(proxy_port, 5);
  change_proxy->AddStretch();
  change_proxy_section = change_proxy->Section("change_proxy_section");
  change_proxy_prv = change_proxy->Button("change_proxy_prv", QStringLiteral("<<"));
  change_proxy_next = change_proxy->Button("change_proxy_next", QStringLiteral(">>"));
  change_proxy->SetFirstButton(change_proxy_next);

  // The report pages differ in the settings they list: two here, three on report_page_xjq and
  // RP_Http_NoProxyy, and on RP_http_proxy also the proxy address and port.
  report_page_auto = new WizardPage(pages, "report_page_auto");
  final_report_lbl1 = report_page_auto->Heading("final_report_lbl1");
  report(report_page_auto, final_report_lbl2, server_ip_auto, RP_auto_change_server, "final_report_lbl2",
         "server_ip_auto", "RP_auto_change_server");
  report(report_page_auto, final_report_lbl3, comm_mode_auto, RP_auto_change_mode, "final_report_lbl3",
         "comm_mode_auto", "RP_auto_change_mode");
  finishPage(report_page_auto, "report_auto_section", report_auto_section, "RP_auto_finish", RP_auto_finish);

  report_page_xjq = new WizardPage(pages, "report_page_xjq");
  rp_xjq_type_lbl1 = report_page_xjq->Heading("rp_xjq_type_lbl1");
  report(report_page_xjq, rp_xjq_type_lbl2, RP_server_lbl, Xjq_change_server, "rp_xjq_type_lbl2", "RP_server_lbl",
         "Xjq_change_server");
  report(report_page_xjq, rp_xjq_type_lbl3, RP_comm_mode, Xjq_change_type, "rp_xjq_type_lbl3", "RP_comm_mode",
         "Xjq_change_type");
  report(report_page_xjq, rp_xjq_type_lbl4, RP_con_type, Xjq_change_mode, "rp_xjq_type_lbl4", "RP_con_type",
         "Xjq_change_mode");
  finishPage(report_page_xjq, "report_xjq_section", report_xjq_section, "Xjq_finish", Xjq_finish);

  RP_Http_NoProxyy = new WizardPage(pages, "RP_Http_NoProxyy");
  final_http_nproxy_lbl1 = RP_Http_NoProxyy->Heading("final_http_nproxy_lbl1");
  report(RP_Http_NoProxyy, final_http_nproxy_lbl2, HttpN_Server_ip, Httpn_change_server, "final_http_nproxy_lbl2",
         "HttpN_Server_ip", "Httpn_change_server");
  report(RP_Http_NoProxyy, final_http_nproxy_lbl3, HttpN_mode, Httpn_change_type, "final_http_nproxy_lbl3",
         "HttpN_mode", "Httpn_change_type");
  report(RP_Http_NoProxyy, final_http_nproxy_lbl4, HttpN_type, Httpn_change_mode, "final_http_nproxy_lbl4",
         "HttpN_type", "Httpn_change_mode");
  finishPage(RP_Http_NoProxyy, "report_httpn_section", report_httpn_section, "Httpn_finish", Httpn_finish);

  connection_mode_manual = new WizardPage(pages, "connection_mode_manual");
  manual_lbl1 = connection_mode_manual->Heading("manual_lbl1");
  line(connection_mode_manual, lbl_dmn, manual_conn_mode, "lbl_dmn", "manual_conn_mode");
  lbl_cntm_1 = connection_mode_manual->Text("lbl_cntm_1");
  term(connection_mode_manual, man_lblm, lbl_cntm_2, "man_lblm", "lbl_cntm_2");
  term(connection_mode_manual, auto_lblm, lbl_cntm_3, "auto_lblm", "lbl_cntm_3");
  manual_lbl4 = connection_mode_manual->Text("manual_lbl4");
  yesNo(connection_mode_manual, "manual_Y_btn", "manual_N_btn", "manual_section", manual_section, manual_Y_btn,
        manual_N_btn);

  connection_type_http = new WizardPage(pages, "connection_type_http");
  http_mode_lbl1 = connection_type_http->Heading("http_mode_lbl1");
  line(connection_type_http, http_mode_lbl2, con_http_lbl, "http_mode_lbl2", "con_http_lbl");
  lbl_expl_type = connection_type_http->Text("lbl_expl_type");
  term(connection_type_http, xjq_term_lblh, lbl_xjq_expl, "xjq_term_lblh", "lbl_xjq_expl");
  term(connection_type_http, web_term_lblh, lbl_web_exp, "web_term_lblh", "lbl_web_exp");
  http_mode_lbl4 = connection_type_http->Text("http_mode_lbl4");
  yesNo(connection_type_http, "http_Y_btn", "http_N_btn", "http_section", http_section, http_Y_btn, http_N_btn);

  use_proxy = new WizardPage(pages, "use_proxy");
  use_proxy_lbl1 = use_proxy->Heading("use_proxy_lbl1");
  Label46 = use_proxy->Text("Label46");
  yesNo(use_proxy, "use_proxy_Y_btn", "use_proxy_N_btn", "use_proxy_section", use_proxy_section, use_proxy_Y_btn,
        use_proxy_N_btn);

  RP_http_proxy = new WizardPage(pages, "RP_http_proxy");
  Label58 = RP_http_proxy->Heading("Label58");
  report(RP_http_proxy, final_rp_lbl1, http_server_ip, http_change_server, "final_rp_lbl1", "http_server_ip",
         "http_change_server");
  report(RP_http_proxy, final_rp_lbl2, http_com_mode, http_change_type, "final_rp_lbl2", "http_com_mode",
         "http_change_type");
  report(RP_http_proxy, final_rp_lbl3, http_com_type, http_change_mode, "final_rp_lbl3", "http_com_type",
         "http_change_mode");
  report(RP_http_proxy, final_lbl_add_prx, http_server_add, http_change_proxy, "final_lbl_add_prx",
         "http_server_add", "http_change_proxy");
  // The port has no change button of its own, since http_change_proxy opens the page that edits
  // address and port together.
  line(RP_http_proxy, final_rp_lbl4, http_server_port, "final_rp_lbl4", "http_server_port");
  finishPage(RP_http_proxy, "report_http_section", report_http_section, "http_finish_btn", http_finish_btn);
}

// Holds the whole page flow. Each button gets a short handler that sets the flags its answer
// stands for, fills the labels of the next page where needed and then moves on. The flags reach
// the file only when a later SaveCommunication call asks for their keys.
void Tcommunication_form::wireHandlers() {
  // The work is copied into the connection, because the lambdas given here are gone once
  // wireHandlers returns. With this as context, Qt drops the connection when the dialog is
  // destroyed.
  const auto on = [this](QPushButton* button, auto work) {
    connect(button, &QPushButton::clicked, this, [this, work] { Handle(work); });
  };
  // The welcome page moves on by itself when it is left alone.
  connect(welcome_page, &WizardPage::shown, CommTimer, qOverload<>(&QTimer::start));
  // Leaving the page by any way ends the countdown, so it cannot pull the user back to the server
  // question later.
  connect(welcome_page, &WizardPage::hidden, CommTimer, &QTimer::stop);
  // Shared by the timer and the button. The timer repeats by default, so it is stopped here as
  // well as on hiding.
  const auto leaveWelcome = [this] {
    CommTimer->stop();
    GoTo(server_configuration);
  };
  connect(CommTimer, &QTimer::timeout, this, [this, leaveWelcome] { Handle(leaveWelcome); });
  on(welcome_next_btn, leaveWelcome);

  // YES keeps the server as stored. The reload brings in the file's current Type before
  // goToTypePage chooses by it.
  on(server_Y_btn, [this] {
    reloadStore();
    goToTypePage();
  });
  on(server_N_btn, [this] { GoTo(change_server_config); });
  on(change_server_prv, [this] { GoTo(server_configuration); });
  on(change_server_next, [this] { change_server_nextClick(); });

  // The next page is chosen by the Mode already in memory, so the save after it has no influence
  // on the choice. FAutomatic stays false until finish(true), so Type is written as 0 here.
  on(auto_Y_btn, [this] {
    goToModePage();
    SaveCommunication(kType);
  });
  // Staying automatic needs no further questions, so the answers shown so far are copied straight
  // to the short report.
  on(auto_N_btn, [this] {
    server_ip_auto->setText(current_serverIp->text());
    comm_mode_auto->setText(curent_comm_mode->text());
    GoTo(report_page_auto);
  });
  // The user leaves manual mode. Nothing is saved yet; Type becomes 1 when RP_auto_finish runs
  // finish(true).
  on(manual_Y_btn, [this] {
    server_ip_auto->setText(current_serverIp->text());
    comm_mode_auto->setText(ConfigText(342, FLanguage));
    GoTo(report_page_auto);
  });
  on(manual_N_btn, [this] {
    reloadStore();
    goToModePage();
  });

  on(xjq_Y_btn, [this] {
    FWeb = true;
    GoTo(use_proxy);
  });
  // The server line is taken from the reloaded store and not from the label on the server page, so
  // the report shows what the file holds.
  on(xjq_N_btn, [this] {
    reloadStore();
    RP_server_lbl->setText(fromSetting(main_.FIniManager->KRWBconfigHDW.wspIPadrsTalk));
    RP_comm_mode->setText(ConfigText(341, FLanguage));
    RP_con_type->setText(QStringLiteral("XJQ"));
    GoTo(report_page_xjq);
  });
  on(http_Y_btn, [this] { GoTo(report_page_xjq); });
  on(http_N_btn, [this] {
    FWeb = true;
    GoTo(use_proxy);
  });

  // FProxy decides USE_PROXY in the file, and the answer also picks the report: with a proxy the
  // address and port are confirmed first, without one they are left out.
  on(use_proxy_Y_btn, [this] {
    FProxy = true;
    GoTo(proxy_configuration);
  });
  on(use_proxy_N_btn, [this] {
    FProxy = false;
    GoTo(RP_Http_NoProxyy);
  });
  // Confirming takes over the address and port as shown. SaveCommunication reads these two fields
  // and not the labels.
  on(proxy_Y_btn, [this] {
    FWizardProxyAddress = Current_Proxy_add->text();
    FWizardProxyPort = Current_Proxy_Port->text();
    GoTo(RP_http_proxy);
  });
  on(proxy_N_btn, [this] { GoTo(change_proxy); });
  on(change_proxy_prv, [this] { GoTo(proxy_configuration); });
  on(change_proxy_next, [this] { change_proxy_nextClick(); });

  // The four reports share one handler that remembers where to return. The page is copied by an
  // init-capture, since a structured binding cannot be captured by name before C++20.
  for (auto [button, page] : {std::pair{RP_auto_change_server, report_page_auto},
                              std::pair{Xjq_change_server, report_page_xjq},
                              std::pair{Httpn_change_server, RP_Http_NoProxyy},
                              std::pair{http_change_server, RP_http_proxy}})
    on(button, [this, page = page] { changeServerFrom(page); });

  // Goes straight to this page, whatever Mode the store holds.
  on(RP_auto_change_mode, [this] { GoTo(connection_type_xjq); });
  on(Xjq_change_type, [this] {
    comm_mode_auto->setText(ConfigText(342, FLanguage));
    GoTo(report_page_auto);
  });
  on(Xjq_change_mode, [this] {
    FWeb = true;
    conn_xjq_lbl->setText(QStringLiteral("xjq"));
    GoTo(use_proxy);
  });
  on(Httpn_change_type, [this] { GoTo(report_page_auto); });
  on(http_change_type, [this] {
    GoTo(report_page_auto);
    comm_mode_auto->setText(ConfigText(342, FLanguage));
  });
  // Turning away from the web type clears FWeb, so that finishing from the next report writes mode
  // 0.
  for (QPushButton* button : {Httpn_change_mode, http_change_mode})
    on(button, [this] {
      FWeb = false;
      GoTo(report_page_xjq);
    });
  on(http_change_proxy, [this] {
    GoTo(change_proxy);
    // Back leads to the proxy question, not to the report this page was opened from.
    change_proxy_prv->setEnabled(false);
  });

  on(RP_auto_finish, [this] { finish(true); });
  // These three finish without touching FAutomatic, which leaves Type at 0 unless it was set
  // before.
  for (QPushButton* button : {Xjq_finish, Httpn_finish, http_finish_btn}) on(button, [this] { finish(false); });
}

// Common guard of the button and timer handlers. They use FIniManager without testing it, so the
// test here must come first. Exceptions end here as a message, because Qt does not support letting
// them pass out of a slot.
void Tcommunication_form::Handle(const std::function<void()>& work) {
  if (!main_.FIniManager) return;
  try {
    work();
  } catch (const std::exception& e) {
    main_.DisplayMessageBox_(1, QString(), 1, fromSetting(e.what()));
  }
}

void Tcommunication_form::GoTo(WizardPage* page) { comm_Pages->setCurrentWidget(page); }

// When the file is missing the values already in memory stay in use instead of being loaded anew.
void Tcommunication_form::reloadStore() {
  if (QFileInfo(QString::fromStdString(main_.FIniManager->ConfigPath)).isFile()) main_.FIniManager->Load();
}

// Any Type other than 0 counts as automatic.
void Tcommunication_form::goToTypePage() {
  GoTo(main_.FIniManager->COMMUNICATION.Type != 0 ? connection_mode_auto : connection_mode_manual);
}

// Any Mode other than 0 leads to the http page, 0 to the xjq page.
void Tcommunication_form::goToModePage() {
  GoTo(main_.FIniManager->COMMUNICATION.Mode != 0 ? connection_type_http : connection_type_xjq);
}

void Tcommunication_form::changeServerFrom(WizardPage* report) {
  // change_server_nextClick goes back to this page instead of on to the type question.
  FReturnPage = report;
  GoTo(change_server_config);
  // Back from here would lose the way to the report.
  change_server_prv->setEnabled(false);
}

// The same address appears on five pages and in the edit field; setting them together keeps the
// reports in step with the question page.
void Tcommunication_form::showStoredServer() {
  const QString server = fromSetting(main_.FIniManager->KRWBconfigHDW.wspIPadrsTalk);
  for (QLabel* field : {current_serverIp, server_ip_auto, HttpN_Server_ip, http_server_ip, RP_server_lbl})
    field->setText(server);
  server_ip->setText(server);
}

void Tcommunication_form::change_server_nextClick() {
  // Spaces alone count as empty. The trimming serves this test only; the text is saved as typed.
  if (server_ip->text().trimmed().isEmpty()) {
    main_.DisplayMessageBox(1, ConfigText(385, FLanguage), 1);
    return;
  }
  // After a failed save the labels keep the old address, and the wizard moves on all the same, the
  // message having been shown by SaveCommunication.
  if (SaveCommunication(kServer)) {
    reloadStore();
    showStoredServer();
  }
  if (FReturnPage) {
    GoTo(FReturnPage);
    // Used once. Left set, it would send a later pass through the normal path to this report as
    // well.
    FReturnPage = nullptr;
  } else {
    goToTypePage();
  }
}

void Tcommunication_form::change_proxy_nextClick() {
  const QString port = proxy_port->text().trimmed();
  // Stays empty when both fields pass. The checks run in order and the first failure gives the
  // message: a missing address, a missing port, then a port outside 1 to 65535, so 65535 passes
  // while 0 and 70000 are refused.
  QString refusal;
  if (proxy_server->text().trimmed().isEmpty()) refusal = ConfigText(386, FLanguage);
  else if (port.isEmpty()) refusal = ConfigText(387, FLanguage);
  else if (const std::optional<int> value = EditNumber(proxy_port); !value || *value < 1 || *value > 65535)
    refusal = RangeMessage(144, 402, FLanguage);
  if (!refusal.isEmpty()) {
    main_.DisplayMessageBox(1, refusal, 1);
    return;
  }
  // Must come before the save, which takes the proxy from these two fields and not from the edits.
  FWizardProxyAddress = proxy_server->text();
  FWizardProxyPort = proxy_port->text();
  if (SaveCommunication(kProxy)) {
    reloadStore();
    const auto& tunnel = main_.FIniManager->FERROLINKTUNNEL;
    // The labels are filled from the reloaded store, so report and question page show what was
    // really written. If the save fails they keep their former text.
    http_server_add->setText(fromSetting(tunnel.PROXY_ADDR));
    Current_Proxy_add->setText(http_server_add->text());
    http_server_port->setText(QString::number(tunnel.PROXY_PORT));
    Current_Proxy_Port->setText(http_server_port->text());
  }
  GoTo(RP_http_proxy);
}

void Tcommunication_form::finish(bool automatic) {
  // Only ever set here, never cleared; FormCreate puts it back to false. It must precede the save,
  // which turns it into Type 1.
  if (automatic) FAutomatic = true;
  SaveCommunication(kAll);
  accept();
}

// Writes the groups of settings named by the bits in keys and returns true only once the commit
// has gone through. Every failure shows a message and returns false, so callers need no message of
// their own. FIniManager is used for the path alone and keeps its old values until it is loaded
// again.
bool Tcommunication_form::SaveCommunication(int keys) {
  const std::string path = main_.FIniManager->ConfigPath;
  if (!QFileInfo(QString::fromStdString(path)).isFile()) {
    main_.DisplayMessageBox(1, ConfigText(373, FLanguage), 1);
    return false;
  }
  // Parsed up front but required only when the proxy keys are asked for. " 8080 " gives 8080,
  // while "80a" or an empty text gives no value.
  const std::optional<int> port = [&]() -> std::optional<int> {
    bool ok = false;
    const int value = FWizardProxyPort.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
  }();
  try {
    // A port that is not a number stops the save before its first write.
    if ((keys & kProxy) && !port) throw std::invalid_argument("the proxy port is not a number");
    platform::Profile file(path);
    platform::ProfileEdit ini(file);  // one write with every change
    if (keys & kServer) ini.writeString("KRWBconfigHDW", "wspIPadrsTalk", toSetting(server_ip->text()));
    if (keys & kType) ini.writeInteger("COMMUNICATION", "Type", FAutomatic ? 1 : 0);
    if (keys & kModeAndProxyUse) {
      ini.writeInteger("COMMUNICATION", "mode", FWeb ? 1 : 0);
      ini.writeInteger("FERROLINKTUNNEL", "USE_PROXY", FProxy ? 1 : 0);
    }
    if (keys & kProxy) {
      ini.writeString("FERROLINKTUNNEL", "PROXY_ADDR", toSetting(FWizardProxyAddress));
      // The port is known to be present here, because the check before the file was opened throws
      // without it.
      ini.writeInteger("FERROLINKTUNNEL", "PROXY_PORT", *port);
    }
    ini.commit();
    return true;
  } catch (const std::exception&) {
    main_.DisplayMessageBox(1, ConfigText(296, FLanguage), 1);
    return false;
  }
}

// Loads the store and puts the wizard back to its starting state: welcome page, flags cleared,
// each value label filled from the store or from a built-in default. The defaults go to the screen
// only; the file gets them if a later save includes those keys.
void Tcommunication_form::FormCreate() {
  FLanguage = main_.FLanguage;
  try {
    main_.FIniManager->Load();
    CommTimer->stop();
    FAutomatic = FWeb = FProxy = false;
    FReturnPage = nullptr;
    GoTo(welcome_page);

    const TIniManager& store = *main_.FIniManager;
    const std::string& stored = store.KRWBconfigHDW.wspIPadrsTalk;
    // An empty stored address shows the built-in one, also in the edit field, so it becomes the
    // user's starting text.
    const QString server = fromSetting(stored.empty() ? builtins::ServerAddress : stored);
    for (QLabel* field : {current_serverIp, server_ip_auto, HttpN_Server_ip, http_server_ip, RP_server_lbl})
      field->setText(server);
    server_ip->setText(server);

    const auto& tunnel = store.FERROLINKTUNNEL;
    const bool noProxy = tunnel.PROXY_ADDR.empty();
    const QString address = fromSetting(noProxy ? builtins::ProxyAddress : tunnel.PROXY_ADDR);
    // The port follows the address: with no stored address the default port is shown too, even if
    // the store holds a different one such as 3128.
    const QString port = noProxy ? QStringLiteral("8080") : QString::number(tunnel.PROXY_PORT);
    for (QLabel* field : {Current_Proxy_add, http_server_add}) field->setText(address);
    proxy_server->setText(address);
    for (QLabel* field : {Current_Proxy_Port, http_server_port}) field->setText(port);
    proxy_port->setText(port);
    // Preset from the labels, so a save of the proxy keys has an address and a port even when the
    // user never opened the proxy pages.
    FWizardProxyAddress = Current_Proxy_add->text();
    FWizardProxyPort = Current_Proxy_Port->text();

    const QString manual = ConfigText(341, FLanguage);
    const QString automatic = ConfigText(342, FLanguage);
    // Both are fixed texts, since goToTypePage opens each of these pages only for the Type its
    // label names.
    manual_conn_mode->setText(manual);
    curent_comm_mode->setText(automatic);
    conn_xjq_lbl->setText(QStringLiteral("xjq"));
    for (QLabel* field : {http_com_type, con_http_lbl, HttpN_type}) field->setText(QStringLiteral("Web"));
    for (QLabel* field : {http_com_mode, HttpN_mode, RP_comm_mode}) field->setText(manual);
    RP_con_type->setText(QStringLiteral("XJQ"));
  } catch (const std::exception& e) {
    // The failure is recorded here and in the hub, so that code outside the constructor can tell
    // the wizard was not filled completely.
    FCreateFailed = true;
    hub_.FCommFailed = true;
    main_.DisplayMessageBox_(1, ConfigText(299, FLanguage) + ConfigText(252, FLanguage), 1,
                             fromSetting(e.what()));
  }
}

void Tcommunication_form::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, for instance when a minimized window is
  // restored; the captions need no new setting then.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void Tcommunication_form::FormShow() {
  // Read again at each show, so a language changed since the dialog was built reaches the
  // captions.
  FLanguage = main_.FLanguage;
  const int l = FLanguage;
  setWindowTitle(ConfigText(93, l));
  // Takes labels and buttons alike as QWidget, so that all controls sharing a text are set by one
  // call and cannot drift apart.
  const auto set = [](std::initializer_list<QWidget*> controls, const QString& text) {
    for (QWidget* control : controls) SetCaption(control, text);
  };
  const auto t = [l](int id) { return ConfigText(id, l); };
  set({welcome_lbl1}, t(6));
  set({welcome_lbl2}, t(94));
  set({server_lbl1, change_server_lbl1}, t(95));
  set({server_lbl2}, t(96));
  set({server_lbl3}, t(97));
  set({change_server_lbl2}, t(98));
  set({auto_mode_lbl1, manual_lbl1}, t(103));
  set({auto_mode_lbl2, xjq_type_lbl2, http_mode_lbl2, lbl_dmn}, t(100));
  set({auto_mode_lbl4}, t(102));
  set({manual_lbl4}, t(122));
  set({xjq_type_lbl1}, t(99));
  set({http_mode_lbl1}, t(119));
  set({xjq_type_lbl4}, t(106));
  set({http_mode_lbl4}, t(124));
  set({proxy_lbl1, use_proxy_lbl1}, t(107));
  set({proxy_lbl2}, t(108));
  set({proxy_lbl4}, t(358));
  set({proxy_lbl6}, t(111));
  set({change_proxy_lbl1}, t(112));
  set({change_proxy_lbl2}, t(109));
  set({change_proxy_lbl3}, t(110));
  set({Label46}, t(125));
  set({final_report_lbl1, rp_xjq_type_lbl1, final_http_nproxy_lbl1, Label58}, t(86));
  set({final_report_lbl2, rp_xjq_type_lbl2, final_http_nproxy_lbl2, final_rp_lbl1}, t(113));
  set({final_report_lbl3, rp_xjq_type_lbl3, final_http_nproxy_lbl3, final_rp_lbl2}, t(114));
  set({rp_xjq_type_lbl4, final_http_nproxy_lbl4, final_rp_lbl3}, t(117));
  set({final_rp_lbl4}, t(358));
  set({final_lbl_add_prx}, t(126));
  set({server_Y_btn, auto_Y_btn, xjq_Y_btn, proxy_Y_btn, manual_Y_btn, http_Y_btn, use_proxy_Y_btn}, t(14));
  set({server_N_btn, auto_N_btn, xjq_N_btn, proxy_N_btn, manual_N_btn, http_N_btn, use_proxy_N_btn}, t(15));
  set({RP_auto_change_server, RP_auto_change_mode, Xjq_change_server, Xjq_change_type, Xjq_change_mode,
       Httpn_change_server, Httpn_change_type, Httpn_change_mode, http_change_server, http_change_type,
       http_change_mode, http_change_proxy},
      t(90));
  set({RP_auto_finish, Xjq_finish, Httpn_finish, http_finish_btn}, t(52));
  set({lbl_cnt_1, lbl_cntm_1}, t(343));
  set({lbl_cnt_2, lbl_cntm_2}, t(344));
  set({lbl_cnt_3, lbl_cntm_3}, t(345));
  set({man_lbl, man_lblm}, t(341) + QLatin1Char(':'));
  set({auto_lbl, auto_lblm}, t(342) + QLatin1Char(':'));
  set({lbl_xjq_type, lbl_expl_type}, t(353));
  // Each explanation is one sentence in two texts.
  const auto sentence = [&t](int first, int second) {
    // A space is added only when neither text brings one at the join: "one" and "two" give "one
    // two", and so do "one " and "two".
    const QString a = t(first);
    const QString b = t(second);
    return a.endsWith(QLatin1Char(' ')) || b.startsWith(QLatin1Char(' ')) ? a + b : a + QLatin1Char(' ') + b;
  };
  set({lbl_cnt_xjq, lbl_xjq_expl}, sentence(354, 355));
  set({lbl_cnt_web, lbl_web_exp}, sentence(356, 357));
  set({xjq_term_lbl, xjq_term_lblh}, QStringLiteral("XJQ:"));
  set({web_term_lbl, web_term_lblh}, QStringLiteral("Web:"));
  set({server_section, change_server_section}, t(363));
  set({auto_section, manual_section}, t(364));
  set({xjq_section, http_section}, t(365));
  set({proxy_section, change_proxy_section, use_proxy_section}, t(366));
  set({report_auto_section, report_xjq_section, report_httpn_section, report_http_section}, t(367));
}
