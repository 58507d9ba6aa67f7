/*
 * Builds the three-page setup dialog, fills it from the settings store and greys out fields the
 * chosen connection does not use. The constructor makes the controls and connects them, then
 * FormCreate loads the store and lists the skins. At each showing by the program, FormShow refills
 * the controls through SetAdvSetupdata, which finally records their values in shown_ for later
 * comparison. While filling_ is set, the enabling rules do nothing; they run once when the filling
 * is done.
 */
#include "configurator/typicalsetup.h"

#include "configurator/builtins.h"
#include "configurator/configtexts.h"
#include "configurator/mainwindow.h"
#include "configurator/setupwindow.h"
#include "foundation/texts.h"
#include "platform/registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The accented letters are single code page bytes, so the names go through fromSetting before
// display. "Fran\xE7" is a literal of its own because a hex escape takes in all hex digits that
// follow, and the "a" of "ais" is one.
const char* const kLanguageNames[] = {"English", "Italiano", "Espa\xF1ol", "Fran\xE7" "ais", "Arabic"};

}  // namespace

Ttypical_config::Ttypical_config(TClient_Configuator& owner)
    : QDialog(&owner, kSetupWindowFlags), main_(owner) {
  setObjectName(QStringLiteral("typical_config"));
  Image1 = AddBackgroundPicture(*this, main_);

  main = named<QTabWidget>(this, "main");
  // The pages are made without a parent; addTab gives them to the tab widget.
  CommTabSheet = named<QWidget>(nullptr, "CommTabSheet");
  TabSheet1 = named<QWidget>(nullptr, "TabSheet1");
  TabSheet5 = named<QWidget>(nullptr, "TabSheet5");
  // These captions hold until setCaptions below replaces them in the window's language.
  main->addTab(CommTabSheet, ConfigText(133, 0));
  main->addTab(TabSheet1, ConfigText(134, 0));
  main->addTab(TabSheet5, QStringLiteral("Skin"));
  buildCommunicationTab(CommTabSheet);
  buildInterfaceTab(TabSheet1);
  buildSkinTab(TabSheet5);

  const SetupButtons buttons = LayOutSetupWindow(*this, main, "tS_ok_btn");
  tS_ok_btn = buttons.ok;
  adv_ok = buttons.adv_ok;
  adv_cancel = buttons.adv_cancel;
  adv_reset = buttons.adv_reset;
  // In the language it will show, so that the window takes the size its texts ask.
  FLanguage = main_.FLanguage;
  setCaptions();

  // The handlers reach controls on different pages, so they are connected once all pages are
  // built, and before the first filling, which depends on them.
  wireHandlers();
  FormCreate();
}

