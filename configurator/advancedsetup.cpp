/*
 * Builds and runs the dialog for the advanced settings, largely from the AdvancedSettings() table:
 * its rows say which control goes on which page, and the same rows then drive loading, captions,
 * checks and reset. Controls are found again by object name, so a name has to agree between the
 * table and the lookups here. The constructor builds the pages and ends in FormCreate(), which
 * looks for the settings file. Each show by the program refills the controls and takes a snapshot
 * in shown_; advSave() checks the values and hands on what differs from that snapshot.
 */
#include "configurator/advancedsetup.h"

#include "configurator/advancedsetup_settings.h"
#include "configurator/configtexts.h"
#include "configurator/mainwindow.h"
#include "configurator/setupwindow.h"
#include "platform/sysinfo.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using Kind = AdvancedSetting::Kind;

// Gives the page a layout filled by one group box. The group has no layout of its own yet; the
// caller sets one.
QGroupBox* pageGroup(QWidget* page, const char* name) {
  auto* group = named<QGroupBox>(page, name);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(group);
  return group;
}

// The position a stored value shows in a fixed list.
int shownIndex(const AdvancedSetting& s, int value, int count) {
  // With a base of 1 and three entries, a stored 3 shows position 2, while a stored 4 gives 3,
  // which is past the end, and so shows outsideIndex instead.
  const int index = value - s.base;
  return index >= 0 && index < count ? index : s.outsideIndex;
}

}  // namespace

