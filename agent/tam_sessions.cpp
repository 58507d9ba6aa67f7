// The saved sessions of the media client and the configurator command.
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

#include "agent/conferencestate.h"
#include "agent/dialogs/insertgrp.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "agent/textdirectiondelegate.h"
#include "foundation/systemhelpers.h"
#include "foundation/texts.h"
#include "platform/codepage.h"
#include "platform/process.h"

namespace {

// The data role that holds a row's exact file name. A click reads the name from here and not from
// the shown text.
constexpr int kFileName = Qt::UserRole;

// Sessions may be opened in these presences only: never during a call or a conference.
bool OpensSessions(int state) { return state < 3 || state > 7; }

}  // namespace

std::string TAM::SessionFolder() { return UT_GetCommonAppClientFolder() + "Session/"; }

// Run this once: a second call would add a second set of connections, and one click on a name
// would then start the session twice.
void TAM::BindSessionPage() {
  grid_sessions->setItemDelegateForColumn(1, new TextDirectionDelegate(grid_sessions));
  grid_sessions->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in viewport coordinates, so both the cell lookup and the menu's place go
  // through the viewport. A click beside the cells is passed on as -1, -1, which
  // grid_sessionsRightClickCell refuses.
  connect(grid_sessions, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex cell = grid_sessions->indexAt(at);
    if (grid_sessionsRightClickCell(cell.isValid() ? cell.row() : -1, cell.isValid() ? cell.column() : -1))
      SessionMenu->popup(grid_sessions->viewport()->mapToGlobal(at));
  });
  connect(grid_sessions, &QTableWidget::cellClicked, this, [this](int row, int column) {
    const QTableWidgetItem* link = grid_sessions->item(row, 1);
    if (column == 1 && link) grid_sessionsAnchorClick(row, link->data(kFileName).toString());
  });
  connect(MainPager, &QTabWidget::currentChanged, this, [this] {
    if (MainPager->currentWidget() == SessionPager && InsertGRP) InsertGRP->close();
  });
  // The list follows the media client's folder from the start; the timer is
  // made after the pages.
  QTimer::singleShot(0, this, [this] { SessionTimer->start(); });
}

