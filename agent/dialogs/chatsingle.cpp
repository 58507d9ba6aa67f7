/*
 * Runs the chat window of one peer: the input band sends each text through the session FCPSlave,
 * and the sent line goes to the view, the history and the main window AM. Received lines come in
 * through ShowReceived, kept ones are replayed by CreateLoadXMLFile. The peer id _todbid gates the
 * work: while it is -1, send_btnClick and PrepareHistory do nothing, so the session and the peer
 * have to be set before the history is loaded. Showing the hidden window runs FormActivate, which
 * places it and ends the flashing, so StartChatBlinking has to follow the showing.
 */
#include "agent/dialogs/chatsingle.h"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include "agent/chatplacement.h"
#include "agent/desktopshell.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "agent/typedtext.h"
#include "foundation/colors.h"
#include "foundation/richediturl.h"
#include "foundation/roundpanel.h"
#include "foundation/settings.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace {

constexpr int kMaxInput = 500;
// SetBandHeight relies on this value: heading 16 plus the band's margins 1 above and 3 below makes
// the 20 it takes off for the input. Change one of them and the 20 must change too.
constexpr int kHeadingHeight = 16;
constexpr foundation::BgrColor kOfflineHeading = 0x1818EA;

QString PeerName(const std::string& name) { return platform::fromCodePage(UT_dump2(name, 21)); }

}  // namespace

