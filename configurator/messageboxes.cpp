/*
 * Builds and runs the two modal message boxes. The base constructor lays out the frame, title,
 * message and two buttons, and the derived constructors set the sizes and add their own widgets.
 * Texts are filled in only when the box is shown: showEvent calls the derived FormShow, which
 * calls ShowKindAndButtons, and then sizes and centres the box. A button click stores clickType
 * and ends exec() with the same number.
 */
#include "configurator/messageboxes.h"

#include "configurator/configtexts.h"
#include "configurator/look.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr int kMargin = 6;

QFont tahoma(int pointSize, bool bold) {
  QFont font(QStringLiteral("Tahoma"), pointSize);
  font.setBold(bold);
  return font;
}

// Labels draw with WindowText and text editors with Text, so setting both serves either kind of
// widget.
void setTextColour(QWidget* w, QColor colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::Text, colour);
  w->setPalette(p);
}

QPixmap backgroundPicture() {
  // A narrow strip is enough: the shade changes only from top to bottom, and Image1 stretches it
  // over the box.
  QPixmap picture(8, 64);
  QPainter painter(&picture);
  QLinearGradient shade(0, 0, 0, picture.height());
  shade.setColorAt(0, Qt::white);
  shade.setColorAt(1, QColor(0xE4, 0xEC, 0xF7));
  painter.fillRect(picture.rect(), shade);
  return picture;
}

// A message is shown as the caller wrote it: no markup, no accelerator.
QLabel* plainLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

TConfigBox::TConfigBox(QWidget* owner, int kind, const QString& message, int buttons)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FOwner(owner),
      FMsg(message),
      FType(kind),
      FButton(buttons) {
  setModal(true);
  paintWhite(this);

  // Image1 stays out of the layout so that it can lie behind everything; resizeEvent gives it its
  // size.
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setScaledContents(true);
  Image1->setPixmap(backgroundPicture());

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  // The box keeps the size its layout asks for and the user cannot resize it. The derived classes
  // therefore set its size through the minimum size of Bevel1.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  outer->addWidget(Bevel1);

  auto* content = new QVBoxLayout(Bevel1);
  content->setContentsMargins(14, 10, 14, 12);
  content->setSpacing(8);
  mType_ = plainLabel(Bevel1, "mType_");
  mType_->setFont(tahoma(10, true));
  mType_->setAlignment(Qt::AlignCenter);
  content->addWidget(mType_);
  mMsg_ = plainLabel(Bevel1, "mMsg_");
  mMsg_->setFont(tahoma(8, true));
  mMsg_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  content->addWidget(mMsg_, 1);

  ConYes = new QPushButton(QStringLiteral("Yes"), Bevel1);
  ConYes->setObjectName(QStringLiteral("ConYes"));
  // Enter chooses this button unless the other one has the focus.
  ConYes->setDefault(true);
  ConNo = new QPushButton(QStringLiteral("No"), Bevel1);
  ConNo->setObjectName(QStringLiteral("ConNo"));
  for (QPushButton* b : {ConYes, ConNo}) b->setMinimumWidth(90);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ConYes);
  row->addSpacing(40);
  row->addWidget(ConNo);
  row->addStretch(1);
  content->addLayout(row);
  connect(ConYes, &QPushButton::clicked, this, &TConfigBox::ConYesClick);
  connect(ConNo, &QPushButton::clicked, this, &TConfigBox::ConNoClick);
}

// Called at show time and not from the constructor, because callers can set FLanguage only once
// the object exists.
void TConfigBox::ShowKindAndButtons() {
  switch (FType) {
    case 1:
      mType_->setText(ConfigText(368, FLanguage));
      setTextColour(mType_, QColor(0xFF, 0, 0));
      break;
    case 2:
      mType_->setText(ConfigText(369, FLanguage));
      setTextColour(mType_, QColor(0, 0, 0xFF));
      break;
    case 3:
      mType_->setText(ConfigText(370, FLanguage));
      setTextColour(mType_, QColor(0, 0x80, 0));
      break;
    // An unknown kind still shows a box, with its title in the palette's usual colour.
    default: mType_->setText(QStringLiteral("I do not know what to do"));
  }
  // The single OK button is ConYes with another text, so OK also gives clickType 1. Any number
  // other than 1 or 2 leaves both buttons visible with the English texts from the constructor.
  if (FButton == 1) {
    ConYes->setText(QStringLiteral("OK"));
    ConYes->show();
    ConNo->hide();
  } else if (FButton == 2) {
    ConYes->setText(ConfigText(14, FLanguage));
    ConNo->setText(ConfigText(15, FLanguage));
    ConYes->show();
    ConNo->show();
  }
}

