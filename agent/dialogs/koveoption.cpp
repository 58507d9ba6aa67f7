/*
 * Shows the agent's settings on three tabs and saves them to the agent's own file and the media
 * client's. Values travel as one TOptionValues: FormShow reads the store into the controls through
 * ShowValues, ControlValues reads them back, and FShownValues remembers what was shown so that a
 * save stores only the differences. SAVE_INIClick checks the input, tries both files, changes the
 * store, writes, and undoes it all when a write fails. After a successful write it refreshes the
 * main window and, for a new language, relabels the other windows. Small click handlers keep
 * dependent fields in step with their switches.
 */
#include "agent/dialogs/koveoption.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTabWidget>
#include <QVBoxLayout>


#include "agent/dialogs/authproxy.h"
#include "agent/dialogs/boxupdate.h"
#include "agent/dialogs/chatinf.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/chatsingle.h"
#include "agent/dialogs/confkove.h"
#include "agent/dialogs/digitfilter.h"
#include "agent/dialogs/extpostinvite.h"
#include "agent/dialogs/invconta.h"
#include "agent/dialogs/invrecv.h"
#include "agent/dialogs/invsend.h"
#include "agent/dialogs/kovecall.h"
#include "agent/dialogs/koveclient.h"
#include "agent/dialogs/koveinfo.h"
#include "agent/dialogs/kovelog.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "agent/typedtext.h"
#include "foundation/settings.h"
#include "foundation/systemhelpers.h"
#include "foundation/texts.h"
#include "platform/codepage.h"
#include "platform/profile.h"
#include "serverlink/session/tcportalslave.h"

using options::TOptionValues;

