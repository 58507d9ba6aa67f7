// Fonts, languages, the right-to-left twins and the page pictures of the main
// window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

#include "agent/contacthandler.h"
#include "agent/controltexts.h"
#include "agent/elidedlabel.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/invrecv.h"
#include "agent/dialogs/invsend.h"
#include "agent/forms.h"
#include "agent/presencestate.h"
#include "agent/tam.h"
#include "agent/traymenuband.h"
#include "agent/waitanimation.h"
#include "foundation/rgnbutton.h"
#include "foundation/texts.h"

namespace {

// Sets the fonts, captions, reading direction and tab pictures of the main window. SetGUI derives
// the fonts from _FontSize and _120dpi and then resets the search and lost-call tabs.
// UpdateGuiForSelectedLanguage stores the chosen column in lang and works through menus, captions,
// hints and status texts in that order; it does nothing until _ContactHnd and _IniMngKOVE exist.
// Many menu entries come in pairs, an ordinary item and a right-to-left twin, which ItemAndTwin
// returns as elements 0 and 1. Failures are logged rather than passed on by the methods that have
// a try block.
constexpr const char* kFace = "verdana";

QFont Face(const char* family, int pointSize, bool bold = false, bool underline = false) {
  QFont font{QLatin1String(family)};
  // Qt rejects a point size of zero or less, so a small base is raised: fs - 1 with fs at 1 gives
  // 0 and becomes 1.
  font.setPointSize(std::max(1, pointSize));
  font.setBold(bold);
  font.setUnderline(underline);
  return font;
}

template <class... W>
std::vector<QWidget*> Widgets(W*... widgets) {
  // The cast gives widgets of different classes one element type, so that they fit in a single row
  // of the font table.
  return {static_cast<QWidget*>(widgets)...};
}

// Items whose caption depends on a setting or a state, set apart.
bool StateCaption(const char* control) {
  // Keep these names in step with the table in SetStateCaptions. A name listed only here would be
  // skipped by the language switch and get no caption from either place.
  for (const char* name : {"callalarm", "msgalarm", "SineOut_m"})
    if (qstrcmp(control, name) == 0) return true;
  return false;
}

// The context menus read every language, the right-to-left one included; the
// main, tray and status-bar menus have twins for it.
bool InContextMenu(const QAction* action, std::initializer_list<const QMenu*> contextMenus) {
  // Climbs the parent chain, so an action inside a submenu counts too, as long as the submenu
  // descends from one of the given menus. What matters is the parent, not the menu an action was
  // merely added to.
  for (const QObject* o = action; o; o = o->parent())
    for (const QMenu* menu : contextMenus)
      if (o == menu) return true;
  return false;
}

// Tray items painted with the caption of the ordinary item, twins too.
constexpr const char* kDrawnTrayItems[] = {"Quit1", "OpenKOVE1", "ChangeStatus_P"};

}  // namespace