// The history is made without its peer; PrepareHistory names the account and the peer later, once
// the session is known. The textChanged signal is connected only after the set-up, so building the
// controls does not run SendTextChange.
TChatSingle_Kove::TChatSingle_Kove() : TChatForm("ChatSingle_Kove", "TChatSingle_Kove", ChatHistory::oneToOne(platform::agentDataFolder(), {}, HistoryOptions(), HistoryLog())) {
  setMinimumSize(300, 240);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(allmsg, 1);

  Panel2 = new foundation::TRoundPanel(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setMinimumWidth(300);
  StyleBand(*Panel2);
  auto* band = new QVBoxLayout(Panel2);
  band->setContentsMargins(8, 1, 8, 3);
  band->setSpacing(0);
  TYM = new QLabel(Panel2);
  TYM->setObjectName(QStringLiteral("TYM"));
  TYM->setFixedHeight(kHeadingHeight);
  band->addWidget(TYM);
  SendText = new QTextEdit(Panel2);
  SendText->setObjectName(QStringLiteral("SendText"));
  SendText->setAcceptRichText(false);
  SendText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SendText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SendText->document()->setDocumentMargin(1);
  SendText->installEventFilter(this);
  band->addWidget(SendText);
  root->addWidget(Panel2);
  SetBandHeight(40);

  Guarded("FormCreate(): SetGUI()", [&] { SetGUI(); });
  Guarded("FormCreate(): IniKOVE.Load()", [&] {
    TIniMngKOVE store;
    store.SetFile(platform::kAgentSettings.path());
    const ScreenLayout screen = ScreenLayout::fromDesktop();
    std::string webLink, regLink1, regLink2;
    store.Load(&screen, false, webLink, regLink1, regLink2);
    move(store.LeftSingleChat, store.TopSingleChat);
    // The stored size is held to the same floor as setMinimumSize: a stored width of 0 gives 300,
    // a stored height of 200 gives 240.
    resize(std::max(store.WidthSingleChat, 300), std::max(store.HeightSingleChat, 240));
  });
  Guarded("FormCreate(): UpdateGuiForSelectedLanguage()", [&] { UpdateGuiForSelectedLanguage(Lang); });

  connect(SendText, &QTextEdit::textChanged, this, [this] { SendTextChange(); });
  FinishControls();
}

TChatSingle_Kove::~TChatSingle_Kove() {
  // An exception that left a destructor would end the program, so the saving runs inside Quietly.
  // WriteDimensionSingleChat takes the top before the left, hence y() ahead of x().
  Quietly([&] {
    TIniMngKOVE store;
    store.SetFile(platform::kAgentSettings.path());
    store.WriteDimensionSingleChat(width(), height(), y(), x());
  });
}

void TChatSingle_Kove::UpdateGuiForSelectedLanguage(int language) {
  Guarded("UpdateGuiForSelectedLanguage()", [&] {
    Lang = language;
    const bool arabic = language::column(language) == language::Arabic;
    setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    // Once the window has its peer, the main window's caption names him.
    if (Fagentprefname.empty()) setWindowTitle(CaptionOf(100));
    // The heading has three forms: a neutral text without a peer, text 251 before the name while
    // he is online, and the name before text 252 while he is not. ConvertToOnline and
    // ConvertToOffline build the last two in the same way, so a change of wording has to be made
    // there as well.
    if (Fagentprefname.empty()) TYM->setText(MSG_LKoveMsgStr(44, language));
    else if (_IsOnline) TYM->setText(MSG_LKoveMsgStr(251, language) + QLatin1Char(' ') + PeerName(Fagentprefname));
    else TYM->setText(PeerName(Fagentprefname) + QLatin1Char(' ') + MSG_LKoveMsgStr(252, language));
    ClearBtn->setText(MSG_LKoveMsgStr(46, language));
    CopyBtn->setText(MSG_LKoveMsgStr(246, language));
    SelectallBtn->setText(MSG_LKoveMsgStr(247, language));
    SaveAll->setText(MSG_LKoveMsgStr(381, language));
  });
}

void TChatSingle_Kove::SetGUI() {
  TYM->setFont(Verdana(_FontSize, true));
  allmsg->setFont(Verdana(_FontSize - 1, false));
  SendText->setFont(Verdana(_FontSize, false));
}

int TChatSingle_Kove::OwnDbId() const { return FCPSlave ? FCPSlave->PortSlaveDbId() : -1; }

// --- the input band ------------------------------------------------------------------------------

int TChatSingle_Kove::BandHeight(int lines, bool dpi120) {
  // The index is the number of lines shown, and the empty input is as high as one line. More than
  // five lines keep the height of five: at 96 dpi, 3 lines give 68 and 9 lines give 98.
  static constexpr int k120[] = {40, 40, 60, 75, 91, 106};
  static constexpr int k96[] = {40, 40, 55, 68, 84, 98};
  const int row = std::clamp(lines, 0, 5);
  return dpi120 ? k120[row] : k96[row];
}

void TChatSingle_Kove::SetBandHeight(int height) {
  Panel2->setFixedHeight(height);
  SendText->setFixedHeight(height - 20);
}

// Status 0 means offline, any other value online. _IsOnline is first set to the opposite of the
// wanted state, because both conversions return at once when the window is already in theirs.
// Status 0 sets it true, ConvertToOffline passes its guard and leaves it false.
void TChatSingle_Kove::ConvertToSingleChat(int status) {
  Guarded("ConvertToSingleChat()", [&] {
    // The form is set whatever form the band had.
    _IsOnline = status == 0;
    if (status != 0) ConvertToOnline();
    else ConvertToOffline();
  });
}

void TChatSingle_Kove::ConvertToOffline() {
  if (!_IsOnline) return;
  Guarded("ConvertToOffline()", [&] {
    TAM::SetLabelColour(TYM, kOfflineHeading);
    TYM->setText(PeerName(Fagentprefname) + QLatin1Char(' ') + MSG_LKoveMsgStr(252, Lang));
    SetBandHeight(40);
    SendText->clear();
    SendText->setEnabled(false);
    // The flag changes last: if a step before it throws, the window still counts as online and the
    // next call tries the conversion again.
    _IsOnline = false;
  });
}

void TChatSingle_Kove::ConvertToOnline() {
  if (_IsOnline) return;
  Guarded("ConvertToOnline()", [&] {
    TAM::SetLabelColour(TYM, foundation::clBlack);
    TYM->setText(MSG_LKoveMsgStr(251, Lang) + QLatin1Char(' ') + PeerName(Fagentprefname));
    SendText->setEnabled(true);
    // The band keeps the height it has; only the input is fitted into it again, with the same 20
    // pixels left for the heading and margins as in SetBandHeight.
    SendText->setFixedHeight(Panel2->height() - 20);
    _IsOnline = true;
  });
}

void TChatSingle_Kove::SendTextChange() {
  // Setting or cutting the text below raises textChanged again. _changing turns that nested call
  // away, which would otherwise run the whole method inside itself.
  if (_changing || !AM) return;
  _changing = true;
  Guarded("SendTextChange(): StopChatBlinking()", [&] { StopChatBlinking(); });
  Guarded("SendTextChange(): OSBBottom", [&] {
    if (AM->_idlastchatmsg == Fchatprefdbid && AM->ChatIndicatorOn()) AM->ChatIndicatorOff();
  });
  Guarded("SendTextChange()", [&] {
    const QString typed = SendText->toPlainText();
    const QString line = WithoutLineBreaks(typed);
    if (line != typed) {
      // setPlainText sends the cursor to the start, so its place is worked out first. With the
      // cursor at 5 and one character dropped before it, removedBefore is 1 and the cursor goes
      // back to 4.
      const int position = SendText->textCursor().position();
      const int removedBefore = position - static_cast<int>(WithoutLineBreaks(typed.left(position)).size());
      SendText->setPlainText(line);
      QTextCursor cursor = SendText->textCursor();
      cursor.setPosition(std::min<int>(position - removedBefore, static_cast<int>(line.size())));
      SendText->setTextCursor(cursor);
    }
    LimitLength(*SendText, kMaxInput);
    int lines = 0;
    // Wrapped rows count, not just paragraphs: each block reports the lines its layout has, and
    // these exist only once the document is laid out. An empty input is left at 0 lines.
    if (!SendText->toPlainText().isEmpty()) {
      SendText->document()->documentLayout()->documentSize();  // lays the text out
      for (QTextBlock block = SendText->document()->begin(); block.isValid(); block = block.next())
        if (block.layout()) lines += block.layout()->lineCount();
    }
    SetBandHeight(BandHeight(lines, AM->Is120Dpi()));
  });
  _changing = false;
}

// --- sending -------------------------------------------------------------------------------------

void TChatSingle_Kove::SendTextKeyUp(int key) {
  // 13 stands for both Return and Enter, as eventFilter passes it. The check of who is online
  // comes before the sending, so a peer lost in the meantime is forgotten here and send_btnClick
  // is not reached.
  if (key != 13 || _todbid == -1) return;
  Guarded("SendTextKeyUp()", [&] {
    const std::unique_ptr<serverlink::TKOVEAgentPrefPool> online =
        FCPSlave ? FCPSlave->GetChatPref(false) : nullptr;
    if (!online || online->GetCount() == 0) {
      // Nobody can be written to: the window waits for the main window to give
      // it its peer again.
      _todbid = -1;
      _tousername.clear();
      return;
    }
    send_btnClick();
  });
}

// A message the session did not send is not shown as sent: the window names
// the peer in red and keeps the text.
void TChatSingle_Kove::send_btnClick() {
  if (!FCPSlave || !AM || _todbid == -1) return;
  Guarded("send_btnClick()", [&] {
    const QString text = WithoutLineBreaks(SendText->toPlainText());
    if (IsBlank(text)) {
      SendText->clear();
      SetBandHeight(40);
      return;
    }
    // A text that Carried turns down stays in the input, and nothing is sent or shown.
    if (!typedtext::Carried(SendText, text, AM->lang)) return;
    // An exception while sending counts as not sent: it is logged, sent stays false and the notice
    // below appears. The input is cleared only after this point, so a failed text can be sent
    // again.
    bool sent = false;
    try {
      sent = FCPSlave->send_KOVE_SEND_MSG(_todbid, platform::toCodePage(text));
    } catch (const std::exception& e) {
      LogFailure("send_btnClick(): send_KOVE_SEND_MSG()", &e);
    }
    QString from = platform::fromCodePage(Fname);
    if (!sent) {
      QString notice = NotReachedText({platform::fromCodePage(_tousername.empty() ? Fagentprefname : _tousername)});
      WriteMessageTOChatWindow(from, notice, SystemLine, false, true, Now());
      return;
    }
    SendText->clear();
    SetBandHeight(40);
    QString line = text;
    WriteMessageTOChatWindow(from, line, OwnLine, false, true, Now());
    // The main window's copy is guarded on its own: the message is already sent, shown and stored,
    // and a failure here does not touch that. It can still use from, because the call above passes
    // clear as false.
    Guarded("send_btnClick(): WriteMyMessageTOChatWindow()", [&] {
      AM->WriteMyMessageTOChatWindow(true, OwnDbId(), from, text, OwnLine, false);
    });
  });
}

bool TChatSingle_Kove::eventFilter(QObject* watched, QEvent* event) {
  // Sending waits for the release of the key. The press lets the input take a line break, which
  // SendTextChange removes, so the text is on one line again when it is sent.
  if (watched == SendText && event->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) SendTextKeyUp(13);
  }
  return TChatForm::eventFilter(watched, event);
}

