/*
 * Runs the chat window that sends one text to several chosen contacts and shows the lines that
 * come back. New lines enter through WriteMessageTOChatWindow or ShowReceived: while _XMLToLoad is
 * set and saving is on, the stored history is replayed first, then the line is appended and
 * KeepLine stores it under its own account. _history serves core 1 and _history2 the other core;
 * _historyAccount tells which account each holds, and _viewAccount whose history the view was
 * started for. After a change of the main window's session, FollowShownAccount compares the
 * accounts and starts the view again.
 */
#include "agent/dialogs/chatkove.h"

#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "agent/forms.h"
#include "agent/tam.h"
#include "agent/typedtext.h"
#include "foundation/colors.h"
#include "foundation/richediturl.h"
#include "foundation/roundpanel.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace {

constexpr int kMaxInput = 500;
// The bytes run blue, green, red: FF, D8 and BE give a light blue.
constexpr foundation::BgrColor kSelectionColour = 0xFFD8BE;

}  // namespace

// Both histories start on the same data folder. AccountHistory gives the second one an account of
// its own before KeepLine stores a line in it.
TChat_Kove::TChat_Kove()
    : TChatForm("Chat_Kove", "TChat_Kove",
                ChatHistory::multiRecipient(platform::agentDataFolder(), HistoryOptions(), HistoryLog())),
      _history2(ChatHistory::multiRecipient(platform::agentDataFolder(), HistoryOptions(), HistoryLog())) {
  BindHistory(_history2);
  setMinimumSize(535, 240);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  std::tie(TitlePanel, Image1, PanelTitle) = AddTitleBand(root);
  TitlePanel->hide();

  Panel1 = Named(new QWidget(this), "Panel1");
  auto* client = new QHBoxLayout(Panel1);
  client->setContentsMargins(6, 6, 6, 6);
  auto* history = new QVBoxLayout;
  msghis = Named(new QLabel(Panel1), "msghis");
  history->addWidget(msghis);
  allmsg->setParent(Panel1);
  history->addWidget(allmsg, 1);
  client->addLayout(history, 1);
  auto* recipients = new QVBoxLayout;
  ToLbl = Named(new QLabel(Panel1), "ToLbl");
  recipients->addWidget(ToLbl);
  // Column 1 holds the name and column 2 the contact's id. SetSelectionColours, UpdateSendButton
  // and send_btnClick read the cells by these numbers, so a moved column has to be changed there
  // too.
  PrefList = Named(new QTableWidget(0, 3, Panel1), "PrefList");
  PrefList->horizontalHeader()->hide();
  PrefList->verticalHeader()->hide();
  PrefList->setColumnWidth(0, 44);
  PrefList->setColumnWidth(1, 155);
  PrefList->setColumnWidth(2, 2);
  PrefList->setColumnHidden(2, true);  // the contact's id, not for the eye
  PrefList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PrefList->setShowGrid(false);
  PrefList->setSelectionBehavior(QAbstractItemView::SelectRows);
  PrefList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  PrefList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The two visible columns take 44 + 155 = 199 pixels; frame and vertical scroll bar come on top.
  // There is no horizontal scroll bar, so a narrower list would hide the end of the names for
  // good.
  PrefList->setFixedWidth(44 + 155 + 2 * PrefList->frameWidth() + PrefList->verticalScrollBar()->sizeHint().width());
  // Mouse events of an item view arrive at its viewport, so a filter on PrefList itself would miss
  // the presses and releases.
  PrefList->viewport()->installEventFilter(this);
  recipients->addWidget(PrefList, 1);
  client->addLayout(recipients);
  root->addWidget(Panel1, 1);

  Panel2 = Named(new foundation::TRoundPanel(this), "Panel2");
  Panel2->setFixedHeight(107);
  StyleBand(*Panel2);
  auto* band = new QVBoxLayout(Panel2);
  band->setContentsMargins(0, 0, 0, 4);
  band->setSpacing(2);
  StatusSeparator = Named(new QWidget(Panel2), "StatusSeparator");
  StatusSeparator->setFixedHeight(5);
  band->addWidget(StatusSeparator);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(6, 0, 6, 0);
  band->addLayout(row, 1);

  MsgSendPanel = Named(new QWidget(Panel2), "MsgSendPanel");
  auto* writing = new QVBoxLayout(MsgSendPanel);
  writing->setContentsMargins(0, 0, 0, 0);
  writing->setSpacing(2);
  TYM = Named(new QLabel(MsgSendPanel), "TYM");
  writing->addWidget(TYM);
  BtmGroupBox = Named(new QWidget(MsgSendPanel), "BtmGroupBox");
  auto* input = new QHBoxLayout(BtmGroupBox);
  input->setContentsMargins(0, 0, 0, 0);
  SendText = Named(new QTextEdit(BtmGroupBox), "SendText");
  // Pasted text loses its formatting, as just the plain text is sent.
  SendText->setAcceptRichText(false);
  SendText->installEventFilter(this);
  input->addWidget(SendText, 1);
  BtnPanel = Named(new QWidget(BtmGroupBox), "BtnPanel");
  auto* buttons = new QVBoxLayout(BtnPanel);
  buttons->setContentsMargins(0, 0, 0, 0);
  send_btn = Named(new QToolButton(BtnPanel), "send_btn");
  send_btn->setEnabled(false);
  send_btn->setAutoRaise(true);
  buttons->addWidget(send_btn);
  buttons->addStretch();
  input->addWidget(BtnPanel);
  writing->addWidget(BtmGroupBox, 1);
  row->addWidget(MsgSendPanel, 1);

  auto* side = new QVBoxLayout;
  MsgPanel = Named(new QWidget(Panel2), "MsgPanel");
  auto* own = new QVBoxLayout(MsgPanel);
  own->setContentsMargins(0, 0, 0, 0);
  MyName = Named(new QLabel(MsgPanel), "MyName");
  own->addWidget(MyName);
  auto* status = new QHBoxLayout;
  ChatStatusBtn = Named(new QToolButton(MsgPanel), "ChatStatusBtn");
  ChatStatusBtn->setPopupMode(QToolButton::InstantPopup);
  ChatStatusBtn->setAutoRaise(true);
  ChatStatusLbl = Named(new QLabel(MsgPanel), "ChatStatusLbl");
  status->addWidget(ChatStatusBtn);
  status->addWidget(ChatStatusLbl, 1);
  own->addLayout(status);
  side->addWidget(MsgPanel);
  ClearGB = Named(new QGroupBox(Panel2), "ClearGB");
  ClearGB->setFlat(true);
  auto* clear = new QVBoxLayout(ClearGB);
  clear->setContentsMargins(0, 0, 0, 0);
  ClearMsgHist = Named(new QToolButton(ClearGB), "ClearMsgHist");
  ClearMsgHist->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ClearMsgHist->setAutoRaise(true);
  // LineShown enables the button with the first line in the view, and ClearBtnClick disables it
  // again.
  ClearMsgHist->setEnabled(false);
  clear->addWidget(ClearMsgHist);
  side->addWidget(ClearGB);
  side->addStretch();
  row->addLayout(side);
  root->addWidget(Panel2);

  if (AM) {
    if (const TIniMngKOVE* s = AM->_IniMngKOVE.get()) {
      move(s->LeftChat, s->TopChat);
      // A stored size below the minimum is raised to it: 400 x 300 becomes 535 x 300.
      resize(std::max(s->WidthChat, 535), std::max(s->HeightChat, 240));
    }
    Guarded("FormCreate(): LoadFromFile()", [&] {
      // Kept unmirrored, because UpdateGuiForSelectedLanguage derives the button's icon from it at
      // each change of language. It has to be loaded before that method is called further down.
      _sendPicture = GlassIcon(AM->sendmessageenabledpath, AM->sendmessagerolloverpath,
                               AM->sendmessagedisabledpath);
      send_btn->setIcon(_sendPicture);
      send_btn->setIconSize(SkinPicture(AM->sendmessageenabledpath).size());
      ClearMsgHist->setIcon(GlassIcon(AM->clearmessagesenabledpath, AM->clearmessagesrolloverpath,
                                      AM->clearmessagesdisabledpath));
      Image1->setPixmap(SkinPicture(AM->symbolpath));
    });
  }

  connect(send_btn, &QToolButton::clicked, this, [this] { send_btnClick(); });
  connect(ClearMsgHist, &QToolButton::clicked, this, [this] { ClearBtnClick(); });
  connect(SendText, &QTextEdit::textChanged, this, [this] { SendTextChange(); });
  // Covers selections made with the keyboard or by code, and those the table makes after
  // eventFilter has already run PrefListMouseUp.
  connect(PrefList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateSendButton(); });

  Guarded("FormCreate(): UpdateGuiForSelectedLanguage()", [&] { UpdateGuiForSelectedLanguage(Lang); });
  Guarded("FormCreate(): SetGUI()", [&] { SetGUI(); });
  SendText->clear();
  FinishControls();
}

