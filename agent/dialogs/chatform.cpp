/*
 * Runs the history view of a chat window: it writes coloured lines into a read-only text control,
 * drives the pop-up menu and keeps the window near the main one. Received lines can be queued and
 * inserted together, and the functions that add to the view put the queue in first, so the order
 * holds. Two single-shot timers work in the background, one flushing the histories to disk, the
 * other snapping the window after a move. Derived windows supply FormShow() and FormActivate(),
 * and may replace History(), Histories() and PrepareHistory(). Handlers run inside Guarded(),
 * which logs an exception instead of letting it out.
 */
#include "agent/dialogs/chatform.h"

#include <stdexcept>

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMoveEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include "agent/chatplacement.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "foundation/colors.h"
#include "foundation/richediturl.h"
#include "foundation/roundpanel.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"
#include "platform/process.h"

namespace {

// Indexed by LineType, so the order must stay own, peer, system.
constexpr foundation::BgrColor kLineColours[] = {foundation::clBlue, foundation::clGreen, foundation::clRed};
constexpr foundation::BgrColor kDateLineColour = 0x0069D2;
constexpr int kMagnetPauseMs = 250;
// The longest a shown line waits to be written to the history file.
constexpr int kHistoryWriteMs = 250;

QAction* MenuItem(QMenu* menu, const char* name, bool separator = false) {
  QAction* item = separator ? menu->addSeparator() : menu->addAction(QString());
  item->setObjectName(QLatin1String(name));
  return item;
}

chatplacement::Rect RectOf(const QRect& r) { return chatplacement::RectOf(r.x(), r.y(), r.width(), r.height()); }

}  // namespace

// The className pointer is kept, not copied, so it must stay valid as long as the form, as a
// string literal does.
TChatForm::TChatForm(const char* objectName, const char* className, ChatHistory history)
    : TAgentForm(objectName, true), _history(std::move(history)), _className(className) {
  allmsg = new foundation::TRichEditURL(this);
  allmsg->setObjectName(QStringLiteral("allmsg"));
  allmsg->setReadOnly(true);
  allmsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  allmsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  allmsg->setContextMenuPolicy(Qt::CustomContextMenu);
  // Nothing is undone in a history view: each line would keep its edits.
  allmsg->setUndoRedoEnabled(false);

  ClearSelMenu = new QMenu(this);
  ClearSelMenu->setObjectName(QStringLiteral("ClearSelMenu"));
  SelectallBtn = MenuItem(ClearSelMenu, "SelectallBtn");
  CopyBtn = MenuItem(ClearSelMenu, "CopyBtn");
  CopyBtn->setEnabled(false);
  MenuItem(ClearSelMenu, "N2", true);
  SaveAll = MenuItem(ClearSelMenu, "SaveAll");
  MenuItem(ClearSelMenu, "N1", true);
  ClearBtn = MenuItem(ClearSelMenu, "ClearBtn");
  // Copy and Clear start disabled because the view is empty; LineShown() enables Clear, and a
  // right-click sets Copy from the selection.
  ClearBtn->setEnabled(false);

  connect(SelectallBtn, &QAction::triggered, this, [this] { SelectallBtnClick(); });
  connect(CopyBtn, &QAction::triggered, this, [this] { CopyBtnClick(); });
  connect(SaveAll, &QAction::triggered, this, [this] { SaveAllClick(); });
  connect(ClearBtn, &QAction::triggered, this, [this] { ClearBtnClick(); });
  connect(allmsg, &foundation::TRichEditURL::OnURLClick, this, [this](const QString& link) { allmsgURLClick(link); });
  // The entries are brought up to date before the menu opens. The position is relative to the
  // viewport, as Qt reports it for scroll areas, hence the viewport's mapToGlobal(). popup()
  // returns at once, without a nested event loop.
  connect(allmsg, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    allmsgMouseUp(Qt::RightButton);
    ClearSelMenuPopup();
    ClearSelMenu->popup(allmsg->viewport()->mapToGlobal(at));
  });

  // The lines of a burst are written together, once they have come or the
  // wait is over, not each with a rewrite of the whole file.
  _historyWrite = new QTimer(this);
  _historyWrite->setSingleShot(true);
  _historyWrite->setInterval(kHistoryWriteMs);
  // Histories() is asked at the timeout and not here: during this constructor a virtual call would
  // not reach a derived window's override.
  connect(_historyWrite, &QTimer::timeout, this, [this] {
    for (ChatHistory* history : Histories()) history->flush();
  });
  // Must follow the creation of _historyWrite, whose pointer BindHistory() copies into the
  // callback.
  BindHistory(_history);

  JvFormMagnet21 = new QTimer(this);
  JvFormMagnet21->setObjectName(QStringLiteral("JvFormMagnet21"));
  JvFormMagnet21->setSingleShot(true);
  JvFormMagnet21->setInterval(kMagnetPauseMs);
  connect(JvFormMagnet21, &QTimer::timeout, this, [this] { SnapToMainWindow(); });
}