void TAM::SetGUI() {
  const int fs = _FontSize;
  struct FontRow {
    std::vector<QWidget*> controls;
    int size;
    bool bold;
    bool underline;
  };
  // Sizes are relative to the base: with _FontSize 9, ISend gets 8 and WelcomeMsg 11, or 10 when
  // _120dpi is set. The underline column is what makes ISend, IRecv and the two registry labels
  // look like links.
  const FontRow rows[] = {
      {Widgets(ISend, IRecv), fs - 1, false, true},
      {Widgets(ConnSwitch, AgentToFilter, Contactst, WarnMsg), fs - 1, true, false},
      {Widgets(WelcomeMsg), _120dpi ? fs + 1 : fs + 2, true, false},
      {Widgets(StatusBarLbl, GroupBox1, GroupBox3, labRegistry, labRegistry11, AutoLogin, AutoStart), fs - 1, false, false},
      {Widgets(labRegistry2, labRegistry22), fs - 1, true, true},
      {Widgets(MainNameLbl), fs, true, false},
      {Widgets(SrvLbl1, SrvLbl11, SrvLbl2, labUserName, labPassword, labUserName2, labPassword2, UserloginName, SrvEdit1,
        SrvEdit11, SrvEdit2, LoginPassword, UserloginName2, LoginPassword2, LoginBtn, ConfClientLbl, ConfQHRLbl,
        ConfClientBtn, ConfQHRBtn, KOVE_CALL, KOVE_CHAT2, KOVE_WEB, KOVE_EIC),
       fs, false, false},
      {Widgets(tree_gestione), _120dpi ? fs - 2 : fs - 1, false, false},
      {Widgets(Search_lbl, LostCall_lbl, Session_lbl), fs + 2, true, false},
  };
  for (const FontRow& row : rows)
    for (QWidget* control : row.controls) control->setFont(Face(kFace, row.size, row.bold, row.underline));
  // The menus take the menu styler's font.
  for (QWidget* menu : std::initializer_list<QWidget*>{MainAppMenu, MainAppMenuA, SysTrayMenu, SysTrayMenuA,
                                                       StatusBarMenu, StatusBarMenuA, UserSelMenu, SearchSelMenu,
                                                       LostCallMenu, SessionMenu})
    menu->setFont(Face(kFace, fs - 1));
  QFont tahoma{QStringLiteral("Tahoma")};
  // A pixel size does not follow _FontSize or the screen's point scaling. Widgets inside these
  // pages that were given a font of their own above keep its attributes; the rest inherit this
  // one.
  tahoma.setPixelSize(11);
  for (QWidget* page : std::initializer_list<QWidget*>{MainPanelPager, MainPager, LoginPager, CallPager, SessionPager,
                                                       SearchPager, UserPager, LoginTab, SetupTab})
    page->setFont(tahoma);
  TTrayMenuBand::Attach(SysTrayMenu, _120dpi);
  TTrayMenuBand::Attach(SysTrayMenuA, _120dpi);
  for (QMenu* menu : {SysTrayMenu, SysTrayMenuA}) menu->setMinimumWidth(120 + (_120dpi ? 24 : 20));
  UpdateSearchTabWithCorrectFont();
  UpdateLostCallTabWithCorrectFont();
}

// Does more than change fonts: it empties both result grids, hides two buttons and disables the
// clear action, so calling it discards the search results on show.
void TAM::UpdateSearchTabWithCorrectFont() {
  try {
    const int fs = _FontSize;
    for (QWidget* w : std::initializer_list<QWidget*>{NameSearch, NameCaption, SEND, SearchGroupBox}) {
      // The search box's grey placeholder stays italic, a typed name upright.
      QFont font = Face(kFace, fs);
      font.setItalic(w->font().italic());
      w->setFont(font);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{TuoiContact, QVContact}) {
      QFont font = w->font();
      // Only the family changes for these two; size and weight stay as they were.
      font.setFamily(QLatin1String(kFace));
      w->setFont(font);
    }
    for (QTableWidget* grid : {grid_search_old, grid_search_new}) {
      grid->setFont(Face(kFace, _120dpi ? fs - 2 : fs - 1));
      grid->setRowCount(0);
    }
    TuoiContact->hide();
    QVContact->hide();
    Action("ClearSearchBtn")->setEnabled(false);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.UpdateSearchTabWithCorrectFont()", 5);
  }
}

void TAM::UpdateLostCallTabWithCorrectFont() {
  try {
    grid_lostcall->setFont(Face(kFace, _120dpi ? _FontSize - 2 : _FontSize - 1));
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.UpdateLostCallTabWithCorrectFont()", 5);
  }
}

void TAM::SetStateCaptions(int column, bool ordinary, bool twins) {
  // Before the settings exist, both values count as 1, which selects texts 310 and 312. Any other
  // value selects 309 and 311.
  const int ring = _IniMngKOVE ? _IniMngKOVE->ring : 1;
  const int ringChat = _IniMngKOVE ? _IniMngKOVE->ring_chat : 1;
  const std::pair<const char*, int> items[] = {
      {"callalarm", ring == 1 ? 310 : 309},
      {"msgalarm", ringChat == 1 ? 312 : 311},
      {"SineOut_m", _disconnfunct ? 2 : 306},
  };
  // column applies to the ordinary items alone, since twins take the Arabic text whatever it is.
  // Both halves of the pair must exist for these three names, because they are indexed without a
  // check.
  for (const auto& [name, id] : items) {
    const QList<QAction*> both = ItemAndTwin(name);
    if (ordinary) both[0]->setText(MSG_LKoveMsgStr(id, column));
    if (twins) both[1]->setText(MSG_LKoveMsgStr(id, language::Arabic));
  }
}