// The order counts: the pages come first because LayOutSetupWindow() takes the finished tab
// widget, the connections need both the page controls and the returned buttons, and FormCreate()
// fills route_grid_c and connects adv_ok. The owner is kept by reference and has to outlive the
// dialog.
TNon_typical_config::TNon_typical_config(TClient_Configuator& owner)
    : QDialog(&owner, kSetupWindowFlags), main_(owner) {
  setObjectName(QStringLiteral("Non_typical_config"));
  Image1 = AddBackgroundPicture(*this, main_);
  buildPages();

  const SetupButtons buttons = LayOutSetupWindow(*this, main, "nTS_ok_btn");
  nTS_ok_btn = buttons.ok;
  adv_ok = buttons.adv_ok;
  adv_cancel = buttons.adv_cancel;
  adv_reset = buttons.adv_reset;
  resize(691, 419);
  setCaptions();

  connect(nTS_ok_btn, &QPushButton::clicked, this, &TNon_typical_config::nTS_ok_btnClick);
  // reject() is virtual, so this connection arrives in the override below and is held back while
  // FWaiting is set.
  connect(adv_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(adv_reset, &QPushButton::clicked, this, &TNon_typical_config::adv_resetClick);
  // clicked() comes from the user's click and not from setChecked(), so setting the box in code
  // does not copy the sender's interface over the receiver's.
  connect(nic_check, &QCheckBox::clicked, this, &TNon_typical_config::nic_checkClick);
  connect(antivirus_browse, &QPushButton::clicked, this, &TNon_typical_config::antivirus_browseClick);
  connect(antivirus_default, &QPushButton::clicked, this, &TNon_typical_config::antivirus_defaultClick);
  // The scanner's values are saved with the others: its Save button saves them all.
  connect(antivirus_save, &QPushButton::clicked, this, [this] { advSave(); });
  connect(route_add, &QPushButton::clicked, this, &TNon_typical_config::route_addClick);
  connect(route_delete, &QPushButton::clicked, this, &TNon_typical_config::route_deleteClick);
  connect(route_save, &QPushButton::clicked, this, &TNon_typical_config::route_saveClick);
  connect(Reg_comp_btn, &QPushButton::clicked, this, [this] { registerComponents(false); });
  connect(UnReg_comp_btn, &QPushButton::clicked, this, [this] { registerComponents(true); });

  FormCreate();
}

void TNon_typical_config::buildPages() {
  main = named<QTabWidget>(this, "main");
  // Every page's tab is in sight: the window grows for a language that needs it.
  main->setUsesScrollButtons(false);
  // The name given to a page is also the key by which addSettingRows() picks its rows from the
  // table; a page renamed here alone would come up without its settings.
  Network = buildNetworkPage();
  Sender1 = buildSettingsPage("Sender1", "VideoSenderConfigurationGB", 2);
  Receiver = buildSettingsPage("Receiver", "VideoReceiverConfigurationGB", 1);
  datacast = buildSettingsPage("datacast", "DataCast_GB", 1);
  screensharing = buildSettingsPage("screensharing", "screen_gb", 1);
  routing = buildRoutingPage();
  help = buildHelpPage();
  antivirus = buildAntivirusPage();
  component = buildComponentPage();
  // The order here is the order of the tabs. Object names serve as tab texts until setCaptions()
  // puts in the language's own.
  for (QWidget* page : {Network, Sender1, Receiver, datacast, screensharing, routing, help, antivirus, component})
    main->addTab(page, page->objectName());
  // Only a settings file to save routes into shows the routing page.
  main->setTabVisible(main->indexOf(routing), false);
}

// The rows of the page's settings, filling `columns` column pairs from the
// top, left column first.
void TNon_typical_config::addSettingRows(QWidget* page, QWidget* parent, QGridLayout* grid, int columns) {
  std::vector<const AdvancedSetting*> rows;
  for (const AdvancedSetting& s : AdvancedSettings())
    if (page->objectName() == QLatin1String(s.page)) rows.push_back(&s);
  // Rounded up, so the left pair takes the odd row: 7 settings in 2 column pairs give 4 per
  // column, and the fifth (i = 4) lands in row 0, grid column 2.
  const int perColumn = static_cast<int>((rows.size() + columns - 1) / columns);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const AdvancedSetting& s = *rows[i];
    const int row = static_cast<int>(i) % perColumn;
    const int column = 2 * (static_cast<int>(i) / perColumn);
    QWidget* control = nullptr;
    switch (s.kind) {
      case Kind::Interface: {
        auto* box = named<QComboBox>(parent, s.control);
        // Editable, so that advLoad() can show a stored address that none of this machine's
        // interfaces has.
        box->setEditable(true);
        box->setMinimumContentsLength(15);
        control = box;
        break;
      }
      case Kind::Check: {
        auto* box = named<QCheckBox>(parent, s.control);
        box->setText(QString::fromLatin1(s.layoutCaption));
        // A check box carries its own text, so it spans the label and control cells and skips the
        // label code after the switch.
        grid->addWidget(box, row, column, 1, 2);
        continue;
      }
      case Kind::List: {
        auto* box = named<QComboBox>(parent, s.control);
        box->addItems(s.items(0));
        control = box;
        break;
      }
      case Kind::Number: {
        auto* edit = named<QLineEdit>(parent, s.control);
        MakeNumberEdit(edit);
        edit->setMaximumWidth(90);
        control = edit;
        break;
      }
      case Kind::Text: control = named<QLineEdit>(parent, s.control); break;
    }
    auto* label = named<QLabel>(parent, s.label);
    // The buddy lets a shortcut key in the label's caption move the focus to the control.
    label->setBuddy(control);
    grid->addWidget(label, row, column);
    // Text fields get no alignment and so fill their cell; the other kinds stay at their own width
    // on the left.
    grid->addWidget(control, row, column + 1, s.kind == Kind::Text ? Qt::Alignment() : Qt::AlignLeft);
  }
  // The empty row below the settings takes the spare height, which keeps the rows together at the
  // top. Spare width goes to the control columns, 1 and 3 when there are two pairs.
  grid->setRowStretch(perColumn, 1);
  for (int c = 1; c < 2 * columns; c += 2) grid->setColumnStretch(c, 1);
}