// --- the history -------------------------------------------------------------------------------

// The file belongs to the session's account and the peer.
bool TChatSingle_Kove::PrepareHistory() {
  if (!AM || !AM->_IniMngKOVE || !FCPSlave || _todbid == -1) return false;
  _history.setAccount(ChatHistory::accountOf(*AM->_IniMngKOVE, FCoreId, OwnDbId()));
  _history.setPeer(_todbid, _tologinname);
  return true;
}

void TChatSingle_Kove::CreateLoadXMLFile(bool load) {
  // A peer given back to the window finds his lines in the view already.
  const bool shown = _history.isOpen() && _history.peerId() == _todbid;
  if (!PrepareHistory()) return;
  const std::vector<ChatHistory::Line> lines = _history.open(load && !shown);
  const int own = OwnDbId();
  // This reverses StoredId: -1 is a system line, the user's own id an own line, any other id the
  // peer. The test for -1 comes first, so a system line keeps its type even if OwnDbId() gives -1.
  ShowReplayed(
      lines, [own](int id) { return id == -1 ? SystemLine : id == own ? OwnLine : PeerLine; },
      [&](QString& from, QString& text, int type, TDateTime time) {
        // The replayed line is shown with save false, since it comes from the history and would
        // otherwise be stored there a second time.
        WriteMessageTOChatWindow(from, text, type, true, false, time);
      });
}

