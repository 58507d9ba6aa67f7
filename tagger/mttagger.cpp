/*
 * Builds the tagger's window, claims the named lock and decides whether the window may close. The
 * constructor runs buildControls before FormCreate, because FormCreate disables controls that must
 * exist by then. When the lock is held elsewhere, FormCreate sets FTerminated and leaves early,
 * which the caller learns from refusedToRun(). From then on control arrives through the signal
 * connections made at the end of buildControls, and through eventFilter for keys typed in the two
 * number fields. closeEvent puts off closing while the writer is busy and otherwise leaves the
 * decision to FormCloseQuery.
 */
#include "tagger/mttagger.h"

#include "tagger/backgroundwrite.h"
#include "tagger/messageboxes.h"
#include "tagger/slideshowview.h"
#include "tagger/updownbuttons.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tagger {

namespace {

// Shared with the media client, so renaming it here alone would hide each program from the other.
constexpr char kLockName[] = "Global\\XJQ_SPK";
constexpr int kFieldLimit = 100;  // the arrows' range, from 1
constexpr QSize kClientArea{922, 477};

QString product() { return QStringLiteral("mentavo\u2122 tagger"); }

// A child widget does not paint its Window brush by itself; setAutoFillBackground makes it do so,
// and the picture then repeats where the panel is larger than it.
QFrame* panel(QWidget* parent, const char* name, const char* picture) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QLatin1String(name));
  frame->setAutoFillBackground(true);
  QPalette p = frame->palette();
  p.setBrush(QPalette::Window, QBrush(QPixmap(QLatin1String(picture))));
  frame->setPalette(p);
  return frame;
}