// Saves size and place through a TIniMngKOVE of its own, so it does not depend on AM still being
// there. WriteDimensionChat takes the top before the left, hence y() before x().
TChat_Kove::~TChat_Kove() {
  Quietly([&] {
    TIniMngKOVE store;
    store.SetFile(platform::kAgentSettings.path());
    store.WriteDimensionChat(width(), height(), y(), x());
  });
}

void TChat_Kove::UpdateGuiForSelectedLanguage(int language) {
  Guarded("UpdateGuiForSelectedLanguage()", [&] {
    Lang = language;
    const bool arabic = language::column(language) == language::Arabic;
    setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(CaptionOf(100));
    PanelTitle->setText(MSG_LKoveMsgStr(100, language));
    ToLbl->setText(MSG_LKoveMsgStr(119, language));
    msghis->setText(MSG_LKoveMsgStr(43, language));
    TYM->setText(MSG_LKoveMsgStr(44, language));
    ClearBtn->setText(MSG_LKoveMsgStr(46, language));
    ClearMsgHist->setText(MSG_LKoveMsgStr(239, language));
    ClearMsgHist->setToolTip(MSG_KoveButtHintStr(20, language));
    send_btn->setText(QString());
    send_btn->setToolTip(MSG_KoveButtHintStr(12, language));
    // The arrow points the way the text reads.
    send_btn->setIcon(arabic ? Mirrored(_sendPicture, send_btn->iconSize()) : _sendPicture);
    CopyBtn->setText(MSG_LKoveMsgStr(246, language));
    SelectallBtn->setText(MSG_LKoveMsgStr(247, language));
    SaveAll->setText(MSG_LKoveMsgStr(381, language));
    // Arabic gets one size more. SetGUI applies the same rule, since either method may run without
    // the other.
    ChatStatusLbl->setFont(Verdana(arabic ? _FontSize + 1 : _FontSize, false));
    // The menus belong to the main window; this button just borrows the one for the language.
    if (AM) ChatStatusBtn->setMenu(arabic ? AM->StatusBarMenuA : AM->StatusBarMenu);
    // Qt does not pass a layout direction on to child windows, and a menu is one, so it is set
    // here separately.
    ClearSelMenu->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
  });
}

