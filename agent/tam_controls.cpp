// The main window's controls: every one the main window's behaviour names,
// laid out, with the handlers bound to them.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

#include "agent/controltexts.h"
#include "agent/elidedlabel.h"
#include "agent/statuspanel.h"
#include "agent/tam.h"
#include "agent/waitanimation.h"
#include "foundation/colors.h"
#include "foundation/mapicontrol.h"
#include "foundation/rgnbutton.h"
#include "foundation/texts.h"

namespace {

// One menu entry: an item, a submenu (with children) or a separator.
struct MenuEntry {
  // The name has three uses: it becomes the object name, the key in _menuActions and the key of
  // the caption lookup. Only the pointer is kept, so it must point to text that outlives the
  // entry, as the string literals below do.
  const char* name;
  bool checkable = false;
  std::vector<MenuEntry> children = {};
  bool separator = false;
  // Tells an empty submenu from a plain item. MoveTo_PM has no children, yet it must become a
  // QMenu, so the size of children can't decide this.
  bool submenu = false;
};

MenuEntry Item(const char* name, bool checkable = false) { return {name, checkable}; }
// The values fill MenuEntry by position: name, checkable, children, separator, submenu. A field
// added in the middle of the struct would shift them, so Sub, Item and Separator must change with
// it.
MenuEntry Sub(const char* name, std::vector<MenuEntry> children) { return {name, false, std::move(children), false, true}; }
MenuEntry Separator(const char* name) { return {name, false, {}, true}; }

// The twin's name: the item's name and "A" ("DND_p" has the twin "DND_PA").
QString TwinName(const char* name, bool twin) {
  QString n = QLatin1String(name);
  if (!twin) return n;
  // The general rule would give "DND_pA", with a small p, and lookups for "DND_PA" would then find
  // nothing.
  if (n == QLatin1String("DND_p")) return QStringLiteral("DND_PA");
  return n + QLatin1Char('A');
}

QString DesignCaption(const char* name) {
  // The first entry whose control name matches exactly wins. The lookup takes the name without the
  // twin's "A", so an item and its twin get the same caption. A name that is not in the table
  // gives an empty caption.
  for (const auto& c : controltexts::MenuCaptions())
    if (qstrcmp(c.control, name) == 0) return MSG_LKoveMsgStr(c.textId, language::English);
  return {};
}

// Walks the entries depth first, calling itself for a submenu with the same twin flag, so a whole
// branch is named alike. What it creates belongs to the Qt menu it is added to; index only holds
// pointers to it.
void AddEntries(QMenu* menu, const std::vector<MenuEntry>& entries, bool twin, TAM::NamedActions& index) {
  for (const MenuEntry& e : entries) {
    const QString name = TwinName(e.name, twin);
    if (e.separator) {
      QAction* separator = menu->addSeparator();
      separator->setObjectName(name);
      index.insert(name, separator);
      continue;
    }
    const QString caption = DesignCaption(e.name);
    if (e.submenu) {
      QMenu* sub = menu->addMenu(caption);
      sub->setObjectName(name);
      // The submenu and its action carry the same name because both are looked up:
      // findChild<QMenu*> finds the menu, while Action() finds the entry that opens it.
      sub->menuAction()->setObjectName(name);
      index.insert(name, sub->menuAction());
      AddEntries(sub, e.children, twin, index);
      continue;
    }
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setCheckable(e.checkable);
    index.insert(name, action);
  }
}

const std::vector<MenuEntry>& MainMenuEntries() {
  // Built once, on the first call, and then used for both menu bars. The normal menu and its twin
  // therefore can't differ in structure, only in their names.
  static const std::vector<MenuEntry> entries = {
      Sub("File_m", {Sub("ChangeOnlineStatus_m",
                         {Item("OfflineSt", true), Item("OnlineSt", true), Item("DonotDisturbSt", true),
                          Item("NotPresentSt", true), Item("NotAvailableSt", true)}),
                     Item("CloseOtherQV_m"), Item("CloseQV_m"), Item("SineOut_m"), Item("Close2")}),
      Sub("Contact2", {Item("SearchContact_m"), Item("LostCall2"), Item("Session2"), Item("EnterInCnf"),
                       Sub("OrdBy", {Item("OrdByN", true), Item("OrdByS", true)})}),
      Sub("tool2", {Item("Log2"), Item("setupclzt"), Item("setup"), Item("options"),
                    Sub("Response1", {Item("Manual", true), Item("Alwaysno", true), Item("Alwaysyes", true)}),
                    Item("callalarm"), Item("msgalarm")}),
      Sub("Help2", {Item("HelpOL1"), Item("About2")}),
  };
  return entries;
}

const std::vector<MenuEntry>& TrayMenuEntries() {
  static const std::vector<MenuEntry> entries = {
      Sub("ChangeStatus_P", {Item("Online_P", true), Item("Offline_P", true), Item("DND_p", true),
                             Item("NotPresent_P", true), Item("NotAvailable_P", true)}),
      Separator("N1"), Item("OpenKOVE1"), Item("Quit1"),
  };
  return entries;
}

const std::vector<MenuEntry>& StatusBarMenuEntries() {
  static const std::vector<MenuEntry> entries = {
      Item("StatusBarOffline", true), Item("StatusBarOnline", true), Item("StatusBarDnD", true),
      Item("StatusBarNotPres", true), Item("StatusBarNotAvail", true),
  };
  return entries;
}

// Hands back the widget with its own type, so that creating, naming and storing it fit in one
// expression. The name matters: captions, hints and findChild reach the controls through it.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

QLabel* NamedLabel(const char* name, QWidget* parent) {
  auto* label = Named(new QLabel(parent), name);
  label->setTextFormat(Qt::PlainText);  // server and user texts are never markup
  return label;
}

QTableWidget* NamedGrid(const char* name, int columns, QWidget* parent) {
  // The grid starts with no rows and a fixed number of columns. Clicks select whole rows and cells
  // can't be edited, so the grid acts as a list.
  auto* grid = Named(new QTableWidget(0, columns, parent), name);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setShowGrid(false);
  return grid;
}

QWidget* NamedPanel(const char* name, QWidget* parent) { return Named(new QWidget(parent), name); }

// The tabs were drawn for Tahoma; where another face stands in (DejaVu Sans
// is wider) the style's wide margins beside each caption would
// cut the longer languages' captions to "Cont...". The captions keep their
// font, the margins shrink to a third.
class PagerTabStyle : public QProxyStyle {
 public:
  // QWidget::setStyle does not take ownership of a style, so the style is made a child of its
  // owner and is deleted along with it.
  explicit PagerTabStyle(QObject* owner) { setParent(owner); }

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    const int size = QProxyStyle::pixelMetric(metric, option, widget);
    // Only the horizontal space of a tab is changed, by whole-number division: a margin of 24
    // becomes 8, and one of 20 becomes 6. Other measures pass through as the underlying style
    // gives them.
    return metric == PM_TabBarTabHSpace ? size / 3 : size;
  }
};

}  // namespace