void TChatSingle_Kove::WriteMessageTOChatWindow(QString& from, QString& text, int type, bool clear, bool save,
                                                TDateTime time) {
  // A blank name or text is dropped before anything happens, and the caller's strings then stay as
  // they are even with clear set.
  if (!AM || !AM->_IniMngKOVE || IsBlank(from) || IsBlank(text)) return;
  Guarded("WriteMessageTOChatWindow()", [&] {
    AppendLine(from, text, type, time);
    // The line is stored under the present time, not under the time passed in, which only the view
    // uses. Callers that save pass Now() for this reason of agreement.
    if (save) _history.store(platform::toCodePage(from), StoredId(type), Now(), platform::toCodePage(text), isActiveWindow());
  });
  if (clear) {
    from.clear();
    text.clear();
  }
}

// The bytes go to the history as they came; only what the view shows is converted.
void TChatSingle_Kove::ShowReceived(const std::string& from, const std::string& text, int type) {
  if (!AM || !AM->_IniMngKOVE || IsBlank(from) || IsBlank(text)) return;
  Guarded("WriteMessageTOChatWindow()", [&] {
    const TDateTime now = Now();
    AppendLineSoon(platform::fromCodePage(from), ShowablePart(text), type, now);
    _history.store(from, StoredId(type), now, text, isActiveWindow());
  });
}

