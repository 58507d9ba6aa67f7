// The contact search.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

#include "agent/dialogs/insertgrp.h"
#include "agent/dialogs/invconta.h"
#include "agent/forms.h"
#include "agent/italicfont.h"
#include "agent/tam.h"
#include "agent/typedtext.h"
#include "agent/waitanimation.h"
#include "foundation/datetime.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"

using serverlink::TKOVEAgentPrefPool;

namespace {

// Now() counts in days, so a difference between two readings times this factor is in milliseconds;
// the 700 ms pause is about 0.0000081 of a day.
constexpr double kMsPerDay = 86400000.0;
constexpr double kTypingPauseMs = 700;

// The pointer over the result grid.
class GridPointer : public QObject {
 public:
  // The grid is the parent, so Qt deletes this filter together with the grid. A table gets its
  // mouse events on the viewport, not on itself, and without tracking, moves would arrive only
  // while a button is held down.
  GridPointer(TAM& am, QTableWidget& grid) : QObject(&grid), am_(am) {
    grid.viewport()->setMouseTracking(true);
    grid.viewport()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove)
      am_.grid_search_newMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
    // False lets the grid go on handling the event itself.
    return false;
  }

 private:
  TAM& am_;
};

// A cell that was never given an item reads as empty text rather than as a null pointer.
QString CellText(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* cell = grid->item(row, column);
  return cell ? cell->text() : QString();
}

}  // namespace

// One row with an empty first cell counts as an empty list too, so callers must not take a row
// count of 1 for a result.
bool TAM::SearchGridIsEmpty(const QTableWidget* grid) {
  return grid->rowCount() == 0 || (grid->rowCount() == 1 && CellText(grid, 0, 0).isEmpty());
}

void TAM::BindSearchPage() {
  new GridPointer(*this, *grid_search_new);
  for (QTableWidget* grid : {grid_search_new, grid_search_old}) {
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a table the requested position is relative to the viewport; mapping it from the grid
    // itself would shift the menu by the headers.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& at) { SearchSelMenu->popup(grid->viewport()->mapToGlobal(at)); });
  }
  // The heading counts the rows the list holds: those found, then those left
  // as found people are added.
  const auto countFound = [this] {
    // Both signals come after the model has changed, so the count is already the new one. One row
    // takes text 344; any other number, 0 included, goes into #Num of text 345.
    const int rows = grid_search_new->rowCount();
    QVContact->setText(rows == 1 ? MSG_LKoveMsgStr(344, lang)
                                 : MSG_LKoveMsgStr(345, lang).replace(QStringLiteral("#Num"), QString::number(rows)));
  };
  connect(grid_search_new->model(), &QAbstractItemModel::rowsInserted, this, countFound);
  connect(grid_search_new->model(), &QAbstractItemModel::rowsRemoved, this, countFound);
  // The signal tells only the new index, so the lambda keeps the previous one in its own copy.
  // SearchPagerExit runs only on the way from the search page to another one.
  connect(MainPager, &QTabWidget::currentChanged, this, [this, shown = MainPager->currentIndex()](int index) mutable {
    if (shown == MainPager->indexOf(SearchPager) && index != shown) SearchPagerExit();
    shown = index;
  });
  ShowSearchPlaceholder();
}

// The hint is real text in the field, not Qt's own placeholder, so the handlers here compare with
// text 341 to tell it from a typed name. NameSearchChange comes back here when it meets the hint;
// setting the same text again emits no textChanged, so the two do not call each other endlessly.
void TAM::ShowSearchPlaceholder() {
  NameSearch->setText(MSG_LKoveMsgStr(341, lang));
  QPalette palette = NameSearch->palette();
  palette.setColor(QPalette::Text, palette.color(QPalette::PlaceholderText));
  NameSearch->setPalette(palette);
  StyleSearchBox(true);
}

void TAM::StyleSearchBox(bool showsHint) {
  QFont font = NameSearch->font();
  // Starting from the upright font keeps the hint's slant from staying on typed text.
  font.setItalic(false);
  NameSearch->setFont(showsHint ? ItalicWhereDrawn(font, MSG_LKoveMsgStr(341, lang)) : font);
}

// The panel is the one SEARCHClick shows while a search runs; here only its text changes and the
// animation stops.
void TAM::ShowNoUsersFound() {
  Search_lbl->setText(MSG_LKoveMsgStr(241, lang));
  JvGIFAnimator1->Stop();
  JvGIFAnimator1->hide();
  grid_search_new->hide();
  grid_search_old->hide();
  NoUserPnl->show();
  NoUserPnl->repaint();
}