void Ttypical_config::buildCommunicationTab(QWidget* tab) {
  comm_con_Gpbox = named<QGroupBox>(tab, "comm_con_Gpbox");
  // Both radio buttons have the same parent, so Qt unchecks one when the other is checked.
  Comm_Autobtn = named<QRadioButton>(comm_con_Gpbox, "Comm_Autobtn");
  Comm_Manualbtn = named<QRadioButton>(comm_con_Gpbox, "Comm_Manualbtn");
  Label1 = named<QLabel>(comm_con_Gpbox, "Label1");
  ServerAdd_edit = named<QLineEdit>(comm_con_Gpbox, "ServerAdd_edit");
  dgramtunnel_alert = named<QLabel>(tab, "dgramtunnel_alert");
  dgramtunnel_alert->setWordWrap(true);
  dgramtunnel_alert->setStyleSheet(QStringLiteral("color: #C00000; font-weight: bold;"));
  // Stays hidden until SetAdvSetupdata finds the tunnel setting on.
  dgramtunnel_alert->hide();
  auto* connection = new QGridLayout(comm_con_Gpbox);
  connection->addWidget(Comm_Autobtn, 0, 0);
  connection->addWidget(Comm_Manualbtn, 0, 1);
  connection->addWidget(Label1, 1, 0);
  connection->addWidget(ServerAdd_edit, 1, 1);
  connection->setColumnStretch(1, 1);

  // Each edit sits beside its label, which follows its enabling.
  const auto row = [this](QGridLayout* grid, int r, QWidget* parent, QLabel*& label, const char* labelName,
                          QLineEdit*& edit, const char* editName) {
    // The label and edit parameters are references to the dialog's members, which are assigned
    // here.
    label = named<QLabel>(parent, labelName);
    edit = named<QLineEdit>(parent, editName);
    label->setBuddy(edit);
    // setFieldEnabled searches these pairs to grey a label together with its edit.
    fieldLabels_.emplace_back(label, edit);
    grid->addWidget(label, r, 0);
    grid->addWidget(edit, r, 1);
  };

  comm_XJQ_gpBox = named<QGroupBox>(tab, "comm_XJQ_gpBox");
  XJQ_use_chkBox = named<QCheckBox>(comm_XJQ_gpBox, "XJQ_use_chkBox");
  auto* xjq = new QGridLayout(comm_XJQ_gpBox);
  xjq->addWidget(XJQ_use_chkBox, 0, 0, 1, 2);
  row(xjq, 1, comm_XJQ_gpBox, talk_port_caption, "talk_port_caption", XJQ_severPort, "XJQ_severPort");
  row(xjq, 2, comm_XJQ_gpBox, sertimeout_lbl, "sertimeout_lbl", Server_Timeout, "Server_Timeout");
  row(xjq, 3, comm_XJQ_gpBox, pingtimeout_lbl, "pingtimeout_lbl", ping_timeout, "ping_timeout");
  xjq->setRowStretch(4, 1);
  // The edits exist only after the row calls above. Five characters are enough for the highest
  // port, 65535; the timeouts have no length limit.
  MakeNumberEdit(XJQ_severPort, 5);
  MakeNumberEdit(Server_Timeout);
  MakeNumberEdit(ping_timeout);

  Comm_HTTP_grpBox = named<QGroupBox>(tab, "Comm_HTTP_grpBox");
  HTTP_use_ChkBox = named<QCheckBox>(Comm_HTTP_grpBox, "HTTP_use_ChkBox");
  useProxy_chkBox = named<QCheckBox>(Comm_HTTP_grpBox, "useProxy_chkBox");
  use_Auth_ChkBox = named<QCheckBox>(Comm_HTTP_grpBox, "use_Auth_ChkBox");
  // UpdateEnabling turns it on once the proxy is in use.
  use_Auth_ChkBox->setEnabled(false);
  auto* web = new QGridLayout(Comm_HTTP_grpBox);
  web->addWidget(HTTP_use_ChkBox, 0, 0, 1, 2);
  row(web, 1, Comm_HTTP_grpBox, http_serport_lbl, "http_serport_lbl", HTTP_Serverport, "HTTP_Serverport");
  web->addWidget(useProxy_chkBox, 2, 0, 1, 2);
  row(web, 3, Comm_HTTP_grpBox, HTTP_ProxyAdd_lbl, "HTTP_ProxyAdd_lbl", proxyAdd_edt, "proxyAdd_edt");
  row(web, 4, Comm_HTTP_grpBox, HTTP_proxyport_lbl, "HTTP_proxyport_lbl", Proxyport_edt, "Proxyport_edt");
  web->addWidget(use_Auth_ChkBox, 5, 0, 1, 2);
  row(web, 6, Comm_HTTP_grpBox, user_lbl, "user_lbl", user_edtBox, "user_edtBox");
  row(web, 7, Comm_HTTP_grpBox, pass_lbl, "pass_lbl", pass_edtBox, "pass_edtBox");
  MakeNumberEdit(HTTP_Serverport, 5);
  MakeNumberEdit(Proxyport_edt, 5);
  MakeNameEdit(proxyAdd_edt);
  MakeNameEdit(user_edtBox);
  pass_edtBox->setEchoMode(QLineEdit::Password);

  auto* modes = new QHBoxLayout;
  // Each group as wide as its fields ask, so neither is squeezed for the other.
  modes->addWidget(comm_XJQ_gpBox);
  modes->addWidget(Comm_HTTP_grpBox);
  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(comm_con_Gpbox);
  // The stretch gives spare height to the two mode groups, so the connection group and the alert
  // keep their own height.
  layout->addLayout(modes, 1);
  layout->addWidget(dgramtunnel_alert);
}