void TChatForm::LogFailure(const std::string& detail, const std::exception* failure) const {
  if (!AM) return;
  if (failure) AM->LogException(*failure);
  AM->LogMsg(std::string("ERROR in ") + _className + "." + detail, 5);
}

void TChatForm::Guarded(const std::string& detail, const std::function<void()>& body) const {
  // Catches std::exception and its descendants; something else thrown would pass through.
  try {
    body();
  } catch (const std::exception& e) {
    LogFailure(detail, &e);
  }
}

bool TChatForm::SavingOn() { return AM && AM->_IniMngKOVE && AM->_IniMngKOVE->enable_save_chat > 0; }

ChatHistory::OptionsSource TChatForm::HistoryOptions() {
  // The settings are read each time the source is called, so a change in them takes effect without
  // binding the history again. Without a main window or its settings, default options apply.
  return [] { return AM && AM->_IniMngKOVE ? ChatHistory::optionsOf(*AM->_IniMngKOVE) : ChatHistory::Options{}; };
}

ChatHistory::Log TChatForm::HistoryLog() {
  return [](const std::string& line, const std::string& exception) {
    if (!AM) return;
    // The history hands over the exception's text, so it is wrapped in an exception again for
    // LogException().
    if (!exception.empty()) AM->LogException(std::runtime_error(exception));
    AM->LogMsg(line, 5);
  };
}

QIcon TChatForm::GlassIcon(const std::string& enabled, const std::string& pressed, const std::string& disabled) {
  QIcon icon;
  icon.addPixmap(SkinPicture(enabled), QIcon::Normal);
  icon.addPixmap(SkinPicture(pressed), QIcon::Active);
  icon.addPixmap(SkinPicture(disabled), QIcon::Disabled);
  return icon;
}

QIcon TChatForm::Mirrored(const QIcon& icon, QSize size) {
  QIcon mirrored;
  // The pictures are taken at `size` alone, so pass the size at which the button shows its icon.
  for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Disabled})
    mirrored.addPixmap(QPixmap::fromImage(icon.pixmap(size, mode).toImage().mirrored(true, false)), mode);
  return mirrored;
}

void TChatForm::StyleBand(foundation::TRoundPanel& band) {
  band.SetBackgroundColor(band.palette().color(QPalette::Window));
  band.SetBrush(foundation::colorFromBgr(0xF4F4F4));
  band.SetPen(QPen(foundation::colorFromBgr(0xB4B4B4), 1));
  band.SetArc(12);
}

QString TChatForm::WithoutLineBreaks(QString text) {
  // Breaks are removed, not replaced by a space: "one", a line break and "two" become "onetwo".
  text.remove(QLatin1Char('\r'));
  text.remove(QLatin1Char('\n'));
  text.remove(QChar(QChar::ParagraphSeparator));
  text.remove(QChar(QChar::LineSeparator));
  return text;
}

bool TChatForm::IsBlank(const QString& text) {
  // An empty text counts as blank; a line break or a no-break space does not.
  for (const QChar c : text)
    if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return false;
  return true;
}

void TChatForm::LimitLength(QTextEdit& box, int maximum) {
  const QString text = box.toPlainText();
  // A text within the limit returns before the cursor is touched, so typing in the middle is not
  // disturbed. It also ends the recursion if this is called from a textChanged handler, since the
  // removal below signals a change again. With a maximum of 5, "abcdefg" loses "fg".
  if (text.size() <= maximum) return;
  QTextCursor cursor(box.document());
  cursor.setPosition(maximum);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  box.moveCursor(QTextCursor::End);
}