namespace {

// True when the settings engine can replace the file now. The engine writes it
// again with what it holds (a section put in and taken out in one edit): its
// lock, a new file beside it and the rename are all tried, and the content
// stays. A file that is missing is made by the save itself.
bool CanRewrite(const std::string& path) {
  platform::Profile file(path);
  if (!file.fileExists()) return true;
  constexpr const char* kTrial = "write trial";
  try {
    platform::ProfileEdit(file).writeString(kTrial, "trial", "1").eraseSection(kTrial).commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

namespace {

constexpr int kClientWidth = 358, kClientHeight = 547;
constexpr int kCommunicationBoxAutomatic = 50, kCommunicationBoxManual = 242;

// Settings hold 8-bit text of the program's code page and the boxes hold Unicode; Shown and Typed
// convert one way and the other, and neither trims.
QString Shown(const std::string& text) { return platform::fromCodePage(text); }
std::string Typed(const QLineEdit* box) { return platform::toCodePage(box->text()); }

// A list shows a stored index only when it has that item.
void SelectIfListed(QComboBox* list, int index) {
  // In a list of five languages an index of 7 or -1 changes nothing, so the item selected before
  // stays.
  if (index >= 0 && index < list->count()) list->setCurrentIndex(index);
}

// Qt selects the first item added to an empty list, so the selection is taken away again at the
// end. After a refill the list therefore reads -1 until ShowValues selects the stored item;
// ControlValues should not be read for a save in between.
void Refill(QComboBox* list, std::initializer_list<int> textIds, int language) {
  list->clear();
  for (int id : textIds) list->addItem(MSG_LKoveMsgStr(id, language));
  list->setCurrentIndex(-1);
}

// Check boxes, radio buttons and push buttons all go through QAbstractButton. A control of a kind
// not tested here keeps its text without any notice, so a new kind in the caption table needs a
// branch of its own.
void SetCaption(QWidget* control, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(control)) label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(text);
  else if (auto* box = qobject_cast<QGroupBox*>(control)) box->setTitle(text);
}

// The tab's picture behind its group boxes; the returned widget takes them.
QWidget* TabPage(QWidget* tab, QLabel* background) {
  // The tab owns the stack and the content widget. Both layers stay visible, and the raise keeps
  // the group boxes in front of the picture, where they can be seen and clicked.
  auto* stack = new QStackedLayout(tab);
  stack->setStackingMode(QStackedLayout::StackAll);
  auto* content = new QWidget(tab);
  background->setScaledContents(true);
  stack->addWidget(content);
  stack->addWidget(background);
  content->raise();
  return content;
}

}  // namespace

TKOVEOPTION::TKOVEOPTION() : TAgentForm("KOVEOPTION") {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  std::tie(TitlePanel, Image1, PanelTitle) = AddTitleBand(column);

  MainPagerOpt = Named(new QTabWidget(this), "MainPagerOpt");
  MainPagerOpt->setTabPosition(QTabWidget::South);
  GeneralTab = Named(new QWidget(MainPagerOpt), "GeneralTab");
  CommunTab = Named(new QWidget(MainPagerOpt), "CommunTab");
  AdvancedTab = Named(new QWidget(MainPagerOpt), "AdvancedTab");
  // The order of the tabs is relied on elsewhere: UpdateGuiForSelectedLanguage labels them by
  // index 0 to 2, and RESETClick turns the current index into an options::Tab.
  MainPagerOpt->addTab(GeneralTab, QString());
  MainPagerOpt->addTab(CommunTab, QString());
  MainPagerOpt->addTab(AdvancedTab, QString());
  column->addWidget(MainPagerOpt, 1);
  auto* digits = new TDigitFilter(this);
  BuildGeneralTab();
  BuildCommunicationTab();
  BuildAdvancedTab();
  // This has to follow the three Build calls, which create the boxes. The four watched here are
  // the numeric fields, the ones SAVE_INIClick leaves out of its check of typed text.
  for (QLineEdit* box : {DuratConf, MaxMsgEdt, P_P2, LIMSEEd}) digits->Watch(box);

  ButtonPanel = Named(new QWidget(this), "ButtonPanel");
  auto* buttons = new QHBoxLayout(ButtonPanel);
  RESET = Named(new QPushButton(ButtonPanel), "RESET");
  SAVE_INI = Named(new QPushButton(ButtonPanel), "SAVE_INI");
  EXIT_INI = Named(new QPushButton(ButtonPanel), "EXIT_INI");
  for (QPushButton* b : {RESET, SAVE_INI, EXIT_INI}) {
    // In a dialog Qt lets Return in an edit field press an auto-default button; switched off,
    // Return there cannot reset, save or close by accident.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  column->addWidget(ButtonPanel);
  // The Tab key visits save first, then reset, then exit, although reset stands first in the row.
  setTabOrder(SAVE_INI, RESET);
  setTabOrder(RESET, EXIT_INI);

  connect(SAVE_INI, &QPushButton::clicked, this, [this] { SAVE_INIClick(); });
  connect(RESET, &QPushButton::clicked, this, [this] { Quietly([this] { RESETClick(); }); });
  connect(EXIT_INI, &QPushButton::clicked, this, [this] { close(); });
  // activated, like clicked below, reports the user's action only. Code that sets this list has to
  // call G_CMChange itself, as FormShow and RESETClick do.
  connect(G_CM, &QComboBox::activated, this, [this] { G_CMChange(); });
  connect(XJQUse, &QRadioButton::clicked, this, [this] { GUIByButton(); });
  connect(WEBUse, &QRadioButton::clicked, this, [this] { GUIByButton(); });
  connect(ProxyUse, &QCheckBox::clicked, this, [this] { GUIByButton(); });
  connect(ProxyAuthUse, &QCheckBox::clicked, this, [this] { GUIByButton(); });
  // toggled also fires when ShowValues sets the box, but only if the state really changes. The
  // dependent fields would miss an unchanged state, which is why some callers run these handlers
  // directly as well.
  connect(Enablesscb, &QCheckBox::toggled, this, [this] { EnablesscbClick(); });
  connect(EnableSaveChat, &QCheckBox::toggled, this, [this] { EnableSaveChatClick(); });
  connect(UWL, &QCheckBox::toggled, this, [this] { UWLClick(); });
  connect(LIMSE, &QCheckBox::toggled, this, [this] { LIMSEClick(); });
  connect(InvScrll, &QScrollBar::valueChanged, this, [this](int v) { invval->setNum(v); });
  connect(ChatScrll, &QScrollBar::valueChanged, this, [this](int v) { chatval->setNum(v); });

  FinishControls();
  resize(kClientWidth, kClientHeight);
  // Without a main window the controls exist but get no captions, pictures or session.
  if (!AM) return;
  FCPSlave = AM->_CPortalSlave;
  setWindowTitle(CaptionOf(103));
  Quietly([this] {
    Image1->setPixmap(QPixmap(QString::fromStdString(AM->symbolpath)));
    const QPixmap background(QString::fromStdString(AM->bgimagepath));
    for (QLabel* picture : {GenBackGround, QVBackGround, HttpBackGround}) picture->setPixmap(background);
    RESET->setIcon(SkinIcon(AM->resetsetuppath, {}));
    SAVE_INI->setIcon(SkinIcon(AM->savesetuppath, {}));
    EXIT_INI->setIcon(SkinIcon(AM->exitsetuppath, {}));
  });
  Quietly([this] { UpdateGuiForSelectedLanguage(Lang); });
  Quietly([this] { SetGUI(); });
}

void TKOVEOPTION::BuildGeneralTab() {
  GenBackGround = Named(new QLabel(GeneralTab), "GenBackGround");
  QWidget* page = TabPage(GeneralTab, GenBackGround);
  auto* column = new QVBoxLayout(page);

  GroupBox1 = Named(new QGroupBox(page), "GroupBox1");
  auto* general = new QGridLayout(GroupBox1);
  int row = 0;
  // Pairs the address of a member pointer with the control's object name; the loop fills the
  // member and uses the list's order as the grid rows. Six boxes take rows 0 to 5, so the language
  // list lands in row 6 and the sort list in row 7. Adding a box here moves those down by itself.
  for (auto [box, name] : {std::pair{&AUSTART, "AUSTART"}, {&AULO, "AULO"}, {&RIEN, "RIEN"},
                           {&RINGCHAT, "RINGCHAT"}, {&WUPDATE, "WUPDATE"}, {&Conficlose, "Conficlose"}}) {
    *box = Named(new QCheckBox(GroupBox1), name);
    general->addWidget(*box, row++, 0, 1, 2);
  }
  L_G = Named(new QLabel(GroupBox1), "L_G");
  G_L = Named(new QComboBox(GroupBox1), "G_L");
  SortLbl = Named(new QLabel(GroupBox1), "SortLbl");
  S_L = Named(new QComboBox(GroupBox1), "S_L");
  general->addWidget(L_G, row, 0);
  general->addWidget(G_L, row++, 1);
  general->addWidget(SortLbl, row, 0);
  general->addWidget(S_L, row, 1);
  general->setColumnStretch(1, 1);
  column->addWidget(GroupBox1);

  GroupBox6 = Named(new QGroupBox(page), "GroupBox6");
  auto* conference = new QGridLayout(GroupBox6);
  TopicLbl = Named(new QLabel(GroupBox6), "TopicLbl");
  TopicConf = Named(new QLineEdit(GroupBox6), "TopicConf");
  TopicConf->setMaxLength(100);
  DuratLbl = Named(new QLabel(GroupBox6), "DuratLbl");
  DuratConf = Named(new QLineEdit(GroupBox6), "DuratConf");
  DuratConf->setMaxLength(5);
  DurMin = Named(new QLabel(GroupBox6), "DurMin");
  ApplyToConf = Named(new QCheckBox(GroupBox6), "ApplyToConf");
  conference->addWidget(TopicLbl, 0, 0);
  conference->addWidget(TopicConf, 0, 1, 1, 2);
  conference->addWidget(DuratLbl, 1, 0);
  conference->addWidget(DuratConf, 1, 1);
  conference->addWidget(DurMin, 1, 2);
  conference->addWidget(ApplyToConf, 2, 0, 1, 3);
  conference->setColumnStretch(1, 1);
  column->addWidget(GroupBox6);

  GroupBox10 = Named(new QGroupBox(page), "GroupBox10");
  auto* chat = new QGridLayout(GroupBox10);
  EnableSaveChat = Named(new QCheckBox(GroupBox10), "EnableSaveChat");
  MaxMsgLbl = Named(new QLabel(GroupBox10), "MaxMsgLbl");
  MaxMsgEdt = Named(new QLineEdit(GroupBox10), "MaxMsgEdt");
  MaxMsgEdt->setMaxLength(3);
  MaxMsgLbl2 = Named(new QLabel(GroupBox10), "MaxMsgLbl2");
  chat->addWidget(EnableSaveChat, 0, 0, 1, 3);
  chat->addWidget(MaxMsgLbl, 1, 0);
  chat->addWidget(MaxMsgEdt, 1, 1);
  chat->addWidget(MaxMsgLbl2, 1, 2);
  chat->setColumnStretch(2, 1);
  column->addWidget(GroupBox10);
  column->addStretch(1);
}

void TKOVEOPTION::BuildCommunicationTab() {
  QVBackGround = Named(new QLabel(CommunTab), "QVBackGround");
  QWidget* page = TabPage(CommunTab, QVBackGround);
  auto* column = new QVBoxLayout(page);

  GroupBox2 = Named(new QGroupBox(page), "GroupBox2");
  auto* first = new QGridLayout(GroupBox2);
  SERV_P = Named(new QLabel(GroupBox2), "SERV_P");
  CM_S = Named(new QLineEdit(GroupBox2), "CM_S");
  CM_S->setMaxLength(64);
  first->addWidget(SERV_P, 0, 0);
  first->addWidget(CM_S, 0, 1);
  first->setColumnStretch(1, 1);
  column->addWidget(GroupBox2);

  GroupBox5 = Named(new QGroupBox(page), "GroupBox5");
  auto* communication = new QVBoxLayout(GroupBox5);
  auto* type = new QHBoxLayout();
  CM_G = Named(new QLabel(GroupBox5), "CM_G");
  G_CM = Named(new QComboBox(GroupBox5), "G_CM");
  type->addWidget(CM_G);
  type->addWidget(G_CM, 1);
  communication->addLayout(type);
  // The radio buttons, switches and proxy fields sit in one widget of their own, so that
  // G_CMChange can take them away in one step and leave the type row. As children of the same
  // parent the two radio buttons also exclude each other.
  _proxyRows = new QWidget(GroupBox5);
  auto* proxy = new QGridLayout(_proxyRows);
  proxy->setContentsMargins(0, 0, 0, 0);
  XJQUse = Named(new QRadioButton(_proxyRows), "XJQUse");
  WEBUse = Named(new QRadioButton(_proxyRows), "WEBUse");
  ProxyUse = Named(new QCheckBox(_proxyRows), "ProxyUse");
  ProxyAuthUse = Named(new QCheckBox(_proxyRows), "ProxyAuthUse");
  proxy->addWidget(XJQUse, 0, 0, 1, 2);
  proxy->addWidget(WEBUse, 1, 0, 1, 2);
  proxy->addWidget(ProxyUse, 2, 0, 1, 2);
  proxy->addWidget(ProxyAuthUse, 3, 0, 1, 2);
  // Rows 0 to 3 hold the radio buttons and check boxes above, so the four label and field pairs
  // fill rows 4 to 7.
  int row = 4;
  for (auto [label, labelName, box, boxName] :
       {std::tuple{&PROXY_ADDRESS_PROXY2, "PROXY_ADDRESS_PROXY2", &P_A2, "P_A2"},
        {&PROXY_PORT_PROXY2, "PROXY_PORT_PROXY2", &P_P2, "P_P2"},
        {&PROXY_USER_PROXY2, "PROXY_USER_PROXY2", &P_U2, "P_U2"},
        {&PROXY_PASS_PROXY2, "PROXY_PASS_PROXY2", &P_PAS2, "P_PAS2"}}) {
    *label = Named(new QLabel(_proxyRows), labelName);
    *box = Named(new QLineEdit(_proxyRows), boxName);
    proxy->addWidget(*label, row, 0);
    proxy->addWidget(*box, row++, 1);
  }
  P_A2->setMaxLength(64);
  P_P2->setMaxLength(5);
  P_PAS2->setEchoMode(QLineEdit::Password);
  proxy->setColumnStretch(1, 1);
  communication->addWidget(_proxyRows);
  column->addWidget(GroupBox5);

  GroupBox8 = Named(new QGroupBox(page), "GroupBox8");
  auto* second = new QGridLayout(GroupBox8);
  Enablesscb = Named(new QCheckBox(GroupBox8), "Enablesscb");
  ssaddrlbl = Named(new QLabel(GroupBox8), "ssaddrlbl");
  ssaddredit = Named(new QLineEdit(GroupBox8), "ssaddredit");
  ssaddredit->setMaxLength(64);
  Loginsrv2 = Named(new QLabel(GroupBox8), "Loginsrv2");
  sslogincx = Named(new QComboBox(GroupBox8), "sslogincx");
  second->addWidget(Enablesscb, 0, 0, 1, 2);
  second->addWidget(ssaddrlbl, 1, 0);
  second->addWidget(ssaddredit, 1, 1);
  second->addWidget(Loginsrv2, 2, 0);
  second->addWidget(sslogincx, 2, 1);
  second->setColumnStretch(1, 1);
  column->addWidget(GroupBox8);
  column->addStretch(1);
}

void TKOVEOPTION::BuildAdvancedTab() {
  HttpBackGround = Named(new QLabel(AdvancedTab), "HttpBackGround");
  QWidget* page = TabPage(AdvancedTab, HttpBackGround);
  auto* column = new QVBoxLayout(page);

  GroupBox3 = Named(new QGroupBox(page), "GroupBox3");
  auto* timeouts = new QGridLayout(GroupBox3);
  int row = 0;
  // One entry builds a whole row: label, bar, number and unit. Both bars run from 1 to 60, so a
  // stored 0 is shown as 1 and a stored 90 as 60. The number's label is given the width of three
  // digits, which keeps the bar from changing its length when the value passes from 9 to 10.
  for (auto [label, labelName, bar, barName, value, valueName, unit, unitName] :
       {std::tuple{&invlbl, "invlbl", &InvScrll, "InvScrll", &invval, "invval", &InvSec, "InvSec"},
        {&chatlbl, "chatlbl", &ChatScrll, "ChatScrll", &chatval, "chatval", &ChatSec, "ChatSec"}}) {
    *label = Named(new QLabel(GroupBox3), labelName);
    *bar = Named(new QScrollBar(Qt::Horizontal, GroupBox3), barName);
    (*bar)->setRange(1, 60);
    (*bar)->setPageStep(10);
    *value = Named(new QLabel(GroupBox3), valueName);
    (*value)->setMinimumWidth((*value)->fontMetrics().horizontalAdvance(QStringLiteral("000")));
    *unit = Named(new QLabel(GroupBox3), unitName);
    timeouts->addWidget(*label, row, 0);
    timeouts->addWidget(*bar, row, 1);
    timeouts->addWidget(*value, row, 2);
    timeouts->addWidget(*unit, row++, 3);
  }
  timeouts->setColumnStretch(1, 1);
  column->addWidget(GroupBox3);

  GroupBox9 = Named(new QGroupBox(page), "GroupBox9");
  auto* link = new QGridLayout(GroupBox9);
  UWL = Named(new QCheckBox(GroupBox9), "UWL");
  L_Link = Named(new QLabel(GroupBox9), "L_Link");
  G_Link = Named(new QLineEdit(GroupBox9), "G_Link");
  link->addWidget(UWL, 0, 0, 1, 2);
  link->addWidget(L_Link, 1, 0);
  link->addWidget(G_Link, 1, 1);
  link->setColumnStretch(1, 1);
  column->addWidget(GroupBox9);

  GroupBox4 = Named(new QGroupBox(page), "GroupBox4");
  auto* log = new QHBoxLayout(GroupBox4);
  LL_G = Named(new QLabel(GroupBox4), "LL_G");
  G_LL = Named(new QComboBox(GroupBox4), "G_LL");
  // The position in this list is the stored log level, from 0 for TRACE to 6 for CRITICAL, so the
  // order must not change. The names are the same in every language, and the list is not refilled
  // with the others.
  for (const char* level : {"TRACE", "DEBUG ", "INFO ", "NOTICE", "WARNING ", "ERROR", "CRITICAL"})
    G_LL->addItem(QLatin1String(level));
  log->addWidget(LL_G);
  log->addWidget(G_LL, 1);
  column->addWidget(GroupBox4);

  GroupBox7 = Named(new QGroupBox(page), "GroupBox7");
  auto* search = new QGridLayout(GroupBox7);
  LIMSE = Named(new QCheckBox(GroupBox7), "LIMSE");
  LIMSELbl = Named(new QLabel(GroupBox7), "LIMSELbl");
  LIMSEEd = Named(new QLineEdit(GroupBox7), "LIMSEEd");
  LIMSEEd->setMaxLength(3);
  search->addWidget(LIMSE, 0, 0, 1, 2);
  search->addWidget(LIMSELbl, 1, 0);
  search->addWidget(LIMSEEd, 1, 1);
  search->setColumnStretch(1, 1);
  column->addWidget(GroupBox7);
  column->addStretch(1);
}

void TKOVEOPTION::UpdateGuiForSelectedLanguage(int language) {
  const std::pair<QWidget*, int> captions[] = {
      {GroupBox1, 51}, {LL_G, 53}, {L_G, 54}, {SortLbl, 375}, {RIEN, 204}, {RINGCHAT, 272}, {WUPDATE, 336},
      {GroupBox5, 222}, {CM_G, 52}, {AULO, 55}, {AUSTART, 264}, {Conficlose, 369}, {GroupBox6, 223},
      {TopicLbl, 37}, {DuratLbl, 38}, {ApplyToConf, 224}, {DurMin, 305}, {GroupBox10, 376},
      {EnableSaveChat, 377}, {MaxMsgLbl, 378}, {MaxMsgLbl2, 379}, {GroupBox3, 205}, {invlbl, 206},
      {InvSec, 208}, {chatlbl, 207}, {ChatSec, 209}, {GroupBox9, 183}, {L_Link, 184}, {UWL, 185},
      {GroupBox7, 273}, {LIMSELbl, 274}, {LIMSE, 275}, {ProxyUse, 58}, {ProxyAuthUse, 62}, {XJQUse, 59},
      {WEBUse, 60}, {PROXY_ADDRESS_PROXY2, 63}, {PROXY_PORT_PROXY2, 64}, {PROXY_USER_PROXY2, 65},
      {PROXY_PASS_PROXY2, 66}, {GroupBox2, 134}, {SERV_P, 57}, {GroupBox8, 300}, {ssaddrlbl, 57},
      {Loginsrv2, 301}, {Enablesscb, 297}, {RESET, 77}, {SAVE_INI, 76}, {EXIT_INI, 225}, {PanelTitle, 103}};
  for (auto [control, id] : captions) SetCaption(control, MSG_LKoveMsgStr(id, language));
  MainPagerOpt->setTabText(0, MSG_LKoveMsgStr(51, language));
  MainPagerOpt->setTabText(1, MSG_LKoveMsgStr(135, language));
  MainPagerOpt->setTabText(2, MSG_LKoveMsgStr(368, language));
  RESET->setToolTip(MSG_KoveButtHintStr(16, language));
  SAVE_INI->setToolTip(MSG_KoveButtHintStr(17, language));
  EXIT_INI->setToolTip(MSG_KoveButtHintStr(18, language));
  // The numbers beside the bars follow valueChanged, which stays silent until a bar first moves,
  // so they are written here once.
  invval->setNum(InvScrll->value());
  chatval->setNum(ChatScrll->value());
  // The position of an item is the value that gets stored, so the order of the text numbers is
  // part of the settings' meaning. In G_CM, for example, item 0 is automatic and item 1 manual.
  // The refill drops the selection in these four lists, so ShowValues must run before they are
  // read again.
  Refill(sslogincx, {298, 299}, language);
  Refill(G_CM, {203, 202}, language);
  Refill(G_L, {94, 95, 96, 210, 339}, language);
  Refill(S_L, {373, 374}, language);
  setLayoutDirection(language == language::Arabic ? Qt::RightToLeft : Qt::LeftToRight);
  UWLClick();
  LIMSEClick();
}

void TKOVEOPTION::SetGUI() {
  // A group box passes its font on to the controls inside it, so those need no entry of their own.
  for (QWidget* w : std::initializer_list<QWidget*>{GroupBox1, GroupBox2, GroupBox3, GroupBox5, GroupBox6,
                                                    GroupBox7, GroupBox8, GroupBox9, GroupBox10, RESET, SAVE_INI,
                                                    EXIT_INI})
    w->setFont(Verdana(_FontSize - 1));
  PanelTitle->setFont(Verdana(_FontSize + 4));
  QFont tabs(QStringLiteral("Tahoma"));
  tabs.setPixelSize(11);
  MainPagerOpt->tabBar()->setFont(tabs);
}

void TKOVEOPTION::showEvent(QShowEvent* event) {
  TAgentForm::showEvent(event);
  // A spontaneous show comes from the window system, for instance when a minimized window is
  // restored. Loading the values again then would wipe out what the user has typed but not saved.
  if (!event->spontaneous()) FormShow();
}

void TKOVEOPTION::closeEvent(QCloseEvent* event) {
  TAgentForm::closeEvent(event);
  Quietly([this] { FormClose(); });
}

// Loads the store afresh at each opening, so edits left unsaved last time are gone. The handlers
// come after ShowValues because they read the switches it has just set. Without a store the
// controls are left as they are.
void TKOVEOPTION::FormShow() {
  if (!FiniMng) return;
  Quietly([this] { ShowValues(options::ReadOptionValues(*FiniMng)); });
  G_CMChange();
  UWLClick();
  LIMSEClick();
  // Read back from the controls and not taken from the store, since a control can show something
  // other than what is stored: a text cut at its maximum length, a time limited to 60, an index
  // the list does not have. Such a difference must not count as the user's change when saving.
  FShownValues = ControlValues();
  MainPagerOpt->setCurrentWidget(GeneralTab);
  if (AUSTART->isVisible() && AUSTART->isEnabled()) AUSTART->setFocus();
  raise();
  activateWindow();
}

// Runs at each close, after a save as well as after leaving with EXIT_INI, and brings the main
// window back to the front.
void TKOVEOPTION::FormClose() {
  if (FCPSlave) FCPSlave->SetReadIni(true);
  if (!AM) return;
  AM->ActiveLoginPage();
  AM->raise();
  AM->activateWindow();
}

// Takes the controls as they stand, without checks: numbers typed in boxes remain text, and a list
// without a selection gives -1. Disabled fields are read too, so their contents are not lost when
// a switch is off.
TOptionValues TKOVEOPTION::ControlValues() const {
  TOptionValues v;
  v.auto_start = AUSTART->isChecked();
  v.auto_login = AULO->isChecked();
  v.ring = RIEN->isChecked();
  v.ring_chat = RINGCHAT->isChecked();
  v.wantupdate = WUPDATE->isChecked();
  v.confirmclose = Conficlose->isChecked();
  v.language = G_L->currentIndex();
  v.contactsortby = S_L->currentIndex();
  v.topic = Typed(TopicConf);
  v.duration = Typed(DuratConf);
  v.apply_to_conf = ApplyToConf->isChecked();
  v.enable_save_chat = EnableSaveChat->isChecked();
  v.chat_msg_toshow = Typed(MaxMsgEdt);
  v.talk_server_address = Typed(CM_S);
  // Anything but item 1 counts as automatic, including a list with no selection.
  v.automatic = G_CM->currentIndex() != 1;
  v.web_mode = WEBUse->isChecked();
  v.use_proxy = ProxyUse->isChecked();
  v.use_proxy_auth = ProxyAuthUse->isChecked();
  v.proxy_addr = Typed(P_A2);
  v.proxy_port = Typed(P_P2);
  v.proxy_user = Typed(P_U2);
  v.proxy_pass = Typed(P_PAS2);
  v.enabless = Enablesscb->isChecked();
  v.talk_server_address2 = Typed(ssaddredit);
  v.newlogin = sslogincx->currentIndex();
  v.invite = InvScrll->value();
  v.chat = ChatScrll->value();
  v.use_link = UWL->isChecked();
  v.link = Typed(G_Link);
  v.log_level = G_LL->currentIndex();
  v.use_search_limit = LIMSE->isChecked();
  v.search_limit = Typed(LIMSEEd);
  return v;
}

// The inverse of ControlValues; a new setting has to be added to both, or it would be lost on
// RESETClick's way through them. Setting the values does not save anything.
void TKOVEOPTION::ShowValues(const TOptionValues& v) {
  AUSTART->setChecked(v.auto_start);
  AULO->setChecked(v.auto_login);
  RIEN->setChecked(v.ring);
  RINGCHAT->setChecked(v.ring_chat);
  WUPDATE->setChecked(v.wantupdate);
  Conficlose->setChecked(v.confirmclose);
  SelectIfListed(G_L, v.language);
  SelectIfListed(S_L, v.contactsortby);
  TopicConf->setText(Shown(v.topic));
  DuratConf->setText(Shown(v.duration));
  ApplyToConf->setChecked(v.apply_to_conf);
  EnableSaveChat->setChecked(v.enable_save_chat);
  MaxMsgEdt->setText(Shown(v.chat_msg_toshow));
  // Called directly because the box sends no signal when it already had this state, and the fields
  // below it would then keep an old one.
  EnableSaveChatClick();
  CM_S->setText(Shown(v.talk_server_address));
  G_CM->setCurrentIndex(v.automatic ? 0 : 1);
  (v.web_mode ? WEBUse : XJQUse)->setChecked(true);
  ProxyUse->setChecked(v.use_proxy);
  ProxyAuthUse->setChecked(v.use_proxy_auth);
  P_A2->setText(Shown(v.proxy_addr));
  P_P2->setText(Shown(v.proxy_port));
  P_U2->setText(Shown(v.proxy_user));
  P_PAS2->setText(Shown(v.proxy_pass));
  Enablesscb->setChecked(v.enabless);
  ssaddredit->setText(Shown(v.talk_server_address2));
  SelectIfListed(sslogincx, v.newlogin);
  EnablesscbClick();
  InvScrll->setValue(v.invite);
  ChatScrll->setValue(v.chat);
  UWL->setChecked(v.use_link);
  G_Link->setText(Shown(v.link));
  SelectIfListed(G_LL, v.log_level);
  LIMSE->setChecked(v.use_search_limit);
  LIMSEEd->setText(Shown(v.search_limit));
}

// Starts from the controls and not from the store, so unsaved edits on the other tabs survive the
// reset of this one. Nothing is written: FShownValues stays as it was, and the reset values count
// as changes at the next save.
void TKOVEOPTION::RESETClick() {
  const auto tab = static_cast<options::Tab>(MainPagerOpt->currentIndex());
  TOptionValues v = ControlValues();
  options::ResetTab(v, tab);
  ShowValues(v);
  // ShowValues sets the type list from code, which does not send activated, so the proxy rows are
  // brought in line here.
  if (tab == options::Tab::Communication) G_CMChange();
}

// Item 1 means manual. Everything is switched on or off together first, and for manual GUIByButton
// then narrows it down to what the switches allow, so it has to come last.
void TKOVEOPTION::G_CMChange() {
  const bool manual = G_CM->currentIndex() == 1;
  for (QWidget* w : std::initializer_list<QWidget*>{XJQUse, WEBUse, ProxyUse, ProxyAuthUse, PROXY_ADDRESS_PROXY2,
                                                    PROXY_PORT_PROXY2, PROXY_USER_PROXY2, PROXY_PASS_PROXY2, P_A2,
                                                    P_P2, P_U2, P_PAS2})
    w->setEnabled(manual);
  // Automatic keeps only the type row of the box.
  _proxyRows->setVisible(manual);
  // The box needs room for eight more rows in manual mode: its minimum height goes from 50 to 242
  // and back.
  GroupBox5->setMinimumHeight(manual ? kCommunicationBoxManual : kCommunicationBoxAutomatic);
  if (manual) GUIByButton();
}

// Each step depends on the one before: the web choice enables the proxy switch, that one enables
// address, port and the login switch, and the login switch enables user and password. With web and
// proxy ticked but login not, address and port can be edited while user and password stay off.
void TKOVEOPTION::GUIByButton() {
  // In automatic mode G_CMChange has already switched off all these fields, and going on could
  // switch some on again.
  if (G_CM->currentIndex() != 1) return;
  const std::initializer_list<QWidget*> addressFields = {PROXY_ADDRESS_PROXY2, PROXY_PORT_PROXY2, P_A2, P_P2};
  const std::initializer_list<QWidget*> loginFields = {PROXY_USER_PROXY2, PROXY_PASS_PROXY2, P_U2, P_PAS2};
  const auto enable = [](std::initializer_list<QWidget*> fields, bool on) {
    for (QWidget* w : fields) w->setEnabled(on);
  };
  const bool web = WEBUse->isChecked();
  ProxyUse->setEnabled(web);
  // In web mode, turning the proxy off also drops the login tick. Choosing the other radio button
  // only disables both switches and keeps their ticks. setChecked sends no clicked, so this does
  // not call the method again.
  if (web && !ProxyUse->isChecked()) ProxyAuthUse->setChecked(false);
  const bool proxy = web && ProxyUse->isChecked();
  ProxyAuthUse->setEnabled(proxy);
  enable(addressFields, proxy);
  enable(loginFields, proxy && ProxyAuthUse->isChecked());
}

// Reads the switch itself instead of taking the new state as a parameter, so the signal and
// ShowValues can both call it at any time; the next three methods work the same way.
void TKOVEOPTION::EnablesscbClick() {
  for (QWidget* w : std::initializer_list<QWidget*>{ssaddrlbl, ssaddredit, Loginsrv2, sslogincx})
    w->setEnabled(Enablesscb->isChecked());
}

void TKOVEOPTION::EnableSaveChatClick() {
  for (QWidget* w : std::initializer_list<QWidget*>{MaxMsgLbl, MaxMsgLbl2, MaxMsgEdt})
    w->setEnabled(EnableSaveChat->isChecked());
}

void TKOVEOPTION::UWLClick() {
  for (QWidget* w : std::initializer_list<QWidget*>{L_Link, G_Link}) w->setEnabled(UWL->isChecked());
}

void TKOVEOPTION::LIMSEClick() {
  for (QWidget* w : std::initializer_list<QWidget*>{LIMSELbl, LIMSEEd}) w->setEnabled(LIMSE->isChecked());
}

// Saves in a fixed order: check the text, check the values, try the files, change the store,
// write, then tell the other windows. Each refusal before the write returns with the dialog open
// and the store unchanged, so the user can correct the input and try again.
void TKOVEOPTION::SAVE_INIClick() {
  if (!FiniMng || !FCPSlave) return;
  TIniMngKOVE& store = *FiniMng;
  // Comes before ControlValues, which converts to the code page; afterwards a character that page
  // lacks could no longer be noticed.
  for (QLineEdit* box : {TopicConf, CM_S, ssaddredit, P_A2, P_U2, P_PAS2, G_Link})
    if (!typedtext::Carried(box, box->text(), store.language)) return;
  try {
    TOptionValues values = ControlValues();
    // The result is empty when all values pass; otherwise it holds the message to show, in the
    // language still stored and not the one just selected.
    if (const auto failed = options::CheckOptionValues(values, store.language)) {
      FCPSlave->_ShowMessage(this, platform::toCodePage(*failed), 1, 1);
      return;
    }
    const auto refused = [&] {
      FCPSlave->_ShowMessage(this, platform::toCodePage(MSG_LKoveMsgStr(108, store.language)), 1, 1);
    };
    // Both files are tried before either changes: half a save would leave
    // the media client on other settings than the agent, and the store
    // holding values no file has.
    if (!CanRewrite(store.FileName()) || !CanRewrite(platform::kClientSettings.path()))
      return refused();
    options::SettleOptionValues(values);
    // SettleOptionValues can change the values it is given, so these two boxes are set to match.
    // FShownValues is read from the controls after the write and has to agree with what was saved.
    Enablesscb->setChecked(values.enabless);
    UWL->setChecked(values.use_link);
    // Only what the user changed here is written: a value another window
    // or program stored meanwhile stays. A write can still fail after the
    // trial (a full disk): then the store, and the agent's file when it was
    // written already, go back as they were.
    const TIniMngKOVE::TKeptValues kept = store.KeepValues();
    // The comparison is with what the dialog first showed. If the log level was shown as 2,
    // another window has since stored 4 and the user changed only the topic, then 4 stays.
    options::AssignChangedOptionValues(FShownValues, values, store);
    // The files first: a refused write leaves the other windows and the
    // desktop's autostart entry as they were.
    bool agentFileWritten = false;
    // The flag tells the handler how far the writing came. If the agent's file itself was refused,
    // restoring the store is enough; if the media client's file was refused after it, the agent's
    // file has to be written back too.
    try {
      store.SaveChanges(kept);
      agentFileWritten = true;
      store.SaveIniClientZT(&kept);
    } catch (const std::exception&) {
      // The new values are captured before the store is restored, because writing back needs to
      // know what the file now holds. With topic A changed to B and the second file refused, this
      // snapshot holds B, the store returns to A, and SaveChanges puts A back in the file.
      const TIniMngKOVE::TKeptValues written = store.KeepValues();
      store.RestoreValues(kept);
      if (agentFileWritten) Quietly([&] { store.SaveChanges(written); });
      return refused();
    }
    // What was just saved becomes the new starting point for finding changes.
    FShownValues = ControlValues();
    FCPSlave->SetLogLevel(store.log_level);
    if (AM) {
      // The main window is refreshed from the store, so this must follow the write. The user's own
      // link is used only while its switch is on; otherwise the default link is taken.
      Quietly([&] {
        AM->InitMailWebHint(store.use_link > 0 ? UT_trim(store.link) : agentdefaults::DefaultSchedulerLink);
      });
      Quietly([] { AM->InitMailWebImg(); });
      Quietly([] { AM->InitMainName(); });
      Quietly([] { AM->InitLoginPanel(); });
    }
    store.SaveAutoStart();
    // Lang still holds the language this dialog was labelled in, so the other windows are
    // relabelled only for a real change. It must therefore not be updated before this test.
    if (values.language != Lang) RelabelWindows(values.language);
    close();
    // This dialog comes last, after it has closed: relabelling refills the lists and leaves them
    // without a selection, which the next FormShow sets again from the store.
    Lang = values.language;
    UpdateGuiForSelectedLanguage(Lang);
  } catch (const std::exception&) {
  }
}

// Passes the new language to the windows that exist at this moment; one that has not been created
// is skipped.
void TKOVEOPTION::RelabelWindows(int language) {
  // The update is passed as a function so that the window pointer is used only after the null
  // test. OnRelabel, if set, hears the window's object name before its texts change.
  const auto relabel = [&](QWidget* form, const std::function<void()>& update) {
    if (!form) return;
    if (OnRelabel) OnRelabel(form->objectName());
    Quietly(update);
  };
  relabel(KOVECALL, [&] { KOVECALL->UpdateGuiForSelectedLanguage(language); });
  relabel(Chat_Kove, [&] { Chat_Kove->UpdateGuiForSelectedLanguage(language); });
  // One-to-one windows live on, hidden, for their peer: the next message
  // brings one back, in the language the user now reads.
  if (AM)
    for (TChatSingle_Kove* window : AM->_chatwndlist)
      relabel(window, [&] { window->UpdateGuiForSelectedLanguage(language); });
  relabel(ChatInf, [&] { ChatInf->UpdateGuiForSelectedLanguage(language); });
  relabel(ConfKove, [&] { ConfKove->UpdateGuiForSelectedLanguage(language); });
  relabel(KOVEINFO, [&] { KOVEINFO->UpdateGuiForSelectedLanguage(language); });
  relabel(KOVEClient, [&] { KOVEClient->UpdateGuiForSelectedLanguage(language); });
  relabel(AUTHPROXY, [&] { AUTHPROXY->UpdateGuiForSelectedLanguage(language); });
  relabel(BOXUPDATE, [&] { BOXUPDATE->UpdateGuiForSelectedLanguage(language); });
  relabel(ExtPostInvite, [&] { ExtPostInvite->UpdateGuiForSelectedLanguage(language); });
  relabel(KOVELOG, [&] { KOVELOG->Lang = language; });
  relabel(InvConta, [&] { InvConta->UpdateGuiForSelectedLanguage(language); });
  relabel(InvSend, [&] { InvSend->UpdateGuiForSelectedLanguage(language); });
  relabel(InvRecv, [&] { InvRecv->UpdateGuiForSelectedLanguage(language); });
  // The main window keeps its language in a field of its own, which is set before its texts are
  // written.
  relabel(AM, [&] {
    AM->lang = language;
    AM->UpdateGuiForSelectedLanguage(language);
  });
}