QWidget* TNon_typical_config::buildNetworkPage() {
  auto* page = named<QWidget>(nullptr, "Network");
  QGroupBox* group = pageGroup(page, "network_GB");
  auto* grid = new QGridLayout(group);
  addSettingRows(page, group, grid, 1);
  // addSettingRows() made these controls from the table, so the members are looked up by name. A
  // control renamed or dropped there leaves its member null, and nic_checkClick() uses the two
  // lists without a test.
  cmbsnd_server = page->findChild<QComboBox*>(QStringLiteral("cmbsnd_server"));
  cmbric_server = page->findChild<QComboBox*>(QStringLiteral("cmbric_server"));
  dgramtunnel = page->findChild<QCheckBox*>(QStringLiteral("dgramtunnel"));
  nic_check = named<QCheckBox>(group, "nic_check");
  // Kept out of sight, yet still present under its name, as setCaptions() gives it a caption with
  // the others.
  use_multicast_ = named<QCheckBox>(group, "use_multicast_");
  use_multicast_->hide();
  // "Same as above" belongs under the receiver's list.
  grid->removeWidget(dgramtunnel);
  grid->addWidget(nic_check, 2, 1);
  grid->addWidget(dgramtunnel, 3, 0, 1, 2);
  // Row 3 now holds a control, so its stretch is cleared and the spare height goes to row 4.
  grid->setRowStretch(3, 0);
  grid->setRowStretch(4, 1);
  return page;
}

QWidget* TNon_typical_config::buildSettingsPage(const char* name, const char* groupName, int columns) {
  auto* page = named<QWidget>(nullptr, name);
  QGroupBox* group = pageGroup(page, groupName);
  addSettingRows(page, group, new QGridLayout(group), columns);
  return page;
}

QWidget* TNon_typical_config::buildRoutingPage() {
  auto* page = named<QWidget>(nullptr, "routing");
  QGroupBox* group = pageGroup(page, "GroupBox3");
  // This grid gets no parent, because the group's own layout is the vertical one made further
  // down, which takes the grid in. The setting controls are children of the group from the start.
  auto* grid = new QGridLayout;
  addSettingRows(page, group, grid, 1);
  enable_route = group->findChild<QCheckBox*>(QStringLiteral("enable_route"));

  // Two tables act as one: route_grid_c is a disabled single row of column headings, and
  // route_grid below it holds the routes. Both stretch their three columns over the same width, so
  // the headings stand over their columns.
  route_grid_c = named<QTableWidget>(group, "route_grid_c");
  route_grid_c->setColumnCount(3);
  route_grid_c->setRowCount(1);
  route_grid_c->setEnabled(false);
  route_grid = named<QTableWidget>(group, "route_grid");
  route_grid->setColumnCount(3);
  route_grid->setRowCount(1);
  for (QTableWidget* table : {route_grid_c, route_grid}) {
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(21);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  }
  // Exactly one row and the frame above and below it: with sections of 21 and a frame of 1 that
  // makes 23 pixels.
  route_grid_c->setFixedHeight(route_grid_c->verticalHeader()->defaultSectionSize() + 2 * route_grid_c->frameWidth());
  route_grid_c->setFocusPolicy(Qt::NoFocus);
  route_grid_c->setStyleSheet(QStringLiteral("QTableWidget { background: #E3EBF5; color: #155BA0; font-weight: bold; }"));

  route_add = SetupButton(group, "route_add");
  route_delete = SetupButton(group, "route_delete");
  route_save = SetupButton(group, "route_save");
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {route_add, route_delete, route_save}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* tables = new QVBoxLayout;
  // No gap between the two tables, so the headings sit directly on the routes.
  tables->setSpacing(0);
  tables->addWidget(route_grid_c);
  tables->addWidget(route_grid, 1);
  auto* routes = new QHBoxLayout;
  routes->addLayout(tables, 1);
  routes->addLayout(buttons);
  auto* layout = new QVBoxLayout(group);
  layout->addLayout(grid);
  layout->addLayout(routes, 1);
  return page;
}

QWidget* TNon_typical_config::buildHelpPage() {
  auto* page = named<QWidget>(nullptr, "help");
  QGroupBox* group = pageGroup(page, "BG_HELP");
  auto* grid = new QGridLayout(group);
  addSettingRows(page, group, grid, 1);
  // The path is long: it takes the whole line under its label.
  QWidget* path = grid->itemAtPosition(0, 1)->widget();
  // This counts on the page's first setting having its label in cell (0, 0) and its control in (0,
  // 1), as addSettingRows() places every kind but a check box.
  grid->removeWidget(path);
  grid->addWidget(path, 1, 0, 1, 2);
  grid->setRowStretch(0, 0);
  grid->setRowStretch(2, 1);
  return page;
}

