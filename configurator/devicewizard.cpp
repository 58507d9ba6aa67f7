/*
 * Runs a step-by-step setup of camera, microphone, recording line and speaker, ending in a joint
 * test. The constructor builds a stack of pages and connects the buttons, then FormCreate makes
 * the media controls and reads the devices. Each click handler picks the next page, mostly by how
 * many devices of a kind there are, and the choices are written by SaveCamera, SaveMicrophone and
 * SaveSpeaker on the way. Page changes raise show and hide events, which eventFilter turns into
 * timer starts and stops. Two flags send a repeated camera or microphone choice back to the final
 * page. FormClose stops the timers before it frees the controls they may use.
 */
#include "configurator/devicewizard.h"

#include "configurator/audiomixer.h"
#include "configurator/configtexts.h"
#include "configurator/devicehelpers.h"
#include "configurator/hub.h"
#include "configurator/look.h"
#include "configurator/mainwindow.h"
#include "configurator/media/filereader.h"
#include "configurator/media/mediareceiver.h"
#include "configurator/media/mediasender.h"
#include "configurator/mediafactory.h"
#include "configurator/picture.h"
#include "foundation/error.h"
#include "platform/codepage.h"
#include "platform/profile.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSlider>
#include <QStackedWidget>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>
#include <variant>
#include <vector>

using namespace configurator;

// A caption of the text table; HTML labels join two texts.
struct Twizard::Caption {
  // Borrowed: the widget belongs to its page, and captions_ merely points at it so that FormShow
  // can set its text again in another language.
  QWidget* widget;
  int id;
  // Negative means there is no second text; captionText then uses the first one alone.
  int second = -1;
};

// One line of a page: a caption of the text table, or a control the wizard
// fills in (a device or line name, a list of the others, a choice).
struct Twizard::PageRow {
  // A row of fixed text. `into` keeps its first alternative, std::monostate, which addPage takes
  // as the order to make a wrapped label.
  PageRow(const char* name, int id) : name(name), id(id) {}
  // A row whose control the wizard must reach later. The address of the wizard's member pointer is
  // kept, and its type selects the variant alternative and so the kind of control addPage makes.
  // Passing a pointer of another control type does not compile.
  template <class Control>
  PageRow(const char* name, Control*& control) : name(name), into(&control) {}

  const char* name;
  int id = -1;
  // Where to store the control made for this row. A new alternative here needs its own branch in
  // addPage, whose last branch takes whatever is left to be a combo box.
  std::variant<std::monostate, QLabel**, QListWidget**, QComboBox**> into;
};

// A button of the page's bottom row: a text of the table, or `design` as it stands.
struct Twizard::PageButton {
  const char* name;
  // Bound to the wizard's member, which is still unset when the table is written; addPage assigns
  // the new button through it. Code that reads the member must therefore run after the page is
  // built.
  QPushButton*& into;
  int id;
  // When set, it wins over `id`, and the button is left out of the captions, so it reads the same
  // in each language.
  const char* design = nullptr;
};

// A page of a title, a section, rows from the top and buttons at the bottom.
struct Twizard::PageRows {
  const char* name;
  // Also a reference to a member: addPage stores the new page here, and the timers and page moves
  // use that member afterwards.
  QWidget*& page;
  const char* titleName;
  int titleId;
  const char* sectionName;
  int sectionId;
  std::vector<PageRow> rows;
  std::vector<PageButton> buttons;
};

namespace {

// Text table numbers for button captions that recur on many pages.
constexpr int kYes = 14, kNo = 15, kGo = 57, kTest = 21;
// The pages' top at the window's first size, and the last row of the
// background picture's name plate in the picture's own pixels.
constexpr int kPagesTop = 92, kNamePlateBottom = 52;
const QColor kBlue(0x15, 0x5B, 0xA0);

// Joins the two texts with nothing between them: 347 with 348 gives the text of 347 directly
// followed by that of 348. A negative `second` adds nothing.
QString captionText(int id, int second, int language) {
  QString text = ConfigText(id, language);
  if (second >= 0) text += ConfigText(second, language);
  return text;
}

// The pointer is taken by reference so that the member itself becomes null. A second call then
// deletes null, which does nothing, and that lets both FormClose and the destructor free the same
// controls. Deleting a child widget also takes it off its parent, so the parent will not delete it
// again.
template <typename Control>
void freeControl(Control*& control) {
  delete control;
  control = nullptr;
}

// Handles labels and push buttons; another kind of widget is passed over without a word, so a new
// kind of caption needs a branch here.
void setCaption(QWidget* widget, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(text);
  else if (auto* button = qobject_cast<QPushButton*>(widget)) button->setText(text);
}

// A crossed-out camera: the final page shows it when there is no camera.
QPixmap noCameraPicture() {
  QPixmap picture(96, 72);
  // A new pixmap has undefined pixels, so it must be cleared before anything is drawn on it.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x9A, 0xA6, 0xB2), 4));
  p.drawRoundedRect(QRectF(8, 18, 56, 40), 6, 6);
  p.drawPolygon(QPolygonF({QPointF(64, 32), QPointF(86, 20), QPointF(86, 56), QPointF(64, 44)}));
  p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 5));
  p.drawLine(QPointF(6, 66), QPointF(90, 8));
  return picture;
}

// What the machine lacks, on the lines under text 360: the table has no
// words for it. Columns: English, Italian, Spanish, French.
constexpr const char* kNoAudioInput[] = {
    "No audio input device (microphone) was found in the system.",
    "Nel sistema non \xE8 stato trovato alcun dispositivo di ingresso audio (microfono).",
    "No se ha encontrado ning\xFAn dispositivo de entrada de audio (micr\xF3" "fono) en el sistema.",
    "Aucun p\xE9riph\xE9rique d'entr\xE9" "e audio (microphone) n'a \xE9t\xE9 trouv\xE9 sur le syst\xE8me."};
// Must keep the same four columns as the list above, since one index serves both. Accented letters
// are hex escapes, and such an escape swallows any hex digits that follow it; where the next
// letter is one of a to f the literal has to be split, as in the list above.
constexpr const char* kNoAudioOutput[] = {
    "No audio output device (speakers) was found in the system.",
    "Nel sistema non \xE8 stato trovato alcun dispositivo di uscita audio (altoparlanti).",
    "No se ha encontrado ning\xFAn dispositivo de salida de audio (altavoces) en el sistema.",
    "Aucun p\xE9riph\xE9rique de sortie audio (haut-parleurs) n'a \xE9t\xE9 trouv\xE9 sur le syst\xE8me."};