// Returns the pointer with its own type, so that a control is made, named and stored in one
// expression.
template <typename W>
W* named(W* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

TMtTagger::TMtTagger(QWidget* parent)
    : QMainWindow(parent), office_(new OfficeConverter), writer_(new BackgroundWrite) {
  // BackgroundWrite's constructor takes no parent, so both helpers are handed to the window here.
  // As children they are deleted by the base class's destructor, after lock_ and FPPpre are gone,
  // so their own destructors must not reach for those members.
  office_->setParent(this);
  writer_->setParent(this);
  setObjectName(QStringLiteral("MtTagger"));
  buildControls();
  FormCreate();
}

TMtTagger::~TMtTagger() = default;

// The control pointers have no initial value in the class, so nothing may use them before this has
// run. Qt's parents own the controls; the members only refer to them.
void TMtTagger::buildControls() {
  setWindowIcon(QIcon(QStringLiteral(":/tagger/tagger-64.png")));
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  mnuopen = named(file->addAction(QStringLiteral("&Open")), "mnuopen");
  mnusave = named(file->addAction(QStringLiteral("&Save")), "mnusave");
  mnusaveas = named(file->addAction(QStringLiteral("Save &As")), "mnusaveas");
  file->addSeparator();
  Exit1 = named(file->addAction(QStringLiteral("E&xit")), "Exit1");

  auto* central = new QWidget(this);
  auto* columns = new QHBoxLayout(central);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  setCentralWidget(central);

  pnlButton = panel(central, "pnlButton", ":/tagger/panel-slide.png");
  auto* left = new QVBoxLayout(pnlButton);
  left->setContentsMargins(10, 6, 10, 10);
  gbslide = named(new QGroupBox(QStringLiteral(" Slide      "), pnlButton), "gbslide");
  left->addWidget(gbslide);
  auto* slideColumn = new QVBoxLayout(gbslide);
  pnlPPT = named(new QFrame(gbslide), "pnlPPT");
  pnlPPT->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  pnlPPT->setMinimumSize(473, 366);
  pnlPPT->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* host = new QVBoxLayout(pnlPPT);
  host->setContentsMargins(1, 1, 1, 1);
  sld = new SlideShowView(pnlPPT);
  host->addWidget(sld);
  slideColumn->addWidget(pnlPPT, 1);
  auto* navigation = new QHBoxLayout;
  btnPPTPrev = named(new QPushButton(QStringLiteral("<<<<"), gbslide), "btnPPTPrev");
  lblPage = named(new QLabel(QStringLiteral("Page 0/0"), gbslide), "lblPage");
  lblPage->setAlignment(Qt::AlignCenter);
  lblPage->setMinimumWidth(110);
  btnPPTNext = named(new QPushButton(QStringLiteral(">>>>"), gbslide), "btnPPTNext");
  navigation->addWidget(btnPPTPrev);
  navigation->addStretch();
  navigation->addWidget(lblPage);
  navigation->addStretch();
  navigation->addWidget(btnPPTNext);
  slideColumn->addLayout(navigation);
  columns->addWidget(pnlButton, 1);

  Panel1 = panel(central, "Panel1", ":/tagger/panel-quiz.png");
  Panel1->setMinimumWidth(380);
  auto* right = new QVBoxLayout(Panel1);
  right->setContentsMargins(10, 6, 10, 10);
  gbQuiz = named(new QGroupBox(QStringLiteral(" Quiz    "), Panel1), "gbQuiz");
  right->addWidget(gbQuiz);
  right->addStretch();
  auto* quiz = new QVBoxLayout(gbQuiz);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(14);
  lblTotalOpt = named(new QLabel(QStringLiteral("Total Answers"), gbQuiz), "lblTotalOpt");
  lblAns = named(new QLabel(QStringLiteral("Correct Answer"), gbQuiz), "lblAns");
  lblAnstype = named(new QLabel(QStringLiteral("Answer Type"), gbQuiz), "lblAnstype");
  edtTotalOpt = named(new QLineEdit(QStringLiteral("1"), gbQuiz), "edtTotalOpt");
  edtAns = named(new QLineEdit(QStringLiteral("1"), gbQuiz), "edtAns");
  // The arrows are given their field when made, so the fields come first. Both fields start at
  // "1", the low end of the range.
  UpDownTotal = named(new UpDownButtons(edtTotalOpt, 1, kFieldLimit, gbQuiz), "UpDownTotal");
  UpDownAns = named(new UpDownButtons(edtAns, 1, kFieldLimit, gbQuiz), "UpDownAns");
  cmbAnsType = named(new QComboBox(gbQuiz), "cmbAnsType");
  // Added in order from 0, so the box's current index is also the item number that
  // answerTypeCaption takes.
  for (int item = 0; item < kAnswerTypeItems; ++item) cmbAnsType->addItem(answerTypeCaption(item));
  cmbAnsType->setCurrentIndex(0);
  // The row has no parent until addLayout hands it to the grid, which then owns it.
  auto fieldWithArrows = [&](QLineEdit* edit, UpDownButtons* arrows) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    edit->setMinimumWidth(120);
    row->addWidget(edit);
    row->addWidget(arrows);
    row->addStretch();
    return row;
  };
  grid->addWidget(lblTotalOpt, 0, 0);
  grid->addLayout(fieldWithArrows(edtTotalOpt, UpDownTotal), 0, 1);
  grid->addWidget(lblAns, 1, 0);
  grid->addLayout(fieldWithArrows(edtAns, UpDownAns), 1, 1);
  grid->addWidget(lblAnstype, 2, 0);
  grid->addWidget(cmbAnsType, 2, 1);
  grid->setColumnStretch(1, 1);
  quiz->addLayout(grid);
  quiz->addSpacing(18);
  auto* buttons = new QHBoxLayout;
  btnQInsert = named(new QPushButton(QStringLiteral("Insert"), gbQuiz), "btnQInsert");
  btnQCancel = named(new QPushButton(QStringLiteral("Cancel"), gbQuiz), "btnQCancel");
  btnQSave = named(new QPushButton(QStringLiteral("Save"), gbQuiz), "btnQSave");
  btnQDelete = named(new QPushButton(QStringLiteral("Delete"), gbQuiz), "btnQDelete");
  for (QPushButton* b : {btnQInsert, btnQCancel, btnQSave, btnQDelete}) buttons->addWidget(b);
  quiz->addLayout(buttons);
  // What goes on in the background, below the quiz.
  auto* saveRow = new QHBoxLayout;
  lblSaving = named(new QLabel(Panel1), "lblSaving");
  prgSave = named(new QProgressBar(Panel1), "prgSave");
  // The scale of BackgroundWrite::progressed, so that its signal can feed setValue directly: a
  // written part of 0.5 arrives as 50.
  prgSave->setRange(0, 100);
  saveRow->addWidget(lblSaving);
  saveRow->addWidget(prgSave, 1);
  right->addLayout(saveRow);
  lblPictures = named(new QLabel(Panel1), "lblPictures");
  lblPictures->setWordWrap(true);
  right->addWidget(lblPictures);
  // The save's row keeps its place while hidden: showing it moves nothing.
  for (QWidget* w : std::initializer_list<QWidget*>{lblSaving, prgSave}) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
  }
  // Children appear together with their window unless hidden explicitly. lblPictures keeps no
  // place while hidden; when shown, it takes its room from the stretch below the quiz.
  for (QWidget* w : std::initializer_list<QWidget*>{lblSaving, prgSave, lblPictures}) w->hide();
  connect(writer_, &BackgroundWrite::progressed, prgSave, &QProgressBar::setValue);
  // No stretch here, unlike pnlButton: spare width goes to the slide.
  columns->addWidget(Panel1);

  // Fixed at the drawn client area, 922 x 477 below the menu, or what the
  // controls need where the fonts are larger. Minimise and the system menu:
  // a window manager offers maximise for any window that can grow at all.
  central->setMinimumSize(central->minimumSizeHint().expandedTo(kClientArea));
  // Must follow the line above, because the window's hint is worked out from the central widget's
  // minimum together with the menu bar.
  setFixedSize(minimumSizeHint());
  // Changing the flags hides a window that is already on screen, so this belongs in the
  // construction, before the first show.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

  connect(mnuopen, &QAction::triggered, this, &TMtTagger::LoadPPT);
  // The menu's Save and the quiz's Save button share one handler, which chooses between storing
  // the edited quiz and writing the file. btnQSaveClick is therefore not connected to the button
  // whose name it bears.
  connect(mnusave, &QAction::triggered, this, &TMtTagger::btnSaveClick);
  connect(btnQSave, &QPushButton::clicked, this, &TMtTagger::btnSaveClick);
  connect(mnusaveas, &QAction::triggered, this, &TMtTagger::mnusaveasClick);
  connect(Exit1, &QAction::triggered, this, &TMtTagger::mnuexitClick);
  connect(btnPPTPrev, &QPushButton::clicked, this, &TMtTagger::btnPPTPrevClick);
  connect(btnPPTNext, &QPushButton::clicked, this, &TMtTagger::btnPPTNextClick);
  connect(btnQInsert, &QPushButton::clicked, this, &TMtTagger::btnQInsertClick);
  connect(btnQCancel, &QPushButton::clicked, this, &TMtTagger::btnQCancelClick);
  connect(btnQDelete, &QPushButton::clicked, this, &TMtTagger::btnQDeleteClick);
  connect(sld, &SlideShowView::SlideShowNextSlide, this, &TMtTagger::SlideShowNextSlide);
  // Only what the user does is a change: a field the program fills is not.
  connect(edtTotalOpt, &QLineEdit::textEdited, this, &TMtTagger::DataChanged);
  connect(edtAns, &QLineEdit::textEdited, this, &TMtTagger::DataChanged);
  // Also emitted when the user picks the item that was already chosen, so DataChanged can run
  // without a real difference.
  connect(cmbAnsType, &QComboBox::activated, this, &TMtTagger::DataChanged);
  connect(UpDownTotal, &UpDownButtons::stepped, this, &TMtTagger::DataChanged);
  connect(UpDownAns, &UpDownButtons::stepped, this, &TMtTagger::DataChanged);
  // Lets eventFilter see each key before the field does.
  edtTotalOpt->installEventFilter(this);
  edtAns->installEventFilter(this);
}