QWidget* TNon_typical_config::buildAntivirusPage() {
  auto* page = named<QWidget>(nullptr, "antivirus");
  QGroupBox* group = pageGroup(page, "GroupBox1");
  auto* grid = new QGridLayout(group);
  addSettingRows(page, group, grid, 1);
  antivirus_enable = group->findChild<QCheckBox*>(QStringLiteral("antivirus_enable"));
  antivirus_path = group->findChild<QLineEdit*>(QStringLiteral("antivirus_path"));
  antivirus_cmd = group->findChild<QLineEdit*>(QStringLiteral("antivirus_cmd"));
  antivirus_browse = SetupButton(group, "antivirus_browse");
  antivirus_default = SetupButton(group, "antivirus_default");
  antivirus_save = SetupButton(group, "antivirus_save");
  // The positions follow the table's order for this page: the browse button stands in a third
  // column beside the second setting, and the other two buttons share row 3 across all three
  // columns. A setting added to the page moves the rows, and these numbers have to move with them.
  grid->addWidget(antivirus_browse, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {antivirus_default, antivirus_save}) buttons->addWidget(b);
  grid->addLayout(buttons, 3, 0, 1, 3);
  grid->setRowStretch(3, 0);
  grid->setRowStretch(4, 1);
  return page;
}

QWidget* TNon_typical_config::buildComponentPage() {
  auto* page = named<QWidget>(nullptr, "component");
  QGroupBox* group = pageGroup(page, "GroupBox2");
  Reg_comp_btn = SetupButton(group, "Reg_comp_btn");
  UnReg_comp_btn = SetupButton(group, "UnReg_comp_btn");
  component_ = named<QListWidget>(group, "component_");
  component_->hide();
  auto* layout = new QVBoxLayout(group);
  for (QPushButton* b : {Reg_comp_btn, UnReg_comp_btn}) layout->addWidget(b, 0, Qt::AlignLeft);
  layout->addStretch(1);
  return page;
}

// Runs once, at the end of the constructor. An exception raised here becomes a message and the two
// failure flags, one in this dialog and one in the owner, so construction still completes.
void TNon_typical_config::FormCreate() {
  FLanguage = main_.FLanguage;
  try {
    enable_route->setVisible(true);
    // The three headings are the consecutive texts 374, 375 and 376. The table owns the items it
    // is given.
    for (int column = 0; column < 3; ++column)
      route_grid_c->setItem(0, column, new QTableWidgetItem(ConfigText(374 + column, FLanguage)));
    const QString path = QString::fromStdString(main_.FIniManager ? main_.FIniManager->ConfigPath : std::string());
    // The names are appended without a separator, so ProgramFolder() has to end in one.
    FRegistrarPath = main_.ProgramFolder() + "component-registrar";
    // Without a manager the path is empty and no file is found, which takes the same branch as a
    // missing file.
    if (main_.FIniManager && QFileInfo(path).isFile()) {
      FIniFile = std::make_unique<platform::Profile>(path.toStdString());
      main->setTabVisible(main->indexOf(routing), true);
      FComponentFolder = QString::fromStdString(main_.ProgramFolder()) + QStringLiteral("Components/");
      main->setCurrentWidget(Network);
      main_.FIniManager->Load();
      // adv_ok is connected in this branch alone: with no settings file the button has no action.
      connect(adv_ok, &QPushButton::clicked, this, [this] { advSave(); });
    } else {
      FErrorText = ConfigText(248, FLanguage) + QStringLiteral("TIniFile");
      FCreateFailed = true;
      main_.FNonTypicalFailed = true;
      // FIniFile is set on this path too, for a path where no file was found, so it is not null
      // after either branch.
      FIniFile = std::make_unique<platform::Profile>(path.toStdString());
    }
  } catch (const std::exception& e) {
    FCreateFailed = true;
    main_.FNonTypicalFailed = true;
    FErrorText = ConfigText(299, FLanguage) + ConfigText(252, FLanguage);
    main_.DisplayMessageBox_(1, FErrorText, 1, fromSetting(e.what()));
  }
}

