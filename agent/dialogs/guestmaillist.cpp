/*
 * Keeps a table of guest addresses that ends in a blank row waiting for the next guest. ADDClick
 * checks the typed address, writes it into that row and appends a new blank one; a click on the
 * second column takes a guest's row out. Both then call the owner's _changed so it can update its
 * own buttons. GuestListed and HoldsGuest count on the blank row, so any change to the rows must
 * leave it last.
 */
#include "agent/dialogs/guestmaillist.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableWidget>

#include "agent/forms.h"
#include "agent/tam.h"
#include "agent/typedtext.h"
#include "foundation/texts.h"
#include "platform/codepage.h"

namespace {

std::string Trimmed(const QLineEdit* edit) { return UT_trim(platform::toCodePage(edit->text())); }

QTableWidgetItem* ReadOnlyItem() {
  auto* item = new QTableWidgetItem;
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

}  // namespace

TGuestMailList::TGuestMailList(QLineEdit* newMail, QAbstractButton* add, QTableWidget* list,
                               std::vector<QLineEdit*> focusEdits, std::function<void()> changed)
    : QObject(list),
      _newMail(newMail),
      _add(add),
      _list(list),
      _focusEdits(std::move(focusEdits)),
      _changed(std::move(changed)) {
  _newMail->setMaxLength(128);
  _list->setColumnCount(2);
  _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _list->setSelectionBehavior(QAbstractItemView::SelectRows);
  _list->horizontalHeader()->hide();
  _list->verticalHeader()->hide();
  _list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  _list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  _list->setColumnWidth(1, 24);
  // Tracking delivers mouse moves with no button held, which the hand cursor and hint need. The
  // table's mouse events arrive at its viewport, so the filter goes there and not on the table.
  _list->setMouseTracking(true);
  _list->viewport()->installEventFilter(this);
  Clear();
  connect(_newMail, &QLineEdit::textChanged, this, [this] { NewMailChange(); });
  connect(_newMail, &QLineEdit::returnPressed, this, [this] { ADDClick(); });
  connect(_add, &QAbstractButton::clicked, this, [this] { ADDClick(); });
  connect(_list, &QTableWidget::cellClicked, this, [this](int row, int column) { AnonListClickCell(row, column); });
}

void TGuestMailList::NewMailChange() { _add->setEnabled(UT_IsValidEmail(Trimmed(_newMail))); }

void TGuestMailList::ADDClick() {
  // A character the code page cannot carry is named before the address is
  // judged: its stand-in would make any address look wrong.
  if (!typedtext::Carried(_newMail, _newMail->text(), AM ? AM->lang : language::English)) return;
  const std::string address = Trimmed(_newMail);
  if (!UT_IsValidEmail(address)) return;
  const QString shown = platform::fromCodePage(address);
  // Both sides have been through the code page, so they compare in the same form. The blank row
  // has no item and is skipped.
  for (int row = 0; row < _list->rowCount(); ++row) {
    const QTableWidgetItem* cell = _list->item(row, 0);
    if (cell && cell->text().compare(shown, Qt::CaseInsensitive) == 0) return;
  }
  // With two guests there are three rows and last is 2: the new guest fills row 2, and the insert
  // below makes row 3 the blank one.
  const int last = _list->rowCount() - 1;
  QTableWidgetItem* cell = ReadOnlyItem();
  cell->setText(shown);
  _list->setItem(last, 0, cell);
  QTableWidgetItem* remove = ReadOnlyItem();
  remove->setIcon(QIcon(_remove));
  _list->setItem(last, 1, remove);
  // Clearing fires textChanged, so NewMailChange sets the Add button again for the emptied edit.
  _newMail->clear();
  _list->insertRow(_list->rowCount());
  if (_changed) _changed();
}

void TGuestMailList::AnonListClickCell(int row, int column) {
  // HoldsGuest refuses the blank row, so it cannot be removed. _changed runs after any cell click,
  // even when nothing was removed.
  if (column == 1 && HoldsGuest(row)) {
    _list->removeRow(row);
    _list->clearSelection();
  }
  if (_changed) _changed();
  if (_FocusLabel && _FocusLabel->isVisible() && _FocusLabel->isEnabled()) _FocusLabel->setFocus();
}

// Remembers the focused edit on entry, because a click in the table can take the focus before
// AnonListClickCell runs.
void TGuestMailList::AnonListMouseEnter() {
  _FocusLabel = nullptr;
  for (QLineEdit* edit : _focusEdits)
    if (edit->hasFocus()) _FocusLabel = edit;
}

void TGuestMailList::AnonListMouseMove(const QPoint& position) {
  const QModelIndex cell = _list->indexAt(position);
  if (cell.isValid() && cell.column() == 1 && HoldsGuest(cell.row())) {
    _list->viewport()->setCursor(Qt::PointingHandCursor);
    _list->setToolTip(_hint);
  } else {
    _list->viewport()->unsetCursor();
    _list->setToolTip(QString());
  }
}

bool TGuestMailList::GuestListed() const { return _list->rowCount() >= 2; }

std::unique_ptr<StringList> TGuestMailList::Addresses() const {
  auto addresses = std::make_unique<StringList>();
  for (int row = 0; row < _list->rowCount(); ++row) {
    const QTableWidgetItem* cell = _list->item(row, 0);
    if (cell && !cell->text().isEmpty()) addresses->push_back(platform::toCodePage(cell->text()));
  }
  return addresses;
}

void TGuestMailList::Clear() {
  _list->clearSelection();
  // Going through zero rows drops the items; setting one row directly would keep the first guest.
  _list->setRowCount(0);
  _list->setRowCount(1);
}

bool TGuestMailList::HoldsGuest(int row) const {
  // The last row is left out: with three rows only 0 and 1 can hold a guest.
  const QTableWidgetItem* cell = row >= 0 && row < _list->rowCount() - 1 ? _list->item(row, 0) : nullptr;
  return cell && !cell->text().isEmpty();
}

bool TGuestMailList::eventFilter(QObject* watched, QEvent* event) {
  // The guest handlers swallow their failures: the list stays usable.
  try {
    if (event->type() == QEvent::Enter) AnonListMouseEnter();
    else if (event->type() == QEvent::MouseMove) AnonListMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
  } catch (const std::exception&) {
  }
  return QObject::eventFilter(watched, event);
}
