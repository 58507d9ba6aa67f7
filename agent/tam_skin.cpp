// The skin: its folders and files beside the program, the pictures, the grid
// layouts, and the small layout routines of the main window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>

#include "agent/elidedlabel.h"
#include "agent/plainhint.h"
#include "agent/tam.h"
#include "foundation/colors.h"
#include "foundation/error.h"
#include "foundation/rgnbutton.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"
#include "platform/paths.h"

using foundation::TEzRgnBtn;

namespace {

// Bounds of a grid layout file: far above any list's, far below a size that
// would exhaust memory.
constexpr int kMaxLayoutColumns = 64;
// The first line of a layout file must stay within these two bounds or the whole file is refused.
constexpr int kMaxLayoutRows = 1024;
// This one is checked per "cw" line and on the number as written in the file, before scaling. A
// bad width costs that line alone. At 120 dpi, 4096 becomes 3277.
constexpr int kMaxColumnWidth = 4096;

// The skin paints "no colour" magenta; the status pictures, which have none,
// stay as they are (the contact tree keys their white itself).
QPixmap LoadPicture(const std::string& path) {
  // A picture that cannot be read comes back null. Turning that into an exception lets the callers
  // read several pictures in a row and handle one failure in one place.
  const QPixmap picture = skinPicture(path);
  if (picture.isNull()) throw foundation::Error("cannot load the picture " + path);
  return picture;
}

// The larger layouts are measured in pixels of a 120-dpi screen, the windows
// in pixels of a 96-dpi one, which Qt scales to the screen itself.
int WindowPixels(int pixelsAt120) { return static_cast<int>(std::lround(pixelsAt120 * 96.0 / 120.0)); }

// Parses a decimal number and accepts it when it lies within low and high, both included. Empty
// text, trailing letters and values too big for an int fail in toInt. With bounds 0 and 7, " 5 "
// gives 5, while "5x", "-1" and "8" give nothing.
std::optional<int> SmallNumber(const QString& text, int low, int high) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

// Changes one role in a copy of the label's own palette, so its other colours survive.
void TAM::SetLabelColour(QLabel* label, std::uint32_t bgrColour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, foundation::colorFromBgr(bgrColour));
  label->setPalette(p);
}

// Keeps the message as a TLanguageText beside the string on the label, so that it can be rendered
// again for another language. Any earlier mark as a call outcome is dropped here, and
// SetCallOutcome depends on that order.
void TAM::SetWarnMsg(const TLanguageText& text, std::uint32_t bgrColour) {
  _warnMsgColour = bgrColour;
  _warnMsgText = text;
  _warnMsgIsCallOutcome = false;
  SetLabelColour(WarnMsg, bgrColour);
  WarnMsg->setText(text.In(lang));
}

// Logs every failure but puts up the label for the first one alone. The reason first shown stays
// until SettingsSavedAgain empties the text.
void TAM::SettingsNotSaved(const std::string& reason) {
  LogMsg("ERROR: the settings cannot be saved: " + reason, 5);
  // The stored text doubles as the "already shown" mark: a non-empty one means the label is up.
  if (!_settingsNotSavedText.In(lang).isEmpty()) return;
  // The reason arrives as bytes in the encoding of file names, so it is decoded the same way as a
  // path.
  const QString why = QFile::decodeName(QByteArray::fromStdString(reason));
  // The lambda holds its own copy of the reason because it outlives this call. It is run with a
  // language number and puts the reason in place of "%s" in that language's message 388.
  _settingsNotSavedText = TLanguageText(
      [why](int language) { return MSG_LKoveMsgStr(388, language).replace(QStringLiteral("%s"), why); });
  SettingsNotSavedLbl->setFullText(_settingsNotSavedText.In(lang));
  SettingsNotSavedLbl->show();
}

void TAM::SettingsSavedAgain() {
  LogMsg("The settings can be saved again", 3);
  // Emptying the text is what lets the next failure show the label again. Hiding the label alone
  // would leave SettingsNotSaved returning early.
  _settingsNotSavedText = TLanguageText();
  SettingsNotSavedLbl->hide();
  SettingsNotSavedLbl->setFullText({});
}

// The flag has to be set after SetWarnMsg, which clears it. In the other order the message would
// count as an ordinary warning.
void TAM::SetCallOutcome(const TLanguageText& text, std::uint32_t bgrColour) {
  SetWarnMsg(text, bgrColour);
  _warnMsgIsCallOutcome = true;
}

// Run this before InitImg when the skin changes. A step of InitImg that fails leaves its targets
// as they were, so without this reset the pictures of the former skin would stay in these members.
// Icons already handed to widgets are not touched here.
void TAM::CreateImg() {
  // The pictures are values of the form; a new skin starts from none.
  for (QPixmap* p : {&online, &offline, &dnd, &inconf, &notpresent, &notavailable, &groupimage, &groupimagepopup,
                     &terminal, &searchinv, &srmsg, &deleteext, &enterinconfimage, &chatkove1image, &chatkove2image,
                     &callkove1image, &callkove2image, &ContactsTabImg, &ContactsTabImg2, &SearchTabImg,
                     &SearchTabImg2, &LostCallTabImg, &LostCallTabImg2, &SessionTabImg, &SessionTabImg2,
                     &LoginTabImg, &LoginTabImg2, &SetupTabImg, &SetupTabImg2, &LostCallEndImg, &LostCallJoinImg,
                     &LostCallSubstImg, &LostCallBackDoorImg, &TbOnline, &TbOffline, &Tbdnd, &Tbinconf,
                     &Tbnotpresent, &Tbnotavailable, &bgimage})
    *p = QPixmap();
}