QAction* TAM::Action(const char* name) const {
  const QString key = QLatin1String(name);
  // Items built from the menu tables are found here. The search through the child objects covers
  // actions that were never entered in the index. A name unknown to both gives null.
  if (QAction* item = _menuActions.value(key)) return item;
  return findChild<QAction*>(key);
}

TStatusPanel* TAM::StatusPanel(int index) const {
  // The panels are numbered from 1 to 3 in BuildStatusBar; another index, or a call before that
  // method has run, gives null.
  return findChild<TStatusPanel*>(QStringLiteral("OSBBottomPanel%1").arg(index));
}

// The order matters. The menus and panels must exist before the captions and hints are applied,
// since these find their controls by object name, and a control created later would stay without
// its text.
void TAM::BuildControls() {
  auto* central = NamedPanel("ContactView", this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  setCentralWidget(central);
  BuildMenus();
  BuildTopPanel(central);
  column->addWidget(MsgPanel);
  MainPanelPager = NamedPanel("MainPanelPager", central);
  // The pages lie on one another, each filling the panel: the loading panel
  // covers the sign-in page, and the page shown before the last is hidden
  // adds nothing to the window's least height.
  auto* pages = new QGridLayout(MainPanelPager);
  pages->setContentsMargins(0, 0, 0, 0);
  column->addWidget(MainPanelPager, 1);
  BuildLoginPages(MainPanelPager);
  BuildMainPages(MainPanelPager);
  // The four pages share the single cell 0,0, so each gets the whole panel and what the user sees
  // depends on which are visible and which lies on top.
  for (QWidget* page : std::initializer_list<QWidget*>{LoginPager, MainPager, WaitGBX, LoadPnl}) pages->addWidget(page, 0, 0);
  for (QWidget* cover : {WaitGBX, LoadPnl}) {
    // A plain QWidget does not paint a background of its own, so without this the page below would
    // show through the cover. Raising WaitGBX first and LoadPnl second leaves LoadPnl on top when
    // both are visible.
    cover->setAutoFillBackground(true);
    cover->raise();
  }
  BuildStatusBar();
  BuildTimers();
  MailCtrl = new foundation::TMapiControl(this);
  MailCtrl->setObjectName(QStringLiteral("MailCtrl"));

  // Design texts, in English until the language is applied.
  for (const auto& c : controltexts::ControlCaptions())
    controltexts::SetCaption(findChild<QWidget*>(QLatin1String(c.control)), MSG_LKoveMsgStr(c.textId, language::English));
  for (const auto& h : controltexts::ControlHints())
    if (QWidget* w = findChild<QWidget*>(QLatin1String(h.control)))
      w->setToolTip(MSG_KoveButtHintStr(h.hintId, language::English));
  // Set after the caption loop, so this text wins over one the table may have given the label.
  SrvLbl1->setText(MSG_LKoveMsgStr(57, language::English));
  DefinePagerName();
  // The page controls' design font; the four main tabs share the window's width.
  QFont tabs(QStringLiteral("Tahoma"));
  tabs.setPixelSize(11);
  for (QTabWidget* pager : {MainPager, LoginPager}) {
    // Each tab bar gets a style object of its own. The style is a child of its bar, so a shared
    // one would be deleted with the first bar while the second still used it.
    pager->tabBar()->setStyle(new PagerTabStyle(pager->tabBar()));
    pager->tabBar()->setFont(tabs);
    // Without scroll buttons the tabs have to fit the width of the window, and a caption that
    // still does not fit is cut at its right end.
    pager->tabBar()->setUsesScrollButtons(false);
    pager->tabBar()->setElideMode(Qt::ElideRight);
  }
  // Replaces the caption that AddEntries gave this item, so it has to come after BuildMenus. The
  // twin keeps its caption here.
  Action("SineOut_m")->setText(MSG_LKoveMsgStr(306, language::English));
}

void TAM::BuildMenus() {
  // A main window has room for one menu widget, so both menu bars are put into this container,
  // which is then installed as a whole. Showing one bar and hiding the other switches between
  // them.
  auto* bars = new QWidget(this);
  bars->setObjectName(QStringLiteral("MenuBars"));
  auto* barLayout = new QVBoxLayout(bars);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(0);
  for (bool twin : {false, true}) {
    auto* bar = new QMenuBar(bars);
    bar->setObjectName(twin ? QStringLiteral("MainAppMenuA") : QStringLiteral("MainAppMenu"));
    for (const MenuEntry& top : MainMenuEntries()) {
      QMenu* menu = bar->addMenu(DesignCaption(top.name));
      menu->setObjectName(TwinName(top.name, twin));
      menu->menuAction()->setObjectName(TwinName(top.name, twin));
      // AddEntries enters only what lies below a menu, so the top-level menus are entered in the
      // index here. Without this line, Action("File_m") would depend on the slower search through
      // the children.
      _menuActions.insert(TwinName(top.name, twin), menu->menuAction());
      AddEntries(menu, top.children, twin, _menuActions);
    }
    barLayout->addWidget(bar);
    (twin ? MainAppMenuA : MainAppMenu) = bar;
  }
  // The twin is the menu of the right-to-left column only.
  MainAppMenuA->hide();
  setMenuWidget(bars);

  // Builds a popup menu owned by the window. The menu itself is not entered in _menuActions, only
  // its contents are, so the popup must be reached through its member or by findChild<QMenu*>.
  auto makeMenu = [this](const char* name, const std::vector<MenuEntry>& entries, bool twin) {
    auto* menu = new QMenu(this);
    menu->setObjectName(TwinName(name, twin));
    AddEntries(menu, entries, twin, _menuActions);
    return menu;
  };
  SysTrayMenu = makeMenu("SysTrayMenu", TrayMenuEntries(), false);
  SysTrayMenuA = makeMenu("SysTrayMenu", TrayMenuEntries(), true);
  StatusBarMenu = makeMenu("StatusBarMenu", StatusBarMenuEntries(), false);
  StatusBarMenuA = makeMenu("StatusBarMenu", StatusBarMenuEntries(), true);
  // MoveTo_PM is created without children. The menus from here on are built without a twin, so
  // their items exist under one name only.
  UserSelMenu = makeMenu("UserSelMenu",
                         {Item("StartCall_PM"), Sub("PostInvite_PM", {Item("CCSel_PM"), Item("CCExt_PM")}),
                          Item("CallQV_PM"), Item("SendEmail_PM"), Item("SendMessageToOne_PM"),
                          Item("SendMessageToMany_PM"), Item("RemoveFromContact_PM"), Item("CreateGrp_PM"),
                          Item("RenameGrp_PM"), Item("DeleteGrp_PM"), Sub("MoveTo_PM", {}),
                          Sub("Show_PM", {Item("ShowAll_PM", true), Item("ShowConn_PM", true),
                                          Item("ShowAva_PM", true), Item("ShowNotConn_PM", true),
                                          Item("ShowDnd_PM", true), Item("ShowInConf_PM", true),
                                          Item("ShowNotPres_PM", true), Item("ShowBusy_PM", true)})},
                         false);
  SearchSelMenu = makeMenu("SearchSelMenu", {Item("ClearSearchBtn")}, false);
  LostCallMenu = makeMenu("LostCallMenu",
                          {Sub("LostCall_Show", {Item("LostCall_SAll", true), Item("LostCall_SPers", true),
                                                 Item("LostCall_SNotPers", true), Item("LostCall_SEnd", true)}),
                           Item("LostCall_Remove")},
                          false);
  SessionMenu = makeMenu("SessionMenu", {Item("APF")}, false);

  // Handlers of the menu items; a twin calls the same handler as its item.
  const std::vector<std::pair<const char*, std::function<void()>>> bindings = {
      {"OfflineSt", [this] { SineOut_mClick(); }},
      {"OnlineSt", [this] { OnlineStClick(); }},
      {"DonotDisturbSt", [this] { DonotDisturbStClick(); }},
      {"NotPresentSt", [this] { NotPresentStClick(); }},
      {"NotAvailableSt", [this] { NotAvailableStClick(); }},
      {"CloseOtherQV_m", [this] { CloseOtherQV_mClick(); }},
      {"CloseQV_m", [this] { CloseQV_mClick(); }},
      {"SineOut_m", [this] { SineOut_mClick(); }},
      {"Close2", [this] { Close2Click(); }},
      {"SearchContact_m", [this] { KOVE_SEARCHClick(); }},
      {"LostCall2", [this] { LostCall2Click(); }},
      {"Session2", [this] { Session2Click(); }},
      {"EnterInCnf", [this] { EnterInCnfClick(); }},
      {"OrdByN", [this] { OrdByNClick(); }},
      {"OrdByS", [this] { OrdBySClick(); }},
      {"Log2", [this] { Log1Click(); }},
      {"setupclzt", [this] { ConfClientBtnClick(); }},
      {"setup", [this] { Option1Click(); }},
      {"options", [this] { Option1Click(); }},
      {"Manual", [this] { ManualClick(); }},
      {"Alwaysyes", [this] { AlwaysyesClick(); }},
      {"callalarm", [this] { callalarmClick(); }},
      {"msgalarm", [this] { msgalarmClick(); }},
      {"HelpOL1", [this] { HelpOL1Click(); }},
      {"About2", [this] { About1Click(); }},
      {"Online_P", [this] { OnlineStClick(); }},
      {"Offline_P", [this] { SineOut_mClick(); }},
      {"DND_p", [this] { DonotDisturbStClick(); }},
      {"NotPresent_P", [this] { NotPresentStClick(); }},
      {"NotAvailable_P", [this] { NotAvailableStClick(); }},
      {"StatusBarOffline", [this] { SineOut_mClick(); }},
      {"StatusBarOnline", [this] { OnlineStClick(); }},
      {"StatusBarDnD", [this] { DonotDisturbStClick(); }},
      {"StatusBarNotPres", [this] { NotPresentStClick(); }},
      {"StatusBarNotAvail", [this] { NotAvailableStClick(); }},
  };
  // Each name is tried plain and with the twin's ending, and a missing action is skipped:
  // "OnlineSt" binds OnlineSt and OnlineStA. The signal is triggered, which setChecked does not
  // send, so code can tick an item to show a state without running its handler.
  for (const auto& [name, handler] : bindings)
    for (bool twin : {false, true})
      if (QAction* a = Action(TwinName(name, twin).toLatin1().constData()))
        connect(a, &QAction::triggered, this, handler);
  // The order-by twins have handlers of their own.
  connect(Action("OrdByNA"), &QAction::triggered, this, [this] { OrdByNAClick(); });
  connect(Action("OrdBySA"), &QAction::triggered, this, [this] { OrdBySAClick(); });
  // The tray menu's items by their tags: 11 change status, 22 open, 33 quit.
  for (bool twin : {false, true}) {
    // Looked up as a QMenu because the signal needed is that of the submenu's own action. The
    // status items inside it have their handlers from the table above.
    connect(findChild<QMenu*>(TwinName("ChangeStatus_P", twin))->menuAction(), &QAction::triggered, this,
            [this] { SysTryMenuClick(11); });
    connect(Action(TwinName("OpenKOVE1", twin).toLatin1().constData()), &QAction::triggered, this,
            [this] { SysTryMenuClick(22); });
    connect(Action(TwinName("Quit1", twin).toLatin1().constData()), &QAction::triggered, this,
            [this] { SysTryMenuClick(33); });
  }
  const std::vector<std::pair<const char*, std::function<void()>>> contextBindings = {
      {"StartCall_PM", [this] { KOVE_CALLClick(); }},
      {"CCSel_PM", [this] { CCSel_PMClick(); }},
      {"CCExt_PM", [this] { CCExt_PMClick(); }},
      {"CallQV_PM", [this] { EnterInCnfClick(); }},
      {"SendEmail_PM", [this] { SendEmail_PMClick(); }},
      {"SendMessageToOne_PM", [this] { SendMessageToOne_PMClick(); }},
      {"SendMessageToMany_PM", [this] { SendMessageToMany_PMClick(); }},
      {"RemoveFromContact_PM", [this] { RemoveFromContact_PMClick(); }},
      {"CreateGrp_PM", [this] { CreateGrp_PMClick(); }},
      {"RenameGrp_PM", [this] { RenameGrp_PMClick(); }},
      {"DeleteGrp_PM", [this] { DeleteGrp_PMClick(); }},
      {"ShowAll_PM", [this] { ShowAll_PMClick(); }},
      {"ShowConn_PM", [this] { ShowConn_PMClick(); }},
      {"ShowAva_PM", [this] { ShowAva_PMClick(); }},
      {"ShowNotConn_PM", [this] { ShowNotConn_PMClick(); }},
      {"ShowDnd_PM", [this] { ShowDnd_PMClick(); }},
      {"ShowInConf_PM", [this] { ShowInConf_PMClick(); }},
      {"ShowNotPres_PM", [this] { ShowNotPres_PMClick(); }},
      {"ShowBusy_PM", [this] { ShowBusy_PMClick(); }},
      {"ClearSearchBtn", [this] { ClearSearchBtnClick(); }},
      {"LostCall_SAll", [this] { LostCall_SAllClick(); }},
      {"LostCall_SPers", [this] { LostCall_SPersClick(); }},
      {"LostCall_SNotPers", [this] { LostCall_SNotPersClick(); }},
      {"LostCall_SEnd", [this] { LostCall_SEndClick(); }},
      {"LostCall_Remove", [this] { LostCall_RemoveClick(); }},
      {"APF", [this] { APFClick(); }},
  };
  // There is no twin and no null test in this loop, so each name in contextBindings must belong to
  // an item built above. When an entry is renamed in a menu, it has to be renamed here as well.
  for (const auto& [name, handler] : contextBindings) connect(Action(name), &QAction::triggered, this, handler);
}

void TAM::BuildTopPanel(QWidget* parent) {
  MsgPanel = NamedPanel("MsgPanel", parent);
  auto* row = new QHBoxLayout(MsgPanel);
  row->setContentsMargins(4, 2, 4, 2);
  // This layout starts without a parent and is owned by nobody until row->addLayout takes it over.
  // It stacks the messages above the user line, to the left of the logo.
  auto* boxes = new QVBoxLayout();
  MsgBox = NamedPanel("MsgBox", MsgPanel);
  auto* msgLayout = new QVBoxLayout(MsgBox);
  msgLayout->setContentsMargins(0, 0, 0, 0);
  WarnMsg = NamedLabel("WarnMsg", MsgBox);
  WarnMsg->setWordWrap(true);
  WelcomeMsg = NamedLabel("WelcomeMsg", MsgBox);
  WelcomeMsg->setWordWrap(true);
  msgLayout->addWidget(WarnMsg);
  msgLayout->addWidget(WelcomeMsg);
  UserNameBox = NamedPanel("UserNameBox", MsgPanel);
  auto* userLayout = new QHBoxLayout(UserNameBox);
  userLayout->setContentsMargins(0, 0, 0, 0);
  UserNameBoxPnl = NamedPanel("UserNameBoxPnl", UserNameBox);
  auto* pnlLayout = new QHBoxLayout(UserNameBoxPnl);
  pnlLayout->setContentsMargins(0, 0, 0, 0);
  StatusMainPanelBtn = Named(new QToolButton(UserNameBoxPnl), "StatusMainPanelBtn");
  // A click opens the menu of the button at once, with no delay and no need to hit a separate
  // arrow.
  StatusMainPanelBtn->setPopupMode(QToolButton::InstantPopup);
  MainNameLbl = NamedLabel("MainNameLbl", UserNameBoxPnl);
  ConnSwitch = Named(new QComboBox(UserNameBoxPnl), "ConnSwitch");
  // Only the user's choice changes the shown session.
  connect(ConnSwitch, &QComboBox::activated, this, [this] {
    // The sign-in form is left before the session changes, so ConnSwitchChange runs after it.
    // Setting the current index from code sends no activated signal and so reaches neither call.
    LeaveSignInForm();
    ConnSwitchChange();
  });
  pnlLayout->addWidget(StatusMainPanelBtn);
  pnlLayout->addWidget(MainNameLbl, 1);
  pnlLayout->addWidget(ConnSwitch, 1);
  userLayout->addWidget(UserNameBoxPnl);
  // Only the inner panel is hidden; UserNameBox stays in the layout. To bring the user line back,
  // it is UserNameBoxPnl that has to be shown.
  UserNameBoxPnl->hide();
  boxes->addWidget(MsgBox);
  boxes->addWidget(UserNameBox);
  row->addLayout(boxes, 1);
  LogoPanel = NamedPanel("LogoPanel", MsgPanel);
  LogoPanel->setFixedWidth(80);
  auto* logoLayout = new QHBoxLayout(LogoPanel);
  logoLayout->setContentsMargins(0, 0, 0, 0);
  LogoImage = NamedLabel("LogoImage", LogoPanel);
  LogoImage->setAlignment(Qt::AlignCenter);
  logoLayout->addWidget(LogoImage);
  row->addWidget(LogoPanel);
  // Keeps the header at least 47 pixels high when the messages are empty and the user line is
  // hidden.
  MsgPanel->setMinimumHeight(47);
}

void TAM::BuildLoginPages(QWidget* parent) {
  LoginPager = Named(new QTabWidget(parent), "LoginPager");
  LoginTab = NamedPanel("LoginTab", LoginPager);
  SetupTab = NamedPanel("SetupTab", LoginPager);
  // The order of the two addTab calls fixes the indexes: 0 is the sign-in page and 1 the setup
  // page. The currentChanged handler at the end of this method relies on that.
  LoginPager->addTab(LoginTab, QString());
  LoginPager->addTab(SetupTab, QString());

  auto serverBox = [](const char* name, QWidget* owner) {
    auto* box = Named(new QGroupBox(owner), name);
    // The box must have a QGridLayout, because addRow casts the layout of the box to that type
    // without checking it.
    box->setLayout(new QGridLayout());
    return box;
  };
  auto edit = [](const char* name, QWidget* owner, bool password = false) {
    auto* e = Named(new QLineEdit(owner), name);
    if (password) e->setEchoMode(QLineEdit::Password);
    return e;
  };
  auto addRow = [](QGroupBox* box, QWidget* label, QWidget* field, QWidget* extra = nullptr) {
    auto* grid = static_cast<QGridLayout*>(box->layout());
    // An empty QGridLayout already reports one row, so the first addRow fills row 1 and leaves row
    // 0 empty. The five rows of GroupBox1 thus become rows 1 to 5, and each call goes below the
    // one before it.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    if (extra) grid->addWidget(extra, row, 2);
  };

  auto* page = new QVBoxLayout(LoginTab);
  GroupBox1 = serverBox("GroupBox1", LoginTab);
  SrvLbl1 = NamedLabel("SrvLbl1", GroupBox1);
  // The fields are created in the order in which they stand on the page, and Qt's default Tab
  // order follows the order of creation. Moving such a line can change how the Tab key walks
  // through the form.
  SrvEdit1 = edit("SrvEdit1", GroupBox1);
  More1 = Named(new QPushButton(QStringLiteral("+"), GroupBox1), "More1");
  More1->setFixedWidth(28);
  SrvLbl11 = NamedLabel("SrvLbl11", GroupBox1);
  SrvEdit11 = edit("SrvEdit11", GroupBox1);
  labUserName = NamedLabel("labUserName", GroupBox1);
  UserloginName = edit("UserloginName", GroupBox1);
  labPassword = NamedLabel("labPassword", GroupBox1);
  LoginPassword = edit("LoginPassword", GroupBox1, true);
  labRegistry = NamedLabel("labRegistry", GroupBox1);
  labRegistry2 = NamedLabel("labRegistry2", GroupBox1);
  addRow(GroupBox1, SrvLbl1, SrvEdit1, More1);
  addRow(GroupBox1, SrvLbl11, SrvEdit11);
  addRow(GroupBox1, labUserName, UserloginName);
  addRow(GroupBox1, labPassword, LoginPassword);
  addRow(GroupBox1, labRegistry, labRegistry2);
  GroupBox3 = serverBox("GroupBox3", LoginTab);
  SrvLbl2 = NamedLabel("SrvLbl2", GroupBox3);
  SrvEdit2 = edit("SrvEdit2", GroupBox3);
  More2 = Named(new QPushButton(QStringLiteral("+"), GroupBox3), "More2");
  More2->setFixedWidth(28);
  labUserName2 = NamedLabel("labUserName2", GroupBox3);
  UserloginName2 = edit("UserloginName2", GroupBox3);
  labPassword2 = NamedLabel("labPassword2", GroupBox3);
  LoginPassword2 = edit("LoginPassword2", GroupBox3, true);
  labRegistry11 = NamedLabel("labRegistry11", GroupBox3);
  labRegistry22 = NamedLabel("labRegistry22", GroupBox3);
  addRow(GroupBox3, SrvLbl2, SrvEdit2, More2);
  addRow(GroupBox3, labUserName2, UserloginName2);
  addRow(GroupBox3, labPassword2, LoginPassword2);
  addRow(GroupBox3, labRegistry11, labRegistry22);
  AutoLogin = Named(new QCheckBox(LoginTab), "AutoLogin");
  AutoStart = Named(new QCheckBox(LoginTab), "AutoStart");
  LoginBtn = Named(new QPushButton(LoginTab), "LoginBtn");
  page->addWidget(GroupBox1);
  page->addWidget(GroupBox3);
  page->addWidget(AutoLogin);
  page->addWidget(AutoStart);
  page->addWidget(LoginBtn, 0, Qt::AlignHCenter);
  page->addStretch(1);
  // The server fields stay folded until "+" opens them.
  for (QWidget* w : std::initializer_list<QWidget*>{SrvLbl1, SrvEdit1, SrvLbl11, SrvEdit11, SrvLbl2, SrvEdit2})
    w->hide();
  // The box is hidden as a whole, besides its server label and edit. Showing GroupBox3 alone
  // therefore brings up the user and password rows but leaves the server row folded.
  GroupBox3->hide();

  auto* setup = new QVBoxLayout(SetupTab);
  GroupBox2 = Named(new QGroupBox(SetupTab), "GroupBox2");
  auto* grid = new QGridLayout(GroupBox2);
  ConfClientLbl = NamedLabel("ConfClientLbl", GroupBox2);
  // The character 0x2122 is the trademark sign. Written as a code point, it does not depend on the
  // encoding in which the source is read.
  ConfClientLbl->setText(QStringLiteral("quorvane") + QChar(0x2122) + QStringLiteral(" Client"));
  ConfClientBtn = Named(new QPushButton(GroupBox2), "ConfClientBtn");
  ConfQHRLbl = NamedLabel("ConfQHRLbl", GroupBox2);
  ConfQHRLbl->setText(QLatin1String(kCaption));
  ConfQHRBtn = Named(new QPushButton(GroupBox2), "ConfQHRBtn");
  grid->addWidget(ConfClientLbl, 0, 0);
  grid->addWidget(ConfClientBtn, 0, 1);
  grid->addWidget(ConfQHRLbl, 1, 0);
  grid->addWidget(ConfQHRBtn, 1, 1);
  setup->addWidget(GroupBox2);
  setup->addStretch(1);

  // The button is passed along, so btnOKClick gets to know which control started the sign-in.
  connect(LoginBtn, &QPushButton::clicked, this, [this] { btnOKClick(LoginBtn); });
  // Return in one of these fields is reported as a Return key on that field. The box is captured
  // by value, because the loop variable is gone by the time the key is pressed.
  for (QLineEdit* box : {LoginPassword, UserloginName, SrvEdit1, SrvEdit11, LoginPassword2, UserloginName2, SrvEdit2})
    connect(box, &QLineEdit::returnPressed, this, [this, box] { LoginPasswordKeyUp(box, Qt::Key_Return); });
  // The clicked signal comes from the user and not from setChecked, so loading a stored setting
  // into the box does not run the handler.
  connect(AutoLogin, &QCheckBox::clicked, this, [this] { AutoLoginClick(); });
  connect(AutoStart, &QCheckBox::clicked, this, [this] { AutoStartClick(); });
  connect(More1, &QPushButton::clicked, this, [this] { More1Click(); });
  connect(More2, &QPushButton::clicked, this, [this] { More2Click(); });
  connect(ConfClientBtn, &QPushButton::clicked, this, [this] { ConfClientBtnClick(); });
  connect(ConfQHRBtn, &QPushButton::clicked, this, [this] { Option1Click(); });
  // Connected after both tabs were added. The first addTab makes its page the current one, and
  // with an earlier connection LoginTabShow would run while the form is still being built.
  connect(LoginPager, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == 0) LoginTabShow();
    else SetupTabShow();
  });
}