// Spontaneous show events come from the window system, as when a minimized window is restored.
// Loading then would replace what the user has typed and not yet saved, so only a show by the
// program loads.
void TNon_typical_config::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TNon_typical_config::FormShow() {
  if (!main_.FIniManager) return;
  try {
    FLanguage = main_.FLanguage;
    for (const char* name : {"flip_s_data", "flip_r_data"}) {
      auto* list = findChild<QComboBox*>(QLatin1String(name));
      // clear() drops the selection, so the position is kept and put back around the change of
      // texts. These entries depend on the language, which may have changed since the last show.
      const int index = list->currentIndex();
      list->clear();
      list->addItems({ConfigText(15, FLanguage), ConfigText(14, FLanguage)});
      list->setCurrentIndex(index);
    }
    advLoad();
    setCaptions();
  } catch (const std::exception& e) {
    main_.DisplayMessageBox_(1, QStringLiteral("ERROR"), 1, fromSetting(e.what()));
  }
}

void TNon_typical_config::setCaptions() {
  const int l = FLanguage;
  setWindowTitle(ConfigText(162, l));
  const std::pair<QWidget*, int> tabs[] = {{Network, 163},       {Sender1, 164}, {Receiver, 165},
                                           {datacast, 172},      {screensharing, 173}, {routing, 168},
                                           {help, 174},          {antivirus, 175}, {component, 214}};
  for (const auto& [page, id] : tabs) main->setTabText(main->indexOf(page), ConfigText(id, l).trimmed());
  for (const AdvancedSetting& s : AdvancedSettings()) {
    // A captionText of 0 means the setting has no caption to translate. A check box row has no
    // label, so its caption goes on the control itself.
    if (!s.captionText) continue;
    QWidget* captioned = findChild<QWidget*>(QLatin1String(s.label ? s.label : s.control));
    SetCaption(captioned, ConfigText(s.captionText, l).trimmed());
  }
  const std::pair<const char*, int> others[] = {
      {"network_GB", 177},  {"VideoSenderConfigurationGB", 182}, {"VideoReceiverConfigurationGB", 195},
      {"DataCast_GB", 166}, {"screen_gb", 167},  {"GroupBox3", 168},        {"BG_HELP", 169},
      {"GroupBox1", 175},   {"GroupBox2", 214},  {"use_multicast_", 181},   {"nic_check", 329},
      {"route_add", 203},   {"route_save", 204}, {"route_delete", 205},     {"antivirus_browse", 208},
      {"antivirus_save", 204}, {"antivirus_default", 211}, {"Reg_comp_btn", 212}, {"UnReg_comp_btn", 213},
      {"adv_ok", 157},      {"adv_cancel", 158}, {"adv_reset", 159},
  };
  for (const auto& [name, id] : others) SetCaption(findChild<QWidget*>(QLatin1String(name)), ConfigText(id, l).trimmed());
}

// Gives the machine's IPv4 addresses without 127.0.0.1. A fault while reading the table is
// reported, but the rows that were read are still used, so the list may be short or empty.
QStringList TNon_typical_config::GetNicList() {
  const platform::AddressTableRead table = platform::readAddressTable();
  if (table.fault != platform::AddressTableRead::Fault::None)
    main_.DisplayMessageBox(3, ConfigText(316, FLanguage), 1);
  QStringList addresses;
  for (const platform::AddressRow& row : table.rows) {
    const std::string dotted = platform::toDotted(row.address);
    if (dotted != "127.0.0.1") addresses << QString::fromStdString(dotted);
  }
  return addresses;
}