void TAM::NameSearchChange() {
  try {
    const QString placeholder = MSG_LKoveMsgStr(341, lang);
    QString text = NameSearch->text();
    if (text == placeholder) {
      ShowSearchPlaceholder();
      return;
    }
    // An emptied field starts no timer; one that is already running stops at its next late tick
    // without searching.
    if (text.isEmpty()) return;
    if (text.size() > placeholder.size() && text.contains(placeholder)) {
      // Typed into the placeholder: only the key just pressed stays.
      const int caret = NameSearch->cursorPosition();
      // The hint is still whole only if the key went before or after it. With the hint "Name",
      // typing x at the end gives "Namex" with the caret at 5, so character 4, the x, stays. The
      // caret must be read before setText moves it.
      text = caret > 0 ? QString(text[caret - 1]) : text.left(1);
      NameSearch->setText(text);
      NameSearch->setCursorPosition(1);
    }
    NameSearch->setPalette(QPalette());
    StyleSearchBox(false);
    SearchTmr->start();
    // Each change renews this time, and SearchTmrTimer measures the pause from it.
    _mstoserach = Now();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.NameSearchChange()", 5);
  }
}

// Enter searches at once, without waiting for the typing pause.
void TAM::NameSearchKeyUp(int key) {
  try {
    // The placeholder is no name to look for.
    const QString text = NameSearch->text();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !text.isEmpty() && text != MSG_LKoveMsgStr(341, lang))
      SEARCHClick();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.NameSearchKeyUp()", 5);
  }
}

// The timer goes on ticking until the pause is long enough. With keys at 0 and 500 ms, a tick at
// 900 sees only 400 ms and returns; the first tick after 1200 searches.
void TAM::SearchTmrTimer() {
  if ((Now() - _mstoserach) * kMsPerDay <= kTypingPauseMs) return;
  SearchTmr->stop();
  if (!NameSearch->text().isEmpty()) SEARCHClick();
}

void TAM::SEARCHClick() {
  const QString typed = NameSearch->text();
  // Text that fails this check ends the call before the old results are cleared.
  if (typed != MSG_LKoveMsgStr(341, lang) && !typedtext::Carried(NameSearch, typed, lang)) return;
  try {
    // A search under way answers the typing pause too: no second request.
    SearchTmr->stop();
    Search_lbl->setText(MSG_LKoveMsgStr(258, lang));
    JvGIFAnimator1->show();
    JvGIFAnimator1->Start();
    TuoiContact->hide();
    QVContact->hide();
    Action("ClearSearchBtn")->setEnabled(false);
    for (QTableWidget* grid : {grid_search_new, grid_search_old}) {
      grid->setRowCount(0);
      grid->hide();
    }
    NoUserPnl->show();
    NoUserPnl->repaint();
    // The request waits half a second with the loop running; a newer search
    // takes the place of one still waiting.
    _pendingsearch = UT_trim(platform::toCodePage(NameSearch->text()));
    // The account is fixed now, by its id: if the user switches accounts during the wait, the
    // request still goes to the one that was searched.
    if (_CPortalSlave) _pendingsearchcore = _CPortalSlave->CoreId();
    SearchSend->start();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.SEARCHClick()", 5);
    ShowNoUsersFound();
  }
}

void TAM::SendSearchRequest() {
  try {
    // The session is looked up again when the timer fires, and a missing one ends the wait with
    // the "none found" panel.
    TCPortalSlave* asking = SessionByCoreId(_pendingsearchcore);
    if (!asking) {
      LogMsg("ERROR in TAgentKove.SEARCHClick(): _CPortalSlave is nil", 5);
      ShowNoUsersFound();
      return;
    }
    asking->send_KOVE_SEARCH_REQ(0, _pendingsearch, "", "");
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.SEARCHClick()", 5);
    ShowNoUsersFound();
  }
}

// The grid lists the shown account's answer; the other account's stays with
// its session, and switching accounts empties the grid anyway.
void TAM::OnSearchAnswer(TCPortalSlave& session, TKOVEAgentPrefPool& results, int total, bool fromServer) {
  if (&session != _CPortalSlave) return;
  OnServerSearchReply(&results, total, fromServer);
}