// Builds the file names that InitImg, InitMailWebImg and LoadGridLayout later open. None of the
// skin files is opened here, so a missing one shows up when it is loaded. The base folders at the
// top must be set before the names that are built on them.
void TAM::InitPath() {
  // A folder given in the options wins over the folder of the program.
  applicationpath = _options.applicationpath.empty() ? platform::programFolder() : _options.applicationpath;
  // The names below are plain concatenations, so the separator must be there: "/opt/x" becomes
  // "/opt/x/". An empty folder stays empty, since adding a slash would turn it into the root of
  // the file system.
  if (!applicationpath.empty() && applicationpath.back() != '/') applicationpath += '/';
  resourcepath = applicationpath + Res;
  audiopath = applicationpath + Audio;
  // Reads resourcepath at the moment of the call, so that member has to be filled first. No
  // separator is put between folder and file, which means the folder constants must end in their
  // own.
  const auto in = [this](const std::string& folder, const char* file) { return resourcepath + folder + file; };

  pellicorringpath = audiopath + "PellicorRing.wav";
  pellicorringchatpath = audiopath + "PellichatRing.wav";
  // Each list has a pair of layout files, one per resolution. LoadGridLayout takes both names and
  // picks one by _120dpi.
  lostcallpath = in(LostCallTxt, "lostcall.txt");
  lostcall120path = in(LostCallTxt, "lostcall120.txt");
  sessionpath = in(SessionTxt, "session.txt");
  session120path = in(SessionTxt, "session120.txt");
  searchtxtpath = in(SearchTxt, "search.txt");
  searchtxt120path = in(SearchTxt, "search120.txt");
  invsendtxtpath = in(InvSendTxt, "invsend.txt");
  invsendtxt120path = in(InvSendTxt, "invsend120.txt");
  invrecvtxtpath = in(InvRecvTxt, "invrecv.txt");
  invrecvtxt120path = in(InvRecvTxt, "invrecv120.txt");
  bgimagepath = in(BgImage, "bgimage.bmp");
  symbolpath = in(SymbolImage, "symbol.bmp");
  symbolpathlog = in(SymbolImage, "symbollog.bmp");
  symbolpathinfo_ = in(SymbolImage, "symbolinfo.bmp");
  symbolmsgpath = in(SymbolImage, "symbolmsg.bmp");
  symbolcallpath = in(SymbolImage, "symbolcall.bmp");
  symbolupdatepath = in(SymbolImage, "symbolupdate.bmp");
  iconwhitepath = in(SymbolImage, "ICO_Brand.ico");
  icon32whitepath = in(SymbolImage, "ICO_Brand_32.ico");
  logopath = in(SymbolImage, "logo.bmp");
  terminalpath = in(StatusImage, "terminal.bmp");
  groupimagepath = in(StatusImage, "groupimage.bmp");
  groupimagepupath = in(StatusImage, "groupimagepu.bmp");
  onlinepath = in(StatusImage, "online.bmp");
  offlinepath = in(StatusImage, "offline.bmp");
  dndpath = in(StatusImage, "donotdisturb.bmp");
  inconfpath = in(StatusImage, "inconf.bmp");
  notpresentpath = in(StatusImage, "notpresent.bmp");
  notavailablepath = in(StatusImage, "notavailable.bmp");
  onlinedispath = in(StatusImage, "onlinedis.bmp");
  offlinedispath = in(StatusImage, "offlinedis.bmp");
  dnddispath = in(StatusImage, "donotdisturbdis.bmp");
  inconfdispath = in(StatusImage, "inconfdis.bmp");
  notpresentdispath = in(StatusImage, "notpresentdis.bmp");
  notavailabledispath = in(StatusImage, "notavailabledis.bmp");
  tbonlinepath = in(ToolBarStatusImage, "online.ico");
  tbofflinepath = in(ToolBarStatusImage, "offline.ico");
  tbdndpath = in(ToolBarStatusImage, "donotdisturb.ico");
  tbinconfpath = in(ToolBarStatusImage, "inconf.ico");
  tbnotpresentpath = in(ToolBarStatusImage, "notpresent.ico");
  tbnotavailablepath = in(ToolBarStatusImage, "notavailable.ico");
  // Copies of the six paths above as QString. They must follow those assignments, and a later
  // change to one of the originals does not reach them.
  tbonlinepathuc = QString::fromStdString(tbonlinepath);
  tbofflinepathuc = QString::fromStdString(tbofflinepath);
  tbdndpathuc = QString::fromStdString(tbdndpath);
  tbinconfpathuc = QString::fromStdString(tbinconfpath);
  tbnotpresentpathuc = QString::fromStdString(tbnotpresentpath);
  tbnotavailablepathuc = QString::fromStdString(tbnotavailablepath);
  enterinconfpath = in(BarImage, "enterinconf.bmp");
  chatkove1path = in(BarImage, "chatkove1.bmp");
  chatkove2path = in(BarImage, "chatkove2.bmp");
  callkove1path = in(BarImage, "callkove1.bmp");
  callkove2path = in(BarImage, "callkove2.bmp");
  tabuppath = in(TabImage, "tabup.bmp");
  tabdownpath = in(TabImage, "tabdown.bmp");
  contactstabpath = in(TabImage, "contactstab.bmp");
  contactstabpath2 = in(TabImage, "contactstab2.bmp");
  searchtabpath = in(TabImage, "searchtab.bmp");
  searchtabpath2 = in(TabImage, "searchtab2.bmp");
  lostcalltabpath = in(TabImage, "lostcalltab.bmp");
  lostcalltabpath2 = in(TabImage, "lostcalltab2.bmp");
  logintabpath = in(TabImage, "logintab.bmp");
  logintabpath2 = in(TabImage, "logintab2.bmp");
  setuptabpath = in(TabImage, "setuptab.bmp");
  setuptabpath2 = in(TabImage, "setuptab2.bmp");
  sessiontabpath = in(TabImage, "sessiontab.bmp");
  sessiontabpath2 = in(TabImage, "sessiontab2.bmp");
  loginpath = in(LoginImage, "login.bmp");
  clientztsetuppath = in(SetupImage, "setupclientzt.bmp");
  hovrelsetuppath = in(SetupImage, "setuphovrel.bmp");
  uparrowup = in(ContactsImage, "uparrowup.bmp");
  uparrowdown = in(ContactsImage, "uparrowdown.bmp");
  downarrowup = in(ContactsImage, "downarrowup.bmp");
  downarrowdown = in(ContactsImage, "downarrowdown.bmp");
  filtercontactpath = in(ContactsImage, "filtercontact.bmp");
  callenabledpath = in(ContactsImage, "callenabled.bmp");
  calldisabledpath = in(ContactsImage, "calldisabled.bmp");
  callrolloverpath = in(ContactsImage, "callrollover.bmp");
  callstopenabledpath = in(ContactsImage, "callstopenabled.bmp");
  callstopdisabledpath = in(ContactsImage, "callstopdisabled.bmp");
  callstoprolloverpath = in(ContactsImage, "callstoprollover.bmp");
  strippath = in(ContactsImage, "strip.bmp");
  chatenabledpath = in(ContactsImage, "chatenabled.bmp");
  chatdisabledpath = in(ContactsImage, "chatdisabled.bmp");
  chatrolloverpath = in(ContactsImage, "chatrollover.bmp");
  mailenabledpath = in(ContactsImage, "mailenabled.bmp");
  maildisabledpath = in(ContactsImage, "maildisabled.bmp");
  mailrolloverpath = in(ContactsImage, "mailrollover.bmp");
  weblinkenabledpath = in(ContactsImage, "weblinkenabled.bmp");
  weblinkdisabledpath = in(ContactsImage, "weblinkdisabled.bmp");
  weblinkrolloverpath = in(ContactsImage, "weblinkrollover.bmp");
  enterinconfenabledpath = in(ContactsImage, "enterinconfenabled.bmp");
  enterinconfrolloverpath = in(ContactsImage, "enterinconfrollover.bmp");
  searchenabledpath = in(SearchImage, "searchenabled.bmp");
  searchrolloverpath = in(SearchImage, "searchrollover.bmp");
  addprefenabledpath = in(SearchImage, "addprefenabled.bmp");
  addprefrolloverpath = in(SearchImage, "addprefrollover.bmp");
  search2path = in(SearchImage, "search2.bmp");
  searchinvpath = in(SearchImage, "searchinv.bmp");
  srmsgpath = in(InvSRImage, "srmsg.bmp");
  lostcallendpath = in(LostCallImage, "lostcallend.bmp");
  lostcalljoinpath = in(LostCallImage, "lostcalljoin.bmp");
  lostcallsubstpath = in(LostCallImage, "lostcallsubst.bmp");
  lostcallbackdoorpath = in(LostCallImage, "lostcallbackdoor.bmp");
  invcancpath = in(InviteNewImage, "cancelinv.bmp");
  invsendpath = in(InviteNewImage, "sendinv.bmp");
  resetsetuppath = in(OptionImage, "resetsetup.bmp");
  savesetuppath = in(OptionImage, "savesetup.bmp");
  exitsetuppath = in(OptionImage, "exitsetup.bmp");
  makecallenabledpath = in(CallingImage, "makecallenabled.bmp");
  makecalldisabledpath = in(CallingImage, "makecalldisabled.bmp");
  makecallrolloverpath = in(CallingImage, "makecallrollover.bmp");
  addanonimousenpath = in(CallingImage, "addanonimousen.bmp");
  addanonimousdispath = in(CallingImage, "addanonimousdis.bmp");
  deleteextpath = in(CallingImage, "deleteext.bmp");
  sendmessageenabledpath = in(ChatImage, "sendmessageenabled.bmp");
  sendmessagerolloverpath = in(ChatImage, "sendmessagerollover.bmp");
  sendmessagedisabledpath = in(ChatImage, "sendmessagedisabled.bmp");
  clearmessagesenabledpath = in(ChatImage, "clearmessagesenabled.bmp");
  clearmessagesrolloverpath = in(ChatImage, "clearmessagesrollover.bmp");
  clearmessagesdisabledpath = in(ChatImage, "clearmessagesdisabled.bmp");
  acceptenabledpath = in(CalledImage, "acceptenabled.bmp");
  acceptrolloverpath = in(CalledImage, "acceptrollover.bmp");
  refuseenabledpath = in(CalledImage, "refuseenabled.bmp");
  refuserolloverpath = in(CalledImage, "refuserollover.bmp");
  closeuppath = in(MsgImage, "closeup.bmp");
  closedownpath = in(MsgImage, "closedown.bmp");
  msgaddprefenabledpath = in(MsgImage, "msgaddprefenabled.bmp");
  msgaddprefrolloverpath = in(MsgImage, "msgaddprefrollover.bmp");
}

