// The lost-call list: the late join, the hints, the views, the removal and
// the indicator of a new lost call.
#include <QAction>
#include <QEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>

#include <cmath>

#include "agent/conferencestate.h"
#include "agent/dialogs/insertgrp.h"
#include "agent/forms.h"
#include "agent/statuspanel.h"
#include "agent/tam.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"

using serverlink::TKOVEAgentCallLost;

namespace {

// The pointer over the lost-call grid: the cell's hint and a hand over the
// column that joins.
class TLostCallPointer : public QObject {
 public:
  // The grid is the parent, so Qt deletes this filter together with it and no other owner is
  // needed.
  TLostCallPointer(TAM& am, QTableWidget& grid) : QObject(&grid), _am(am), _grid(grid) {
    // Without tracking, move events arrive only while a mouse button is held, and the hand cursor
    // would not follow a plain hover.
    grid.setMouseTracking(true);
    // The viewport is watched rather than the grid, because an item view gets its mouse and
    // tooltip events there and indexAt() expects viewport coordinates.
    grid.viewport()->installEventFilter(this);
  }

 protected:
  // Moves are observed and then passed on, so the grid still handles them. Tooltip requests are
  // answered here and go no further.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseMove) {
      const QModelIndex cell = _grid.indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      // A position with no cell under it is reported as -1, -1, which grid_lostcallMouseMove()
      // takes as being outside the rows.
      _am.grid_lostcallMouseMove(cell.isValid() ? cell.row() : -1, cell.isValid() ? cell.column() : -1);
    } else if (event->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(event);
      const QModelIndex cell = _grid.indexAt(help->pos());
      const QString hint = cell.isValid() ? _am.grid_lostcallGridHint(cell.row(), cell.column()) : QString();
      // Titles and names are the callers' own words: shown as written, never as markup.
      if (hint.isEmpty()) QToolTip::hideText();
      else QToolTip::showText(help->globalPos(), QStringLiteral("<p>") + hint.toHtmlEscaped() + QStringLiteral("</p>"),
                              _grid.viewport());
      // Returning true ends the event, so the grid's own tooltip handling cannot replace or hide
      // the hint just shown.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TAM& _am;
  QTableWidget& _grid;
};

// The remaining minutes of an entry: ticks of 10 s, halves to the even minute.
int RemainingMinutes(const TKOVEAgentCallLost& call) {
  const double ticks = call.GetEndTimeConf() - call.GetElapsedTimeConf();
  // An end of 100 and an elapsed time of 85 leave 15 ticks: 150 s, 2.5 minutes, rounded to 2. With
  // 21 ticks it is 3.5 minutes, rounded to 4. This relies on the default rounding mode.
  return static_cast<int>(std::nearbyint(ticks * 10.0 / 60.0));
}

}  // namespace

// Wires the grid and the pager to this class. Call it once: a second call would add another filter
// and another pair of connections, and each event would then be handled twice.
void TAM::BindLostCallPage() {
  new TLostCallPointer(*this, *grid_lostcall);
  grid_lostcall->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scrolling view the signal gives viewport coordinates, so the viewport and not the grid
  // maps them to the screen. Mapping through the grid would shift the menu by the size of the
  // headers.
  connect(grid_lostcall, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { LostCallMenu->popup(grid_lostcall->viewport()->mapToGlobal(at)); });
  // Covers a click on the tab as well as LostCall2Click(), since both end in a change of the
  // current page.
  connect(MainPager, &QTabWidget::currentChanged, this, [this] {
    if (MainPager->currentWidget() == CallPager) LostCallPageShown();
  });
}

// Puts the same row number to each connected session, the first session first, and stops at the
// first that knows it. The origin is written only on a hit, so callers start it as nullptr and
// test the returned call.
TKOVEAgentCallLost* TAM::FindLostCall(int row, TCPortalSlave*& origin) const {
  for (TCPortalSlave* session : {_CPortalSlave1.get(), _CPortalSlave2.get()}) {
    if (!session || !session->CoreConnected()) continue;
    if (TKOVEAgentCallLost* call = session->GetLostCallAllByRowOrdId(row)) {
      origin = session;
      return call;
    }
  }
  return nullptr;
}