void TChat_Kove::SetGUI() {
  PanelTitle->setFont(Verdana(_FontSize + 5, false));
  for (QLabel* label : {ToLbl, msghis, TYM, MyName}) label->setFont(Verdana(_FontSize, true));
  allmsg->setFont(Verdana(_FontSize - 1, false));
  PrefList->setFont(Verdana(_FontSize - 1, false));
  for (QWidget* w : {static_cast<QWidget*>(send_btn), static_cast<QWidget*>(SendText),
                     static_cast<QWidget*>(ClearMsgHist)})
    w->setFont(Verdana(_FontSize, false));
  const bool arabic = language::column(Lang) == language::Arabic;
  ChatStatusLbl->setFont(Verdana(arabic ? _FontSize + 1 : _FontSize, false));
}

// --- showing and activation ------------------------------------------------------------------

void TChat_Kove::FormShow() {
  if (!AM || !AM->_IniMngKOVE) return;
  // Replays the history at the first showing and again after Reset. With saving off, _XMLToLoad
  // stays set and the view starts without old lines.
  if (_XMLToLoad && SavingOn()) Guarded("FormShow(): CreateLoadXMLFile()", [&] { CreateLoadXMLFile(true); });
  SetSelectionColours();
  if (SendText->isVisible() && SendText->isEnabled()) SendText->setFocus();
}