// Needs InitPath to have run, because the table below copies the paths when it is built. The steps
// run from top to bottom and their order matters: the ones without files build image lists from
// members that earlier steps have filled.
void TAM::InitImg() {
  // One step of the skin: its files are read first and go to their places
  // only when all of them could be read. A step that fails is logged and
  // leaves only its own pictures out; the later steps still load.
  struct Step {
    // Path to read and the pixmap that receives it.
    std::vector<std::pair<std::string, QPixmap*>> files;
    // Runs after the pictures are in their places and may be empty. An exception in it is caught
    // like a failed load, but the step's pictures are in place by then.
    std::function<void()> then;
    // Logged after the exception itself, to tell which part of the skin is affected.
    const char* message;
  };
  // Takes pointers to the pictures, so what counts is their content when the step runs. Each name
  // can stand for more than one action, and all those that ItemAndTwin returns get the icon.
  const auto setIcons = [this](std::initializer_list<std::pair<const char*, const QPixmap*>> items) {
    for (const auto& [name, picture] : items)
      for (QAction* a : ItemAndTwin(name)) a->setIcon(QIcon(*picture));
  };
  // Spreads four pictures over the six states of a button. Pressed and released look the same,
  // both normally and under the mouse.
  const auto setButton = [](TEzRgnBtn* button, const QPixmap& up, const QPixmap& disabled, const QPixmap& roll,
                            const QPixmap& rollDisabled) {
    button->SetPicture(TEzRgnBtn::PicDown, up);
    button->SetPicture(TEzRgnBtn::PicUp, up);
    button->SetPicture(TEzRgnBtn::PicDsbld, disabled);
    button->SetPicture(TEzRgnBtn::PicRollDown, roll);
    button->SetPicture(TEzRgnBtn::PicRollUp, roll);
    button->SetPicture(TEzRgnBtn::PicRollDsbld, rollDisabled);
  };
  // Pictures that no member keeps. The steps capture them by reference, which is sound because the
  // table is run before this function returns. The widgets hold on to the image data through
  // QPixmap's implicit sharing.
  QPixmap callUp, callDis, callRoll, chatUp, chatDis, chatRoll, eicUp, eicRoll, strip, clientSetup, hovrelSetup,
      login, search2, addRoll, addEnabled, logo, downUp, downDown, upUp, upDown, filter, tabUp, tabDown;

  // Building the table loads nothing. It stores paths, target pointers and functions, and the loop
  // at the end does the work.
  const Step steps[] = {
      {{{bgimagepath, &bgimage}},
       [this] {
         // The bitmap becomes the texture of the Window brush, which Qt tiles over the page. The
         // fill flag is needed too, since a child widget does not paint its own background by
         // default.
         for (QWidget* page : {LoginTab, SetupTab}) {
           QPalette p = page->palette();
           p.setBrush(QPalette::Window, QBrush(bgimage));
           page->setPalette(p);
           page->setAutoFillBackground(true);
         }
       },
       "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): Background"},
      {{{deleteextpath, &deleteext}}, nullptr, "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): Anonimous"},
      {{{terminalpath, &terminal}, {groupimagepath, &groupimage}, {groupimagepupath, &groupimagepopup},
        {onlinepath, &online}, {offlinepath, &offline}, {dndpath, &dnd}, {inconfpath, &inconf},
        {notpresentpath, &notpresent}, {notavailablepath, &notavailable}},
       nullptr, "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): Status"},
      {{{searchinvpath, &searchinv}}, nullptr, "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): Status"},
      {{{srmsgpath, &srmsg}}, nullptr, "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): SRMsg"},
      {{{enterinconfpath, &enterinconfimage}, {chatkove1path, &chatkove1image}, {chatkove2path, &chatkove2image},
        {callkove1path, &callkove1image}, {callkove2path, &callkove2image}},
       nullptr, "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): Bar"},
      {{{tbonlinepath, &TbOnline}, {tbofflinepath, &TbOffline}, {tbdndpath, &Tbdnd}, {tbinconfpath, &Tbinconf},
        {tbnotpresentpath, &Tbnotpresent}, {tbnotavailablepath, &Tbnotavailable}},
       nullptr, "ERROR in TAgentKove.InitImg(): TIcon.LoadFromFile(): Status"},
      {{{offlinepath, &offline}, {onlinepath, &online}, {dndpath, &dnd}, {notpresentpath, &notpresent},
        {notavailablepath, &notavailable}},
       [&] {
         // The pictures come from the step's own file list again, although the status step above
         // loads them too. If that one fails over some other file, the menu can still get its
         // icons.
         setIcons({{"Offline_P", &offline}, {"Online_P", &online}, {"NotPresent_P", &notpresent},
                   {"NotAvailable_P", &notavailable}});
         // These two actions are looked up one at a time, and a name that yields no action is
         // skipped.
         for (const char* name : {"DND_p", "DND_PA"})
           if (QAction* a = Action(name)) a->setIcon(QIcon(dnd));
       },
       "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): Tray Status Menu"},
      {{{offlinepath, &offline}, {onlinepath, &online}, {dndpath, &dnd}, {notpresentpath, &notpresent},
        {notavailablepath, &notavailable}},
       [&] {
         setIcons({{"StatusBarOffline", &offline}, {"StatusBarOnline", &online}, {"StatusBarDnD", &dnd},
                   {"StatusBarNotPres", &notpresent}, {"StatusBarNotAvail", &notavailable}});
       },
       "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): Status Menu"},
      {{},
       [this] {
         // This step reads no files and relies on the bar pictures loaded earlier. The list is
         // cleared first so that a second run for a new skin does not append to the old entries.
         OBImagelist.Clear();
         // The order fixes the position in the list, from enterinconfimage at 0 to callkove2image
         // at 4. Code that picks an entry by number depends on it.
         for (const QPixmap* p : {&enterinconfimage, &chatkove1image, &chatkove2image, &callkove1image, &callkove2image})
           OBImagelist.Add(*p);
       },
       "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): Bar"},
      {{{offlinepath, &offline}, {onlinepath, &online}, {dndpath, &dnd}, {notpresentpath, &notpresent},
        {notavailablepath, &notavailable}},
       [&] {
         setIcons({{"OfflineSt", &offline}, {"OnlineSt", &online}, {"DonotDisturbSt", &dnd},
                   {"NotPresentSt", &notpresent}, {"NotAvailableSt", &notavailable}});
       },
       "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): Status Main Menu"},
      {{{downarrowup, &downUp}, {downarrowdown, &downDown}, {uparrowup, &upUp}, {uparrowdown, &upDown}},
       [&] {
         // A tool button with an arrow type draws Qt's own arrow instead of its icon, so the type
         // has to be switched off for the skin's picture to appear.
         dabtn->setArrowType(Qt::NoArrow);
         dabtn->setIcon(QIcon(downUp));
         uabtn->setArrowType(Qt::NoArrow);
         uabtn->setIcon(QIcon(upUp));
       },
       "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): arrow"},
      {{{filtercontactpath, &filter}}, [&] { FilterImage->setPixmap(filter); },
       "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): filter"},
      {{{callenabledpath, &callUp}, {calldisabledpath, &callDis}, {callrolloverpath, &callRoll},
        {chatenabledpath, &chatUp}, {chatdisabledpath, &chatDis}, {chatrolloverpath, &chatRoll},
        {enterinconfenabledpath, &eicUp}, {enterinconfrolloverpath, &eicRoll}, {strippath, &strip},
        {clientztsetuppath, &clientSetup}, {hovrelsetuppath, &hovrelSetup}, {loginpath, &login},
        {search2path, &search2}, {addprefrolloverpath, &addRoll}, {addprefenabledpath, &addEnabled},
        {logopath, &logo}},
       [&] {
         // Nothing from here on is set unless all sixteen files of the step could be read. One
         // missing picture therefore leaves every widget of this step as it was.
         setButton(KOVE_CALL, callUp, callDis, callRoll, callDis);
         setButton(KOVE_CHAT2, chatUp, chatDis, chatRoll, chatDis);
         // This button has no picture of its own for the disabled state, so the normal and
         // rollover pictures serve there as well.
         setButton(KOVE_EIC, eicUp, eicUp, eicRoll, eicRoll);
         // The strip is tiled behind the buttons the same way as the page background: brush in the
         // palette, then the fill flag.
         QPalette stripPalette = ButtonPanel->palette();
         stripPalette.setBrush(QPalette::Window, QBrush(strip));
         ButtonPanel->setPalette(stripPalette);
         ButtonPanel->setAutoFillBackground(true);
         ConfClientBtn->setIcon(QIcon(clientSetup));
         ConfQHRBtn->setIcon(QIcon(hovrelSetup));
         LoginBtn->setIcon(QIcon(login));
         SearchImage2->setPixmap(search2);
         // The rollover picture is the normal icon and the other one is given for the disabled
         // mode. Without a picture for that mode Qt would derive a greyed one itself.
         QIcon add(addRoll);
         add.addPixmap(addEnabled, QIcon::Disabled);
         SEND->setIcon(add);
         LogoImage->setPixmap(logo);
       },
       "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): Buttons"},
      {{},
       [this] {
         // Positions run from groupimage at 0 over offline 1, online 2, inconf 3, dnd 4,
         // notpresent 5 and notavailable 6 to terminal 7. The list is built this late on purpose
         // of order: if terminal.bmp alone is missing, the status step places none of its nine
         // pictures, yet the menu steps have since filled five presence pictures. The group,
         // conference and terminal entries are then still unfilled.
         TreeImgL.Clear();
         for (const QPixmap* p : {&groupimage, &offline, &online, &inconf, &dnd, &notpresent, &notavailable, &terminal})
           TreeImgL.Add(*p);
       },
       "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): Status"},
      {{{tabuppath, &tabUp}, {tabdownpath, &tabDown}, {contactstabpath, &ContactsTabImg},
        {contactstabpath2, &ContactsTabImg2}, {searchtabpath, &SearchTabImg}, {searchtabpath2, &SearchTabImg2},
        {lostcalltabpath, &LostCallTabImg}, {lostcalltabpath2, &LostCallTabImg2}, {logintabpath, &LoginTabImg},
        {logintabpath2, &LoginTabImg2}, {setuptabpath, &SetupTabImg}, {setuptabpath2, &SetupTabImg2},
        {sessiontabpath, &SessionTabImg}, {sessiontabpath2, &SessionTabImg2}},
       [this] {
         // The first page of each pager gets its plain picture and the rest their "2" variant, so
         // the icons match a window that stands on its first pages.
         MainPagerImgL.Clear();
         for (const QPixmap* p : {&ContactsTabImg, &SearchTabImg2, &LostCallTabImg2, &SessionTabImg2})
           MainPagerImgL.Add(*p);
         LoginPagerImgL.Clear();
         LoginPagerImgL.Add(LoginTabImg);
         LoginPagerImgL.Add(SetupTabImg2);
         // The loops run over the pages that exist, while the lists hold four and two entries. A
         // page added to either pager needs a picture added to its list as well.
         for (int i = 0; i < MainPager->count(); ++i) MainPager->setTabIcon(i, QIcon(MainPagerImgL.At(i)));
         for (int i = 0; i < LoginPager->count(); ++i) LoginPager->setTabIcon(i, QIcon(LoginPagerImgL.At(i)));
       },
       "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): Tab"},
      {{{lostcallendpath, &LostCallEndImg}, {lostcalljoinpath, &LostCallJoinImg},
        {lostcallsubstpath, &LostCallSubstImg}, {lostcallbackdoorpath, &LostCallBackDoorImg}},
       nullptr, "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): LostCall"},
  };

  // Several steps share files (the presence pictures): each is decoded once.
  std::unordered_map<std::string, QPixmap> decoded;
  // Returns a copy that shares its data with the cached picture, so handing one picture to several
  // targets is cheap.
  const auto picture = [&decoded](const std::string& path) {
    auto known = decoded.find(path);
    // LoadPicture runs before anything is inserted. If it throws, the path is not remembered, and
    // the next step that names it tries the file again.
    if (known == decoded.end()) known = decoded.emplace(path, LoadPicture(path)).first;
    return known->second;
  };
  for (const Step& step : steps) {
    // The try block sits inside the loop so that a failure ends one step and not the whole skin.
    try {
      // Pictures gather here until the last file of the step is read. An exception on the way
      // discards them with no target changed.
      std::vector<QPixmap> loaded;
      for (const auto& file : step.files) loaded.push_back(picture(file.first));
      // From here the files are no longer a source of failure. The order of loaded matches that of
      // step.files, so one index serves both.
      for (std::size_t i = 0; i < loaded.size(); ++i) *step.files[i].second = loaded[i];
      if (step.then) step.then();
    } catch (const std::exception& e) {
      LogException(e);
      LogMsg(step.message, 5);
    }
  }
}