// Fills each control from the store by its kind. The casts rest on addSettingRows() having made
// the matching widget for that kind, so both switches have to change together.
void TNon_typical_config::advLoad() {
  if (!main_.FIniManager) return;
  const TIniManager& store = *main_.FIniManager;
  try {
    const QStringList interfaces = QStringList{QStringLiteral("0.0.0.0")} + GetNicList();
    for (const AdvancedSetting& s : AdvancedSettings()) {
      QWidget* control = findChild<QWidget*>(QLatin1String(s.control));
      switch (s.kind) {
        case Kind::Interface: {
          auto* box = static_cast<QComboBox*>(control);
          const QString stored = fromSetting(s.text(store));
          box->clear();
          box->addItems(interfaces);
          box->setCurrentIndex(std::max(0, box->findText(stored)));
          box->setEditText(stored.isEmpty() ? QStringLiteral("0.0.0.0") : stored);
          break;
        }
        case Kind::Check: {
          auto* box = static_cast<QCheckBox*>(control);
          const int value = s.number(store);
          // The rules part on odd values: a stored 2 clears the box under WhenOne, checks it under
          // WhenNotZero, and under OneOrZero leaves it as it was.
          switch (s.checkShown) {
            case AdvancedSetting::CheckShown::WhenOne: box->setChecked(value == 1); break;
            case AdvancedSetting::CheckShown::WhenNotZero: box->setChecked(value != 0); break;
            case AdvancedSetting::CheckShown::OneOrZero:
              if (value == 0 || value == 1) box->setChecked(value == 1);
              break;
          }
          break;
        }
        case Kind::List: {
          auto* box = static_cast<QComboBox*>(control);
          box->setCurrentIndex(shownIndex(s, s.number(store), box->count()));
          break;
        }
        case Kind::Number: {
          const int value = s.number(store);
          const bool within = value >= s.low && value <= s.high;
          // The condition is (showAnyValue or within). For a range of 1 to 10 a stored 12 is shown
          // as it is when showAnyValue is set, and as shownOutside otherwise.
          static_cast<QLineEdit*>(control)->setText(QString::number(s.showAnyValue || within ? value : s.shownOutside));
          break;
        }
        case Kind::Text: static_cast<QLineEdit*>(control)->setText(fromSetting(s.text(store))); break;
      }
    }
    fillRoutes();
  } catch (const std::exception& e) {
    main_.DisplayMessageBox_(3, ConfigText(315, FLanguage), 1, fromSetting(e.what()));
  }
  // Taken from the controls and not from the file, after they are filled. A stored value that is
  // shown as something else therefore does not count as the user's change. This also runs after a
  // failed load, so the comparison starts from what is on screen.
  shown_.take(AdvancedControlSettings(*this));
}

// Every click, on or off, starts the receiver from the sender's choice.
// "Enable routing" is not bound here: it would overwrite the receiver's
// interface, on another page, with the sender's, and the next save would
// store that.
void TNon_typical_config::nic_checkClick() {
  const bool same = nic_check->isChecked();
  // The position goes first and the text second: selecting an entry replaces the text, and the
  // sender's text may be typed in and match no entry.
  cmbric_server->setCurrentIndex(cmbsnd_server->currentIndex());
  cmbric_server->setEditText(cmbsnd_server->currentText());
  QPalette palette = cmbric_server->palette();
  palette.setColor(QPalette::Base, same ? QColor(0x80, 0x80, 0x80) : QColor(Qt::white));
  cmbric_server->setPalette(palette);
  cmbric_server->setEnabled(!same);
}

