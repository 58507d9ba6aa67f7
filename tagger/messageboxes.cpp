/*
 * Shows the tagger's modal message boxes and reports which button closed them. DisplayMessageBox
 * and DisplayMessageBox_ hand showBox a factory; it builds the dialog, runs it with exec() and
 * returns the clickType that the button handlers left in it. The constructors only lay out the
 * controls. The message, title and choice of buttons are filled in by FormShow, which showEvent
 * calls just before the box is sized and centred, because the size depends on the text.
 */
#include "tagger/messageboxes.h"

#include "foundation/colors.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace tagger {

namespace {

using foundation::BgrColor;

struct KindStyle {
  const char* title;
  // Turned into a QColor by colorFromBgr in FormShow, so a new entry must not be written in
  // QColor's own RGB order.
  BgrColor colour;
};

// Kinds 1 to 3; any other kind is an error in the plain title font.
constexpr KindStyle kKinds[] = {{"Error", 255}, {"Information", 16711680}, {"Warning", 3835731}};

// The trade mark sign takes several bytes in this narrow string, so caption() reads it as UTF-8; a
// Latin-1 reading would show each byte as a character.
constexpr char kProductWord[] = "quorvane\u2122";
// Break opportunities inside runs longer than this, where a run has none.
constexpr int kLongestUnbrokenRun = 30;
// Draws nothing, but lets the label's word wrap end a line at that point.
constexpr QChar kZeroWidthSpace(0x200B);

QFont tahoma(int points) { return QFont(QStringLiteral("tahoma"), points); }

// Sets three roles because labels draw with WindowText, push buttons with ButtonText and the memo
// with Text; one helper then serves them all.
void setTextColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::ButtonText, colour);
  p.setColor(QPalette::Text, colour);
  w->setPalette(p);
}

QLabel* label(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  l->setTextFormat(Qt::PlainText);  // a file name is never markup
  l->setAlignment(Qt::AlignCenter);
  return l;
}

// Shows a box made by `make`, or the toolkit's error box naming the step that failed.
template <typename Make>
int showBox(QWidget* owner, const char* who, const char* box, Make make) {
  // Declared outside both try blocks, so that a failure to build the box and a failure while it
  // runs are told apart, and the box is freed on every return.
  std::unique_ptr<TaggerBox> dialog;
  try {
    dialog = make();
  } catch (const std::exception& e) {
    QMessageBox::critical(owner, QString(), QStringLiteral("TMtTagger.%1::Mtagger::Failed to Create %2, Look at the technical details::%3")
                                                .arg(QLatin1String(who), QLatin1String(box), QString::fromLocal8Bit(e.what())));
    return -1;
  }
  try {
    dialog->exec();
    // Not exec()'s result: clickType starts at 0, so closing with Escape, which never reaches
    // ConNoClick, still counts as NO.
    return dialog->clickType;
  } catch (const std::exception& e) {
    QMessageBox::critical(owner, QString(), QStringLiteral("TMtTagger.%1::Mtagger:: Error , Look at the technical details::%2")
                                                .arg(QLatin1String(who), QString::fromLocal8Bit(e.what())));
    return -1;
  }
}

}  // namespace

// Counts the characters since the last place where a line may break. A word of 65 letters gets a
// break after the 30th and the 60th; the remaining 5 need none.
QString wrappable(const QString& message) {
  QString out;
  // An estimate of the growth, not a limit: a text with many separators makes the string grow
  // further by itself.
  out.reserve(message.size() + message.size() / 8);
  int run = 0;
  for (const QChar c : message) {
    out += c;
    if (c.isSpace()) {
      run = 0;
      continue;
    }
    // The break follows the separator, which therefore stays at the end of the upper line.
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || ++run >= kLongestUnbrokenRun) {
      out += kZeroWidthSpace;
      run = 0;
    }
  }
  return out;
}

QString TaggerBox::caption() { return QString::fromUtf8(kProductWord); }

// The flags give a title bar without a close button. Both buttons are always made; FormShow hides
// ConNo for 1, and a value other than 1 or 2 leaves both visible, as OK and NO.
TaggerBox::TaggerBox(QWidget* owner, int kind, const QString& message, int buttons, QSize minimum)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      FMsg(message),
      FType(kind),
      FButton(buttons),
      FOwner(owner),
      minimum_(minimum) {
  setWindowTitle(caption());
  setModal(true);

  // In no layout: resizeEvent stretches it over the whole box, and it lies lowest so that the
  // frame is drawn on top.
  Image1 = label(this, "Image1");
  Image1->setScaledContents(true);
  Image1->setPixmap(QPixmap(QStringLiteral(":/tagger/box-background.png")));
  Image1->lower();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->setSizeConstraint(QLayout::SetMinimumSize);
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  outer->addWidget(Bevel1);

  auto* inner = new QVBoxLayout(Bevel1);
  inner->setContentsMargins(12, 8, 12, 10);
  inner->setSpacing(8);
  mType_ = label(Bevel1, "mType_");
  mMsg_ = label(Bevel1, "mMsg_");
  mMsg_->setWordWrap(true);
  mMsg_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // TMSGBOX_ inserts its controls at positions 2 and 3 of this column, so the title and the
  // message must stay at 0 and 1.
  inner->addWidget(mType_);
  inner->addWidget(mMsg_, 1);
  inner->addStretch();

  ConYes = new QPushButton(QStringLiteral("OK"), Bevel1);
  ConYes->setObjectName(QStringLiteral("ConYes"));
  ConYes->setDefault(true);
  ConNo = new QPushButton(QStringLiteral("NO"), Bevel1);
  ConNo->setObjectName(QStringLiteral("ConNo"));
  for (QPushButton* b : {ConYes, ConNo}) b->setMinimumSize(75, 25);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ConYes);
  row->addSpacing(24);
  row->addWidget(ConNo);
  row->addStretch();
  inner->addLayout(row);

  connect(ConYes, &QPushButton::clicked, this, &TaggerBox::ConYesClick);
  connect(ConNo, &QPushButton::clicked, this, &TaggerBox::ConNoClick);
}