void TAM::InitMailWebImg() {
  // The choice of pictures depends on the settings, so without them the button keeps what it has.
  if (!_IniMngKOVE) return;
  try {
    // The mail pictures are used when mail is on and the link is off. Mail 1 with link 0 gives
    // mail, while 1 with 1, 0 with 1 and 0 with 0 all give the web link. InitMailWebHint separates
    // mail from the rest by the same condition, and the two must stay in step.
    const bool webLink = _IniMngKOVE->use_mail <= 0 || _IniMngKOVE->use_link > 0;
    // All three pictures are read before the first one is set, so a missing file cannot leave the
    // button with a mixture of mail and web pictures.
    const QPixmap up = LoadPicture(webLink ? weblinkenabledpath : mailenabledpath);
    const QPixmap disabled = LoadPicture(webLink ? weblinkdisabledpath : maildisabledpath);
    const QPixmap roll = LoadPicture(webLink ? weblinkrolloverpath : mailrolloverpath);
    KOVE_WEB->SetPicture(TEzRgnBtn::PicDown, up);
    KOVE_WEB->SetPicture(TEzRgnBtn::PicUp, up);
    KOVE_WEB->SetPicture(TEzRgnBtn::PicDsbld, disabled);
    KOVE_WEB->SetPicture(TEzRgnBtn::PicRollDown, roll);
    KOVE_WEB->SetPicture(TEzRgnBtn::PicRollUp, roll);
    KOVE_WEB->SetPicture(TEzRgnBtn::PicRollDsbld, disabled);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.InitMailWebImg()", 5);
  }
}

