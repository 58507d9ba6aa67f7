/*
 * Keeps a grid of contact requests in step with the records in _rows, where grid row n shows
 * record n and one empty row follows the last. Derived windows change _rows on server events, call
 * ShowRow or remove the grid row, and finish with FormShow, which swaps the grid for a panel when
 * nothing is listed. Clicks on cells and on the embedded buttons meet in grid_inviteClickCell,
 * which opens the message balloon for column 1 and leaves other columns to the derived AnswerCell.
 * The pointer's hint and cursor follow the same records.
 */
#include "agent/dialogs/invitelistform.h"

#include <QBuffer>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "agent/forms.h"
#include "agent/imagelist.h"
#include "agent/italicfont.h"
#include "agent/tam.h"
#include "foundation/utility.h"
#include "platform/codepage.h"

using invitelist::TInviteRow;

namespace {
constexpr int kButtonWidth = 80, kButtonHeight = 21;
constexpr int kBalloonLeft = 105;
}  // namespace

TInviteListForm::TInviteListForm(const char* objectName, const char* emptyLabelName, int idColumn,
                                 QSize clientSize)
    : TAgentForm(objectName, true), _idColumn(idColumn) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  auto* column = new QVBoxLayout(this);
  IntroLbl = Named(new QLabel(this), "IntroLbl");
  IntroLbl->setWordWrap(true);
  column->addWidget(IntroLbl);
  // The id column is the last one, so its index plus one is the column count: 6 gives columns 0 to
  // 6. The single starting row is the trailing empty one.
  grid_invite = Named(new QTableWidget(1, idColumn + 1, this), "grid_invite");
  grid_invite->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_invite->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_invite->horizontalHeader()->hide();
  grid_invite->verticalHeader()->hide();
  grid_invite->setShowGrid(false);
  // cellEntered is emitted without a pressed mouse button only while tracking is on; the hints and
  // the hand cursor depend on it.
  grid_invite->setMouseTracking(true);
  column->addWidget(grid_invite, 1);
  NoUserPnl = Named(new QWidget(this), "NoUserPnl");
  auto* empty = new QVBoxLayout(NoUserPnl);
  EmptyLbl = Named(new QLabel(NoUserPnl), emptyLabelName);
  EmptyLbl->setAlignment(Qt::AlignCenter);
  empty->addWidget(EmptyLbl);
  column->addWidget(NoUserPnl, 1);

  // The balloon floats over the grid, placed where the click was.
  auto* frame = Named(new QFrame(this), "MsgPanel");
  frame->setFrameShape(QFrame::Box);
  MsgPanel = frame;
  MsgPanel->setAutoFillBackground(true);
  MsgPanel->setBackgroundRole(QPalette::ToolTipBase);
  auto* balloon = new QHBoxLayout(MsgPanel);
  MsgShape = Named(new QLabel(MsgPanel), "MsgShape");
  MsgShape->setTextFormat(Qt::RichText);
  Image1 = Named(new QLabel(MsgPanel), "Image1");
  balloon->addWidget(MsgShape, 1);
  balloon->addWidget(Image1, 0, Qt::AlignTop);
  MsgPanel->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{MsgShape, Image1}) w->installEventFilter(this);

  connect(grid_invite, &QTableWidget::cellClicked, this,
          [this](int row, int column) { grid_inviteClickCell(row, column); });
  connect(grid_invite, &QTableWidget::cellEntered, this,
          [this](int row, int column) { grid_inviteMouseMove(row, column); });
  FinishControls();
  MsgShape->setTextFormat(Qt::RichText);
  resize(clientSize);
  if (AM) Quietly([this] { Image1->setPixmap(skinPicture(AM->closeuppath)); });
  FormShow();
}

QString TInviteListForm::GetRowNumber() const { return QString::number(_rows.size()); }

void TInviteListForm::ClearAll() {
  _rows.clear();
  grid_invite->clearContents();
  grid_invite->setRowCount(1);
  FormShow();
}

void TInviteListForm::AppendEmptyRow() { grid_invite->setRowCount(_rows.size() + 1); }

// The record must already be in _rows when this is called. It serves both a new row and a changed
// one, since setItem and setCellWidget replace what the cell held before.
void TInviteListForm::ShowRow(int row) {
  const TInviteRow* record = _rows.at(row);
  if (!record) return;
  // Keeps the empty row at the end. When a second record has been added, _rows holds 2 and the
  // grid still 2 rows, so it grows to 3; redrawing an existing row leaves the count alone.
  if (grid_invite->rowCount() <= _rows.size()) AppendEmptyRow();
  const QColor ink = record->locked ? QColor(Qt::red) : palette().color(QPalette::WindowText);
  const auto cell = [&](int column, const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setForeground(ink);
    grid_invite->setItem(row, column, item);
    return item;
  };
  cell(0, QString::fromStdString(UT_KoveCallTime2(record->time)));
  QTableWidgetItem* picture = cell(1, QString());
  if (!record->message.empty() && AM) picture->setIcon(QIcon(AM->srmsg));
  QTableWidgetItem* name = cell(2, platform::fromCodePage(record->user));
  name->setFont(ItalicWhereDrawn(name->font(), name->text()));
  cell(_idColumn, QString::number(record->id));
  ShowButtons(row);
}