QString TChatForm::NotReachedText(const QStringList& names) const {
  return names.join(QStringLiteral(", ")) + QStringLiteral(": ") + MSG_LKoveMsgStr(108, Lang);
}

// --- the view ---------------------------------------------------------------------------

QString TChatForm::ShowablePart(const std::string& bytes) {
  static_assert(ChatHistory::kReplayedLength > kShownLength, "a replayed message shows its cut");
  if (bytes.size() <= static_cast<std::size_t>(kShownLength)) return platform::fromCodePage(bytes);
  return platform::fromCodePage(bytes.substr(0, kShownLength + 1));
}

bool TChatForm::IsBlank(const std::string& bytes) { return bytes.find_first_not_of(" \t") == std::string::npos; }

// A line is one edit: laid out once, and the cursor's place in it is not
// measured for each piece (which keeps the block's shaping in memory).
void TChatForm::InsertLine(QTextCursor& cursor, const ShownLine& shown) {
  QTextCharFormat format;
  // A type outside 0 to 2 is coloured as a peer's, which keeps the index inside kLineColours: 7
  // becomes 1, green.
  const int type = shown.type >= 0 && shown.type <= 2 ? shown.type : PeerLine;
  format.setForeground(foundation::colorFromBgr(kLineColours[type]));
  cursor.insertText(shown.from + QStringLiteral("-->"), format);
  format.setForeground(foundation::colorFromBgr(foundation::clBlack));
  QString line = QStringLiteral("[") + QString::fromStdString(UT_KoveCallTime(shown.time)) + QStringLiteral("] ");
  // Exactly 4000 characters are shown whole; 4001 give the first 4000, a space and the mark.
  if (shown.text.size() > kShownLength) {
    line += QStringView(shown.text).left(kShownLength);
    line += QLatin1Char(' ') + MSG_LKoveMsgStr(387, Lang);
  } else {
    line += shown.text;
  }
  cursor.insertText(line, format);
  // The new block starts with default formats, so this line's colours do not carry over, and the
  // view ends in an empty block ready for the next line.
  cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
}

void TChatForm::FollowEnd(const QTextCursor& end) {
  // Replacing the view's cursor also drops a selection the user had made.
  allmsg->setTextCursor(end);
  allmsg->ensureCursorVisible();
}

void TChatForm::AppendLine(const QString& from, const QString& text, int type, TDateTime time) {
  // Queued lines came earlier, so they go in before this one.
  ShowWaitingLines();
  QTextCursor cursor(allmsg->document());
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  InsertLine(cursor, {from, text, type, time});
  cursor.endEditBlock();
  FollowEnd(cursor);
  LineShown();
}

void TChatForm::AppendLineSoon(const QString& from, const QString& text, int type, TDateTime time) {
  // Only the first line of a burst posts the call; later ones just join the queue. If the queue is
  // shown or cleared before the call arrives, it finds nothing and returns. With `this` as its
  // context, the call is dropped when the form is destroyed.
  if (_waitingLines.empty()) QMetaObject::invokeMethod(this, [this] { ShowWaitingLines(); }, Qt::QueuedConnection);
  _waitingLines.push_back({from, text, type, time});
}

// All in one edit: the document lays the lines out once, the view scrolls once.
void TChatForm::ShowWaitingLines() {
  if (_waitingLines.empty()) return;
  // The lines are taken out of the queue before the inserts, so a line queued meanwhile starts a
  // new batch with a call of its own, and a nested call does not show these twice.
  const std::vector<ShownLine> lines = std::move(_waitingLines);
  _waitingLines.clear();
  QTextCursor cursor(allmsg->document());
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  for (const ShownLine& line : lines) InsertLine(cursor, line);
  cursor.endEditBlock();
  FollowEnd(cursor);
  LineShown();
}

void TChatForm::ClearView() {
  _waitingLines.clear();
  allmsg->clear();
}