// Sets the hint that goes with the pictures of InitMailWebImg. There are three cases here: mail
// alone, a link in use (which wins over mail), and neither.
void TAM::InitMailWebHint(const std::string& link) {
  if (!_IniMngKOVE) return;
  const bool mail = _IniMngKOVE->use_mail > 0;
  const bool useLink = _IniMngKOVE->use_link > 0;
  if (mail && !useLink) {
    KOVE_WEB->setToolTip(MSG_KoveButtHintStr(6, lang));
  } else if (useLink) {
    // The link is stored as the bytes received, for the form and for each session. The other two
    // branches leave the stored link alone.
    _realweblink = link;
    for (TPerSession& p : _persession) p._realweblink = link;
    // The link is decoded from its code page for display. Qt shows a tool tip that looks like
    // markup as rich text, so this text, part of which comes from outside, goes through PlainHint.
    KOVE_WEB->setToolTip(PlainHint(MSG_KoveButtHintStr(26, lang) + QLatin1Char(' ') + platform::fromCodePage(link)));
  } else {
    KOVE_WEB->setToolTip(MSG_KoveButtHintStr(25, lang));
  }
}

// With a second server enabled the window shows the connection switch, otherwise the name label.
// The two are set from the same flag, so one of them is hidden at any time.
void TAM::InitMainName() {
  if (!_IniMngKOVE) return;
  const bool second = _IniMngKOVE->enabless > 0;
  if (_CPortalSlave2) _CPortalSlave2->SetCoreEnabled(second);
  // Entries are removed when the second server is off, so the hidden switch keeps no stale choice.
  if (!second) ConnSwitch->clear();
  ConnSwitch->setVisible(second);
  MainNameLbl->setVisible(!second);
}