// Gives one line for each kind of device that is missing: two lines when both are, and an empty
// string when neither is.
QString missingAudioDevices(bool noInput, bool noOutput, int language) {
  // A language outside 0 to 3 falls back to English. For example 2 picks the Spanish column, while
  // 7 or -1 picks column 0, so the arrays are not read past their ends.
  const std::size_t column = language >= 0 && language < 4 ? static_cast<std::size_t>(language) : 0;
  QStringList lines;
  if (noInput) lines << platform::fromCodePage(kNoAudioInput[column]);
  if (noOutput) lines << platform::fromCodePage(kNoAudioOutput[column]);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

// Builds one page from the top: its title and section, then its rows.
class Twizard::PageBuilder {
 public:
  // The layout is made with the page as its parent, so the page owns it and the builder can be a
  // local object that goes away once the page is filled. Widgets appear from top to bottom in the
  // order of the add calls.
  PageBuilder(Twizard& wizard, QWidget* page) : w_(wizard), page_(page), layout_(new QVBoxLayout(page)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
  }

  // Puts the title on the left, where it takes the spare width, and the grey section name at the
  // right edge. Without a section name the title stands alone.
  void header(const char* titleName, int titleId, const char* sectionName = nullptr, int sectionId = -1) {
    auto* row = new QHBoxLayout;
    QLabel* title = label(titleName, titleId);
    QFont font = title->font();
    font.setBold(true);
    // The title is a quarter larger than the normal font: 8 points become 10.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    title->setFont(font);
    setColour(title, kBlue);
    row->addWidget(title, 1);
    if (sectionName) {
      QLabel* section = label(sectionName, sectionId);
      QFont bold = section->font();
      bold.setBold(true);
      section->setFont(bold);
      setColour(section, QColor(0x60, 0x6E, 0x7C));
      section->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      row->addWidget(section);
    }
    layout_->addLayout(row);
    layout_->addSpacing(4);
  }

  QLabel* text(const char* name, int id, int second = -1) {
    QLabel* l = label(name, id, second);
    l->setWordWrap(true);
    return l;
  }
  QLabel* html(const char* name, int id, int second = -1) {
    QLabel* l = text(name, id, second);
    // Set outright, so that Qt does not have to guess from the text whether it holds markup.
    l->setTextFormat(Qt::RichText);
    return l;
  }
  // A device or line name the wizard fills in.
  QLabel* value(const char* name) {
    // Made without label(), and so not entered in captions_. Otherwise FormShow would replace the
    // device name with a text of the table.
    auto* l = new QLabel(page_);
    l->setObjectName(QLatin1String(name));
    QFont font = l->font();
    font.setBold(true);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("QLabel { background: #F3F8FE; border: 1px solid #7F9DB9; padding: 2px 6px; }"));
    // Measured while the label is still empty, so the box keeps at least this height whether or
    // not a name has been filled in.
    l->setMinimumHeight(l->sizeHint().height());
    return l;
  }
  QListWidget* list(const char* name, int rows = 3) {
    auto* box = new QListWidget(page_);
    box->setObjectName(QLatin1String(name));
    // The list is there to be read: it takes neither a selection nor the keyboard focus. The
    // choice itself is made in a combo box on another page.
    box->setSelectionMode(QAbstractItemView::NoSelection);
    box->setFocusPolicy(Qt::NoFocus);
    // Height for `rows` lines of text and 8 pixels for the frame: with a font 13 pixels high,
    // three rows give 47. Further entries scroll.
    box->setFixedHeight(box->fontMetrics().height() * rows + 8);
    return box;
  }
  QComboBox* combo(const char* name) {
    auto* c = new QComboBox(page_);
    c->setObjectName(QLatin1String(name));
    // The width follows the 30 characters set below instead of the longest entry, so a long device
    // name cannot stretch the page.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(30);
    return c;
  }
  // A button with a text of the table, or with `design` as it stands.
  QPushButton* button(const char* name, int id, const char* design = nullptr) {
    // Starts in language 0 like the other captions; FormShow sets the language in use when the
    // wizard is shown.
    auto* b = new QPushButton(design ? QString::fromUtf8(design) : ConfigText(id, 0), page_);
    b->setObjectName(QLatin1String(name));
    styleConfiguratorButton(b);
    b->setMinimumWidth(72);
    // Buttons with a fixed design such as >> stay out of this list, because FormShow would
    // overwrite them with a table text.
    if (!design) w_.captions_.push_back({b, id});
    return b;
  }

  void add(QWidget* widget) { layout_->addWidget(widget); }
  void add(QLayout* layout) { layout_->addLayout(layout); }
  void stretch() { layout_->addStretch(1); }
  // Buttons at the bottom right.
  void buttons(const std::vector<QPushButton*>& list) {
    // The stretch takes all spare height above the row and so pushes it to the bottom. Call this
    // after the other rows, or they end up below the buttons.
    layout_->addStretch(1);
    layout_->addLayout(buttonRow(list));
  }
  static QHBoxLayout* buttonRow(const std::vector<QPushButton*>& list) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* b : list) row->addWidget(b);
    return row;
  }
  // A choice: its explanation, then the button that takes it.
  QHBoxLayout* choice(QLabel* explanation, QPushButton* button) {
    auto* row = new QHBoxLayout;
    row->addWidget(explanation, 1);
    row->addWidget(button, 0, Qt::AlignVCenter);
    layout_->addLayout(row);
    return row;
  }
  // The body of a test page: on the left what to do with the test button,
  // notes under it, and at the bottom the question with YES and NO, which
  // wait for the test; the caller adds what stands on the right.
  QHBoxLayout* testRow(const PageRow& intro, const PageButton& test, const std::vector<PageRow>& notes,
                       const PageRow& question, const PageButton& yes, const PageButton& no) {
    auto* left = new QVBoxLayout;
    left->addWidget(text(intro.name, intro.id));
    // The assignment goes through the reference in PageButton, so the wizard's member is set by
    // the time the caller goes on.
    left->addWidget(test.into = button(test.name, test.id), 0, Qt::AlignLeft);
    for (const PageRow& note : notes) left->addWidget(text(note.name, note.id));
    left->addStretch(1);
    left->addWidget(text(question.name, question.id));
    left->addLayout(buttonRow({yes.into = button(yes.name, yes.id), no.into = button(no.name, no.id)}));
    // The click handlers for YES and NO switch both off again when they leave the page, so a later
    // visit also begins without an answer to give.
    yes.into->setEnabled(false);
    no.into->setEnabled(false);
    // Returned without being placed in the page. The caller first appends the right-hand side and
    // then has to pass the row to add(), or the left-hand side is not laid out either.
    auto* row = new QHBoxLayout;
    row->addLayout(left, 1);
    return row;
  }
  // An upright level meter from 0 to `maximum`.
  QProgressBar* meter(const char* name, int maximum) {
    auto* bar = new QProgressBar(page_);
    bar->setObjectName(QLatin1String(name));
    bar->setOrientation(Qt::Vertical);
    // The caller gives the top of the scale, as the two meters differ: 65535 on the microphone
    // page and 32768 on the final page.
    bar->setRange(0, maximum);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedWidth(22);
    return bar;
  }
  // An upright volume slider over the mixer's range.
  QSlider* slider(const char* name) {
    auto* bar = new QSlider(Qt::Vertical, page_);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(0, 65536);
    // One page step is a sixteenth of the range, since 65536 / 4096 is 16.
    bar->setPageStep(4096);
    return bar;
  }
  // The control between its Max caption at the top and its Min at the bottom.
  QGridLayout* gauge(const char* maxName, QWidget* control, const char* minName) {
    // The control fills both rows of the second column, while the captions sit in the first
    // column, one held to the top edge and one to the bottom, so they line up with the ends of the
    // scale.
    auto* grid = new QGridLayout;
    grid->addWidget(text(maxName, 30), 0, 0, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(control, 0, 1, 2, 1, Qt::AlignHCenter);
    grid->addWidget(text(minName, 29), 1, 0, Qt::AlignBottom | Qt::AlignRight);
    return grid;
  }
  QWidget* page() const { return page_; }

 private:
  QLabel* label(const char* name, int id, int second = -1) {
    auto* l = new QLabel(captionText(id, second, 0), page_);
    l->setObjectName(QLatin1String(name));
    // Each label made here is recorded with its text numbers, which is what lets FormShow change
    // the language without knowing the pages. Labels whose text the wizard sets itself must not
    // come through here.
    w_.captions_.push_back({l, id, second});
    return l;
  }
  static void setColour(QWidget* widget, const QColor& colour) {
    // Works on a copy of the palette and sets it back, leaving the other colours as they were.
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
  }

  Twizard& w_;
  QWidget* page_;
  QVBoxLayout* layout_;
};