// Rebuilds the list from the folder and finds the selected session again by name, since its row
// may have moved. The active flag only picks the link colour; enabling the grid is left to the
// callers.
void TAM::FindFiles(const std::string& folder, const std::string& mask, bool active) {
  QFileInfoList files = QDir(QString::fromStdString(folder))
                            .entryInfoList({QString::fromStdString(mask)}, QDir::Files | QDir::Hidden | QDir::System);
  grid_sessions->clearSelection();
  grid_sessions->setRowCount(0);
  // With no files the selection is forgotten, and the cleared _hasSessionMenu keeps the context
  // menu shut.
  if (files.isEmpty()) {
    _hasSessionMenu = false;
    _sessionselected = -1;
    _sessionnameselected.clear();
    SessionPanel->hide();
    NoSessionPnl->show();
    NoSessionPnl->raise();
    return;
  }
  _hasSessionMenu = true;
  NoSessionPnl->hide();
  SessionPanel->show();
  SessionPanel->raise();
  // Newest first. The stable sort keeps files with equal times in the order the directory listing
  // gave them, so rows do not swap between refreshes.
  std::stable_sort(files.begin(), files.end(),
                   [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
  QFont dateFont = grid_sessions->font();
  dateFont.setPointSize(8);
  const QColor link(QString::fromLatin1(active ? "#0000FF" : "#B0A0B0"));
  int selected = -1;
  grid_sessions->setRowCount(static_cast<int>(files.size()));
  for (int row = 0; row < files.size(); ++row) {
    const QFileInfo& file = files[row];
    const QDate date = file.lastModified().date();
    // The precision pads to two digits and does not cut the year: 5 March 2024 gives 05.03.2024.
    auto* when = new QTableWidgetItem(QString::asprintf("%.2d.%.2d.%.2d", date.day(), date.month(), date.year()));
    when->setFont(dateFont);
    when->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The name as the media client saved it: plain text in the link colour.
    auto* name = new QTableWidgetItem(file.fileName());
    name->setData(kFileName, file.fileName());
    // On the date's line, whatever the two fonts' heights.
    name->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    name->setForeground(link);
    QFont underlined = grid_sessions->font();
    underlined.setUnderline(true);
    name->setFont(underlined);
    grid_sessions->setItem(row, 0, when);
    grid_sessions->setItem(row, 1, name);
    // Both sides are code page text, as grid_sessionsAnchorClick stored the name. If row 0 was
    // selected and a newer file appears, the same name is found at row 1 and the selection follows
    // it.
    if (_sessionselected != -1 && platform::toCodePage(file.fileName()) == _sessionnameselected) selected = row;
  }
  // The selected file has gone from the folder, so its name is dropped too and a later file of
  // that name is not selected by itself.
  if (selected < 0) {
    _sessionselected = -1;
    _sessionnameselected.clear();
    return;
  }
  grid_sessions->selectRow(selected);
  _sessionselected = selected;
}

// Refreshes the list and locks it while either session is in a state from 3 to 7. With states 2
// and 5 the result is false: the links turn grey and the grid is disabled.
void TAM::SessionTimerTimer() {
  try {
    const bool open = OpensSessions(PerSession(1).FMYState) && OpensSessions(PerSession(2).FMYState);
    FindFiles(SessionFolder(), "*.tpq", open);
    grid_sessions->setEnabled(open);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.SessionTimerTimer()", 5);
  }
}

void TAM::grid_sessionsAnchorClick(int row, const QString& target) {
  if (!_CPortalSlave) return;
  TCPortalSlave& shown = *_CPortalSlave;
  // The choice is recorded before the checks below, so the next refresh still highlights the row
  // when the start fails.
  _sessionselected = row;
  _sessionnameselected = platform::toCodePage(target);
  if (row >= 0 && row < grid_sessions->rowCount()) {
    grid_sessions->clearSelection();
    grid_sessions->selectRow(row);
  }
  const std::string folder = shown.ReadQuorvanePath();
  if (!conference::InstalledProgram(folder, conference::kMediaClient)) {
    conference::Warn(*this, 136);
    _QV_is_running = false;
    RestorePreCallPresence();
    return ShowQVMessage(this, MSG_LKoveMsgStr(136, lang), 1, 1);
  }
  // Only a file of the list opens: the name names nothing outside the folder.
  const QString name = QFileInfo(target).fileName();
  // For "sub/a.tpq" fileName() gives "a.tpq", which differs from the target, so nothing is
  // started.
  if (name.isEmpty() || name != target) return;
  shown.StartQVSession(folder, SessionFolder() + platform::toCodePage(name));
  // Every connected session is moved to state 3, the lowest state in which OpensSessions refuses,
  // and its server is told. The forced flag is handed on as it was.
  for (TCPortalSlave* session : {_CPortalSlave1.get(), _CPortalSlave2.get()}) {
    if (!session || !session->CoreConnected()) continue;
    SetState(session->CoreId(), 3, false, PerSession(session->CoreId()).FMYStateForced);
    session->send_KOVE_CHANGE_ST_REQ(3, false);
  }
}

bool TAM::grid_sessionsRightClickCell(int row, int column) {
  return _hasSessionMenu && column == 1 && row >= 0 && row < grid_sessions->rowCount();
}

void TAM::Session2Click() { MainPager->setCurrentWidget(SessionPager); }

void TAM::APFClick() { platform::processRunner().openFolder(SessionFolder()); }

void TAM::ConfClientBtnClick() {
  if (!_CPortalSlave) return;
  // The configurator is looked for in the same folder as the media client; when it is not there
  // the user gets message 192 and nothing is started.
  const auto program = conference::InstalledProgram(_CPortalSlave->ReadQuorvanePath(), conference::kConfigurator);
  if (!program) return ShowQVMessage(this, MSG_LKoveMsgStr(192, lang), 1, 1);
  platform::processRunner().startDetached(*program, {});
}