void TAM::BuildMainPages(QWidget* parent) {
  MainPager = Named(new QTabWidget(parent), "MainPager");
  UserPager = NamedPanel("UserPager", MainPager);
  SearchPager = NamedPanel("SearchPager", MainPager);
  CallPager = NamedPanel("CallPager", MainPager);
  SessionPager = NamedPanel("SessionPager", MainPager);
  // The order of this list gives the tabs their indexes, which the switch below uses as case
  // numbers. Reordering the pages means reordering the cases too. The pages are added before the
  // signal is connected, so none of the Show methods runs here.
  for (QWidget* page : {UserPager, SearchPager, CallPager, SessionPager}) MainPager->addTab(page, QString());
  connect(MainPager, &QTabWidget::currentChanged, this, [this](int index) {
    switch (index) {
      case 0: UserPagerShow(); break;
      case 1: SearchPagerShow(); break;
      case 2: CallPagerShow(); break;
      case 3: SessionPagerShow(); break;
    }
  });

  // Contacts: the filter, the tree, the request links and the big buttons.
  auto* contacts = new QVBoxLayout(UserPager);
  auto* filterRow = new QHBoxLayout();
  FilterImage = NamedLabel("FilterImage", UserPager);
  AgentToFilter = Named(new QLineEdit(UserPager), "AgentToFilter");
  filterRow->addWidget(FilterImage);
  filterRow->addWidget(AgentToFilter, 1);
  contacts->addLayout(filterRow);
  auto* statusRow = new QHBoxLayout();
  dabtn = Named(new QToolButton(UserPager), "dabtn");
  dabtn->setArrowType(Qt::DownArrow);
  Contactst = NamedLabel("Contactst", UserPager);
  Contactst->setAlignment(Qt::AlignCenter);
  uabtn = Named(new QToolButton(UserPager), "uabtn");
  uabtn->setArrowType(Qt::UpArrow);
  statusRow->addWidget(dabtn);
  statusRow->addWidget(Contactst, 1);
  statusRow->addWidget(uabtn);
  contacts->addLayout(statusRow);
  tree_gestione = Named(new QTreeWidget(UserPager), "tree_gestione");
  tree_gestione->setHeaderHidden(true);
  tree_gestione->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // With this policy the tree draws no menu itself but sends customContextMenuRequested when the
  // user asks for one.
  tree_gestione->setContextMenuPolicy(Qt::CustomContextMenu);
  contacts->addWidget(tree_gestione, 1);
  auto* requestRow = new QHBoxLayout();
  ISend = NamedLabel("ISend", UserPager);
  IRecv = NamedLabel("IRecv", UserPager);
  // The two request labels start hidden, so they take no space in the row below the tree.
  ISend->hide();
  IRecv->hide();
  requestRow->addWidget(ISend);
  requestRow->addWidget(IRecv);
  contacts->addLayout(requestRow);
  ButtonPanel = NamedPanel("ButtonPanel", UserPager);
  // The height comes from the buttons: 67 pixels plus the margins of 4 above and 4 below make 75.
  // A change to the button size has to be carried over to this number.
  ButtonPanel->setMinimumHeight(75);
  auto* buttons = new QHBoxLayout(ButtonPanel);
  buttons->setContentsMargins(0, 4, 0, 4);
  // Each pair holds the address of a member and the object name. The new button is stored through
  // that address at the end of the loop body, so the members are not set until the loop has run,
  // and the connections follow it.
  for (auto [field, name] : {std::pair{&KOVE_CALL, "KOVE_CALL"}, {&KOVE_CHAT2, "KOVE_CHAT2"},
                             {&KOVE_WEB, "KOVE_WEB"}, {&KOVE_EIC, "KOVE_EIC"}}) {
    auto* button = Named(new foundation::TEzRgnBtn(ButtonPanel), name);
    button->SetPaintMode(foundation::pmNormal);
    button->SetWdt(78);
    button->SetHt(67);
    button->setFixedSize(78, 67);
    button->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(button);
    *field = button;
  }
  contacts->addWidget(ButtonPanel);
  connect(dabtn, &QToolButton::clicked, this, [this] { dabtnMouseUp(); });
  connect(uabtn, &QToolButton::clicked, this, [this] { uabtnMouseUp(); });
  // The textChanged signal is also sent when code sets or clears the text, so the list follows the
  // filter in that case too.
  connect(AgentToFilter, &QLineEdit::textChanged, this, [this] { AgentToFilterChange(); });
  connect(KOVE_CALL, &QAbstractButton::clicked, this, [this] { KOVE_CALLClick(); });
  connect(KOVE_CHAT2, &QAbstractButton::clicked, this, [this] { KOVE_CHAT2Click(); });
  connect(KOVE_WEB, &QAbstractButton::clicked, this, [this] { KOVE_WEBClick(); });
  connect(KOVE_EIC, &QAbstractButton::clicked, this, [this] { KOVE_EICClick(); });
  // These two signals are sent for nodes opened or closed by code as well as by the user, so the
  // handlers also run when the tree is expanded by the program.
  connect(tree_gestione, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) { tree_gestioneCollapsed(node); });
  connect(tree_gestione, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { tree_gestioneExpanded(node); });
  connect(tree_gestione, &QTreeWidget::itemDoubleClicked, this, [this] { tree_gestioneDblClick(false); });

  // Search.
  auto* search = new QVBoxLayout(SearchPager);
  SearchGroupBox = Named(new QGroupBox(SearchPager), "SearchGroupBox");
  auto* searchRow = new QHBoxLayout(SearchGroupBox);
  NameCaption = NamedLabel("NameCaption", SearchGroupBox);
  NameSearch = Named(new QLineEdit(SearchGroupBox), "NameSearch");
  // The member is SearchImage2 but the object name is "SearchImage", so lookups by name must use
  // the second form.
  SearchImage2 = NamedLabel("SearchImage", SearchGroupBox);
  SEARCH = Named(new QPushButton(SearchGroupBox), "SEARCH");
  SEND = Named(new QPushButton(SearchGroupBox), "SEND");
  SEARCH->hide();
  SEND->hide();
  searchRow->addWidget(NameCaption);
  searchRow->addWidget(NameSearch, 1);
  searchRow->addWidget(SearchImage2);
  searchRow->addWidget(SEARCH);
  searchRow->addWidget(SEND);
  search->addWidget(SearchGroupBox);
  TuoiContact = NamedLabel("TuoiContact", SearchPager);
  grid_search_old = NamedGrid("grid_search_old", 2, SearchPager);
  QVContact = NamedLabel("QVContact", SearchPager);
  grid_search_new = NamedGrid("grid_search_new", 5, SearchPager);
  NoUserPnl = NamedPanel("NoUserPnl", SearchPager);
  auto* noUser = new QVBoxLayout(NoUserPnl);
  Search_lbl = NamedLabel("Search_lbl", NoUserPnl);
  Search_lbl->setAlignment(Qt::AlignCenter);
  JvGIFAnimator1 = new TWaitAnimation(NoUserPnl);
  JvGIFAnimator1->setObjectName(QStringLiteral("JvGIFAnimator1"));
  JvGIFAnimator1->hide();
  noUser->addStretch(1);
  noUser->addWidget(Search_lbl);
  noUser->addWidget(JvGIFAnimator1, 0, Qt::AlignCenter);
  noUser->addStretch(1);
  for (QWidget* w : std::initializer_list<QWidget*>{TuoiContact, grid_search_old, QVContact, grid_search_new})
    search->addWidget(w);
  // Only this panel gets a stretch factor, so it takes the spare height of the page while the
  // counts and grids are hidden.
  search->addWidget(NoUserPnl, 1);
  // The counts take the lines they need in the window's width; on one line
  // the longer languages widened the window, and it kept that width.
  for (QLabel* count : {TuoiContact, QVContact}) count->setWordWrap(true);
  // Both counts and both grids start hidden, so the page first shows the search box and NoUserPnl
  // below it.
  TuoiContact->hide();
  QVContact->hide();
  grid_search_old->hide();
  grid_search_new->hide();
  // Unlike textChanged on the contact filter, textEdited is sent only for the user's typing. Code
  // can fill or clear this field without starting a search.
  connect(NameSearch, &QLineEdit::textEdited, this, [this] { NameSearchChange(); });
  connect(NameSearch, &QLineEdit::returnPressed, this, [this] { NameSearchKeyUp(Qt::Key_Return); });
  connect(grid_search_new, &QTableWidget::cellClicked, this,
          [this](int row, int column) { grid_search_newClickCell(grid_search_new, row, column); });

  // Lost calls and saved sessions: a grid, or a panel saying there is none.
  auto listPage = [](QWidget* page, QWidget*& panel, const char* panelName, QTableWidget*& grid,
                     const char* gridName, int columns, QWidget*& empty, const char* emptyName, QLabel*& label,
                     const char* labelName) {
    // The pointer parameters are references, so the new widgets are stored straight into the
    // members named in the call. The caller's members are unset until listPage returns.
    auto* layout = new QVBoxLayout(page);
    panel = NamedPanel(panelName, page);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    grid = NamedGrid(gridName, columns, panel);
    inner->addWidget(grid);
    empty = NamedPanel(emptyName, page);
    auto* emptyLayout = new QVBoxLayout(empty);
    label = NamedLabel(labelName, empty);
    label->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(label);
    layout->addWidget(panel, 1);
    layout->addWidget(empty, 1);
    // The list panel and the empty panel have the same stretch, so if both were visible they would
    // split the page in half. Code that shows one has to hide the other; at the start the empty
    // panel is the one shown.
    panel->hide();
  };
  listPage(CallPager, MessagePanel, "MessagePanel", grid_lostcall, "grid_lostcall", 3, NoCallPnl, "NoCallPnl",
           LostCall_lbl, "LostCall_lbl");
  listPage(SessionPager, SessionPanel, "SessionPanel", grid_sessions, "grid_sessions", 2, NoSessionPnl,
           "NoSessionPnl", Session_lbl, "Session_lbl");
  connect(grid_lostcall, &QTableWidget::cellClicked, this, [this](int row, int column) { grid_lostcallClickCell(row, column); });
  // Both calls come after the two listPage calls, which set the grids and panels of the pages.
  BindLostCallPage();
  BindSessionPage();

  // The waiting pages of an automatic sign-in and of the contact list.
  WaitGBX = NamedPanel("WaitGBX", parent);
  auto* wait = new QVBoxLayout(WaitGBX);
  WaitGIF = new TWaitAnimation(WaitGBX);
  WaitGIF->setObjectName(QStringLiteral("WaitGIF"));
  AutoRec = NamedLabel("AutoRec", WaitGBX);
  AutoRec->setAlignment(Qt::AlignCenter);
  wait->addStretch(1);
  wait->addWidget(WaitGIF, 0, Qt::AlignCenter);
  wait->addWidget(AutoRec);
  wait->addStretch(1);
  WaitGBX->hide();
  LoadPnl = NamedPanel("LoadPnl", parent);
  auto* load = new QVBoxLayout(LoadPnl);
  JvGIFAnimator2 = new TWaitAnimation(LoadPnl);
  JvGIFAnimator2->setObjectName(QStringLiteral("JvGIFAnimator2"));
  load->addWidget(JvGIFAnimator2, 0, Qt::AlignCenter);
  LoadPnl->hide();
  // With WaitGBX, LoadPnl and MainPager hidden, LoginPager is the one page left visible when the
  // window is built.
  MainPager->hide();
}