// The order matters: the pages must exist before connectActions reads the button pointers, and
// FormCreate comes last because it needs the timers, the controls on the pages and the panels that
// hold the media controls.
Twizard::Twizard(Tadvsetup& hub)
    : QDialog(&hub, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint),
      hub_(hub) {
  setObjectName(QStringLiteral("wizard"));
  setWindowTitle(ConfigText(5, 0));
  paintWhite(this);

  // Created first, so that the page stack made later lies above it. It is not put in the layout
  // and can therefore reach behind the pages.
  Image1 = new TImage(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  if (TClient_Configuator* main = Client_Configuator())
    connect(Image1, &TImage::doubleClicked, main, &TClient_Configuator::versioninfo);

  mixer = new TAudioMixer(this);
  mixer->setObjectName(QStringLiteral("mixer"));
  // Sets a timer up but does not start it.
  const auto timer = [this](QTimer*& into, const char* name, int interval) {
    into = new QTimer(this);
    into->setObjectName(QLatin1String(name));
    into->setInterval(interval);
  };
  timer(Timer1, "Timer1", 200);
  timer(Timer2, "Timer2", 200);
  connect(Timer1, &QTimer::timeout, this, &Twizard::Timer1Timer);
  connect(Timer2, &QTimer::timeout, this, &Twizard::Timer2Timer);

  MainWizard_Pages = new QStackedWidget(this);
  MainWizard_Pages->setObjectName(QStringLiteral("MainWizard_Pages"));
  auto* layout = new QVBoxLayout(this);
  // Starting value for the top margin; resizeEvent raises it when the picture's name plate needs
  // more room.
  layout->setContentsMargins(26, kPagesTop, 26, 18);
  layout->addWidget(MainWizard_Pages);
  buildPages();
  connectActions();
  resize(712, 419);

  FormCreate();
}

// FMicReceiver is not among the controls freeMediaControls handles, so it outlives the closing of
// the wizard and is freed here.
Twizard::~Twizard() {
  freeMediaControls();
  freeControl(FMicReceiver);
}

QWidget* Twizard::addPage(const char* name) {
  auto* page = new QWidget(MainWizard_Pages);
  page->setObjectName(QLatin1String(name));
  // The wizard watches its pages from outside through this filter, so plain QWidgets are enough. A
  // page without it would get neither its timer nor its focus.
  page->installEventFilter(this);
  MainWizard_Pages->addWidget(page);
  return page;
}

// Moves on by itself from a page that needs no decision, after seven seconds. The timer runs only
// while the page is shown: leaving it by a click hides the page and stops the timer, so it cannot
// fire later and pull the user off another page.
QTimer* Twizard::pageTimer(const char* name, QWidget* page, std::function<void()> forward) {
  auto* t = new QTimer(this);
  t->setObjectName(QLatin1String(name));
  t->setInterval(7000);
  connect(t, &QTimer::timeout, this, [this, t, forward = std::move(forward)] {
    // QTimer repeats by default. Stopping it before moving on gives one call for each showing,
    // even if `forward` opens a box and events keep running meanwhile.
    t->stop();
    forward();
  });
  onPage(page, [t] { t->start(); }, [t] { t->stop(); });
  return t;
}

// Holds one handler for showing and one for hiding per page. An empty argument leaves the present
// handler alone, but a second one of the same kind replaces the first. The pages with timers and
// the pages with questions are different ones, so neither group overwrites the other.
void Twizard::onPage(QWidget* page, std::function<void()> shown, std::function<void()> hidden) {
  auto& events = pageEvents_[page];
  if (shown) events.first = std::move(shown);
  if (hidden) events.second = std::move(hidden);
}

void Twizard::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The pages start below the picture's name plate, which grows with the
  // window as the picture is drawn to cover it.
  const int top = std::max(kPagesTop, Image1->ScaledY(kNamePlateBottom) + 8);
  // Set only on a real change, to spare a new layout on each resize. With the plate's end scaled
  // to 70 the sum is 78 and the top stays at 92; scaled to 100 it becomes 108.
  if (layout()->contentsMargins().top() != top) layout()->setContentsMargins(26, top, 26, 18);
}

bool Twizard::eventFilter(QObject* watched, QEvent* event) {
  // A page learns it is shown or hidden as the window's pages do: when it
  // becomes the active page of a shown window, when the window shows or hides.
  if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && !event->spontaneous()) {
    // Spontaneous events come from the window system, as when the window is minimised or restored.
    // They are left out above so that restoring the window does not set the page's timer going
    // afresh.
    const auto found = pageEvents_.find(watched);
    if (found != pageEvents_.end()) {
      const auto& handler = event->type() == QEvent::Show ? found->second.first : found->second.second;
      if (handler) guarded(handler);
    }
  }
  // The event is observed, not consumed: the page still gets it.
  return QDialog::eventFilter(watched, event);
}

// Builds a page from its table. The stored references and addresses are filled in as the widgets
// are made, so the wizard's members are valid on return.
void Twizard::addPage(const PageRows& rows) {
  PageBuilder b(*this, rows.page = addPage(rows.name));
  b.header(rows.titleName, rows.titleId, rows.sectionName, rows.sectionId);
  for (const PageRow& row : rows.rows) {
    // The type held in `into` decides at compile time which control is built; a row without a
    // target becomes a fixed text.
    std::visit(
        [&](auto into) {
          using Into = decltype(into);
          if constexpr (std::is_same_v<Into, std::monostate>) b.add(b.text(row.name, row.id));
          else if constexpr (std::is_same_v<Into, QLabel**>) b.add(*into = b.value(row.name));
          else if constexpr (std::is_same_v<Into, QListWidget**>) b.add(*into = b.list(row.name));
          else b.add(*into = b.combo(row.name));
        },
        row.into);
  }
  std::vector<QPushButton*> buttons;
  for (const PageButton& button : rows.buttons)
    buttons.push_back(button.into = b.button(button.name, button.id, button.design));
  b.buttons(buttons);
}

// All pages come first, because pageTimer and onPage take the page pointer by value as their key.
// Called earlier they would register a pointer that is not set yet.
void Twizard::buildPages() {
  addPage({"Welcome_page", Welcome_page, "welcome_lbl", 6, nullptr, -1,
           {{"welcome_lbl1", 7}},
           {{"Welcome_next_btn", Welcome_next_btn, -1, ">>"}}});
  buildVideoPages();
  buildMicPages();
  buildSpeakerPages();
  buildFinalAndCheckPages();
  MainWizard_Pages->setCurrentWidget(Welcome_page);

  // Each timer calls the same handler as the page's >> button, so waiting and clicking lead to the
  // same place.
  MainWizardTimer = pageTimer("MainWizardTimer", Welcome_page, [this] { Welcome_next_btnClick(); });
  VideoDefTimer = pageTimer("VideoDefTimer", default_vid_dev, [this] { default_vid_next_btnClick(); });
  MicDefaultTimer = pageTimer("MicDefaultTimer", Default_Mic_dev, [this] { default_Mic_next_btnClick(); });
  SpkDefTimer = pageTimer("SpkDefTimer", default_spk_dev, [this] { default_spk_next_btnClick(); });
  DefMicLineTimer = pageTimer("DefMicLineTimer", mic_line_only, [this] { mic_line_next_btnClick(); });
  // A page that asks a question offers its YES first.
  const std::pair<QWidget*, QPushButton**> questions[] = {
      {Video_Devices, &Video_dev_Y_btn},   {test_video, &testCam_yes},         {mic_devices, &audiodev_Y_btn},
      {test_mic, &Mic_test_yes},           {speaker_devices, &speakerdev_Y_btn}, {micline, &micLine_Y_btn},
  };
  // `yes` is the address of the wizard's member and is copied into the handler, so it stays valid
  // after the local table is gone.
  for (const auto& [page, yes] : questions) onPage(page, [yes] { (*yes)->setFocus(Qt::OtherFocusReason); });
}