void TChat_Kove::FormActivate(QObject* sender) {
  if (!AM) return;
  Guarded("FormActivate()", [&] {
    // A call without a sender leaves the unread count as it is.
    if (sender) History().resetUnread();
    // The place restored from the settings may lie on a screen that is no longer there.
    if (MostlyOffDesktop()) MoveBesideTaskBar();
    UpdateSendButton();
    if (AM->ChatIndicatorOn()) AM->ChatIndicatorOff();
  });
}

// A list whose single row has no name holds nobody to choose, so its highlight is painted white
// and the selection does not show. One named row, or two rows and more, get the blue highlight.
void TChat_Kove::SetSelectionColours() {
  const bool named = PrefList->rowCount() > 1 ||
                     (PrefList->rowCount() == 1 && PrefList->item(0, 1) && !PrefList->item(0, 1)->text().isEmpty());
  QPalette palette = PrefList->palette();
  palette.setColor(QPalette::Highlight, foundation::colorFromBgr(named ? kSelectionColour : foundation::clWhite));
  palette.setColor(QPalette::HighlightedText, Qt::black);
  PrefList->setPalette(palette);
}

// Sending needs a selected row and a text that is not blank. With one row selected, the first row
// of the list must also have a name, so a list of just one nameless row keeps the button off.
void TChat_Kove::UpdateSendButton() {
  const QModelIndexList rows = PrefList->selectionModel()->selectedRows();
  bool enable = !rows.isEmpty() && !IsBlank(SendText->toPlainText());
  if (enable && rows.size() == 1) {
    const QTableWidgetItem* first = PrefList->item(0, 1);
    enable = first && !first->text().isEmpty();
  }
  send_btn->setEnabled(enable);
}

void TChat_Kove::SendTextChange() {
  // Comes first, so that the button is judged by the text as it stands after the limit.
  LimitLength(*SendText, kMaxInput);
  UpdateSendButton();
  if (AM && AM->ChatIndicatorOn()) AM->ChatIndicatorOff();
}

void TChat_Kove::PrefListMouseDown() { SetSelectionColours(); }

void TChat_Kove::PrefListMouseUp() {
  UpdateSendButton();
  if (AM && AM->ChatIndicatorOn()) AM->ChatIndicatorOff();
}

// --- presence ----------------------------------------------------------------------------------

void TChat_Kove::SetState(int presence) {
  if (!AM) return;
  Guarded("SetState()", [&] {
    FMYState = presence;
    // Text and icon are copied from the main window's status bar, which must already show the new
    // presence when this is called.
    ChatStatusLbl->setText(AM->StatusBarLbl->text());
    ChatStatusBtn->setIcon(AM->StatusBarBtn->icon());
    // The button opens the presence menu, so it is enabled just where a presence can be chosen;
    // the label is greyed for 5 to 7. A value not listed leaves the enabled states alone, though
    // text and icon have already changed.
    switch (presence) {
      case 1: case 2: case 101: case 102:
        ChatStatusBtn->setEnabled(true);
        ChatStatusLbl->setEnabled(true);
        break;
      case 3: case 4:
        ChatStatusBtn->setEnabled(false);
        ChatStatusLbl->setEnabled(true);
        break;
      case 5: case 6: case 7:
        ChatStatusBtn->setEnabled(false);
        ChatStatusLbl->setEnabled(false);
        break;
      // Signed out, the window stays open: no presence to choose and nobody
      // to write to until the account is back, which fills the list again.
      case 0:
        ChatStatusBtn->setEnabled(false);
        ChatStatusLbl->setEnabled(true);
        PrefList->setRowCount(0);
        // With the rows gone nothing is selected, so this turns sending off even if text is still
        // waiting in SendText.
        UpdateSendButton();
        break;
      default: break;
    }
  });
}