void TAM::InitLoginPanel() {
  if (!_IniMngKOVE) return;
  const TIniMngKOVE& s = *_IniMngKOVE;
  // These flags give three layouts. With enabless 0 there is one server. With enabless 1 and
  // newlogin 0 one box holds two server fields. With both at 1 each server has a box and an
  // account of its own.
  const bool second = s.enabless > 0;
  const bool twoAccounts = second && s.newlogin > 0;
  const bool twoFields = second && !twoAccounts;
  LogoPanel->raise();
  SrvEdit1->setText(platform::fromCodePage(s.talk_server_address));
  // The second address goes into both fields that can show it. The layout decides which of them
  // the user sees.
  SrvEdit11->setText(platform::fromCodePage(s.talk_server_address2));
  SrvEdit2->setText(platform::fromCodePage(s.talk_server_address2));
  // With two fields in one box a single address would be a misleading title, so the title is left
  // empty.
  GroupBox1->setTitle(twoFields ? QString() : platform::fromCodePage(s.talk_server_address));
  GroupBox3->setTitle(platform::fromCodePage(s.talk_server_address2));
  GroupBox3->setVisible(twoAccounts);
  // The second server field belongs to the box only when one user signs in to both.
  if (!twoFields) {
    SrvLbl11->hide();
    SrvEdit11->hide();
  }
  // The first pair of labels follows the registration setting of the first server, the second pair
  // that of the second server.
  labRegistry->setVisible(s.use_registration > 0);
  labRegistry2->setVisible(s.use_registration > 0);
  labRegistry11->setVisible(s.use_registration2 > 0);
  labRegistry22->setVisible(s.use_registration2 > 0);
  SrvLbl1->setText(MSG_LKoveMsgStr(twoFields ? 315 : 57, lang));
  AutoLogin->setChecked(s.auto_login > 0);
  AutoStart->setChecked(s.auto_start > 0);
}