void TAM::BuildStatusBar() {
  OSBBottom = Named(new QStatusBar(this), "OSBBottom");
  OSBBottom->setSizeGripEnabled(false);
  StatusBarBtn = Named(new QToolButton(OSBBottom), "StatusBarBtn");
  StatusBarBtn->setPopupMode(QToolButton::InstantPopup);
  // The status button starts disabled, so its menu can't be opened until other code enables it.
  StatusBarBtn->setEnabled(false);
  StatusBarLbl = NamedLabel("StatusBarLbl", OSBBottom);
  OSBBottom->addWidget(StatusBarBtn);
  OSBBottom->addWidget(StatusBarLbl, 1);
  SettingsNotSavedLbl = Named(new TElidedLabel(OSBBottom), "SettingsNotSavedLbl");
  // Hidden from the start, so StatusBarLbl has the stretching part of the bar to itself. When this
  // label is shown, the two share that width equally.
  SettingsNotSavedLbl->hide();
  OSBBottom->addWidget(SettingsNotSavedLbl, 1);
  for (int i = 1; i <= 3; ++i) {
    auto* panel = new TStatusPanel(OBImagelist, OSBBottom);
    panel->setObjectName(QStringLiteral("OSBBottomPanel%1").arg(i));
    // Permanent widgets sit at the right end of the bar, and temporary messages do not cover them.
    // They are added in the order 1, 2, 3, from left to right.
    OSBBottom->addPermanentWidget(panel);
  }
  // An indicator answers a click only while it shows its picture.
  connect(StatusPanel(1), &TStatusPanel::clicked, this, [this] {
    // An index of -1 means no picture. The session is chosen at the moment of the click:
    // _coreidlastmsg equal to 1 gives _CPortalSlave1, and any other value gives _CPortalSlave2.
    // The raw pointer is only lent; the window keeps ownership.
    if (StatusPanel(1)->ImageIndex() != -1)
      Handle_KOVE_CHATClick(StatusPanel(1), _coreidlastmsg == 1 ? _CPortalSlave1.get() : _CPortalSlave2.get());
  });
  connect(StatusPanel(2), &TStatusPanel::clicked, this, [this] {
    // The same picture test guards the second indicator. The third one gets no click handler here.
    if (StatusPanel(2)->ImageIndex() != -1) CALL_KOVEClick();
  });
  setStatusBar(OSBBottom);
}