void TChat_Kove::StatusChatOnlineClick() {
  if (AM) AM->OnlineStClick();
}
void TChat_Kove::StatusChatDnDClick() {
  if (AM) AM->DonotDisturbStClick();
}

// --- the history ---------------------------------------------------------------------------------

int TChat_Kove::ShownCoreId() const { return AM && AM->_CPortalSlave ? AM->_CPortalSlave->CoreId() : 1; }

// The same split, core 1 against the rest, picks the entry of _historyAccount: 0 or 1. Both
// choices have to stay in step, or an account would be noted for the wrong history.
ChatHistory& TChat_Kove::HistoryOf(int coreId) { return coreId == 1 ? _history : _history2; }

ChatHistory& TChat_Kove::History() { return HistoryOf(ShownCoreId()); }

// Leaves out a history that no account has claimed since the start or since Reset.
std::vector<ChatHistory*> TChat_Kove::Histories() {
  std::vector<ChatHistory*> known;
  if (!_historyAccount[0].empty()) known.push_back(&_history);
  if (!_historyAccount[1].empty()) known.push_back(&_history2);
  return known;
}

// Id 42 on server "srv" gives "42@srv", so the same id on another server counts as another
// account. A negative id means no account yet and gives an empty string, which AccountHistory
// refuses.
std::string TChat_Kove::AccountOf(const TCPortalSlave& session) {
  return session.PortSlaveDbId() < 0 ? std::string() : std::to_string(session.PortSlaveDbId()) + "@" + session.Fserver;
}

// Returns the history for the session's account, switching it over first if it held another one.
// Null means there is no main window, no settings or no account yet.
ChatHistory* TChat_Kove::AccountHistory(const TCPortalSlave& session) {
  const std::string account = AccountOf(session);
  if (!AM || !AM->_IniMngKOVE || account.empty()) return nullptr;
  std::string& held = _historyAccount[session.CoreId() == 1 ? 0 : 1];
  ChatHistory& history = HistoryOf(session.CoreId());
  if (held != account) {
    // Another account on the session: its lines go to a history of its own.
    // The first session's account keeps the one group history of the data
    // folder, which an agent of one account has always written.
    history.reset();
    if (session.CoreId() != 1)
      history.setAccount(ChatHistory::accountOf(*AM->_IniMngKOVE, session.CoreId(), session.PortSlaveDbId()));
    // Noted last: if a step above throws, the old name stays and the next call makes the switch
    // again.
    held = account;
  }
  return &history;
}

// The shown account starts again: a new view of its history. The other
// account's lines wait in their own history as they were.
void TChat_Kove::Reset() {
  _XMLToLoad = true;
  History().reset();
  // Forgetting the account makes the next AccountHistory set this history up afresh, even for the
  // same account.
  _historyAccount[ShownCoreId() == 1 ? 0 : 1].clear();
  ClearView();
  SendText->clear();
}

void TChat_Kove::FollowShownAccount() {
  // With _XMLToLoad set the replay is still to come and will take the account shown at that time,
  // so there is nothing to switch.
  if (!AM || !AM->_CPortalSlave || _XMLToLoad) return;
  if (AccountOf(*AM->_CPortalSlave) == _viewAccount) return;
  ClearView();
  _XMLToLoad = true;
  // A hidden window waits: FormShow or the next line does the replay.
  if (isVisible() && SavingOn()) Guarded("FormShow(): CreateLoadXMLFile()", [&] { CreateLoadXMLFile(true); });
}

// Marks the history as dealt with, without replaying it, so later lines are appended with no old
// ones before them. AccountHistory is called just for its effect of claiming the history.
bool TChat_Kove::PrepareHistory() {
  _XMLToLoad = false;
  if (AM && AM->_CPortalSlave) {
    _viewAccount = AccountOf(*AM->_CPortalSlave);
    AccountHistory(*AM->_CPortalSlave);
  }
  return true;
}

