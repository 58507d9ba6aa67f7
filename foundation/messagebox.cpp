/*
 * Builds a fixed-size modal box and answers with 1 or 0. The constructor stores the arguments,
 * creates the widgets and has SetGUI set their fonts. Texts, kind colour and final positions wait
 * for showEvent, which runs FormShow and then centres the box. FormShow measures text, so the
 * fonts must be set before it runs. The button handlers end the dialog through done.
 */
#include "foundation/messagebox.h"

#include "foundation/colors.h"
#include "foundation/mainwindowinfo.h"
#include "foundation/texts.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace foundation {

namespace {

constexpr int kWidth = 394;
constexpr int kHeight = 226;
constexpr int kTitleHeight = 45;
constexpr int kButtonWidth = 86;
constexpr int kButtonHeight = 26;
// The frame is 226 - 45 = 181 high and the buttons end at 134 + 26 = 160, which leaves 21 pixels
// below them.
constexpr int kButtonTop = 134;  // below the top of the frame
constexpr BgrColor kTitleBandColour = 0x804000;

void fill(QWidget* w, QColor background) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, background);
  w->setPalette(p);
  // A child widget does not paint its palette's Window colour by itself; without this the title
  // band would not show.
  w->setAutoFillBackground(true);
}

void setTextColour(QWidget* w, QColor colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  w->setPalette(p);
}

QFont verdana(int pointSize, bool bold) {
  QFont f(QStringLiteral("verdana"), pointSize);
  f.setBold(bold);
  return f;
}

QLabel* plainLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setTextFormat(Qt::PlainText);  // a peer's name must never be read as markup
  return label;
}

}  // namespace

TKOVEMSGBOX* TKOVEMSGBOX::Create(QWidget* owner, int kind, const QString& message, int buttons, int language,
                                 bool noIsCancel) {
  return new TKOVEMSGBOX(owner, kind, message, buttons, language, noIsCancel);
}

// Four names of 9 characters and three gaps of 66 blanks give 234 characters.
QString TKOVEMSGBOX::productCaption() {
  const QString product = QStringLiteral("quorvane") + QChar(0x2122);
  const QString gap(66, QLatin1Char(' '));
  return product + gap + product + gap + product + gap + product;
}