void TMtTagger::FormCreate() {
  // Kept in a member so that the lock object lives as long as the window.
  lock_.emplace(kLockName);
  if (lock_->status() == platform::NamedLock::Status::HeldElsewhere) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("INFORMATION"),
                    QStringLiteral("Another instance of quorvane or mentavo tagger is running."), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("SecondInstance"));
    box.exec();
    // Returning here leaves the controls as built and the title unset; such a window is not meant
    // to be shown.
    FTerminated = true;
    return;
  }
  if (lock_->status() == platform::NamedLock::Status::Unavailable) {
    // The tagger still runs; only the media client cannot see it.
    DisplayMessageBox_(1, QStringLiteral("Failed on create Mentavu Tagger form"), 1,
                       QStringLiteral("No lock \"%1\": %2. The media client cannot tell that the tagger runs.")
                           .arg(QLatin1String(kLockName), QFile::decodeName(lock_->problem().c_str())));
  }
  // Nothing is open yet, so only Open and Exit stay usable.
  setNavigationEnabled(false);
  mnusave->setEnabled(false);
  mnusaveas->setEnabled(false);
  setQuizFieldsEnabled(false);
  setQuizButtons(false, false, false, false);
  PPTchanged = false;
  myFormClose = false;
  setWindowTitle(product());
}