void TaggerBox::showEvent(QShowEvent* event) {
  // The order matters: the text and fonts decide the size, and the size decides where the centred
  // corner lies.
  FormShow();
  growToFit();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}

void TaggerBox::resizeEvent(QResizeEvent* event) {
  Image1->setGeometry(rect());
  QDialog::resizeEvent(event);
}

void TaggerBox::FormShow() {
  mMsg_->setText(wrappable(FMsg));
  const bool known = FType >= 1 && FType <= 3;
  // Kinds count from 1 and the table from 0: kind 3 reads entry 2, "Warning", while kind 7 falls
  // back on entry 0.
  const KindStyle& style = kKinds[known ? FType - 1 : 0];
  mType_->setText(QLatin1String(style.title));
  if (known) {
    mType_->setFont(tahoma(14));
    setTextColour(mType_, foundation::colorFromBgr(style.colour));
  }
  if (FButton == 1) {
    ConYes->setText(QStringLiteral("OK"));
    ConYes->show();
    ConNo->hide();
  } else if (FButton == 2) {
    ConYes->setText(QStringLiteral("YES"));
    ConNo->setText(QStringLiteral("NO"));
    ConYes->show();
    ConNo->show();
  }
  for (QWidget* w : std::initializer_list<QWidget*>{mMsg_, ConYes, ConNo}) {
    w->setFont(tahoma(8));
    setTextColour(w, Qt::black);
  }
}

// A long message makes the box taller rather than being cut.
void TaggerBox::growToFit() {
  const int width = qMax(minimum_.width(), minimumSizeHint().width());
  // A wrapped message needs more height the narrower it is, so the height is asked for at the
  // chosen width. With a minimum of 589 x 170, a layout needing 240 gives 589 x 240, and one
  // needing 120 stays at 170.
  const int height = qMax(minimum_.height(), layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                                          : sizeHint().height());
  setMinimumSize(width, height);
  resize(width, height);
}

void TaggerBox::ConYesClick() {
  clickType = 1;
  accept();
}

void TaggerBox::ConNoClick() {
  clickType = 0;
  reject();
}

TMSGBOX::TMSGBOX(QWidget* owner, int kind, const QString& message, int buttons)
    : TaggerBox(owner, kind, message, buttons, QSize(589, 170)) {
  setObjectName(QStringLiteral("TMSGBOX"));
}

TMSGBOX_::TMSGBOX_(QWidget* owner, int kind, const QString& message, int buttons, const QString& details)
    : TaggerBox(owner, kind, message, buttons, QSize(596, 244)), FMsg_tech_detail(details) {
  setObjectName(QStringLiteral("TMSGBOX_"));
  ed_lbl = label(Bevel1, "ed_lbl");
  setTextColour(ed_lbl, QColor(0, 0, 128));
  tech_details = new QPlainTextEdit(Bevel1);
  tech_details->setObjectName(QStringLiteral("tech_details"));
  tech_details->setReadOnly(true);
  tech_details->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  tech_details->setMinimumSize(537, 57);
  tech_details->setMaximumHeight(90);
  // Relies on the base constructor having given Bevel1 a QVBoxLayout; the cast does not check it.
  auto* inner = static_cast<QVBoxLayout*>(Bevel1->layout());
  // Below the message, above the stretch and the buttons.
  inner->insertWidget(2, ed_lbl);
  inner->insertWidget(3, tech_details, 0, Qt::AlignHCenter);
}

void TMSGBOX_::FormShow() {
  // Reached from showEvent, not from the base constructor, where the call would not arrive at this
  // override.
  TaggerBox::FormShow();
  // Appends, so a second showing of the same box would repeat the details.
  tech_details->appendPlainText(FMsg_tech_detail);
  ed_lbl->setText(QStringLiteral("Error technical details"));
  for (QWidget* w : std::initializer_list<QWidget*>{ed_lbl, tech_details}) w->setFont(tahoma(8));
  setTextColour(tech_details, Qt::black);
}

int DisplayMessageBox(QWidget* owner, int kind, const QString& message, int buttons) {
  return showBox(owner, "DisplayMessageBox", "TMSGBOX",
                 [&] { return std::make_unique<TMSGBOX>(owner, kind, message, buttons); });
}

int DisplayMessageBox_(QWidget* owner, int kind, const QString& message, int buttons, const QString& details) {
  return showBox(owner, "DisplayMessageBox_", "TMSGBOX_",
                 [&] { return std::make_unique<TMSGBOX_>(owner, kind, message, buttons, details); });
}

}  // namespace tagger