TKOVEMSGBOX::TKOVEMSGBOX(QWidget* owner, int kind, const QString& message, int buttons, int language,
                         bool noIsCancel)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      _NoToAnn(noIsCancel),
      FMsg(message),
      FType(kind),
      FButton(buttons),
      Flang(language) {
  // exec deletes the box before it returns, so it must live on the heap, and the answer must be
  // taken from exec's return value, not from clickType afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  // Children inherit the direction, but positions set with move or setGeometry are not mirrored;
  // FormShow reads the direction back to swap the buttons itself.
  if (language::column(language) == language::Arabic) setLayoutDirection(Qt::RightToLeft);
  setFixedSize(kWidth, kHeight);
  setWindowTitle(productCaption());
  fill(this, Qt::white);

  auto* band = new QWidget(this);
  band->setObjectName(QStringLiteral("TitleBand"));
  band->setGeometry(0, 0, kWidth, kTitleHeight);
  fill(band, colorFromBgr(kTitleBandColour));
  titlePicture_ = plainLabel(band, "TitlePicture");
  titlePicture_->setGeometry(0, 0, 60, kTitleHeight);
  titlePicture_->setAlignment(Qt::AlignCenter);
  title_ = plainLabel(band, "Title");
  // Spans the whole band and overlaps the picture, so that the title is centred on the box and not
  // on the space beside the picture.
  title_->setGeometry(0, 0, kWidth, kTitleHeight);
  title_->setAlignment(Qt::AlignCenter);
  setTextColour(title_, Qt::white);

  frame_ = new QFrame(this);
  frame_->setObjectName(QStringLiteral("MessageFrame"));
  frame_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  frame_->setGeometry(0, kTitleHeight, kWidth, kHeight - kTitleHeight);
  mType_ = plainLabel(frame_, "mType_");
  // Only y counts here and for the message label below: FormShow works out x and keeps y.
  mType_->move(0, 10);
  mMsg_ = plainLabel(frame_, "mMsg_");
  mMsg_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  mMsg_->setWordWrap(true);
  mMsg_->move(0, 36);

  // As laid out before FormShow places them: a Yes-or-OK and a No-or-Cancel button.
  ConYes = new QPushButton(QStringLiteral("OK"), frame_);
  ConYes->setObjectName(QStringLiteral("ConYes"));
  ConYes->setGeometry(kWidth / 2 - kButtonWidth / 2 - kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight);
  ConYes->setDefault(true);
  ConNo = new QPushButton(QStringLiteral("Cancel"), frame_);
  ConNo->setObjectName(QStringLiteral("ConNo"));
  ConNo->setGeometry(kWidth / 2 + kButtonWidth / 2, kButtonTop, kButtonWidth, kButtonHeight);
  connect(ConYes, &QPushButton::clicked, this, &TKOVEMSGBOX::ConYesClick);
  connect(ConNo, &QPushButton::clicked, this, &TKOVEMSGBOX::ConNoClick);

  const MainWindowInfo* main = mainWindowInfo();
  _FontSize = main ? main->GetFontSize() : kFontSizeWithoutMainWindow;
  if (main) {
    // A missing or unreadable picture leaves the band without one; the box
    // still shows.
    QPixmap picture;
    const QString path = main->symbolpathinfo();
    // The picture is fitted into the 60 by 45 label with its proportions kept: one of 120 by 120
    // becomes 45 by 45.
    if (!path.isEmpty() && picture.load(path))
      titlePicture_->setPixmap(picture.scaled(titlePicture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  SetGUI();
}

void TKOVEMSGBOX::SetGUI() {
  title_->setFont(verdana(_FontSize + 5, false));
  mType_->setFont(verdana(_FontSize + 1, true));
  mMsg_->setFont(verdana(_FontSize, false));
  ConYes->setFont(verdana(_FontSize, false));
  ConNo->setFont(verdana(_FontSize, false));
}

void TKOVEMSGBOX::showEvent(QShowEvent* event) {
  // Runs before the base class handles the event, so the box is filled and placed before it is
  // painted.
  FormShow();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    // Centres the box with its window frame on the primary screen's free area, wherever the owner
    // is.
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}

void TKOVEMSGBOX::FormShow() {
  QString normalised = FMsg;
  // Works on a copy, so FMsg keeps its line ends and a second show starts from the same text.
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  mMsg_->setText(normalised);

  switch (FType) {
    case 1:
      mType_->setText(MSG_LKoveMsgStr(186, Flang));
      setTextColour(mType_, colorFromBgr(clRed));
      break;
    case 2:
      mType_->setText(MSG_LKoveMsgStr(187, Flang));
      setTextColour(mType_, colorFromBgr(clBlue));
      break;
    case 3:
      mType_->setText(MSG_LKoveMsgStr(188, Flang));
      setTextColour(mType_, colorFromBgr(clGreen));
      break;
    default:
      // The emptied label keeps its place, so the message does not move up.
      mType_->clear();
  }
  title_->setText(MSG_LKoveMsgStr(190, Flang));

  const int W = width();
  // The label must take the size of its new text first, as centring uses its width.
  mType_->adjustSize();
  mType_->move(W / 2 - mType_->width() / 2, mType_->y());
  // Lines wider than the box wrap instead of being cut off.
  const int textWidth = qMin(mMsg_->fontMetrics().boundingRect(QRect(0, 0, 4096, 4096), 0, mMsg_->text()).width(),
                             W - 16);
  // The height is asked for after the width is capped, because wrapping adds lines. With W = 394
  // the cap is 378: a widest line of 200 puts the label at x = 97, one of 500 wraps at 378 and
  // starts at x = 8.
  mMsg_->resize(textWidth, mMsg_->heightForWidth(textWidth));
  mMsg_->move(W / 2 - mMsg_->width() / 2, mMsg_->y());

  const int w = ConYes->width();
  // Any value other than 1 or 2 takes neither branch and leaves both buttons as the constructor
  // made them, "OK" and "Cancel".
  if (FButton == 1) {
    ConYes->setText(QStringLiteral("OK"));
    // 197 - 43 puts the single button at x = 154.
    ConYes->move(W / 2 - w / 2, ConYes->y());
    ConYes->show();
    ConNo->hide();
  } else if (FButton == 2) {
    ConYes->setText(MSG_LKoveMsgStr(47, Flang));
    // _NoToAnn changes the wording only; the button still answers 0.
    ConNo->setText(MSG_LKoveMsgStr(_NoToAnn ? 319 : 48, Flang));
    // Right to left, Yes comes first from the right.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // With W = 394 and w = 86 the places are x = 68 and x = 240, one button width apart. Left to
    // right Yes takes 68, right to left it takes 240.
    ConYes->move(rightToLeft ? W / 2 + w / 2 : W / 2 - w / 2 - w, ConYes->y());
    ConNo->move(rightToLeft ? W / 2 - w / 2 - w : W / 2 + w / 2, ConNo->y());
    ConYes->show();
    ConNo->show();
  }
}

void TKOVEMSGBOX::ConYesClick() {
  clickType = 1;
  done(clickType);
}

void TKOVEMSGBOX::ConNoClick() {
  // 0 is also QDialog::Rejected, so this button and closing the window give the caller the same
  // answer.
  clickType = 0;
  done(clickType);
}

}  // namespace foundation