void TMtTagger::setNavigationEnabled(bool enabled) {
  btnPPTPrev->setEnabled(enabled);
  btnPPTNext->setEnabled(enabled);
  // Disabling the frame disables the slide show inside it too, which then gets no clicks or keys
  // from the user.
  pnlPPT->setEnabled(enabled);
}

// The labels are included so that they turn grey with their fields. The four buttons have their
// own states in setQuizButtons.
void TMtTagger::setQuizFieldsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{lblTotalOpt, lblAns, lblAnstype, edtTotalOpt, edtAns, UpDownTotal,
                                                    UpDownAns, cmbAnsType})
    w->setEnabled(enabled);
}

// Sets all four together, so none keeps a state from an earlier mode. `save` concerns the quiz's
// button only; the menu's Save is enabled separately.
void TMtTagger::setQuizButtons(bool insert, bool cancel, bool save, bool remove) {
  btnQInsert->setEnabled(insert);
  btnQCancel->setEnabled(cancel);
  btnQSave->setEnabled(save);
  btnQDelete->setEnabled(remove);
}

int TMtTagger::DisplayMessageBox(int kind, const QString& message, int buttons) {
  // The qualification is needed: the member hides the free function of the same name, and an
  // unqualified call would find only the member.
  return tagger::DisplayMessageBox(this, kind, message, buttons);
}

int TMtTagger::DisplayMessageBox_(int kind, const QString& message, int buttons, const QString& details) {
  return tagger::DisplayMessageBox_(this, kind, message, buttons, details);
}

bool TMtTagger::eventFilter(QObject* watched, QEvent* event) {
  // KeyPress answers whether the field may have the key, while a filter returns true to swallow
  // it, hence the negation.
  if ((watched == edtTotalOpt || watched == edtAns) && event->type() == QEvent::KeyPress)
    return !KeyPress(static_cast<QKeyEvent*>(event));
  return QMainWindow::eventFilter(watched, event);
}

// Stays true until the end of the write has been handled on the window's thread, not merely until
// the file is written. It is already false when the callback given to the writer runs, so that
// callback may close the window.
bool TMtTagger::saving() const { return writer_->running(); }

void TMtTagger::closeEvent(QCloseEvent* event) {
  // The window goes once the file is whole.
  if (!exiting_ && saving()) {
    // writeEnded calls close() again once the writer has finished, unless the save left changes
    // unsaved.
    closeAfterSave_ = true;
    event->ignore();
    return;
  }
  // exiting_ is tested first, so an exit already decided asks nothing. FormCloseQuery may itself
  // start a save and answer false; the window then closes later through writeEnded.
  if (exiting_ || FormCloseQuery())
    event->accept();
  else
    event->ignore();
}

}  // namespace tagger