void TChat_Kove::CreateLoadXMLFile(bool load) {
  if (!AM || !AM->_IniMngKOVE || !AM->_CPortalSlave || !_XMLToLoad) return;
  const TCPortalSlave& shown = *AM->_CPortalSlave;
  if (shown.PortSlaveDbId() < 0) return;  // no account yet: no history to show
  // Must be cleared before the lines are written: they pass through WriteMessageTOChatWindow,
  // whose ReplayFirst would otherwise start this method again.
  _XMLToLoad = false;
  _viewAccount = AccountOf(shown);
  // Has to run before History().open(), since it may reset the history and give it another
  // account.
  AccountHistory(shown);
  const std::vector<ChatHistory::Line> lines = History().open(load);
  const int own = shown.PortSlaveDbId();
  // The stored sender id decides the kind of line. With own id 42, a line from -1 is a system
  // line, one from 42 an own line and one from 7 a peer's.
  ShowReplayed(
      lines, [&](int id) { return id == -1 ? SystemLine : id == own ? OwnLine : PeerLine; },
      [&](QString& from, QString& text, int type, TDateTime time) {
        // Saving is off and no account is given, so replayed lines are not stored a second time.
        // The sender id is not used then.
        WriteMessageTOChatWindow(from, text, type, true, false, -1, time, nullptr);
      });
}

// Shows a line and, with both save and an account, stores it in code page bytes. With clear set,
// the caller's own strings are emptied; the early return for a blank name or text leaves them
// untouched.
void TChat_Kove::WriteMessageTOChatWindow(QString& from, QString& text, int type, bool clear, bool save,
                                          int senderId, TDateTime time, const TCPortalSlave* account) {
  if (!AM || !AM->_IniMngKOVE || IsBlank(from) || IsBlank(text)) return;
  Guarded("WriteMessageTOChatWindow()", [&] {
    ReplayFirst();
    AppendLine(from, text, type, time);
    if (save && account) KeepLine(*account, platform::toCodePage(from), senderId, platform::toCodePage(text));
  });
  if (clear) {
    from.clear();
    text.clear();
  }
}

// The bytes go to the history as they came; only what the view shows is converted.
void TChat_Kove::ShowReceived(const std::string& from, const std::string& text, int type, int senderId,
                              const TCPortalSlave& account) {
  if (!AM || !AM->_IniMngKOVE || IsBlank(from) || IsBlank(text)) return;
  Guarded("WriteMessageTOChatWindow()", [&] {
    // Has to come before KeepLine; a line stored first could come back with the replay and then be
    // appended once more.
    ReplayFirst();
    AppendLineSoon(platform::fromCodePage(from), ShowablePart(text), type, Now());
    KeepLine(account, from, senderId, text);
  });
}

// The history the view has not shown yet comes before the new line.
void TChat_Kove::ReplayFirst() {
  if (_XMLToLoad && SavingOn())
    Guarded("WriteMessageTOChatWindow(): CreateLoadXMLFile()", [&] { CreateLoadXMLFile(true); });
}

void TChat_Kove::KeepLine(const TCPortalSlave& account, const std::string& from, int senderId,
                          const std::string& text) {
  Guarded("WriteMessageTOChatWindow()", [&] {
    ChatHistory* history = AccountHistory(account);
    // Without an account the line stays in the view but is not stored.
    if (!history) return;
    // Opened without loading, as the old lines are not wanted here. The account may be another
    // than the shown one, whose history was never opened for the view.
    if (!history->isOpen() && SavingOn()) history->open(false);
    history->store(from, senderId, Now(), text, true);
  });
}

void TChat_Kove::LineShown() {
  TChatForm::LineShown();
  if (!ClearMsgHist->isEnabled()) ClearMsgHist->setEnabled(true);
}

void TChat_Kove::ClearBtnClick() {
  TChatForm::ClearBtnClick();
  ClearMsgHist->setEnabled(false);
}

// --- sending -------------------------------------------------------------------------------------