void TAM::BuildTimers() {
  struct TimerSpec {
    // A reference to the member, so that assigning to it in the loop below sets the window's own
    // pointer although the table itself is gone when the method ends.
    QTimer*& timer;
    const char* name;
    int interval;
    std::function<void()> handler;
  };
  const TimerSpec timers[] = {
      {ChatTimer, "ChatTimer", 1000, [this] { ChatTimerTimer(); }},
      {CallTimer, "CallTimer", 1000, [this] { CallTimerTimer(); }},
      {LoginLoop, "LoginLoop", 5000, [this] { LoginLoopTimer(); }},
      {RespLoop, "RespLoop", 5000, [this] { RespLoopTimer(); }},
      {CheckQuorvane, "CheckQuorvane", 10000, [this] { CheckQuorvaneTimer(); }},
      {CheckWait, "CheckWait", 1000, [this] { CheckWaitTimer(); }},
      {ScrollTV, "ScrollTV", 100, nullptr},
      {SearchTmr, "SearchTmr", 200, [this] { SearchTmrTimer(); }},
      {SearchSend, "SearchSend", 500, [this] { SendSearchRequest(); }},
      {SessionTimer, "SessionTimer", 60000, [this] { SessionTimerTimer(); }},
  };
  // The loop creates and connects the timers but starts none of them. The intervals are in
  // milliseconds, so 60000 for SessionTimer is one minute.
  for (const TimerSpec& t : timers) {
    t.timer = new QTimer(this);
    t.timer->setObjectName(QLatin1String(t.name));
    t.timer->setInterval(t.interval);
    // ScrollTV has nullptr as its handler, which makes an empty std::function. Connecting that
    // would throw std::bad_function_call at the first timeout, so it is left out. For the others
    // the connection keeps its own copy of the handler.
    if (t.handler) connect(t.timer, &QTimer::timeout, this, t.handler);
  }
  // Fires once, 500 ms after the last start, since starting a running QTimer again begins its wait
  // anew. The other timers repeat until they are stopped.
  SearchSend->setSingleShot(true);
}