void TAM::DefinePagerName() {
  try {
    // A failure while naming the login pages is logged and ends the method, so the main pages keep
    // their former names.
    LoginPager->setTabText(0, QLatin1Char(' ') + MSG_LKoveMsgStr(114, lang));
    LoginPager->setTabText(1, MSG_LKoveMsgStr(7, lang));
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.DefinePagerName(): MSG_LKoveMsgStr()", 5);
    return;
  }
  // Message numbers in page order: contacts, search, lost calls, sessions. The order must match
  // the icons that InitImg gives to the same pages. An exception in this loop goes to the caller,
  // as it is outside the try block.
  const int ids[] = {113, 104, 177, 340};
  for (int i = 0; i < 4; ++i) MainPager->setTabText(i, QLatin1Char(' ') + MSG_LKoveMsgStr(ids[i], lang));
}

bool TAM::ComputeDpi() {
  // The resolution the fonts report. A scaled screen (QT_SCALE_FACTOR, or
  // Qt's own scaling of a 120-dpi X screen) grows the window and its fonts
  // alike and reports 96: the smaller 120-dpi fonts and layouts would then
  // shrink the texts against the rest.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  // Rounding absorbs small deviations, so 119.7 counts as 120. The comparison is exact after that:
  // 96, 110 and 144 all answer false, as does a program without a screen.
  return std::lround(screen->logicalDotsPerInchY()) == 120;
}

void TAM::FormDimension() {
  // Without an ini file neither the geometry nor the title is touched.
  if (!_iniispresent) return;
  // The saved geometry is applied once. The flag is cleared at the end of the block, so later
  // calls leave a window the user has moved in place and just renew the title.
  if (_geometryRestorePending && _IniMngKOVE) {
    PlaceOnScreen(QRect(_IniMngKOVE->LeftClient, _IniMngKOVE->TopClient, _IniMngKOVE->WidthClient,
                        _IniMngKOVE->HeightClient));
    // Read back from the window and not from the settings, so these members hold the position and
    // size it really has after placement.
    _leftmf = x();
    _topmf = y();
    _widthmf = width();
    _heightmf = height();
    ButtonPanel->show();
    _geometryRestorePending = false;
  }
  // While connected, the title ends in user@server, with both parts decoded from their code page.
  // Otherwise it falls back to the plain caption, so call this again when the connection changes.
  if (_CPortalSlave && _CPortalSlave->CoreConnected()) {
    setWindowTitle(QStringLiteral("quorvaneHovrel - ") + platform::fromCodePage(_CPortalSlave->Fusername) + '@' +
                   platform::fromCodePage(_CPortalSlave->Fserver));
  } else {
    setWindowTitle(QLatin1String(kCaption));
  }
  setToolTip(QLatin1String(kCaption));
}