// The plain pages are given as tables. Those with a test panel, or with an explanation beside each
// button, are put together by hand with the builder.
void Twizard::buildVideoPages() {
  addPage({"Video_Devices", Video_Devices, "video_lbl1", 10, "lbl_video_1", 330,
           {{"video_lbl2", 11},
            {"current_video_dev", current_video_dev},
            {"video_lbl3", 12},
            {"VideoDevList", VideoDevList},
            {"video_lbl4", 13}},
           {{"Video_dev_Y_btn", Video_dev_Y_btn, kYes},
            {"Video_dev_N_btn", Video_dev_N_btn, kNo},
            {"Video_dev_Skip_btn", Video_dev_Skip_btn, -1, "Skip"}}});
  addPage({"default_vid_dev", default_vid_dev, "default_vid_lbl1", 10, "lbl_video_2", 330,
           {{"default_vid_lbl2", 16}, {"default_video_dev", default_video_dev}},
           {{"default_vid_next_btn", default_vid_next_btn, -1, ">>"}}});
  addPage({"change_video_dev", change_video_dev, "change_vid_lbl1", 10, "lbl_video_3", 330,
           {{"change_vid_lbl2", 19}, {"select_video_device", select_video_device}},
           {{"videodev_prev", videodev_prev, -1, "<<"}, {"videodev_next", videodev_next, -1, ">>"}}});
  {
    PageBuilder b(*this, test_video = addPage("test_video"));
    b.header("test_vid_lbl1", 10, "lbl_video_4", 330);
    QHBoxLayout* row = b.testRow({"test_vid_lbl2", 22}, {"video_test", video_test, kTest}, {}, {"test_vid_lbl3", 23},
                                 {"testCam_yes", testCam_yes, kYes}, {"testCam_no", testCam_no, kNo});
    Test_camera_panel = new QWidget(b.page());
    Test_camera_panel->setObjectName(QStringLiteral("Test_camera_panel"));
    Test_camera_panel->setFixedSize(264, 216);
    // createMediaControls adds the camera control to this layout, so it must exist before
    // FormCreate runs. The layout makes the preview fill the panel.
    auto* panelLayout = new QVBoxLayout(Test_camera_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(Test_camera_panel, 0, Qt::AlignTop);
    b.add(row);
  }
  {
    // Reached from the welcome page when no camera is found. The user can go on to the microphone
    // or close the wizard.
    PageBuilder b(*this, no_video_device = addPage("no_video_device"));
    b.header("no_vid_lbl1", 10, "lbl_video_5", 330);
    b.add(b.text("no_vid_lbl2", 53));
    b.add(b.text("no_vid_lbl3", 54));
    b.choice(b.html("no_vid_lbl4", 346), Go_on_vid_btn = b.button("Go_on_vid_btn", kGo));
    b.choice(b.html("no_vid_lbl5", 347, 348), Close_vid_btn = b.button("Close_vid_btn", kGo));
    b.stretch();
  }
  {
    // Reached by answering NO to the camera test when there is no second camera to try. It offers
    // to repeat the test, to go on without it, or to close.
    PageBuilder b(*this, check_video = addPage("check_video"));
    b.header("check_vid_lbl1", 10, "lbl_video_6", 330);
    b.add(b.text("Label61", 68));
    b.add(b.text("check_vid_lbl2", 54));
    b.choice(b.text("check_vid_lbl3", 58), check_vid_repeatbtn = b.button("check_vid_repeatbtn", kGo));
    b.choice(b.html("check_vid_lbl4", 346), check_vid_Goonbtn = b.button("check_vid_Goonbtn", kGo));
    b.choice(b.html("check_vid_lbl5", 347, 348), CheckVid_closebtn = b.button("CheckVid_closebtn", kGo));
    b.stretch();
  }
}

// Device and line are separate choices: first the microphone, then the recording line on it, then
// the test. Both have a page for a single entry and a pair of pages for several.
void Twizard::buildMicPages() {
  addPage({"mic_devices", mic_devices, "Mic_lbl1", 24, "lbl_audioin_1", 331,
           {{"Mic_lbl2", 25},
            {"current_Mic_dev", current_Mic_dev},
            {"Mic_lbl3", 216},
            {"MicDevicesList", MicDevicesList},
            {"Mic_lbl4", 13}},
           {{"audiodev_Y_btn", audiodev_Y_btn, kYes}, {"Audiodev_N_btn", Audiodev_N_btn, kNo}}});
  addPage({"Default_Mic_dev", Default_Mic_dev, "default_mic_lbl1", 24, "lbl_audioin_2", 331,
           {{"default_mic_lbl2", 26}, {"default_mic_device", default_mic_device}},
           {{"default_Mic_next_btn", default_Mic_next_btn, -1, ">>"}}});
  addPage({"chnage_mic_dev", chnage_mic_dev, "change_mic_lbl1", 24, "lbl_audioin_3", 331,
           {{"change_mic_lbl2", 27}, {"select_Mic_dev", select_Mic_dev}},
           {{"select_auddev_prv", select_auddev_prv, -1, "<<"}, {"select_audiodev_next", select_audiodev_next, -1, ">>"}}});
  {
    PageBuilder b(*this, test_mic = addPage("test_mic"));
    b.header("test_mic_lbl1", 24, "lbl_audioin_4", 331);
    QHBoxLayout* row = b.testRow({"test_mic_lbl2", 28}, {"mic_test", mic_test, kTest},
                                 {{"test_mic_lbl5", 31}, {"test_mic_lbl6", 32}}, {"test_mic_lbl8", 34},
                                 {"Mic_test_yes", Mic_test_yes, kYes}, {"mic_test_no", mic_test_no, kNo});
    // The meter and the slider, each between its Max and Min.
    auto* gauges = new QGridLayout;
    // The grid has the headings in row 0 and the gauges over rows 1 and 2; column 0 holds the Max
    // and Min captions, column 1 the meter and column 2 the slider.
    ProgressBar1 = b.meter("ProgressBar1", 65535);
    TrackBar1 = b.slider("TrackBar1");
    QLabel* level = b.text("lbl_l", 9);
    QLabel* adjust = b.text("test_mic_lbl10", 239);
    for (QLabel* l : {level, adjust}) l->setAlignment(Qt::AlignHCenter);
    gauges->addWidget(level, 0, 0, 1, 2);
    gauges->addWidget(b.text("test_mic_lbl4", 30), 1, 0, Qt::AlignTop | Qt::AlignRight);
    gauges->addWidget(ProgressBar1, 1, 1, 2, 1, Qt::AlignHCenter);
    gauges->addWidget(b.text("test_mic_lbl3", 29), 2, 0, Qt::AlignBottom | Qt::AlignRight);
    gauges->addWidget(adjust, 0, 2, 1, 1);
    gauges->addWidget(TrackBar1, 1, 2, 2, 1, Qt::AlignHCenter);
    // Equal stretch on both rows that the gauges span keeps Max at their top and Min at their
    // bottom.
    gauges->setRowStretch(1, 1);
    gauges->setRowStretch(2, 1);
    gauges->setHorizontalSpacing(10);
    row->addLayout(gauges);
    // Parent for the microphone receiver. It is a single pixel in size because there is nothing to
    // see in it.
    test_audio_panel = new QWidget(b.page());
    test_audio_panel->setObjectName(QStringLiteral("test_audio_panel"));
    test_audio_panel->setFixedSize(1, 1);
    row->addWidget(test_audio_panel, 0, Qt::AlignBottom);
    b.add(row);
  }
  addPage({"micline", micline, "Mic_line_lbl1", 215, "lbl_audioin_5", 331,
           {{"Mic_line_lbl2", 60},
            {"mic_line", mic_line},
            {"Mic_line_lbl3", 218},
            {"MicLineList", MicLineList},
            {"Mic_line_lbl4", 13}},
           {{"micLine_Y_btn", micLine_Y_btn, kYes}, {"micLine_N_btn", micLine_N_btn, kNo}}});
  addPage({"change_micline", change_micline, "change_micline_lbl1", 215, "lbl_audioin_6", 331,
           {{"change_micline_lbl2", 61}, {"select_mic_line", select_mic_line}},
           {{"micLine_prv_btn", micLine_prv_btn, -1, "<<"}, {"MicLine_Next_btn", MicLine_Next_btn, -1, ">>"}}});
  {
    PageBuilder b(*this, Check_Mic_dev = addPage("Check_Mic_dev"));
    b.header("check_mic_lbl1", 24, "lbl_audioin_7", 331);
    b.add(b.text("check_mic_lbl2", 62));
    b.add(b.text("check_mic_lbl3", 54));
    b.choice(b.text("check_mic_lbl6", 58), check_MicDev_Repeat = b.button("check_MicDev_Repeat", kGo));
    b.choice(b.html("check_mic_lbl4", 347, 348), JvXPButton1 = b.button("JvXPButton1", kGo));
    QLabel* goOn = b.html("check_mic_lbl5", 346);
    b.choice(goOn, Check_micline_goon = b.button("Check_micline_goon", kGo));
    // The explanation and its button start hidden, which leaves repeating and closing as the
    // choices in view.
    goOn->hide();
    Check_micline_goon->hide();
    b.stretch();
  }
  addPage({"mic_line_only", mic_line_only, "default_micline_lbl1", 215, "lbl_audioin_8", 331,
           {{"default_micline_lbl2", 66}, {"only_mic_line", only_mic_line}},
           {{"mic_line_next_btn", mic_line_next_btn, -1, ">>"}}});
}

// Same pattern as the microphone pages without the step for the line, so the speaker goes straight
// from the choice to the test.
void Twizard::buildSpeakerPages() {
  addPage({"speaker_devices", speaker_devices, "spk_lbl1", 35, "lbl_audiout_1", 332,
           {{"spk_lbl2", 36},
            {"current_spk_dev", current_spk_dev},
            {"spk_lbl3", 12},
            {"SpeakerDevList", SpeakerDevList},
            {"spk_lbl6", 13}},
           {{"speakerdev_Y_btn", speakerdev_Y_btn, kYes}, {"speakerdev_N_btn", speakerdev_N_btn, kNo}}});
  addPage({"default_spk_dev", default_spk_dev, "default_spk_lbl1", 35, "lbl_audiout_2", 332,
           {{"default_spk_lbl2", 37}, {"default_spk_device", default_spk_device}},
           {{"default_spk_next_btn", default_spk_next_btn, -1, ">>"}}});
  addPage({"change_spk_dev", change_spk_dev, "change_spk_lbl1", 35, "lbl_audiout_3", 332,
           {{"change_spk_lbl2", 38}, {"select_spk_dev", select_spk_dev}},
           {{"select_sek_prv", select_sek_prv, -1, "<<"}, {"select_spk_next", select_spk_next, -1, ">>"}}});
  {
    PageBuilder b(*this, test_speaker = addPage("test_speaker"));
    b.header("test_spk_lbl1", 35, "lbl_audiout_4", 332);
    QHBoxLayout* row = b.testRow({"test_spk_lbl2", 41}, {"spk_Test_btn", spk_Test_btn, kTest},
                                 {{"test_spk_lbl3", 39}, {"test_spk_lb4", 40}}, {"test_spk_lb6", 43},
                                 {"spk_test_yes", spk_test_yes, kYes}, {"spk_test_no", spk_test_no, kNo});
    row->addLayout(b.gauge("Label35", TrackBar2 = b.slider("TrackBar2"), "Label34"));
    // Parent for the file reader, again one pixel in size as it has no picture to show.
    test_speaker_panel = new QWidget(b.page());
    test_speaker_panel->setObjectName(QStringLiteral("test_speaker_panel"));
    test_speaker_panel->setFixedSize(1, 1);
    row->addWidget(test_speaker_panel, 0, Qt::AlignBottom);
    b.add(row);
  }
  {
    PageBuilder b(*this, check_spk_dev = addPage("check_spk_dev"));
    b.header("check_spk_lbl1", 35, "lbl_audiout_5", 332);
    b.add(b.text("check_spk_lbl2", 64));
    b.add(b.text("check_spk_lbl3", 54));
    b.choice(b.text("check_spk_lbl5", 58), check_spkdev_repeat = b.button("check_spkdev_repeat", kGo));
    b.choice(b.html("check_spk_lbl4", 347, 348), JvXPButton2 = b.button("JvXPButton2", kGo));
    QLabel* goOn = b.html("check_spk_lbl6", 346);
    b.choice(goOn, check_spkdev_goon = b.button("check_spkdev_goon", kGo));
    goOn->hide();
    check_spkdev_goon->hide();
    b.stretch();
  }
}

// The only page with the camera preview and a level meter together. Its two change buttons lead
// back to the camera or microphone choice, from where a YES returns here.
void Twizard::buildFinalAndCheckPages() {
  PageBuilder b(*this, final_test = addPage("final_test"));
  b.header("final_test_lbl1", 44, "lbl_gen_1", 333);
  auto* row = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(b.text("final_test_lbl2", 45));
  left->addWidget(final_click1 = b.button("final_click1", kTest), 0, Qt::AlignLeft);
  left->addStretch(1);
  // Like the builder's choice(), but it adds the line to the left column instead of to the page,
  // leaving the right side free for the preview and the meter.
  const auto choice = [&](QLabel* explanation, QPushButton* button) {
    auto* line = new QHBoxLayout;
    line->addWidget(explanation, 1);
    line->addWidget(button);
    left->addLayout(line);
  };
  choice(b.text("final_test_lbl7", 49), final_video = b.button("final_video", 48));
  choice(b.text("final_test_lbl8", 50), final_Micaudio = b.button("final_Micaudio", 48));
  left->addLayout(PageBuilder::buttonRow({Finish_btn = b.button("Finish_btn", 52)}));
  row->addLayout(left, 1);
  test_video_final = new QWidget(b.page());
  test_video_final->setObjectName(QStringLiteral("test_video_final"));
  test_video_final->setFixedSize(240, 196);
  auto* preview = new QVBoxLayout(test_video_final);
  preview->setContentsMargins(0, 0, 0, 0);
  Image24 = new QLabel(test_video_final);
  Image24->setObjectName(QStringLiteral("Image24"));
  Image24->setPixmap(noCameraPicture());
  Image24->setAlignment(Qt::AlignCenter);
  Image24->setStyleSheet(QStringLiteral("QLabel { background: #F2F2F2; border: 1px solid #C5CED8; }"));
  preview->addWidget(Image24);
  // Shown by Welcome_next_btnClick once it finds no camera.
  Image24->hide();
  row->addWidget(test_video_final, 0, Qt::AlignTop);
  row->addLayout(b.gauge("final_test_lbl4", ProgressBar3 = b.meter("ProgressBar3", 32768), "final_test_lbl3"));
  b.add(row);
  // The handlers that go back to change a device also switch these three off again.
  for (QPushButton* button : {final_video, final_Micaudio, Finish_btn}) button->setEnabled(false);
}

void Twizard::connectActions() {
  // One handler can serve several buttons: four of them close the wizard through
  // CheckVid_closebtnClick, and two go on without a camera through Go_on_vid_btnClick.
  const std::pair<QPushButton*, void (Twizard::*)()> actions[] = {
      {Welcome_next_btn, &Twizard::Welcome_next_btnClick},
      {Video_dev_Y_btn, &Twizard::Video_dev_Y_btnClick},
      {Video_dev_N_btn, &Twizard::Video_dev_N_btnClick},
      {Video_dev_Skip_btn, &Twizard::Video_dev_Skip_btnClick},
      {default_vid_next_btn, &Twizard::default_vid_next_btnClick},
      {videodev_prev, &Twizard::videodev_prevClick},
      {videodev_next, &Twizard::videodev_nextClick},
      {video_test, &Twizard::video_test_Click},
      {testCam_yes, &Twizard::testCam_yesClick},
      {testCam_no, &Twizard::testCam_noClick},
      {Go_on_vid_btn, &Twizard::Go_on_vid_btnClick},
      {check_vid_Goonbtn, &Twizard::Go_on_vid_btnClick},
      {check_vid_repeatbtn, &Twizard::check_vid_repeatbtnClick},
      {Close_vid_btn, &Twizard::CheckVid_closebtnClick},
      {CheckVid_closebtn, &Twizard::CheckVid_closebtnClick},
      {JvXPButton1, &Twizard::CheckVid_closebtnClick},
      {JvXPButton2, &Twizard::CheckVid_closebtnClick},
      {audiodev_Y_btn, &Twizard::Audiodev_yes_btn_Click},
      {Audiodev_N_btn, &Twizard::audiodev_no_btn_Click},
      {default_Mic_next_btn, &Twizard::default_Mic_next_btnClick},
      {select_auddev_prv, &Twizard::select_auddev_prvClick},
      {select_audiodev_next, &Twizard::select_audiodev_nextClick},
      {micLine_Y_btn, &Twizard::micLine_Y_btnClick},
      {micLine_N_btn, &Twizard::micLine_N_btnClick},
      {mic_line_next_btn, &Twizard::mic_line_next_btnClick},
      {micLine_prv_btn, &Twizard::micLine_prv_btnClick},
      {MicLine_Next_btn, &Twizard::MicLine_Next_btnClick},
      {mic_test, &Twizard::mic_test_Click},
      {Mic_test_yes, &Twizard::Mic_test_yesClick},
      {mic_test_no, &Twizard::mic_test_noClick},
      {check_MicDev_Repeat, &Twizard::check_MicDev_RepeatClick},
      {Check_micline_goon, &Twizard::Check_micline_goonClick},
      {speakerdev_Y_btn, &Twizard::speakerdev_yes_btn_Click},
      {speakerdev_N_btn, &Twizard::speakerdev_no_btn_Click},
      {default_spk_next_btn, &Twizard::default_spk_next_btnClick},
      {select_sek_prv, &Twizard::select_sek_prvClick},
      {select_spk_next, &Twizard::select_spk_nextClick},
      {spk_Test_btn, &Twizard::spk_Test_btnClick},
      {spk_test_yes, &Twizard::spk_test_yesClick},
      {spk_test_no, &Twizard::spk_test_noClick},
      {check_spkdev_repeat, &Twizard::check_spkdev_repeatClick},
      {check_spkdev_goon, &Twizard::check_spkdev_goonClick},
      {final_click1, &Twizard::final_click1Click},
      {final_video, &Twizard::final_videoClick},
      {final_Micaudio, &Twizard::final_MicaudioClick},
      {Finish_btn, &Twizard::Finish_btnClick},
  };
  // `action` is copied into the connection, as the table is local. guarded keeps an exception from
  // leaving the slot, since Qt's event loop does not support exceptions passing through it.
  for (const auto& [button, action] : actions)
    connect(button, &QPushButton::clicked, this, [this, action] { guarded([this, action] { (this->*action)(); }); });
  // Only the user's choices count as changes, as in the lists of the form.
  connect(select_video_device, &QComboBox::activated, this, [this] { guarded([this] { select_video_device_Change(); }); });
  connect(select_Mic_dev, &QComboBox::activated, this, [this] { select_Mic_dev_Change(); });
  connect(select_mic_line, &QComboBox::activated, this, [this] { select_mic_lineChange(); });
  connect(select_spk_dev, &QComboBox::activated, this, [this] { guarded([this] { select_spk_dev_Change(); }); });
  // Unlike activated, valueChanged also fires when the program moves the slider, so the handler
  // runs for such changes as well.
  connect(TrackBar1, &QSlider::valueChanged, this, &Twizard::TrackBar1_Change);
  connect(TrackBar2, &QSlider::valueChanged, this, &Twizard::TrackBar2_Change);
}

// A page move that fails says why and stays on its page.
void Twizard::guarded(const std::function<void()>& action) {
  // Nothing done before the throw is undone. A handler that saves first and calls showPage last,
  // such as videodev_nextClick, therefore stays on its page when saving fails.
  try {
    action();
  } catch (const std::exception& e) {
    ShowDetailsBox(1, QString(), ErrorText(e));
  }
}

// The change hides the old page and shows the new one, and through eventFilter this stops the old
// page's timer and starts the new one's or puts the focus on YES.
void Twizard::showPage(QWidget* page) { MainWizard_Pages->setCurrentWidget(page); }

// --- creation, showing, closing ------------------------------------------------

void Twizard::FormCreate() {
  TClient_Configuator* main = Client_Configuator();
  // Without the main window or its settings no media controls are made. Their pointers are then
  // tested for null by the count functions and by handlers such as Welcome_next_btnClick.
  if (!main || !main->FIniManager) return;
  const QString background = QString::fromStdString(main->ProgramFolder()) + QStringLiteral("Configurator/Generic.bmp");
  // A picture that is not there is passed over quietly; one that is there but cannot be loaded is
  // reported. The wizard goes on in both cases.
  if (QFileInfo(background).isFile()) {
    QString error;
    if (!Image1->LoadPicture(background, error)) ShowDetailsBox(1, QStringLiteral("Error loading resource"), error);
  }
  FLanguage = main->FLanguage;
  FLineNames.clear();
  FBackFromFinalVideo = false;
  MainWizardTimer->stop();
  showPage(Welcome_page);
  FMicChosen = false;
  FSpeakerChosen = false;
  FIniFile = OpenClientSettings();
  try {
    createMediaControls();
    // A missing microphone or speaker ends the setup here with a reason left in the hub: with a
    // microphone but no speakers it holds the output line alone. A missing camera does not count,
    // because the wizard has a page for that case.
    const bool noInput = FAudioSender->AudioDeviceCount() == 0;
    const bool noOutput = FSpeakerReceiver->SpeakerCount() == 0;
    if (noInput || noOutput) {
      hub_.FNoDevices = true;
      hub_.FNoDevicesReason = missingAudioDevices(noInput, noOutput, FLanguage);
      return;
    }
    BuildStartChoices();
  } catch (const std::exception& e) {
    // The flags raised in createMediaControls tell which kind of control failed. Creation ends at
    // the first failure, so one cause is reported. With none of them raised the error came from
    // elsewhere, for example from BuildStartChoices, and its own text is shown.
    const QString notRegistered = ConfigText(298, FLanguage);
    if (FSenderFailed) {
      hub_.FSenderFailed = true;
      ShowBox(1, QStringLiteral("(sender)") + notRegistered);
    } else if (FReaderFailed) {
      hub_.FReaderFailed = true;
      ShowBox(1, QStringLiteral("(Reader)") + notRegistered);
    } else if (FReceiverFailed) {
      hub_.FReceiverFailed = true;
      ShowBox(1, QStringLiteral("(Receiver)") + notRegistered);
    } else {
      hub_.FWizardFailed = true;
      ShowDetailsBox(1, ConfigText(299, FLanguage) + ConfigText(252, FLanguage), ErrorText(e));
    }
  }
}

void Twizard::createMediaControls() {
  // Runs one creation step and, if it throws, notes the kind in `flag` and throws a short code in
  // place of the first error. FormCreate goes by the flag, so the original text is not shown.
  const auto failing = [](bool& flag, const char* code, const auto& create) {
    try {
      return create();
    } catch (const std::exception&) {
      flag = true;
      throw foundation::Error(code);
    }
  };
  FVideoSender = failing(FSenderFailed, "1", [this] { return CreateMediaSender(Test_camera_panel); });
  // Being in the panel's layout, this control is the visible one; the others are moved out of
  // sight.
  Test_camera_panel->layout()->addWidget(FVideoSender);
  FAudioSender = failing(FSenderFailed, "1", [this] { return CreateMediaSender(this); });
  // Placed far above the window: the control exists and has a size, but nothing of it is seen.
  FAudioSender->setGeometry(0, -10000, 352, 288);
  FFileReader = failing(FReaderFailed, "2", [this] { return CreateFileReader(test_speaker_panel); });
  FFileReader->move(0, -10000);
  FSpeakerReceiver = failing(FReceiverFailed, "3", [this] { return CreateMediaReceiver(this); });
  FSpeakerReceiver->move(0, -10000);
  FMicReceiver = failing(FReceiverFailed, "3", [this] { return CreateMediaReceiver(test_audio_panel); });
  FMicReceiver->move(0, -10000);
}

void Twizard::showEvent(QShowEvent* event) {
  // Restoring a minimised window also sends a show event, but a spontaneous one, which needs no
  // new captions.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void Twizard::FormShow() {
  TClient_Configuator* main = Client_Configuator();
  if (!main || !main->FIniManager) return;
  FLanguage = main->FLanguage;
  setWindowTitle(ConfigText(5, FLanguage));
  // Sets the captions from their numbers each time, so a language changed since the last showing
  // takes effect without building the pages again.
  for (const Caption& c : captions_) setCaption(c.widget, captionText(c.id, c.second, FLanguage));
  // Must follow the loop. This button is in captions_ with the plain test text, which the loop has
  // just put back, while during playback it has to read text 351.
  spk_Test_btn->setText(ConfigText(FPlaying ? 351 : kTest, FLanguage));
}

void Twizard::done(int result) {
  // Accepting, rejecting and closing a QDialog all end in done(), so the cleanup belongs here. It
  // runs while the window is still open.
  FormClose();
  QDialog::done(result);
}

void Twizard::FormClose() {
  try {
    // Comes before the timers are stopped because it starts one: with the window still visible,
    // showing the welcome page sets MainWizardTimer going. In the other order the closed wizard
    // would move on after seven seconds.
    showPage(Welcome_page);
    // A closed wizard runs no test and moves no page.
    for (QTimer* t : findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) t->stop();
    // Only after the timers have stopped, so that no tick finds its control gone.
    freeMediaControls();
  } catch (const std::exception& e) {
    ShowDetailsBox(1, QString(), ErrorText(e));
  }
}

void Twizard::freeMediaControls() {
  freeControl(FVideoSender);
  freeControl(FAudioSender);
  freeControl(FSpeakerReceiver);
  freeControl(FFileReader);
}

// --- page moves ------------------------------------------------------------------

int Twizard::videoCount() const { return FVideoSender ? FVideoSender->VideoDeviceCount() : 0; }
// A control that was not made or is already freed counts as no devices, so callers need no null
// test of their own before comparing the number.
int Twizard::audioInputCount() const { return FAudioSender ? FAudioSender->AudioDeviceCount() : 0; }
int Twizard::speakerCount() const { return FSpeakerReceiver ? FSpeakerReceiver->SpeakerCount() : 0; }

// Called by the button and by the timer. No camera leads to the page that says so, one camera to
// the page that merely names it, and two or more to the page that asks which to use.
void Twizard::Welcome_next_btnClick() {
  MainWizardTimer->stop();
  if (!FVideoSender) return;
  const int cameras = videoCount();
  if (cameras <= 0) {
    // The final page is not in view yet; the picture is made ready for when the user gets there.
    Image24->show();
    showPage(no_video_device);
  } else {
    showPage(cameras == 1 ? default_vid_dev : Video_Devices);
  }
}

void Twizard::Video_dev_Y_btnClick() { showPage(test_video); }
void Twizard::Video_dev_N_btnClick() { showPage(change_video_dev); }
void Twizard::Video_dev_Skip_btnClick() { showPage(mic_devices); }
void Twizard::default_vid_next_btnClick() { showPage(test_video); }

void Twizard::videodev_prevClick() {
  // value() gives an empty text when FSavedCam is not a valid position, so without a saved camera
  // the label is blank.
  current_video_dev->setText(FCamNames.value(FSavedCam));
  showPage(Video_Devices);
}

void Twizard::videodev_nextClick() {
  // The combo box reports only choices made by the user. Calling the handler here takes the camera
  // shown even if the list was never touched.
  select_video_device_Change();
  SaveCamera();
  Client_Configuator()->FIniManager->Load();
  ListCameras();
  showPage(test_video);
}

// With one microphone or none there is nothing to ask, so the page that names the first device is
// shown; from two upwards the user is asked.
void Twizard::toMicrophoneSection() {
  if (audioInputCount() < 2) {
    default_mic_device->setText(FAudioSender ? FAudioSender->GetAudioDeviceName(0) : QString());
    showPage(Default_Mic_dev);
  } else {
    showPage(mic_devices);
  }
}

void Twizard::testCam_yesClick() {
  SaveCamera();
  stopCameraTest();
  // Set by final_videoClick when the user came from the final page to change the camera. The way
  // then leads straight back instead of through microphone and speaker again.
  if (FBackFromFinalVideo) showPage(final_test);
  else toMicrophoneSection();
  testCam_yes->setEnabled(false);
  testCam_no->setEnabled(false);
  // Cleared once used, or the next pass through the camera test would skip the rest of the steps.
  // A NO leaves it set, so the return still works after another try.
  FBackFromFinalVideo = false;
}

void Twizard::testCam_noClick() {
  stopCameraTest();
  // With fewer than two cameras no other can be offered, so the page with repeat, go on and close
  // follows; otherwise the user chooses again.
  showPage(videoCount() < 2 ? check_video : Video_Devices);
  if (FVideoSender && videoCount() > 0) default_video_dev->setText(FVideoSender->GetVideoDeviceName(0));
  testCam_yes->setEnabled(false);
  testCam_no->setEnabled(false);
}

void Twizard::Go_on_vid_btnClick() { toMicrophoneSection(); }
void Twizard::check_vid_repeatbtnClick() { showPage(test_video); }
void Twizard::CheckVid_closebtnClick() { close(); }

void Twizard::Audiodev_yes_btn_Click() {
  if (!FAudioSender) return;
  TrackBar1->setEnabled(true);
  showPage(select_mic_line->count() < 2 ? mic_line_only : micline);
  FMicChosen = true;
  SaveMicrophone();
}

void Twizard::audiodev_no_btn_Click() {
  FMicChosen = true;
  showPage(chnage_mic_dev);
}

void Twizard::default_Mic_next_btnClick() {
  // Same rule as for devices: a single line is only named, while several lead to the question.
  if (select_mic_line->count() < 2) {
    only_mic_line->setText(select_mic_line->itemText(0));
    showPage(mic_line_only);
  } else {
    showPage(micline);
  }
  FMicName = TrimBlanks(current_Mic_dev->text());
}

void Twizard::select_auddev_prvClick() { showPage(mic_devices); }

void Twizard::select_audiodev_nextClick() {
  current_Mic_dev->setText(select_Mic_dev->currentText());
  // As with the camera, this takes the entry shown even when the user did not open the list.
  select_Mic_dev_Change();
  TIniManager& store = *Client_Configuator()->FIniManager;
  store.Load();
  // The settings hold text in the code page, so the name is converted before it is stored.
  store.ADVAUDIOCONFIG.MIC1NAME = platform::toCodePage(FMicName);
  ListOtherDevices(FMicDevices, MicDevicesList, 1);
  // The combo box must be refilled before anything below reads it: the label takes a line from it,
  // and its count decides which page follows.
  FillLineCombo();
  ListOtherLines();
  current_Mic_dev->setText(FMicName);
  mic_line->setText(select_mic_line->itemText(storedLinePosition(store.ADVAUDIOCONFIG.MIC1LINE)));
  showPage(select_mic_line->count() < 2 ? mic_line_only : micline);
  FLineIndex = FLineNames.indexOf(select_mic_line->itemText(0));
  SaveMicrophone();
}

void Twizard::micLine_Y_btnClick() {
  // FLineIndex is the place in FLineNames, found by the name on the page, and not a position in
  // the combo box. A name that is not in the list gives -1.
  FLineIndex = FLineNames.indexOf(mic_line->text());
  SaveMicrophone();
  showPage(test_mic);
}

void Twizard::micLine_N_btnClick() { showPage(change_micline); }

// Taking the only line is accepting it: its keys are written as for a line
// chosen from several.
void Twizard::mic_line_next_btnClick() {
  // Also called by DefMicLineTimer, so the line is accepted and saved after seven seconds without
  // a click.
  FLineIndex = FLineNames.indexOf(only_mic_line->text());
  SaveMicrophone();
  showPage(test_mic);
}

void Twizard::micLine_prv_btnClick() { showPage(micline); }

void Twizard::MicLine_Next_btnClick() {
  // Read once at the start, so the index saved and the name shown on the page come from the same
  // entry.
  const QString chosen = select_mic_line->currentText();
  FLineIndex = FLineNames.indexOf(chosen);
  SaveMicrophone();
  mic_line->setText(chosen);
  Client_Configuator()->FIniManager->Load();
  ListOtherLines();
  // Goes by the position in the combo box, unlike FLineIndex above.
  FMicConnection = lineConnection(select_mic_line->currentIndex());
  showPage(test_mic);
}

void Twizard::toSpeakerSection() {
  if (speakerCount() < 2) {
    default_spk_device->setText(select_spk_dev->itemText(0));
    // Selects the first speaker, or -1 when the list is empty. A selection made by the program
    // does not send activated, so select_spk_dev_Change does not run here.
    select_spk_dev->setCurrentIndex(select_spk_dev->count() > 0 ? 0 : -1);
    showPage(default_spk_dev);
  } else {
    showPage(speaker_devices);
  }
}

void Twizard::Mic_test_yesClick() {
  if (!FSpeakerReceiver) return;
  stopMicTest();
  // After a change asked for on the final page the speaker steps are skipped. The flag is cleared
  // below for the same reason as the camera's.
  if (FBackFromFinalMic) showPage(final_test);
  else toSpeakerSection();
  Mic_test_yes->setEnabled(false);
  mic_test_no->setEnabled(false);
  FBackFromFinalMic = false;
}

void Twizard::mic_test_noClick() {
  if (!FAudioSender && !FMicReceiver) return;
  stopMicTest();
  // A single microphone leaves nothing else to pick, so the page with advice and a repeat button
  // follows.
  showPage(audioInputCount() < 2 ? Check_Mic_dev : mic_devices);
  Mic_test_yes->setEnabled(false);
  mic_test_no->setEnabled(false);
}

void Twizard::check_MicDev_RepeatClick() { showPage(test_mic); }
void Twizard::Check_micline_goonClick() { toSpeakerSection(); }

void Twizard::speakerdev_yes_btn_Click() {
  FSpeakerChosen = true;
  // The volume written is the speaker's own, as for a speaker chosen.
  PrepareSpeakerVolume();
  SaveSpeaker();
  showPage(test_speaker);
}

void Twizard::speakerdev_no_btn_Click() {
  FSpeakerChosen = true;
  showPage(change_spk_dev);
}

void Twizard::default_spk_next_btnClick() {
  // Before SaveSpeaker, as in speakerdev_yes_btn_Click, so that the volume saved is this
  // speaker's.
  PrepareSpeakerVolume();
  showPage(test_speaker);
  SaveSpeaker();
}

void Twizard::select_sek_prvClick() { showPage(speaker_devices); }

void Twizard::select_spk_nextClick() {
  // The speaker shown in the list is the one taken, changed or not.
  FSpkName = select_spk_dev->currentText();
  // Each entry can carry a mixer number as its data; an entry without one, or an empty list, gives
  // -1.
  FSpkMixerId = select_spk_dev->currentData().isValid() ? select_spk_dev->currentData().toInt() : -1;
  PrepareSpeakerVolume();
  SaveSpeaker();
  Client_Configuator()->FIniManager->Load();
  ListOtherDevices(FSpkDevices, SpeakerDevList, 3);
  current_spk_dev->setText(select_spk_dev->currentText());
  showPage(test_speaker);
}

void Twizard::spk_test_yesClick() {
  stopSpeakerTest();
  showPage(final_test);
  spk_test_yes->setEnabled(false);
  spk_test_no->setEnabled(false);
}

void Twizard::spk_test_noClick() {
  if (!FSpeakerReceiver) return;
  FPlaying = true;
  spk_Test_btnClick();
  // Follows the same rule as the other two tests: the advice page for a single speaker, the
  // question again for several.
  if (speakerCount() < 2) {
    default_spk_device->setText(FSpeakerReceiver->GetSpeakerName(0));
    showPage(check_spk_dev);
  } else {
    showPage(speaker_devices);
  }
  spk_test_yes->setEnabled(false);
  spk_test_no->setEnabled(false);
}

void Twizard::check_spkdev_repeatClick() { showPage(test_speaker); }
void Twizard::check_spkdev_goonClick() { showPage(final_test); }

void Twizard::final_videoClick() {
  // The final test is ended before leaving, as the page that follows leads to a test of its own.
  stopFinalTest();
  FBackFromFinalVideo = true;
  // With << switched off, the change page can be left only forwards, through the camera test,
  // whose YES leads back here.
  for (QPushButton* b : {videodev_prev, final_video, final_Micaudio, Finish_btn}) b->setEnabled(false);
  showPage(change_video_dev);
}

void Twizard::final_MicaudioClick() {
  stopFinalTest();
  FBackFromFinalMic = true;
  for (QPushButton* b : {final_video, final_Micaudio, Finish_btn}) b->setEnabled(false);
  showPage(chnage_mic_dev);
  // Same as << on the camera page: the way out is forwards, through line and microphone test, back
  // to the final page.
  select_auddev_prv->setEnabled(false);
}

void Twizard::Finish_btnClick() {
  // The list is typed with the common base class because the three pointers have different types.
  // They are stopped before close(), which ends in done() and frees them.
  for (TXJQ_MediaControl* control : std::initializer_list<TXJQ_MediaControl*>{FVideoSender, FAudioSender, FSpeakerReceiver})
    if (control) control->Stop();
  close();
}