void TAM::grid_search_newMouseMove(const QPoint& pos) {
  try {
    QWidget* area = grid_search_new->viewport();
    // rowAt and columnAt give -1 beyond the last row or column, so the pointer over blank space
    // falls through to the reset below.
    const int row = grid_search_new->rowAt(pos.y());
    const int column = grid_search_new->columnAt(pos.x());
    if (!SearchGridIsEmpty(grid_search_new) && row >= 0 && column == 2 &&
        CellText(grid_search_new, row, 2).isEmpty()) {
      area->setCursor(Qt::PointingHandCursor);
      const bool requests = _CPortalSlave && AsksForContacts(*_CPortalSlave);
      grid_search_new->setToolTip(MSG_KoveButtHintStr(requests ? 31 : 9, lang));
      return;
    }
    area->unsetCursor();
    grid_search_new->setToolTip({});
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.grid_search_newMouseMove()", 5);
  }
}

// Where the account asks for contacts, this runs twice: a click with a sender fills the composer,
// then a call with a null sender sends what the composer holds. Otherwise a click adds the contact
// at once.
void TAM::grid_search_newClickCell(QObject* sender, int row, int column) {
  if (!_CPortalSlave) return;
  try {
    // Column 2 is empty while the person can still be added, and column 1 holds the id that is
    // sent. Requiring an id keeps a blank row from being sent.
    const bool addable = row >= 0 && row < grid_search_new->rowCount() && column == 2 &&
                         CellText(grid_search_new, row, 2).isEmpty() && !CellText(grid_search_new, row, 1).isEmpty();
    if (AsksForContacts(*_CPortalSlave)) {
      if (sender) {
        if (!addable || !InvConta) return;
        InvConta->NameC->setText(CellText(grid_search_new, row, 0));
        InvConta->NameA->setText(CellText(grid_search_new, row, 3));
        InvConta->NameR->setText(CellText(grid_search_new, row, 4));
        InvConta->DbIdInv->setText(CellText(grid_search_new, row, 1));
        InvConta->InvRow = row;
        InvConta->show();
        return;
      }
      // The composer's confirmation.
      if (!InvConta || !InvConta->MsgLbl || InvConta->DbIdInv->text().isEmpty()) return;
      auto ids = std::make_unique<StringList>(StringList{platform::toCodePage(InvConta->DbIdInv->text())});
      _CPortalSlave->send_KOVE_SAVE_PREF_REQ(ids, true, InvConta->Message());
      // The grid may have shrunk while the composer was open, so the remembered row is checked
      // again; -1 stands for no row. Removing it also renews the heading's count.
      if (InvConta->InvRow != -1 && InvConta->InvRow < grid_search_new->rowCount())
        grid_search_new->removeRow(InvConta->InvRow);
      return;
    }
    if (!addable) return;
    auto ids = std::make_unique<StringList>(StringList{platform::toCodePage(CellText(grid_search_new, row, 1))});
    _CPortalSlave->send_KOVE_SAVE_PREF_REQ(ids, true, "");
    grid_search_new->removeRow(row);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.grid_search_newClickCell()", 5);
  }
}

void TAM::SearchPagerShow() {
  try {
    if (InsertGRP) InsertGRP->close();
    ShowPagePictures(1);
    // Results of an earlier search stay visible when the user returns to the page; the panel
    // appears only if both grids are empty.
    if (SearchGridIsEmpty(grid_search_new) && SearchGridIsEmpty(grid_search_old)) {
      ShowNoUsersFound();
      SetWarnMsg({}, WarnMsgColour());
    }
    send_KOVE_GROUP_REQ();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.SearchPagerShow()", 5);
  }
}

void TAM::SearchPagerExit() {
  try {
    // Only a warning marked for clearing goes away with the page. Dropping the mark afterwards
    // keeps the next exit from wiping a later warning.
    if (!_clear_warnmsg) return;
    SetWarnMsg({}, WarnMsgColour());
    _clear_warnmsg = false;
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.SearchPagerExit()", 5);
  }
}

void TAM::ClearSearchBtnClick() {
  if (!_CPortalSlave) return;
  try {
    // The found people belong to the session, so the clearing is asked of it and not done on the
    // grid here.
    _CPortalSlave->RemoveAllAgentFound();
    ShowSearchPlaceholder();
    NameSearch->setFocus();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.ClearSearchBtnClick(): RemoveAllAgentFound()", 5);
  }
}