// LineShown() is not called here, so a date alone leaves Clear and Select all as they were until
// ClearSelMenuPopup() sets them from the document.
void TChatForm::AppendDateLine(const std::string& date) {
  ShowWaitingLines();
  QTextCursor cursor(allmsg->document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  format.setForeground(foundation::colorFromBgr(kDateLineColour));
  cursor.beginEditBlock();
  cursor.insertText(QStringLiteral("< ") + QString::fromStdString(date) + QStringLiteral(" >"), format);
  cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  cursor.endEditBlock();
  FollowEnd(cursor);
}

void TChatForm::ShowReplayed(const std::vector<ChatHistory::Line>& lines, const std::function<int(int)>& typeOf,
                             const Writer& write) {
  for (const ChatHistory::Line& line : lines) {
    if (line.isDateLine) {
      AppendDateLine(line.date);
      continue;
    }
    // Local copies, because the writer takes both by non-const reference and may change them.
    QString from = platform::fromCodePage(line.senderName);
    QString text = ShowablePart(line.text);
    write(from, text, typeOf(line.senderId), line.time);
  }
}

QString TChatForm::HistoryNoticeText(const ChatHistory::Notice& notice, int lang) {
  const QString copy = QFile::decodeName(notice.copy.c_str());
  // The two kinds of damage put the name of the copy into their text and return. Unwritable leaves
  // this switch, and the next one picks the text by where the waiting lines are kept: UntilLogout
  // gives text 396, None falls through to 397.
  switch (notice.kind) {
    case ChatHistory::Notice::Damaged: return MSG_LKoveMsgStr(386, lang).replace(QStringLiteral("%s"), copy);
    case ChatHistory::Notice::KeptLinesDamaged: return MSG_LKoveMsgStr(398, lang).replace(QStringLiteral("%s"), copy);
    case ChatHistory::Notice::Unwritable: break;
  }
  // Where the lines that wait are kept, as it is.
  switch (notice.kept) {
    case KeptChatLines::Place::Lasting: return MSG_LKoveMsgStr(385, lang);
    case KeptChatLines::Place::UntilLogout: return MSG_LKoveMsgStr(396, lang);
    case KeptChatLines::Place::None: break;
  }
  return MSG_LKoveMsgStr(397, lang);
}

void TChatForm::ShowHistoryNotice(const ChatHistory::Notice& notice) {
  Guarded("ShowHistoryNotice()", [&] {
    AppendLine(QLatin1String(TAM::kCaption), HistoryNoticeText(notice, Lang), SystemLine, Now());
  });
}

void TChatForm::LineShown() {
  if (!ClearBtn->isEnabled()) ClearBtn->setEnabled(true);
  SelectallBtn->setEnabled(true);
}

void TChatForm::BindHistory(ChatHistory& history) {
  // A running timer is not restarted, so a steady stream of lines cannot put the write off. Lines
  // at 0, 100 and 200 ms are flushed together at about 250 ms. Both callbacks point into this
  // window, so a bound history must not call them after the window is gone.
  history.setWriteLater([timer = _historyWrite] { if (!timer->isActive()) timer->start(); });
  history.setNotify([this](const ChatHistory::Notice& notice) { ShowHistoryNotice(notice); });
}

// --- the view's commands ---------------------------------------------------------------------

void TChatForm::allmsgMouseUp(Qt::MouseButton button) {
  Guarded("allmsgMouseUp()", [&] {
    if (button == Qt::RightButton) CopyBtn->setEnabled(allmsg->textCursor().hasSelection());
  });
}

void TChatForm::ClearSelMenuPopup() {
  if (!AM || !AM->_IniMngKOVE) return;
  Guarded("ClearSelMenuPopup()", [&] {
    // Lines the file could not take wait for it as well.
    ChatHistory& shown = History();
    bool waiting = false;
    for (const ChatHistory* history : Histories()) waiting = waiting || history->cannotWrite();
    // Save all is offered when lines are not being saved by themselves, or when some history could
    // not write. With saving on it is therefore enabled only while a history reports
    // cannotWrite().
    SaveAll->setEnabled((!SavingOn() && !shown.forcedSaving()) || waiting);
    // Done before the document is tested, or a view whose first lines are still queued would count
    // as empty.
    ShowWaitingLines();
    const bool anyText = !allmsg->document()->isEmpty();
    ClearBtn->setEnabled(anyText);
    SelectallBtn->setEnabled(anyText);
  });
}

// The view only: the history file keeps every line.
void TChatForm::ClearBtnClick() {
  Guarded("ClearBtnClick()", [&] {
    ClearView();
    for (QAction* item : {ClearBtn, CopyBtn, SelectallBtn}) item->setEnabled(false);
  });
}

void TChatForm::SelectallBtnClick() {
  Guarded("SelectallBtnClick()", [&] {
    // Queued lines belong in the selection, and inserting them afterwards would drop it through
    // FollowEnd().
    ShowWaitingLines();
    allmsg->selectAll();
  });
}

void TChatForm::CopyBtnClick() {
  Quietly([&] { allmsg->copy(); });
}

void TChatForm::SaveAllClick() {
  Guarded("SaveAllClick()", [&] {
    PrepareHistory();
    for (ChatHistory* history : Histories()) history->saveAll();
    // Stays off until ClearSelMenuPopup() decides afresh at the next right-click.
    SaveAll->setEnabled(false);
  });
}

// Peers choose what the view shows, so only web links are opened.
void TChatForm::allmsgURLClick(const QString& link) {
  Guarded("allmsgURLClick()", [&] {
    const QString trimmed = link.trimmed();
    QString url;
    if (trimmed.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
        trimmed.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
      url = trimmed;
    else if (trimmed.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
      url = QStringLiteral("http://") + trimmed;
    if (!url.isEmpty()) platform::processRunner().openUrl(url);
  });
}

// --- placement ---------------------------------------------------------------------------------

bool TChatForm::MostlyOffDesktop() const {
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return false;
  const QRect window = frameGeometry();
  const QRect onDesktop = window.intersected(primary->virtualGeometry());
  // 64-bit, so neither the areas nor the product with 5 can overflow an int. A window of 400 by
  // 300 has 120000 pixels: with 80 columns in sight, 24000 * 5 equals 120000 and it counts as off
  // the desktop; with 81, 121500 is more and it does not. A window without area is not counted as
  // off.
  const qint64 area = qint64(window.width()) * window.height();
  const qint64 visible = onDesktop.isEmpty() ? 0 : qint64(onDesktop.width()) * onDesktop.height();
  return area > 0 && visible * 5 <= area;
}

void TChatForm::MoveBesideTaskBar() {
  // The task bar lies on the primary monitor, where the panels are.
  const QScreen* monitor = QGuiApplication::primaryScreen();
  // Relative to the screen's corner: a primary monitor that begins at 1920, 0 puts the window at
  // 2165, 265.
  const QPoint corner = monitor ? monitor->geometry().topLeft() : QPoint(0, 0);
  move(corner + QPoint(245, 265));
}

void TChatForm::SnapToMainWindow() {
  if (!AM || !isVisible()) return;
  // Frame rectangles on both sides, since move() also positions the frame and not the client area.
  const chatplacement::Rect now = RectOf(frameGeometry());
  const chatplacement::Rect snapped = chatplacement::SnapToMain(now, RectOf(AM->frameGeometry()));
  if (snapped == now || !AM->isVisible()) return;
  // A move event delivered inside move() would otherwise look to moveEvent() like one to follow
  // with another snap.
  _snapping = true;
  move(snapped.Left, snapped.Top);
  _snapping = false;
}

// --- window events ---------------------------------------------------------------------------

void TChatForm::showEvent(QShowEvent* event) {
  TAgentForm::showEvent(event);
  FormShow();
}

void TChatForm::changeEvent(QEvent* event) {
  TAgentForm::changeEvent(event);
  // A minimized window that has the activation is not in front of the user.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !isMinimized()) {
    // Passing the form itself as sender marks this as the user's doing, not a plain refresh.
    FormActivate(this);
  } else if (event->type() == QEvent::WindowStateChange) {
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Leaving the minimized state refreshes the window as showing it does; going from normal to
    // maximized does not.
    if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) FormShow();
  }
}

void TChatForm::moveEvent(QMoveEvent* event) {
  TAgentForm::moveEvent(event);
  // Spontaneous events come from the window system, as when the user drags the window; moves made
  // by the program do not start the pause. Each event restarts the timer, so after moves at 0, 100
  // and 200 ms the snap comes at about 450 ms, once the window rests.
  if (!_snapping && isVisible() && event->spontaneous()) JvFormMagnet21->start();
}