int TChatSingle_Kove::StoredId(int type) const { return type == OwnLine ? OwnDbId() : type == PeerLine ? _todbid : -1; }

// --- showing, activation, placement ------------------------------------------------------------

void TChatSingle_Kove::setVisible(bool visible) {
  // A window is placed before it appears: a minimized one moved while shown
  // would keep the spot it had.
  if (visible && !isVisible()) FormActivate(nullptr);
  TChatForm::setVisible(visible);
}

// Placed while its state is still normal: not every platform keeps a spot
// given to a minimized window.
void TChatSingle_Kove::ShowInBackground() {
  if (isVisible()) return;
  FormActivate(nullptr);
  // showMinimized() comes through setVisible, so FormActivate runs a second time. The window
  // already has its place by then, and it is moved only if it lies mostly off the desktop.
  showMinimized();
}

void TChatSingle_Kove::FormShow() {
  if (SendText->isVisible() && SendText->isEnabled()) SendText->setFocus();
}

void TChatSingle_Kove::FormActivate(QObject* sender) {
  if (!AM || !AM->_IniMngKOVE) return;
  Guarded("FormActivate(): _xmldoc", [&] {
    // setVisible and ShowInBackground pass no sender, so placing a window does not mark its lines
    // as read. That takes a sender, saving switched on and the window in front.
    if (sender && SavingOn() && isActiveWindow()) _history.resetUnread();
  });
  Guarded("FormActivate(): StopChatBlinking()", [&] { StopChatBlinking(); });
  const chatplacement::SkipList own{Fchatprefordid};
  const QRect frame = frameGeometry();
  chatplacement::Rect spot = chatplacement::RectOf(frame.x(), frame.y(), frame.width(), frame.height());
  // A window without a place first tries one beside the main window. The place, new or old, then
  // has to be on the desktop; if not, or if the check fails, a spot among the other chats is
  // tried, and last the one beside the task bar. A window that has a good place is left where the
  // user put it.
  if (!_Positioned) {
    _Destroyed = false;
    Guarded("FormActivate(): SingleChatPositionByMain()", [&] {
      if (AM->SingleChatPositionByMain(spot, &own)) {
        move(spot.Left, spot.Top);
        _Positioned = true;
      }
    });
  }
  bool stays = false;
  if (_Positioned) Guarded("FormActivate(): IntersectRect()", [&] { stays = !MostlyOffDesktop(); });
  if (!stays) {
    chatplacement::SkipList skip = own;
    if (AM->SingleChatPositionByChat(spot, skip)) move(spot.Left, spot.Top);
    else MoveBesideTaskBar();
    _Positioned = true;
  }
  if (AM->_idlastchatmsg == Fchatprefdbid && AM->ChatIndicatorOn()) AM->ChatIndicatorOff();
}

void TChatSingle_Kove::closeEvent(QCloseEvent* event) {
  // Giving up the place here makes the next showing look for a new one, and FormActivate then
  // takes _Destroyed back.
  _Destroyed = true;
  _Positioned = false;
  TChatForm::closeEvent(event);
}

// --- taskbar flashing ----------------------------------------------------------------------------

// The taskbar entry asks for attention until the window comes to the front.
void TChatSingle_Kove::StartChatBlinking() {
  Quietly([&] {
    // The flag is set before the shell is looked for, so IsFlashing() is true even when there is
    // no shell to alert.
    _flashing = true;
    if (AM && AM->_shell) AM->_shell->alert(this, 0);
  });
}

void TChatSingle_Kove::StopChatBlinking() { _flashing = false; }