// The row must have a record, because its id is read without a check. The holder centres the
// fixed-size button in the cell and becomes the grid's property through setCellWidget.
void TInviteListForm::PutButton(int row, int column, const QString& caption, const QColor& text) {
  auto* holder = new QWidget(grid_invite);
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(0, 0, 0, 0);
  auto* button = new QPushButton(caption, holder);
  // A translation too long for the usual width widens its button instead of being cut.
  button->setFixedSize(std::max(kButtonWidth, button->sizeHint().width()), kButtonHeight);
  QPalette colours = button->palette();
  colours.setColor(QPalette::ButtonText, text);
  button->setPalette(colours);
  centre->addWidget(button, 0, Qt::AlignCenter);
  const int id = _rows.at(row)->id;
  // The click remembers the request's id and not its row, because rows move up when one above is
  // removed. If ids 11, 12 and 13 are listed and 11 goes, the button of 12 finds row 0 instead of
  // its old row 1. An id no longer listed does nothing.
  connect(button, &QPushButton::clicked, this, [this, id, column] {
    const int current = _rows.find(id);
    if (current != -1) grid_inviteClickCell(current, column);
  });
  grid_invite->setCellWidget(row, column, holder);
}

void TInviteListForm::FormShow() {
  const bool listed = _rows.size() > 0;
  grid_invite->setVisible(listed);
  NoUserPnl->setVisible(!listed);
  MsgPanel->hide();
}

void TInviteListForm::grid_inviteClickCell(int row, int column) {
  Quietly([&] {
    const TInviteRow* record = _rows.at(row);
    // The trailing empty row can be clicked too but has no record; AnswerCell relies on this check
    // and reads the record without its own.
    if (!record) return;
    if (column == 1) {
      if (!record->message.empty()) ShowBalloon(row);
      return;
    }
    AnswerCell(row, column);
  });
}

// The picture is encoded in memory as a data URI, so the rich text needs no file on disk. Without
// a main window or a picture the source is empty.
QString TInviteListForm::BalloonPicture() {
  if (!AM || AM->srmsg.isNull()) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  AM->srmsg.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

void TInviteListForm::ShowBalloon(int row) {
  MsgShape->setText(BalloonOf(*_rows.at(row)));
  MsgPanel->adjustSize();
  const int y = mapFromGlobal(QCursor::pos()).y();
  // The balloon opens away from the nearer edge. In a window 324 high, a click at 100 puts its top
  // at 110, while a click at 200 puts it at 80.
  MsgPanel->move(kBalloonLeft, y < height() / 2 ? y + 10 : y - 120);
  MsgPanel->show();
  MsgPanel->raise();
}

// An empty hint also means that the cell does not act: one value decides both the tool tip and
// whether the hand or the arrow shows.
void TInviteListForm::grid_inviteMouseMove(int row, int column) {
  Quietly([&] {
    const TInviteRow* record = _rows.at(row);
    QString hint;
    if (record && column == 1 && !record->message.empty()) hint = _hintmsg;
    else if (record) hint = ButtonHint(*record, column);
    grid_invite->viewport()->setCursor(hint.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    grid_invite->setToolTip(hint);
  });
}

void TInviteListForm::Image1Click() { MsgPanel->hide(); }

bool TInviteListForm::eventFilter(QObject* watched, QEvent* event) {
  // A release on the balloon's text closes it as well as one on its closing picture.
  if ((watched == MsgShape || watched == Image1) && event->type() == QEvent::MouseButtonRelease) {
    Image1Click();
    return true;
  }
  return TAgentForm::eventFilter(watched, event);
}

void TInviteListForm::SetGUI() {
  // Every control inherits it; the ones that differ follow.
  setFont(Verdana(_FontSize));
  IntroLbl->setFont(Verdana(_FontSize + 1, true));
  EmptyLbl->setFont(Verdana(_FontSize + 2, true));
  // At 120 dpi the grid's font is one size smaller than at other resolutions.
  grid_invite->setFont(Verdana(AM && AM->Is120Dpi() ? _FontSize - 2 : _FontSize - 1));
  MsgShape->setFont(Verdana(_FontSize - 1));
}