void TConfigBox::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, such as on restoring a minimized window.
  // Skipping them keeps the box where the user has moved it.
  if (!event->spontaneous()) {
    FormShow();
    // The texts decide the size and the size decides the centred position, so the order is
    // FormShow, adjustSize, move.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  // QDialog places a box by its parent only if it has not been moved yet, so the position set
  // above stands.
  QDialog::showEvent(event);
}

void TConfigBox::resizeEvent(QResizeEvent* event) {
  Image1->setGeometry(rect());
  // Keeps the background beneath Bevel1, which would otherwise be covered.
  Image1->lower();
  QDialog::resizeEvent(event);
}

void TConfigBox::ConYesClick() {
  // Set before done(), which ends exec(), after which the caller reads it.
  clickType = 1;
  done(clickType);
}

void TConfigBox::ConNoClick() {
  clickType = 0;
  done(clickType);
}

TMSGBOX::TMSGBOX(QWidget* owner, int kind, const QString& message, int buttons, const QString& caption)
    : TConfigBox(owner, kind, message, buttons), FCaption(caption) {
  setObjectName(QStringLiteral("TMSGBOX"));
  // Bevel1 gets at least 581 by 189; with the 6 pixel margin on each side the box is at least 593
  // by 201.
  Bevel1->setMinimumSize(593 - 2 * kMargin, 201 - 2 * kMargin);
  mMsg_->setWordWrap(true);
  // The fixed width tells the wrapping where to break, so a long message makes the box taller, not
  // wider.
  mMsg_->setFixedWidth(552);
  mMsg_->setMinimumHeight(98);
}

void TMSGBOX::FormShow() {
  // Read at show time, so a caller may still change FCaption after construction.
  setWindowTitle(FCaption);
  mMsg_->setText(FMsg);
  ShowKindAndButtons();
}

TMSGBOX_::TMSGBOX_(QWidget* owner, int kind, const QString& message, int buttons, const QString& details)
    : TConfigBox(owner, kind, message, buttons), FMsg_tech_detail(details) {
  setObjectName(QStringLiteral("TMSGBOX_"));
  setWindowTitle(QStringLiteral("quorvane") + QChar(0x2122));
  Bevel1->setMinimumSize(596 - 2 * kMargin, 244 - 2 * kMargin);

  Label1 = plainLabel(Bevel1, "Label1");
  Label1->setFont(tahoma(8, false));
  setTextColour(Label1, QColor(0, 0, 0x80));
  tech_details = new QPlainTextEdit(Bevel1);
  tech_details->setObjectName(QStringLiteral("tech_details"));
  tech_details->setReadOnly(true);
  tech_details->setFont(tahoma(8, false));
  tech_details->setMinimumSize(537, 57);
  tech_details->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTextColour(tech_details, QColor(0xFF, 0, 0));

  // The cast holds because the base constructor gave Bevel1 a QVBoxLayout.
  auto* content = static_cast<QVBoxLayout*>(Bevel1->layout());
  // The button row is the last of three items, at index 2. Label1 takes 2, tech_details takes 3,
  // and the buttons move down to 4.
  const int buttonRow = content->count() - 1;
  content->insertWidget(buttonRow, Label1);
  content->insertWidget(buttonRow + 1, tech_details, 1);
  // The message is one line; the room left goes to the details.
  content->setStretchFactor(mMsg_, 0);
}

void TMSGBOX_::FormShow() {
  mMsg_->setText(FMsg);
  // Set as plain text, so any markup in the details appears literally.
  tech_details->setPlainText(FMsg_tech_detail);
  ShowKindAndButtons();
  Label1->setText(ConfigText(252, FLanguage));
}