// True only once the write has gone through; the OK button closes the window on that answer. A
// refusal or failure leaves its message in FErrorText and shows it.
bool TNon_typical_config::advSave() {
  if (!main_.FIniManager) return false;
  const int l = FLanguage;
  // Every value is checked before the first write, so a refused value leaves
  // the file as it was.
  for (const AdvancedSetting& s : AdvancedSettings()) {
    QWidget* control = findChild<QWidget*>(QLatin1String(s.control));
    // A list can stand at -1, with no entry selected, and then has no position to turn into a
    // stored value.
    if (s.kind == Kind::List && static_cast<QComboBox*>(control)->currentIndex() < 0) {
      FErrorText = ConfigText(320, l);
      main_.DisplayMessageBox_(3, FErrorText, 1, QStringLiteral("No entry of %1 is selected").arg(QLatin1String(s.key)));
      return false;
    }
    if (s.kind != Kind::Number) continue;
    const std::optional<int> value = EditNumber(static_cast<QLineEdit*>(control));
    // The chain gets to the message only on a refusal, since a good number continues with the next
    // setting. For a range of 1 to 10, text that yields no number gives notNumber, and 12 gives
    // the range message. The first refusal ends the check.
    if (!value) FErrorText = QLatin1String(s.notNumber);
    else if (*value < s.low || *value > s.high) FErrorText = RangeMessage(s.fieldText, s.rangeText, l);
    else continue;
    main_.DisplayMessageBox(1, FErrorText, 1);
    return false;
  }
  try {
    // One write with every change the user made: a failure leaves the file
    // as it was.
    shown_.save(*main_.FIniManager->ConfigFile, shown_.changed(AdvancedControlSettings(*this)));
  } catch (const std::exception& e) {
    FErrorText = SaveFailure(l, e);
    main_.DisplayMessageBox(3, FErrorText, 1);
    return false;
  }
  return true;
}

// Changes the controls only; the file keeps its values until the user saves.
void TNon_typical_config::adv_resetClick() {
  try {
    for (const AdvancedSetting& s : AdvancedSettings()) {
      QWidget* control = findChild<QWidget*>(QLatin1String(s.control));
      switch (s.kind) {
        case Kind::Interface: static_cast<QComboBox*>(control)->setCurrentIndex(0); break;
        case Kind::Check:
          // A check box may be disabled at this point, so reset makes it usable again as well as
          // setting its state.
          control->setEnabled(true);
          static_cast<QCheckBox*>(control)->setChecked(s.resetChecked);
          break;
        // resetValue is in the stored form, so the base comes off to give a position: a reset
        // value of 2 with a base of 1 selects position 1.
        case Kind::List: static_cast<QComboBox*>(control)->setCurrentIndex(s.resetValue - s.base); break;
        case Kind::Number:
        case Kind::Text: static_cast<QLineEdit*>(control)->setText(QString::fromLatin1(s.resetText)); break;
      }
    }
  } catch (const std::exception& e) {
    main_.DisplayMessageBox_(3, ConfigText(305, FLanguage), 1, fromSetting(e.what()));
  }
}

// OK keeps the window open on a refused value, so the user can mend it.
void TNon_typical_config::nTS_ok_btnClick() {
  if (advSave()) accept();
}

// Cancel and the Escape key both come through here, and neither closes the dialog while FWaiting
// is set.
void TNon_typical_config::reject() {
  if (!FWaiting) QDialog::reject();
}

// The title bar's close button arrives as a close event, so the same FWaiting rule is applied here
// before QDialog sees it.
void TNon_typical_config::closeEvent(QCloseEvent* event) {
  if (FWaiting) event->ignore();
  else QDialog::closeEvent(event);
}

void TNon_typical_config::antivirus_browseClick() {
  // Made on first use and kept as a child of this dialog. Its signal is connected just once, so
  // later clicks do not set the path several times over.
  if (!Antivirus_dialog) {
    Antivirus_dialog = new QFileDialog(this);
    Antivirus_dialog->setObjectName(QStringLiteral("Antivirus_dialog"));
    Antivirus_dialog->setFileMode(QFileDialog::ExistingFile);
    Antivirus_dialog->setOption(QFileDialog::DontUseNativeDialog);
    connect(Antivirus_dialog, &QFileDialog::fileSelected, this,
            [this](const QString& file) { antivirus_path->setText(QDir::toNativeSeparators(file)); });
  }
  // open() returns at once; the path changes later, when fileSelected arrives, and stays as it was
  // if the user cancels.
  Antivirus_dialog->open();
}

// Resets the three scanner controls on screen only; a save has to follow before the file changes.
void TNon_typical_config::antivirus_defaultClick() {
  antivirus_path->clear();
  antivirus_cmd->setText(QStringLiteral("$FILE$"));
  antivirus_enable->setChecked(false);
}