// The first line holds "columns,rows". After it, "cw0,120" sets the width of column 0, and
// "1,0,Date" puts a text into column 1 of row 0. A missing file or a bad first line returns false
// before the grid is changed. Later lines that do not fit are skipped and the result is still
// true.
bool TAM::LoadGridLayout(QTableWidget* grid, const std::string& path96, const std::string& path120,
                         const char* gridName) {
  const std::string& path = _120dpi ? path120 : path96;
  // Logs and returns false, so that each failing check can leave with one statement.
  const auto corrupt = [&] {
    LogMsg(std::string("ERROR in TAgentKove.FormCreate(): ") + gridName + ".LoadFromFile(): " +
               "File contains no data or corrupt file " + path,
           5);
    return false;
  };
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return corrupt();
  // Lines end in "\n" or "\r\n" (split by hand: a regular expression would
  // load and compile PCRE for these three files alone).
  QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
  // The last piece has no "\n" after it, so a "\r" there does not belong to a line ending and is
  // left. Splitting yields at least one piece, even for an empty file.
  for (qsizetype i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].endsWith(QLatin1Char('\r'))) lines[i].chop(1);
  // value() gives an empty string past the end of a list, which SmallNumber then refuses. An empty
  // file or a line without a comma thus ends in corrupt() without an index check.
  const QStringList size = lines.value(0).split(QLatin1Char(','));
  const auto columns = SmallNumber(size.value(0), 1, kMaxLayoutColumns);
  // Zero rows are allowed. The row range for cells is then 0 to -1, which no number meets, so cell
  // lines are skipped.
  const auto rows = SmallNumber(size.value(1), 0, kMaxLayoutRows);
  // The count is checked as well, which refuses "3,2,1" although its first two numbers are good.
  if (size.size() != 2 || !columns || !rows) return corrupt();
  grid->setColumnCount(*columns);
  grid->setRowCount(*rows);
  for (int i = 1; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line.trimmed().isEmpty()) continue;
    // A cell line starts with a column number, so the two letters are enough to tell the kinds of
    // line apart.
    if (line.startsWith(QLatin1String("cw"))) {
      const QStringList parts = line.mid(2).split(QLatin1Char(','));
      const auto column = SmallNumber(parts.value(0), 0, *columns - 1);
      const auto width = SmallNumber(parts.value(1), 0, kMaxColumnWidth);
      // Widths in the 120-dpi file are converted to window pixels, so 100 is set as 80. Those of
      // the other file are used as they stand.
      if (parts.size() == 2 && column && width) grid->setColumnWidth(*column, _120dpi ? WindowPixels(*width) : *width);
      continue;
    }
    // Splits at the first two commas alone, because the text may hold more: "1,0,Date, time" gives
    // column 1, row 0 and the text "Date, time".
    const int first = line.indexOf(QLatin1Char(','));
    const int second = first < 0 ? -1 : line.indexOf(QLatin1Char(','), first + 1);
    if (second < 0) continue;
    const auto column = SmallNumber(line.left(first), 0, *columns - 1);
    const auto row = SmallNumber(line.mid(first + 1, second - first - 1), 0, *rows - 1);
    // The file names the column first, while setItem wants the row first. The item is created
    // after both numbers have passed, as the grid then takes ownership of it and deletes the one
    // it replaces.
    if (column && row) grid->setItem(*row, *column, new QTableWidgetItem(line.mid(second + 1)));
  }
  return true;
}

void TAM::dabtnMouseUp() {
  // With no contacts there is no valid position to move to, so the counter is left alone.
  if (StatusToShow.isEmpty()) return;
  // Steps forward and wraps to the start. With three contacts the counter goes 0, 1, 2, 0. The
  // comparison with >= also brings a counter left beyond a list that has become shorter back to 0.
  _StatusContactCnt = _StatusContactCnt >= StatusToShow.size() - 1 ? 0 : _StatusContactCnt + 1;
  try {
    // The counter is already moved here, and it stays moved if this throws.
    ChangeContactByStatus();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.dabtnMouseUp()", 5);
  }
}

void TAM::uabtnMouseUp() {
  if (StatusToShow.isEmpty()) return;
  // The mirror of dabtnMouseUp: from 0 it wraps to the last entry, so three contacts give 2, 1, 0,
  // 2. The empty list has to be ruled out first, as the wrap would otherwise yield -1.
  _StatusContactCnt = _StatusContactCnt <= 0 ? static_cast<int>(StatusToShow.size()) - 1 : _StatusContactCnt - 1;
  try {
    ChangeContactByStatus();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.uabtnMouseUp()", 5);
  }
}