void Ttypical_config::buildInterfaceTab(QWidget* tab) {
  GroupBox2 = named<QGroupBox>(tab, "GroupBox2");
  auto* grid = new QGridLayout(GroupBox2);
  int r = 0;
  // Puts one caption and its field on the next grid row. The counter r is captured by reference
  // and moves on with each call.
  const auto line = [&](QLabel*& label, const char* labelName, QWidget* field) {
    label = named<QLabel>(GroupBox2, labelName);
    label->setBuddy(field);
    grid->addWidget(label, r, 0);
    grid->addWidget(field, r, 1, Qt::AlignLeft);
    ++r;
  };
  // Fields are created in the order of their rows, because Qt's Tab key follows the order of
  // creation by default.
  App_Mode = named<QComboBox>(GroupBox2, "App_Mode");
  Pass_Client = named<QCheckBox>(GroupBox2, "Pass_Client");
  App_Lang = named<QComboBox>(GroupBox2, "App_Lang");
  menu_chk = named<QCheckBox>(GroupBox2, "menu_chk");
  ECHO_CB = named<QComboBox>(GroupBox2, "ECHO_CB");
  client_update_check = named<QCheckBox>(GroupBox2, "client_update_check");
  bg_chk = named<QCheckBox>(GroupBox2, "bg_chk");
  blank_chk = named<QCheckBox>(GroupBox2, "blank_chk");
  ss_stretch_chk = named<QCheckBox>(GroupBox2, "ss_stretch_chk");
  // The lists are still empty here, so a minimum of 14 characters gives them a usable width.
  for (QComboBox* list : {App_Mode, App_Lang, ECHO_CB}) list->setMinimumContentsLength(14);
  line(app_mode_caption, "app_mode_caption", App_Mode);
  line(pass_client_caption, "pass_client_caption", Pass_Client);
  line(lang_interface_caption, "lang_interface_caption", App_Lang);
  line(main_app_caption, "main_app_caption", menu_chk);
  line(echo_label, "echo_label", ECHO_CB);
  line(client_update_caption, "client_update_caption", client_update_check);
  line(bg_chk_caption, "bg_chk_caption", bg_chk);
  line(blank_chk_caption, "blank_chk_caption", blank_chk);
  line(ss_stretch_chk_caption, "ss_stretch_chk_caption", ss_stretch_chk);
  grid->setColumnStretch(1, 1);
  // After the nine lines r is 9, the first free row, and its stretch pushes the lines to the top.
  grid->setRowStretch(r, 1);
  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(GroupBox2);
}