// Once per chosen recipient; the line shows once, and in each reached contact's
// one-to-one window. Recipients the session refused are named in red, and with
// nobody reached the text stays to be sent again.
void TChat_Kove::send_btnClick() {
  if (!AM || !AM->_CPortalSlave) return;
  Guarded("send_btnClick()", [&] {
    TCPortalSlave& session = *AM->_CPortalSlave;
    // Enter is handled on key release, when the edit has already put its line break into the text,
    // so the breaks are taken out here.
    QString text = WithoutLineBreaks(SendText->toPlainText());
    if (IsBlank(text)) {
      // Enter in an empty field leaves just a line break behind; this removes it.
      SendText->clear();
      return;
    }
    const std::unique_ptr<StringList> recipients = AM->GetSelectedUserID(PrefList);
    // With nobody chosen, or a text that Carried turns down, the method ends before anything is
    // sent and the text is not cleared.
    if (!recipients || recipients->empty() || !typedtext::Carried(SendText, text, AM->lang)) return;
    std::vector<int> reached;
    QStringList notReached;
    auto nameOf = [&](const std::string& id) {
      for (int row = 0; row < PrefList->rowCount(); ++row)
        if (PrefList->item(row, 2) && PrefList->item(row, 2)->text().toStdString() == id && PrefList->item(row, 1))
          return PrefList->item(row, 1)->text();
      return QString::fromStdString(id);
    };
    const std::string bytes = platform::toCodePage(text);
    // A refusal concerns one recipient, but an exception ends the sending. For ids 5, 7 and 9, a
    // refused 7 still lets 9 be tried; if 7 throws, 9 is not tried and both are named as not
    // reached.
    bool failed = false;
    for (const std::string& id : *recipients) {
      if (UT_trim(id).empty()) continue;
      if (!failed) {
        try {
          if (session.send_KOVE_SEND_MSG(std::stoi(id), bytes)) {
            reached.push_back(std::stoi(id));
            continue;
          }
        } catch (const std::exception& e) {
          LogFailure("send_btnClick(): send_KOVE_SEND_MSG()", &e);
          failed = true;
        }
      }
      notReached.append(nameOf(id));
    }
    const QString sender = platform::fromCodePage(Fname);
    if (!reached.empty()) {
      SendText->clear();
      // Copies, because WriteMessageTOChatWindow takes its strings by reference, and sender and
      // text are needed again below.
      QString from = sender, line = text;
      // Stored under the account's own id, by which a later replay knows it as an own line.
      WriteMessageTOChatWindow(from, line, OwnLine, false, true, session.PortSlaveDbId(), Now(), &session);
      Guarded("send_btnClick(): WriteMyMessageTOChatWindow()", [&] {
        for (int id : reached) AM->WriteMyMessageTOChatWindow(false, id, sender, text, OwnLine, false);
      });
    }
    if (!notReached.isEmpty()) {
      QString from = sender, notice = NotReachedText(notReached);
      // Stored with sender -1, so a replay shows the notice as a system line again.
      WriteMessageTOChatWindow(from, notice, SystemLine, false, true, -1, Now(), &session);
    }
  });
}

void TChat_Kove::SendTextKeyUp(int key) {
  if (key != 13 || !AM || !AM->_CPortalSlave) return;
  Guarded("SendTextKeyUp()", [&] {
    // Asks the session afresh instead of trusting the rows: if it has nobody to offer, the list is
    // emptied and nothing is sent.
    const std::unique_ptr<serverlink::TKOVEAgentPrefPool> online = AM->_CPortalSlave->GetChatPref(false);
    if (!online || online->GetCount() == 0) {
      PrefList->setRowCount(0);
      send_btn->setEnabled(false);
      return;
    }
    if (PrefList->selectionModel()->selectedRows().isEmpty()) {
      send_btn->setEnabled(false);
      return;
    }
    // Enabled without a look at the text. A blank one is caught in send_btnClick, whose clear()
    // leads through SendTextChange to UpdateSendButton, which disables the button again.
    send_btn->setEnabled(true);
    send_btnClick();
  });
}

// Just watches: the events go on to TChatForm's filter, whose answer decides whether the widgets
// get them. Return and the keypad's Enter both arrive in SendTextKeyUp as 13.
bool TChat_Kove::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SendText && event->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) SendTextKeyUp(13);
  } else if (watched == PrefList->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) PrefListMouseDown();
    else if (event->type() == QEvent::MouseButtonRelease) PrefListMouseUp();
  }
  return TChatForm::eventFilter(watched, event);
}