void TAM::ShowOrdinaryTrayCaptions() {
  for (const char* name : kDrawnTrayItems) {
    const QList<QAction*> both = ItemAndTwin(name);
    // Copies whatever the ordinary item shows now, so it has to run after the ordinary captions
    // are set and after any Arabic text is written to the twins. Both callers keep that order.
    both[1]->setText(both[0]->text());
  }
}

void TAM::LoadArabicMenu() {
  try {
    for (const auto& c : controltexts::MenuCaptions()) {
      const QList<QAction*> both = ItemAndTwin(c.control);
      // Entries without a twin are passed over. State-dependent items are set again after the
      // loop, so a fixed text from the table does not stay on them.
      if (both.size() == 2) both[1]->setText(MSG_LKoveMsgStr(c.textId, language::Arabic));
    }
    SetStateCaptions(lang, false, true);
    ShowOrdinaryTrayCaptions();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.LoadArabicMenu()", 5);
  }
}

void TAM::UpdateGuiForSelectedLanguage(int language) {
  if (!_ContactHnd || !_IniMngKOVE) return;
  // An index beyond the table's columns reads the last one.
  const int index = std::clamp(language, 0, language::German);
  // Stored before the try block, so the new language stays selected even if a later step throws.
  lang = index;
  const bool rightToLeft = index == language::Arabic;
  try {
    const std::initializer_list<const QMenu*> contextMenus = {UserSelMenu, SearchSelMenu, LostCallMenu, SessionMenu};
    QMenu* statusMenu = rightToLeft ? StatusBarMenuA : StatusBarMenu;
    // Only a button that already has a menu gets the other one; a button without a menu stays that
    // way.
    for (QToolButton* button : {StatusBarBtn, StatusMainPanelBtn})
      if (button->menu()) button->setMenu(statusMenu);
    MainAppMenu->setVisible(!rightToLeft);
    MainAppMenuA->setVisible(rightToLeft);
    // The context menus are windows of their own, and Qt does not pass a parent's layout direction
    // on to child windows, so they are set separately from the main window. The cast is needed
    // because the shared list holds const pointers for InContextMenu.
    for (const QMenu* menu : contextMenus)
      const_cast<QMenu*>(menu)->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);

    for (const auto& c : controltexts::MenuCaptions()) {
      if (StateCaption(c.control)) continue;
      // value(0) yields null for a name that is not found, where plain indexing would run past the
      // end of the list.
      QAction* item = ItemAndTwin(c.control).value(0);
      if (!item) continue;
      const bool context = InContextMenu(item, contextMenus);
      // In the right-to-left language only context items are rewritten. Ordinary items elsewhere
      // keep the text of the last left-to-right language, as their twins are shown instead.
      if (context || !rightToLeft) item->setText(MSG_LKoveMsgStr(c.textId, index));
    }
    if (!rightToLeft) {
      SetStateCaptions(index, true, true);
      for (const auto& c : controltexts::MenuCaptions()) {
        const QString name = QLatin1String(c.control);
        QAction* twin = ItemAndTwin(c.control).value(1);
        if (!twin) continue;
        if (name == QLatin1String("Manual") || name == QLatin1String("Alwaysyes"))
          twin->setText(MSG_LKoveMsgStr(c.textId, language::Arabic));
        else if (name.startsWith(QLatin1String("OrdBy")))
          twin->setText(MSG_LKoveMsgStr(c.textId, language::English));
      }
      // The placeholder is replaced by the row count, so a count of 3 appends " (3)" to the
      // caption. A request window that does not exist yet counts as 0.
      const auto requests = [&](int textId, const QString& count) {
        return MSG_LKoveMsgStr(textId, index) + QStringLiteral(" (#NumInv)").replace(QStringLiteral("#NumInv"), count);
      };
      ISend->setText(requests(351, InvSend ? InvSend->GetRowNumber() : QStringLiteral("0")));
      IRecv->setText(requests(359, InvRecv ? InvRecv->GetRowNumber() : QStringLiteral("0")));
    }
    ShowOrdinaryTrayCaptions();

    // Captions and hints of every language; a few keep English in the
    // right-to-left column.
    const auto column = [&](const char* control) {
      for (const char* name : {"SearchGroupBox", "SEND", "KOVE_EIC"})
        if (rightToLeft && qstrcmp(control, name) == 0) return language::English;
      return index;
    };
    for (const auto& c : controltexts::ControlCaptions())
      controltexts::SetCaption(findChild<QWidget*>(QLatin1String(c.control)), MSG_LKoveMsgStr(c.textId, column(c.control)));
    if (NameSearch->text().isEmpty()) StyleSearchBox(true);
    for (const auto& h : controltexts::ControlHints())
      if (QWidget* w = findChild<QWidget*>(QLatin1String(h.control)))
        w->setToolTip(MSG_KoveButtHintStr(h.hintId, column(h.control)));
    // Set after the hint loop, so this text wins over a hint the table may hold for the same
    // button.
    KOVE_EIC->setToolTip(MSG_LKoveMsgStr(265, column("KOVE_EIC")));
    const TIniMngKOVE& s = *_IniMngKOVE;
    // Text 315 needs both conditions: enabless 1 with newlogin 0 gives 315, while enabless 1 with
    // newlogin 1 gives 57.
    SrvLbl1->setText(MSG_LKoveMsgStr(s.enabless > 0 && s.newlogin <= 0 ? 315 : 57, index));
    // Has to follow the caption loop, which could otherwise put text back on these four buttons.
    for (foundation::TEzRgnBtn* button : {KOVE_CALL, KOVE_CHAT2, KOVE_WEB, KOVE_EIC}) button->SetCaption(QString());
    // "Offline" only while the shown session is not signed in: a signed-in
    // user goes on seeing his presence, in the new language.
    const bool signedIn = _CPortalSlave && _CPortalSlave->CoreConnected();
    StatusBarLbl->setText(
        MSG_LKoveMsgStr(signedIn ? presence::StatusCaptionId(PerSession(_CPortalSlave->CoreId())) : 110, index));
    // The group window mirrors that label; the other windows are relabelled first.
    if (Chat_Kove) Chat_Kove->SetState(Chat_Kove->FMYState);

    // _StatusContactCnt is used as a position in this list, so the order of the ids matters: 0
    // selects text 131 and 7 selects text 110. A position outside the list gives an empty caption.
    StatusToShow.clear();
    for (int id : {131, 287, 70, 71, 123, 124, 111, 110}) StatusToShow.append(MSG_LKoveMsgStr(id, index));
    // The filter's caption follows at once, not at the next filter change.
    if (!Contactst->text().isEmpty()) Contactst->setText(StatusToShow.value(_StatusContactCnt));
    WelcomeMsg->setText(MSG_LKoveMsgStr(112, index));
    // The message is kept in a form that can be read in any column, so one already on show changes
    // language with the rest.
    WarnMsg->setText(_warnMsgText.In(index));
    SettingsNotSavedLbl->setFullText(_settingsNotSavedText.In(index));
    _QV_is_running = false;
    JvGIFAnimator1->Stop();
    JvGIFAnimator1->hide();
    InitMailWebHint(s.use_mail > 0 || s.use_link > 0 ? _realweblink : agentdefaults::DefaultSchedulerLink);
    // Caught separately so that the log names this step instead of the whole language switch.
    try {
      DefinePagerName();
    } catch (const std::exception& e) {
      LogException(e);
      LogMsg("ERROR in TAgentKove.UpdateGuiForSelectedLanguage(): DefinePagerName()", 5);
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.UpdateGuiForSelectedLanguage()", 5);
  }
}

void TAM::ShowPagePictures(int shownTab) {
  const QPixmap* active[] = {&ContactsTabImg, &SearchTabImg, &LostCallTabImg, &SessionTabImg};
  const QPixmap* inactive[] = {&ContactsTabImg2, &SearchTabImg2, &LostCallTabImg2, &SessionTabImg2};
  MainPagerImgL.Clear();
  // Position i stands for the same page in both arrays, in the image list and in the pager, which
  // is why the list is cleared before it is refilled. With shownTab 2, tab 2 gets its active
  // picture and tabs 0, 1 and 3 the inactive ones; a number outside 0 to 3 would leave all four
  // inactive.
  for (int i = 0; i < 4; ++i) {
    MainPagerImgL.Add(i == shownTab ? *active[i] : *inactive[i]);
    MainPager->setTabIcon(i, QIcon(MainPagerImgL.At(i)));
  }
}

void TAM::UserPagerShow() { ShowPagePictures(0); }
void TAM::CallPagerShow() { ShowPagePictures(2); }
void TAM::SessionPagerShow() { ShowPagePictures(3); }