void Ttypical_config::buildSkinTab(QWidget* tab) {
  skin_GB = named<QGroupBox>(tab, "skin_GB");
  skin_caption = named<QLabel>(skin_GB, "skin_caption");
  skin = named<QComboBox>(skin_GB, "skin");
  skin->setMinimumContentsLength(20);
  skin_caption->setBuddy(skin);
  no_skinpath_lbl = named<QLabel>(skin_GB, "no_skinpath_lbl");
  no_skinpath_lbl->setWordWrap(true);
  // FormCreate shows this label when no skin is found.
  no_skinpath_lbl->hide();
  auto* grid = new QGridLayout(skin_GB);
  grid->addWidget(skin_caption, 0, 0);
  grid->addWidget(skin, 0, 1, Qt::AlignLeft);
  grid->addWidget(no_skinpath_lbl, 1, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(2, 1);
  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(skin_GB);
}

void Ttypical_config::wireHandlers() {
  // A change the program makes runs the same rules as a click: the filling
  // relies on it.
  const auto rules = [this](bool) {
    // Exceptions must not pass through Qt's event handling, so they are caught here and shown as a
    // message.
    try {
      UpdateEnabling();
    } catch (const std::exception& e) {
      handlerFailed(e);
    }
  };
  connect(Comm_Autobtn, &QRadioButton::toggled, this, rules);
  connect(Comm_Manualbtn, &QRadioButton::toggled, this, rules);
  // The two mode boxes are a pair: one of them is always checked.
  connect(XJQ_use_chkBox, &QCheckBox::toggled, this, [this, rules](bool checked) {
    // setChecked emits toggled only on a change, which ends the exchange: checking this box
    // unchecks the other, whose handler then finds the two already different and goes no further.
    if (HTTP_use_ChkBox->isChecked() == checked) HTTP_use_ChkBox->setChecked(!checked);
    rules(checked);
  });
  connect(HTTP_use_ChkBox, &QCheckBox::toggled, this, [this, rules](bool checked) {
    if (XJQ_use_chkBox->isChecked() == checked) XJQ_use_chkBox->setChecked(!checked);
    rules(checked);
  });
  connect(useProxy_chkBox, &QCheckBox::toggled, this, rules);
  connect(use_Auth_ChkBox, &QCheckBox::toggled, this, rules);
  connect(Pass_Client, &QCheckBox::toggled, this, [this](bool) {
    try {
      // Refilling clears the list and with it the choice, so the first role is chosen anew. During
      // a filling, SetAdvSetupdata sets the stored role afterwards.
      FillRoles(Pass_Client->isChecked());
      App_Mode->setCurrentIndex(0);
    } catch (const std::exception& e) {
      handlerFailed(e);
    }
  });

  connect(adv_ok, &QPushButton::clicked, this, [this] { ApplyTypical(); });
  connect(tS_ok_btn, &QPushButton::clicked, this, &Ttypical_config::tS_ok_btnClick);
  // Cancel closes the dialog without writing; the next showing fills the controls from the store
  // again.
  connect(adv_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(adv_reset, &QPushButton::clicked, this, &Ttypical_config::adv_resetClick);
}

void Ttypical_config::FormCreate() {
  try {
    // Equals the number of entries in kLanguageNames.
    FLanguageCount = 5;
    FApplyFailed = false;
    main->setCurrentWidget(CommTabSheet);
    // The store is read afresh before the window is first filled.
    if (main_.FIniManager) main_.FIniManager->Load();
    // The skins laid beside the program, else those of the media client's
    // data folder, where the client and the interface options find them.
    bool folderFound = false;
    for (const QString& folder : {QString::fromStdString(main_.ProgramFolder()) + QStringLiteral("med/"), SkinFolder()}) {
      if (!QDir(folder).exists()) continue;
      folderFound = true;
      // ListSkins empties the list first, so a folder without sub-folders leaves it empty and the
      // next folder is tried.
      ListSkins(folder);
      if (skin->count() > 0) break;
    }
    if (skin->count() == 0) {
      // Text 82 is for a folder that exists but gave no skin, text 81 for no folder at all.
      no_skinpath_lbl->setText(ConfigText(folderFound ? 82 : 81, FLanguage));
      no_skinpath_lbl->show();
    }
    App_Lang->clear();
    // The position in this list is the stored language index, so the order of the names matters.
    for (const char* name : kLanguageNames) App_Lang->addItem(fromSetting(name));
  } catch (const std::exception& e) {
    // The constructor still completes after a failure; the flag tells the main window about it.
    main_.FTypicalFailed = true;
    main_.DisplayMessageBox_(1, ConfigText(299, FLanguage) + ConfigText(252, FLanguage), 1,
                             fromSetting(e.what()));
  }
}

void Ttypical_config::ListSkins(const QString& folder) {
  try {
    // Cleared before reading, so a failure leaves an empty list and not the skins of another
    // folder.
    skin->clear();
    skin->addItems(ListSkinFolders(folder));
  } catch (const std::exception&) {
    main_.DisplayMessageBox(1, ConfigText(323, FLanguage), 1);
  }
}

void Ttypical_config::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored. Refilling then would throw away what the user has typed.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void Ttypical_config::FormShow() {
  // Without a store there is nothing to fill from, and the controls keep their state.
  if (!main_.FIniManager) return;
  FLanguage = main_.FLanguage;
  namespace registry = platform::registry;
  // When the key does not exist, the update box keeps its present enabling. SetAdvSetupdata reads
  // that enabling, so this has to come first.
  if (registry::keyExists(registry::kQuorvaneKey)) {
    const bool updates = registry::valueExists(registry::kQuorvaneKey, "AutoGet");
    client_update_check->setEnabled(updates);
    client_update_caption->setEnabled(updates);
  }
  // The first entry depends on the language, so the list is made again at each showing, before
  // SetAdvSetupdata selects in it by index.
  ECHO_CB->clear();
  ECHO_CB->addItems({ConfigText(396, FLanguage), QStringLiteral("XJQ"), QStringLiteral("Microsoft")});
  SetAdvSetupdata();
  setCaptions();
}

void Ttypical_config::setCaptions() {
  const int l = FLanguage;
  setWindowTitle(ConfigText(132, l));
  main->setTabText(main->indexOf(CommTabSheet), ConfigText(133, l));
  main->setTabText(main->indexOf(TabSheet1), ConfigText(134, l));
  main->setTabText(main->indexOf(TabSheet5), ConfigText(135, l));
  // Pairs each control with the number of its text. Controls with the same caption share a number,
  // as the two port labels do with 140 and the two mode boxes with 149.
  const std::pair<QWidget*, int> captions[] = {
      {comm_con_Gpbox, 136}, {comm_XJQ_gpBox, 137},  {Comm_HTTP_grpBox, 138},   {GroupBox2, 150},
      {skin_GB, 160},        {Label1, 139},          {talk_port_caption, 140},  {http_serport_lbl, 140},
      {sertimeout_lbl, 141}, {pingtimeout_lbl, 142}, {HTTP_ProxyAdd_lbl, 143},  {HTTP_proxyport_lbl, 144},
      {use_Auth_ChkBox, 145}, {user_lbl, 146},       {pass_lbl, 147},           {useProxy_chkBox, 148},
      {XJQ_use_chkBox, 149}, {HTTP_use_ChkBox, 149}, {app_mode_caption, 151},   {lang_interface_caption, 152},
      {pass_client_caption, 154}, {main_app_caption, 155}, {echo_label, 395},   {skin_caption, 161},
      {adv_ok, 157},         {adv_cancel, 158},      {adv_reset, 159},          {Comm_Autobtn, 342},
      {Comm_Manualbtn, 341}, {client_update_caption, 392}, {dgramtunnel_alert, 401}, {bg_chk_caption, 403},
      {blank_chk_caption, 404}, {ss_stretch_chk_caption, 405},
  };
  // Some texts end in a blank meant to part them from a value drawn beside.
  for (const auto& [control, id] : captions) SetCaption(control, ConfigText(id, l).trimmed());
}

void Ttypical_config::FillRoles(bool withPassive) {
  // A language without a column in the table falls back to column 0.
  const int column = FLanguage >= 0 && FLanguage < kRoleNameColumns ? FLanguage : 0;
  App_Mode->clear();
  const int roles = withPassive ? 3 : 2;
  // The table holds three names for each language: in column 2, role 1 is entry 2 * 3 + 1 = 7. The
  // third role is added only when the passive one is allowed.
  for (int role = 0; role < roles; ++role) App_Mode->addItem(RoleNames[column * 3 + role].toString());
}

void Ttypical_config::SetAdvSetupdata() {
  const TIniManager& store = *main_.FIniManager;
  // Each box set below fires its toggled handler. The flag makes UpdateEnabling return at once, so
  // the rules do not run on a half-filled window.
  filling_ = true;
  try {
    Pass_Client->setChecked(store.Mode.PASSIVE_ENABLED != 0);
    // Called directly because the box's handler does not run when its state stays the same.
    FillRoles(store.Mode.PASSIVE_ENABLED == 1);

    // The mode box first: the type's rules then see the right one.
    HTTP_use_ChkBox->setChecked(store.COMMUNICATION.Mode == 1);
    // Set as well as the other box: both start unchecked, so in the first filling, clearing the
    // HTTP box changes nothing and fires no handler to check this one.
    XJQ_use_chkBox->setChecked(store.COMMUNICATION.Mode != 1);
    if (store.COMMUNICATION.Type == 1) Comm_Autobtn->setChecked(true);
    else Comm_Manualbtn->setChecked(true);

    const auto& hdw = store.KRWBconfigHDW;
    // An empty stored address shows the built-in one.
    ServerAdd_edit->setText(fromSetting(hdw.wspIPadrsTalk.empty() ? builtins::ServerAddress : hdw.wspIPadrsTalk));
    const auto within = [](int value, int low, int high, const char* otherwise) {
      // A value outside its range shows as the default: a timeout of 0 or 301 becomes 60, and a
      // port of 80 becomes 8010. Both limits belong to the range.
      return value >= low && value <= high ? QString::number(value) : QString::fromLatin1(otherwise);
    };
    Server_Timeout->setText(within(hdw.wspShkTimeout, 1, 300, "60"));
    ping_timeout->setText(within(hdw.timPingTimer, 1, 300, "60"));
    XJQ_severPort->setText(within(hdw.wspIPportTalk, 1024, 65535, "8010"));
    const auto& tunnel = store.FERROLINKTUNNEL;
    // A stored port below 1 shows as 443.
    HTTP_Serverport->setText(tunnel.TCP_SERVER_PORT >= 1 ? QString::number(tunnel.TCP_SERVER_PORT)
                                                         : QStringLiteral("443"));

    useProxy_chkBox->setChecked(tunnel.USE_PROXY > 0);
    use_Auth_ChkBox->setChecked(tunnel.USE_PROXY_AUTH == 1);
    proxyAdd_edt->setText(fromSetting(tunnel.PROXY_ADDR));
    Proxyport_edt->setText(QString::number(tunnel.PROXY_PORT));
    user_edtBox->setText(fromSetting(tunnel.PROXY_USER));
    pass_edtBox->setText(fromSetting(tunnel.PROXY_PASS));

    // A value past the end of the list leaves no entry selected.
    ECHO_CB->setCurrentIndex(store.GENERAL.CANCEL_ECHO < ECHO_CB->count() ? store.GENERAL.CANCEL_ECHO : -1);
    // A passive role that may no longer be chosen shows as normal.
    const int role = store.Mode.CLIENT_MODE;
    // With two roles listed, a stored role 2 falls back to index 1; with three it is selected as
    // it stands.
    App_Mode->setCurrentIndex(role >= 0 && role < App_Mode->count() ? role : 1);
    const int language = store.LANGUAGE.INDEX;
    // The limits are the first and last index of the five language names; a value outside them
    // selects index 1.
    App_Lang->setCurrentIndex(language >= 0 && language <= 4 ? language : 1);

    menu_chk->setChecked(store.QUORMENU.VISIBLE != 0);
    // The box shows unchecked while it is disabled, whatever the store holds.
    client_update_check->setChecked(client_update_check->isEnabled() && store.GENERAL.m_qvupdate != 0);
    // This match ignores case. A skin that is not in the list gives -1, and nothing is selected.
    skin->setCurrentIndex(skin->findText(fromSetting(store.SKIN.SELSKIN), Qt::MatchFixedString));

    tunnelLocked_ = store.COMMUNICATION.DGRAMTUNNEL == 1;
    // Comes after the stored type has been set, so the tunnel overrides it. With both buttons
    // disabled the user cannot leave the automatic type.
    if (tunnelLocked_) Comm_Autobtn->setChecked(true);
    Comm_Autobtn->setEnabled(!tunnelLocked_);
    Comm_Manualbtn->setEnabled(!tunnelLocked_);
    dgramtunnel_alert->setVisible(tunnelLocked_);

    // The box shows the opposite of the stored flag: a stored 1 leaves it unchecked.
    bg_chk->setChecked(store.GENERAL.ParentLessWindow != 1);
    blank_chk->setChecked(store.GENERAL.AvoidBlankChannel == 1);
    ss_stretch_chk->setChecked(store.SCREENSHARE.ALIGNCLIENT == 1);
    // Placed after the last text is set, since each setText moves the cursor to the end again.
    ShowFromTheStart(*this);
    // Must be cleared before the call below, which would otherwise return without doing anything.
    filling_ = false;
    UpdateEnabling();
  } catch (const std::exception&) {
    // Cleared on failure too, or later clicks would no longer update the enabling.
    filling_ = false;
    main_.DisplayMessageBox(1, ConfigText(315, FLanguage), 1);
  }
  // Even a filling cut short: only what the user then changes is written.
  shown_.take(ControlSettings());
}

// Only what the chosen connection uses can be edited: nothing of either mode
// in the automatic type; in the manual type the fields of the checked mode,
// in web mode the proxy when it is used and its credentials when it asks for
// them.
void Ttypical_config::UpdateEnabling() {
  if (filling_) return;
  // Each condition includes the one before it. With the manual type, web mode and the proxy box
  // checked but the credentials box not, the proxy address and port are open while user and
  // password stay grey.
  const bool manual = Comm_Manualbtn->isChecked();
  const bool xjq = manual && XJQ_use_chkBox->isChecked();
  const bool web = manual && HTTP_use_ChkBox->isChecked();
  const bool proxy = web && useProxy_chkBox->isChecked();
  const bool credentials = proxy && use_Auth_ChkBox->isChecked();
  XJQ_use_chkBox->setEnabled(manual);
  HTTP_use_ChkBox->setEnabled(manual);
  for (QWidget* field : {XJQ_severPort, Server_Timeout, ping_timeout}) setFieldEnabled(field, xjq);
  setFieldEnabled(HTTP_Serverport, web);
  useProxy_chkBox->setEnabled(web);
  for (QWidget* field : {proxyAdd_edt, Proxyport_edt}) setFieldEnabled(field, proxy);
  // Disabling the box leaves its check mark, so the choice is still there when the proxy is used
  // again.
  use_Auth_ChkBox->setEnabled(proxy);
  for (QWidget* field : {user_edtBox, pass_edtBox}) setFieldEnabled(field, credentials);
}

void Ttypical_config::setFieldEnabled(QWidget* field, bool enabled) {
  field->setEnabled(enabled);
  // An edit that has no entry in fieldLabels_ is switched alone.
  for (const auto& [label, labelled] : fieldLabels_)
    if (labelled == field) label->setEnabled(enabled);
}

void Ttypical_config::handlerFailed(const std::exception& e) {
  // The exception's text is in code page bytes, so it is converted like a stored setting.
  main_.DisplayMessageBox_(1, QString(), 1, fromSetting(e.what()));
}