// Joins the conference of a lost call. The checks run from the entry itself, through the user's
// presence and the media client, to the room name; the first that fails ends the join before a
// session has been changed.
void TAM::grid_lostcallClickCell(int row, int column) {
  if (column != 2 || !_CPortalSlave || !_CPortalSlave1 || !_CPortalSlave2) return;
  // The second argument becomes _QV_is_running: true where the refusal is due to a conference
  // already in progress, false for the other reasons.
  const auto refuse = [this](int textId, bool running) {
    conference::Warn(*this, textId);
    _QV_is_running = running;
  };
  try {
    TCPortalSlave* origin = nullptr;
    const TKOVEAgentCallLost* call = FindLostCall(row, origin);
    if (!call) return LogCritical("ERROR in TAgentKove.grid_lostcallClickCell(): call is nil");
    if (call->GetSubstConf()) return refuse(149, false);
    if (call->GetEndConf()) return refuse(148, false);
    // The presence is that of the shown session, though the call may belong to the other one.
    // State 3 is the one this method sets itself after a successful join.
    const int shown = PerSession(_CPortalSlave->CoreId()).FMYState;
    if (shown == 3 || shown == 4) return refuse(236, true);
    if (shown == 7) return refuse(237, false);
    if (shown == 5 || shown == 6) return refuse(130, false);
    if (QuorvaneExists()) return refuse(236, true);
    const std::string folder = _CPortalSlave->ReadQuorvanePath();
    if (!conference::InstalledProgram(folder, conference::kMediaClient)) {
      refuse(136, false);
      return ShowQVMessage(this, MSG_LKoveMsgStr(136, lang), 1, 1);
    }
    // The room and the personal flag are taken into locals, so nothing after SetCurrentConf() has
    // to read the entry again, least of all once the list has been changed at the end.
    const std::string room = call->GetNameConf();
    if (room.empty()) {
      refuse(147, false);
      return ShowQVMessage(this, MSG_LKoveMsgStr(147, lang), 1, 1);
    }
    const bool personal = call->IsPersonal();
    // The conference is recorded on the session the call came from, not on the shown one, and
    // before the media client is started for it.
    origin->SetCurrentConf(room, RemainingMinutes(*call), Now(), call->GetTitleConf(), "medio.");
    origin->StartQuorvane(room, personal ? serverlink::QVRoleSupervisor : serverlink::QVRoleParticipant, folder,
                          false, "");
    origin->SetAmISupervisor(personal);
    // Both sessions go into the conference, whichever held the call. The null test at the top of
    // the method lets this loop do without one.
    for (TCPortalSlave* session : {_CPortalSlave1.get(), _CPortalSlave2.get()}) {
      if (!session->CoreConnected()) continue;
      // Read before SetState(), which works on the same record, so that the request below carries
      // the flag as it was before the change.
      const bool forced = PerSession(session->CoreId()).FMYStateForced;
      SetState(session->CoreId(), 3, false, forced);
      session->send_KOVE_CHANGE_ST_REQ(3, forced);
    }
    _QV_is_running = true;
    // The media client has been started by now. A failure to move the entry is therefore logged on
    // its own and leaves the join and _QV_is_running as they are.
    try {
      origin->FromLostCallToBackBoor(row);
    } catch (const std::exception& e) {
      LogException(e);
      LogMsg("ERROR in TAgentKove.grid_lostcallClickCell(): _CPortalSlave.FromLostCallToBackBoor()", 5);
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.grid_lostcallClickCell()", 5);
  }
}

QString TAM::grid_lostcallGridHint(int row, int column) {
  if (!_CPortalSlave || !_CPortalSlave1 || !_CPortalSlave2) return {};
  try {
    TCPortalSlave* origin = nullptr;
    const TKOVEAgentCallLost* call = FindLostCall(row, origin);
    if (!call) return {};
    const auto text = [this](int id) { return MSG_LKoveMsgStr(id, lang); };
    QString title;
    // A title of blanks adds nothing; a title such as Budget is appended to the hint as "
    // (Budget)".
    if (!UT_trim(call->GetTitleConf()).empty())
      title = QStringLiteral(" (") + platform::fromCodePage(UT_dump2(call->GetTitleConf(), 30)) + QLatin1Char(')');
    const bool over = call->GetSubstConf() || call->GetEndConf();
    // The joining column says whether a click can still join, with the title added. The other
    // columns tell the state of the call instead.
    if (column == 2) return text(over ? 150 : 151) + title;
    if (call->GetSubstConf()) return text(155);
    if (call->GetEndConf()) return text(148);
    QString hint = text(156);
    // The server is named only when a second session is enabled, as the rows can then come from
    // two servers.
    if (_CPortalSlave2->CoreEnabled()) hint += QStringLiteral(" @ ") + platform::fromCodePage(origin->Fserver);
    return hint;
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.grid_lostcallGridHint()", 5);
    return {};
  }
}

void TAM::grid_lostcallMouseMove(int row, int column) {
  try {
    // Row -1 from the event filter fails this test, so leaving the rows restores the cursor and
    // hides the hint.
    const bool existing = row >= 0 && row < grid_lostcall->rowCount();
    if (existing && column == 2) grid_lostcall->viewport()->setCursor(Qt::PointingHandCursor);
    else grid_lostcall->viewport()->unsetCursor();
    if (!existing) QToolTip::hideText();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.grid_lostcallMouseMove()", 5);
  }
}

// The view is stored first because OnUpdateCallLost() takes no argument. The check marks follow
// last, so a refresh that throws leaves them unchanged.
void TAM::ShowLostCalls(int view, const char* item, const char* failureText) {
  try {
    _showingcall = view;
    OnUpdateCallLost();
    for (const char* name : {"LostCall_SAll", "LostCall_SPers", "LostCall_SNotPers", "LostCall_SEnd"})
      Action(name)->setChecked(qstrcmp(name, item) == 0);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg(failureText, 5);
  }
}

void TAM::LostCall_SAllClick() { ShowLostCalls(-1, "LostCall_SAll", "ERROR in TAgentKove.LostCall_SAllClick()"); }

void TAM::LostCall_SPersClick() { ShowLostCalls(3, "LostCall_SPers", "ERROR in TAgentKove.LostCall_SPersClick()"); }

void TAM::LostCall_SNotPersClick() {
  ShowLostCalls(4, "LostCall_SNotPers", "ERROR in TAgentKove.LostCall_SNotPersClick()");
}

void TAM::LostCall_SEndClick() { ShowLostCalls(2, "LostCall_SEnd", "ERROR in TAgentKove.LostCall_SEndClick()"); }

void TAM::LostCall_RemoveClick() {
  try {
    for (TCPortalSlave* session : {_CPortalSlave1.get(), _CPortalSlave2.get()})
      if (session && session->CoreConnected()) session->RemoveAllLostCallSubstAndEnd();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.LostCall_RemoveClick(): _CPortalSlave.RemoveAllLostCallSubstAndEnd()", 5);
  }
}

// Just switches the page. The connection made in BindLostCallPage() then runs LostCallPageShown(),
// which clears the indicator.
void TAM::LostCall2Click() { MainPager->setCurrentWidget(CallPager); }

void TAM::LostCallPageShown() {
  try {
    if (InsertGRP) InsertGRP->close();
    StatusPanel(2)->SetImageIndex(-1);
    StatusPanel(2)->SetText(QString());
    // If the timer kept running, its next tick would put a picture back on the panel cleared
    // above.
    CallTimer->stop();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.CallPagerShow()", 5);
  }
}

void TAM::CallTimerTimer() {
  try {
    StatusPanel(2)->SetImageIndex(FCallBlinkFlag ? 3 : 4);
    // The flag flips on each tick, so pictures 3 and 4 take turns: true shows 3 and turns false,
    // the next tick shows 4 and turns it true again.
    FCallBlinkFlag = !FCallBlinkFlag;
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.CallTimerTimer(): OSBBottom.Panels[2].ImageIndex", 5);
  }
}
