/*
 * Runs the audio dialog for two sound cards, each with a speaker, a microphone, a recording line
 * and their levels, and stores the choices in the client settings. The constructor builds both
 * halves; FormCreate then loads the stored values into FSaved, fills the lists and selects the
 * saved devices through the same handlers that serve the user. The cards share one mixer object
 * with one current device, so the handlers select their device before they touch a level. Bars act
 * on the mixer at once, while names, lines and destinations collect in the cards until
 * as_apply_btnClick saves them.
 */
#include "configurator/audioconfig.h"

#include "configurator/audiomixer.h"
#include "configurator/configtexts.h"
#include "configurator/devicehelpers.h"
#include "configurator/devicepage.h"
#include "configurator/look.h"
#include "configurator/mainwindow.h"
#include "configurator/media/filereader.h"
#include "configurator/media/mediareceiver.h"
#include "configurator/media/mediasender.h"
#include "configurator/mediafactory.h"
#include "configurator/picture.h"
#include "foundation/systemhelpers.h"
#include "platform/codepage.h"
#include "platform/profile.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

using namespace configurator;

namespace {

constexpr const char* kAudio = "ADVAUDIOCONFIG";
constexpr int kCollapsedWidth = 480;

// Stored names and mixer names are code-page bytes; they have to pass through here before they are
// compared with list text. SaveSettings converts the other way.
QString text(const std::string& bytes) { return platform::fromCodePage(bytes); }

// Empty when nothing is selected, and also for a selected entry with blank text; the code below
// takes an empty result to mean that the card has no such device.
QString shows(const QComboBox* list) { return list->currentIndex() >= 0 ? list->currentText() : QString(); }

}  // namespace

Taudioconfig::Taudioconfig(TConfig& page)
    : QDialog(&page, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("audioconfig"));
  setWindowTitle(ConfigText(231, 0));
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xD8, 0xE2, 0xEF));  // colour 15721688
  setPalette(p);
  setAutoFillBackground(true);

  Image3 = new TImage(this);
  Image3->setObjectName(QStringLiteral("Image3"));
  if (TClient_Configuator* main = Client_Configuator())
    connect(Image3, &TImage::doubleClicked, main, &TClient_Configuator::versioninfo);
  mixer = new TAudioMixer(this);
  mixer->setObjectName(QStringLiteral("mixer"));

  // A negative id gives the fixed word OK and keeps the button out of captions_, so FormShow does
  // not translate it.
  const auto button = [this](QWidget* parent, const char* name, int id) {
    auto* b = new QPushButton(id >= 0 ? ConfigText(id, 0) : QStringLiteral("OK"), parent);
    b->setObjectName(QLatin1String(name));
    styleConfiguratorButton(b);
    if (id >= 0) captions_.push_back({b, id});
    return b;
  };

  auto* halves = new QHBoxLayout;
  halves->setSpacing(18);
  QWidget* half1 = buildHalf(1, this);
  half2_ = buildHalf(2, this);
  halves->addWidget(half1, 1);
  halves->addWidget(half2_, 1);

  inf = new QLabel(this);
  inf->setObjectName(QStringLiteral("inf"));
  inf->setWordWrap(true);
  QPalette red = inf->palette();
  red.setColor(QPalette::WindowText, QColor(0xC0, 0x20, 0x20));
  inf->setPalette(red);
  QFont bold = inf->font();
  bold.setBold(true);
  inf->setFont(bold);
  inf->hide();

  note_label = new QLabel(ConfigText(123, 0), this);
  note_label->setObjectName(QStringLiteral("note_label"));
  note_label->setWordWrap(true);
  captions_.push_back({note_label, 123});
  Ext = button(this, "Ext", 232);
  JvXPButton1 = button(this, "JvXPButton1", 67);
  JvXPButton1->hide();
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(note_label, 1);
  bottom->addWidget(JvXPButton1);
  // Folded or not, the button keeps its size at the right edge.
  bottom->addWidget(Ext, 0, Qt::AlignRight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->addLayout(halves, 1);
  layout->addWidget(inf);
  layout->addLayout(bottom);

  // The OK, Cancel and Apply of each half, right under it.
  const auto addButtons = [&](QWidget* half, QPushButton*& ok, const char* okName, QPushButton*& cancel,
                              const char* cancelName, QPushButton*& apply, const char* applyName) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok = button(half, okName, -1));
    row->addWidget(cancel = button(half, cancelName, 158));
    row->addWidget(apply = button(half, applyName, 157));
    static_cast<QVBoxLayout*>(half->layout())->addLayout(row);
  };
  addButtons(half1, as_ok_btn, "as_ok_btn", as_can_btn, "as_can_btn", as_apply_btn, "as_apply_btn");
  addButtons(half2_, as_ok_ext_btn, "as_ok_ext_btn", as_can_ext_btn, "as_can_ext_btn", as_apply_ext_btn,
             "as_apply_ext_btn");

  connect(Ext, &QPushButton::clicked, this, &Taudioconfig::ExtClick);
  // The right half's OK and Cancel save and fold it away; they do not close.
  connect(as_ok_ext_btn, &QPushButton::clicked, this, &Taudioconfig::ExtClick);
  connect(as_can_ext_btn, &QPushButton::clicked, this, &Taudioconfig::ExtClick);
  for (QPushButton* apply : {as_apply_btn, as_apply_ext_btn, JvXPButton1})
    connect(apply, &QPushButton::clicked, this, &Taudioconfig::as_apply_btnClick);
  connect(as_ok_btn, &QPushButton::clicked, this, [this] {
    as_apply_btnClick();
    close();
  });
  connect(as_can_btn, &QPushButton::clicked, this, &QDialog::close);

  // Last, because it fills lists, selects entries and folds the second half, and so needs every
  // widget above to exist.
  FormCreate(page);
}

// Deleted by hand so that they go before the dialog's remaining child widgets, which Qt removes
// later. Qt takes a deleted widget off its parent's list, so none is deleted twice. After a failed
// creation the senders and receivers are null, which delete ignores.
Taudioconfig::~Taudioconfig() {
  for (Card& c : cards_) {
    delete c.sender;
    delete c.receiver;
  }
  delete FFileReader;
}

// Builds one half and stores its widgets in card(n), where n is 1 or 2. Each helper takes the
// object names for both halves and uses the one that fits, so the same code lays out both. The
// signal handlers capture n by value, which is how one method serves both cards.
QWidget* Taudioconfig::buildHalf(int n, QWidget* parent) {
  Card& c = card(n);
  const bool first = n == 1;
  auto* half = new QWidget(parent);
  half->setObjectName(QStringLiteral("audio_device_%1").arg(n));
  const auto name = [first](const char* one, const char* two) { return QLatin1String(first ? one : two); };
  const auto label = [&](const char* one, const char* two, int id) {
    auto* l = new QLabel(ConfigText(id, 0), half);
    l->setObjectName(name(one, two));
    l->setWordWrap(true);
    captions_.push_back({l, id});
    return l;
  };
  const auto combo = [&](const char* one, const char* two) {
    auto* list = new QComboBox(half);
    list->setObjectName(name(one, two));
    // Sizes the box for 16 characters instead of its longest entry, so a long device name does not
    // widen the dialog.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(16);
    return list;
  };
  const auto slider = [&](const char* one, const char* two) {
    auto* bar = new QSlider(Qt::Vertical, half);
    bar->setObjectName(name(one, two));
    bar->setRange(0, 65536);
    bar->setPageStep(4096);
    bar->setMinimumHeight(110);
    return bar;
  };
  const auto button = [&](const char* one, const char* two, int id) {
    auto* b = new QPushButton(ConfigText(id, 0), half);
    b->setObjectName(name(one, two));
    styleConfiguratorButton(b);
    captions_.push_back({b, id});
    return b;
  };

  QLabel* caption = label("Crad1Caption", "Crad2Caption", first ? 233 : 241);
  QFont font = caption->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.2);
  caption->setFont(font);
  QPalette blue = caption->palette();
  blue.setColor(QPalette::WindowText, QColor(0x15, 0x5B, 0xA0));
  caption->setPalette(blue);

  // Speaker column.
  auto* out = new QVBoxLayout;
  QLabel* outTitle = label("test_spk_lbl1", "Label1", 234);
  QFont heading = outTitle->font();
  heading.setBold(true);
  outTitle->setFont(heading);
  out->addWidget(outTitle);
  out->addWidget(label("lbl_play", "lbl_play2", 41));
  out->addWidget(c.speakers = combo("MiX", "MIX2"));
  auto* volumeRow = new QHBoxLayout;
  auto* volumeColumn = new QVBoxLayout;
  volumeColumn->addWidget(label("Label15", "Label16", 236), 0, Qt::AlignHCenter);
  volumeColumn->addWidget(c.volume = slider("TrackBar1", "TrackBar3"), 1, Qt::AlignHCenter);
  volumeRow->addLayout(volumeColumn);
  volumeRow->addStretch(1);
  out->addLayout(volumeRow, 1);
  out->addWidget(c.speakerTest = button("spk_Test_btn", "Spk_test_btn1", 21), 0, Qt::AlignLeft);

  // Microphone column.
  auto* in = new QVBoxLayout;
  QLabel* inTitle = label("test_mic_lbl1", "Label8", 235);
  inTitle->setFont(heading);
  in->addWidget(inTitle);
  in->addWidget(c.mics = combo("MiX1", "MIX3"));
  in->addWidget(label("Label17", "Label18", 238));
  in->addWidget(c.lines = combo("AudioOut", "AudioOut1"));
  c.lines->setEnabled(false);
  auto* gauges = new QGridLayout;
  gauges->addWidget(label("lbl_rl", "Label9", 239), 0, 0, Qt::AlignHCenter);
  gauges->addWidget(c.level = slider("TrackBar2", "TrackBar4"), 1, 0, Qt::AlignHCenter);
  gauges->addWidget(label("lbl_l", "Label12", 9), 0, 1, Qt::AlignHCenter);
  c.meter = new QProgressBar(half);
  c.meter->setObjectName(name("SL", "SL1"));
  c.meter->setOrientation(Qt::Vertical);
  c.meter->setRange(0, 32768);
  c.meter->setValue(0);
  c.meter->setTextVisible(false);
  c.meter->setFixedWidth(18);
  gauges->addWidget(c.meter, 1, 1, Qt::AlignHCenter);
  gauges->setRowStretch(1, 1);
  in->addLayout(gauges, 1);
  auto* tests = new QHBoxLayout;
  tests->addWidget(c.micTest = button("TestR", "TestR_", first ? 72 : 21));
  tests->addWidget(c.preview = button("Preview", "Preview_", 240));
  tests->addStretch(1);
  in->addLayout(tests);
  c.preview->setEnabled(false);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(14);
  columns->addLayout(out, 1);
  columns->addLayout(in, 1);
  auto* layout = new QVBoxLayout(half);
  layout->setContentsMargins(10, 8, 10, 8);
  layout->addWidget(caption);
  layout->addLayout(columns, 1);
  // The rule names this widget's id, so the border is not drawn on the children too.
  // WA_StyledBackground below makes a plain QWidget paint what the style sheet says.
  half->setStyleSheet(QStringLiteral("#audio_device_%1 { border: 1px solid #7F9DB9; border-radius: 4px; }").arg(n));
  half->setAttribute(Qt::WA_StyledBackground);

  c.timer = new QTimer(this);
  c.timer->setObjectName(first ? QStringLiteral("Timer1") : QStringLiteral("Timer2"));
  c.timer->setInterval(200);
  connect(c.timer, &QTimer::timeout, this, [this, n] { meterTimer(n); });
  // QComboBox::activated comes only from the user. Code that selects an entry with setCurrentIndex
  // therefore has to call the handler itself, as FormCreate does.
  connect(c.speakers, &QComboBox::activated, this, [this, n] { MiXChange(n); });
  connect(c.mics, &QComboBox::activated, this, [this, n] { MiX1Change(n); });
  connect(c.lines, &QComboBox::activated, this, [this, n] { lineChosen(n); });
  // By contrast, valueChanged also comes when code moves a bar, unless its signals are blocked.
  // The ranges were set before this connection, so setting them calls no handler.
  connect(c.volume, &QSlider::valueChanged, this, [this, n] { speakerVolumeChange(n); });
  connect(c.level, &QSlider::valueChanged, this, [this, n] { micLevelChange(n); });
  connect(c.speakerTest, &QPushButton::clicked, this, [this, n] { speakerTestClick(n); });
  connect(c.micTest, &QPushButton::clicked, this, [this, n] { TESTRClick(n); });
  connect(c.preview, &QPushButton::clicked, this, [this, n] { PreviewClick(n); });
  return half;
}

// --- creation ----------------------------------------------------------------------

void Taudioconfig::FormCreate(TConfig& page) {
  TClient_Configuator* main = Client_Configuator();
  if (main) {
    const QString background = QString::fromStdString(main->ProgramFolder()) + QStringLiteral("Configurator/AC.jpg");
    if (QFileInfo(background).isFile()) {
      QString error;
      if (!Image3->LoadPicture(background, error)) ShowDetailsBox(1, QStringLiteral("Error loading resource"), error);
    }
  }
  try {
    FOSVersion = GetOS();
    // While FVolumesReady is false, speakerVolumeChange writes no level to the mixer, so bars that
    // move during set-up leave the real levels alone. MiXChange sets it as soon as a speaker is
    // chosen.
    FVolumesReady = FLineChosen = FMediaFailed = false;
    if (main) FLanguage = main->FLanguage;
    Ext->setText(ConfigText(232, FLanguage));
    setExpanded(false);
    try {
      createMediaControls();
    } catch (const std::exception& e) {
      // The dialog goes on without the media controls so that devices can still be chosen; the
      // page learns of it through FAudioFailed. What was created before the error is deleted and
      // set to null, so that no card is left with only a sender and the destructor meets no stale
      // pointer.
      FMediaFailed = true;
      page.FAudioFailed = true;
      for (Card& c : cards_) {
        delete c.sender;
        delete c.receiver;
        c.sender = nullptr;
        c.receiver = nullptr;
      }
      ShowDetailsBox(1, ConfigText(272, FLanguage), ErrorText(e));
    }
    for (Card& c : cards_) {
      c.speakers->clear();
      c.mics->clear();
    }
    readSavedValues();
    FMicDevices = ListMixerDevices(*mixer, true);
    FSpkDevices = ListMixerDevices(*mixer, false);
    FillDeviceList(*card(1).speakers, FSpkDevices, false);
    FillDeviceList(*card(2).speakers, FSpkDevices, false);
    FillDeviceList(*card(1).mics, FMicDevices, false);
    // Entries are blanked, not erased, so the others keep the positions they have in FMicDevices.
    FMic2Devices = FMicDevices;
    for (QString& entry : FMic2Devices)
      if (card(1).mics->count() > 0 && entry == card(1).mics->itemText(0)) entry.clear();
    FillDeviceList(*card(2).mics, FMic2Devices, false);

    try {
      for (int n : {1, 2}) {
        const std::string& saved = n == 1 ? FSaved.SPK1NAME : FSaved.SPK2NAME;
        const int found = card(n).speakers->findText(text(saved), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found >= 0) card(n).speakers->setCurrentIndex(found);
        MiXChange(n);
      }
    } catch (const std::exception&) {
      ShowBox(1, ConfigText(324, FLanguage));
    }
    // MiXChange(2) may have shown the same-speaker warning, but the dialog starts folded and the
    // warning belongs to the expanded window.
    inf->hide();
    try {
      // Card 1 has to come first: its MiX1Change refills microphone 2's list without microphone
      // 1's device, and only then can card 2's saved name be looked up in the list that will stay.
      for (int n : {1, 2}) {
        const std::string& saved = n == 1 ? FSaved.MIC1NAME : FSaved.MIC2NAME;
        const int found = card(n).mics->findText(text(saved), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found < 0) continue;
        card(n).mics->setCurrentIndex(found);
        MiX1Change(n);
      }
      FVolumesReady = true;
    } catch (const std::exception&) {
      ShowBox(1, ConfigText(326, FLanguage));
    }
    // The stored choices stand, found or not.
    card(1).spkName = text(FSaved.SPK1NAME);
    // The handlers above wrote the shown devices into these fields. If a saved speaker is
    // unplugged, its list may show another one; putting the saved names and destinations back
    // means that an apply without a new choice stores the old name again.
    card(2).spkName = text(FSaved.SPK2NAME);
    card(1).micName = text(FSaved.MIC1NAME);
    card(2).micName = text(FSaved.MIC2NAME);
    card(1).micDest = FSaved.MIC1DEST;
    card(2).micDest = FSaved.MIC2DEST;
    card(1).spkDest = FSaved.SPK1DEST;
    card(2).spkDest = FSaved.SPK2DEST;
    for (int n : {1, 2}) enableCard(n);
    // The list holds the destination at position 0, so a line number is one less than its
    // position: a stored 2 selects position 3 and a stored -1 selects 0. If the list has only 3
    // entries, position 3 is outside and nothing is selected.
    card(1).lines->setCurrentIndex(FSaved.MIC1LINE + 1 < card(1).lines->count() ? FSaved.MIC1LINE + 1 : -1);
    card(2).lines->setCurrentIndex(FSaved.MIC2LINE + 1 < card(2).lines->count() ? FSaved.MIC2LINE + 1 : -1);
    AudioOutChange(1);
    // Skipped without a second microphone, because AudioOutChange(2) would switch on the level bar
    // that enableCard has just disabled.
    if (!shows(card(2).mics).isEmpty()) AudioOutChange(2);
  } catch (const std::exception& e) {
    ShowDetailsBox(1, ConfigText(299, FLanguage) + ConfigText(252, FLanguage), ErrorText(e));
  }
}

void Taudioconfig::createMediaControls() {
  const auto park = [](QWidget* control) {
    control->setGeometry(0, -10000, 352, 288);
    return control;
  };
  // Each pointer is stored before the next control is created, so if one creation throws,
  // FormCreate finds the earlier ones in cards_ and can delete them.
  for (Card& c : cards_) park(c.sender = CreateMediaSender(this));
  for (Card& c : cards_) park(c.receiver = CreateMediaReceiver(this));
  park(FFileReader = CreateFileReader(this));
}

void Taudioconfig::readSavedValues() {
  if (!OpenClientSettings()->fileExists()) return;
  try {
    FIniFile = OpenClientSettings();
    const TClient_Configuator* main = Client_Configuator();
    // The field is passed as its own default, so a missing key leaves the value as it is.
    const auto name = [this](const char* key, std::string& field) { field = FIniFile->readString(kAudio, key, field); };
    const auto number = [this](const char* key, int& field) { field = FIniFile->readInteger(kAudio, key, field); };
    // A volume the store holds outside the mixer's range starts at 0.
    const auto volume = [&](const char* key, int& field, int stored, QSlider* bar) {
      // The argument stored comes from the settings already loaded and only decides which way to
      // go: 70000 gives 0 and puts the bar at 0, while 40000 lets the key be read from the file.
      // In the second case the bar is not moved here.
      if (stored < 0 || stored > 65535) {
        field = 0;
        ShowLevel(*bar, 0);
      } else {
        number(key, field);
      }
    };
    name("MIC1NAME", FSaved.MIC1NAME);
    name("MIC2NAME", FSaved.MIC2NAME);
    name("SPK1NAME", FSaved.SPK1NAME);
    name("SPK2NAME", FSaved.SPK2NAME);
    number("MIC1LINE", FSaved.MIC1LINE);
    number("MIC2LINE", FSaved.MIC2LINE);
    const auto& stored = main->FIniManager->ADVAUDIOCONFIG;
    volume("MIC1VOL", FSaved.MIC1VOL, stored.MIC1VOL, card(1).level);
    volume("MIC2VOL", FSaved.MIC2VOL, stored.MIC2VOL, card(2).level);
    volume("SPK1VOL", FSaved.SPK1VOL, stored.SPK1VOL, card(1).volume);
    volume("SPK2VOL", FSaved.SPK2VOL, stored.SPK2VOL, card(2).volume);
    number("MIC1DEST", FSaved.MIC1DEST);
    number("MIC2DEST", FSaved.MIC2DEST);
    number("SPK1DEST", FSaved.SPK1DEST);
    number("SPK2DEST", FSaved.SPK2DEST);
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(282, FLanguage));
  }
}

void Taudioconfig::enableCard(int n) {
  Card& c = card(n);
  const bool speaker = !shows(c.speakers).isEmpty();
  c.volume->setEnabled(speaker);
  c.speakerTest->setEnabled(speaker);
  const bool mic = !shows(c.mics).isEmpty();
  c.lines->setEnabled(mic);
  c.level->setEnabled(mic);
  c.micTest->setEnabled(mic);
  c.preview->setEnabled(false);
}

void Taudioconfig::showEvent(QShowEvent* event) {
  // The window system sends spontaneous show events, for example when a minimised window comes
  // back; the captions are set only when the program itself shows the dialog.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void Taudioconfig::FormShow() {
  const TClient_Configuator* main = Client_Configuator();
  if (!main) return;
  FLanguage = main->FLanguage;
  setWindowTitle(ConfigText(231, FLanguage));
  for (const auto& [widget, id] : captions_) {
    if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(ConfigText(id, FLanguage));
    else if (auto* button = qobject_cast<QPushButton*>(widget)) button->setText(ConfigText(id, FLanguage));
  }
  // Has to follow the loop, which has just put text 21 on the test buttons: a card that is playing
  // gets text 351 back. The same holds for Ext, whose entry in captions_ is text 232.
  for (const Card& c : cards_) c.speakerTest->setText(ConfigText(c.playing ? 351 : 21, FLanguage));
  Ext->setText(expanded() ? QStringLiteral("<<") : ConfigText(232, FLanguage));
  // The lock keeps the window to card 1.
  Ext->setEnabled(!main->FGuiBlocked);
  note_label->setEnabled(!main->FGuiBlocked);
}

// --- speakers ------------------------------------------------------------------------

int Taudioconfig::mixerIdOf(const QString& name) const {
  // The position in the microphone list serves as the mixer id: the third name gives 2, an unknown
  // one -1. With two equal names the first one wins.
  const auto found = std::find(FMicDevices.begin(), FMicDevices.end(), name);
  return found == FMicDevices.end() ? -1 : static_cast<int>(found - FMicDevices.begin());
}

// Makes the selected speaker the mixer's current device, finds its playback destination and moves
// the bar to the level it has. The destination loop does not stop at a match, so spkDest ends as
// the last one that fits.
void Taudioconfig::MiXChange(int n) {
  Card& c = card(n);
  try {
    const int chosen = c.speakers->currentIndex();
    if (chosen >= 0) {
      c.spkName = c.speakers->currentText();
      FVolumesReady = true;
    }
    if (chosen >= 0 && chosen < mixer->MixerCount()) mixer->SetMixerId(c.speakers->itemData(chosen).toInt());
    if (mixer->MixerCount() <= 0) {
      ShowBox(1, ConfigText(327, FLanguage).trimmed() + QLatin1Char('\n') + ConfigText(328, FLanguage));
    } else if (TMixerDestinations* destinations = mixer->Destinations()) {
      for (int d = 0; d < destinations->Count(); ++d) {
        const TMixerDestination* destination = destinations->Get(d);
        const std::uint32_t target = destination->Data.Target.dwType;
        const bool plays = target == platform::MIXERLINE_TARGETTYPE_WAVEOUT ||
                           (n == 1 && target == platform::MIXERLINE_TARGETTYPE_UNDEFINED);
        if (!plays) continue;
        c.spkDest = d;
        // Un-muted at the levels it has; the bar starts there.
        const LineVolume own = ReadLineVolume(*mixer, d, -1);
        // With -1 on both sides there is no level to write back, so the destination is left alone.
        if (own.left != -1 || own.right != -1) mixer->SetVolume(d, -1, own.left, own.right, 0);
        if (own.read) ShowLevel(*c.volume, own.left);
        // A destination with a level of its own is done. Otherwise the wave-out sources under it
        // are un-muted instead, and the bar follows the last one.
        if (own.read && own.left != -1) continue;
        for (int j = 0; j < destination->Connections.Count(); ++j) {
          if (destination->Connections.Get(j)->Data.dwComponentType != platform::MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT)
            continue;
          const LineVolume source = ReadLineVolume(*mixer, d, j);
          mixer->SetVolume(d, j, source.left, source.right, 0);
          ShowLevel(*c.volume, source.left);
        }
      }
    }
    updateSameSpeakerWarning(n == 2);
    const bool speaker = !shows(c.speakers).isEmpty();
    c.volume->setEnabled(speaker);
    c.speakerTest->setEnabled(speaker);
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(n == 1 ? 261 : 273, FLanguage));
  }
}

// Both speakers on one card: said in the warning line, which only the
// expanded window shows.
void Taudioconfig::updateSameSpeakerWarning(bool show) {
  const QComboBox* one = card(1).speakers;
  const QComboBox* two = card(2).speakers;
  // Equal names alone do not count: two identical cards show the same text at different positions.
  // With no selection both positions are -1, which the first test rules out.
  const bool same = one->currentIndex() >= 0 && one->currentIndex() == two->currentIndex() &&
                    one->currentText() == two->currentText();
  inf->setText(same ? ConfigText(105, FLanguage) : QString());
  if (same && show) inf->show();
}

void Taudioconfig::speakerVolumeChange(int n) {
  Card& c = card(n);
  try {
    const int chosen = c.speakers->currentIndex();
    if (chosen >= 0 && chosen < mixer->MixerCount()) mixer->SetMixerId(c.speakers->itemData(chosen).toInt());
    if (!FVolumesReady) return;
    const int position = c.volume->value();
    mixer->SetVolume(c.spkDest, -1, position, position, 0);
    mixer->SetVolume(c.spkDest, 0, position, position, 0);
  } catch (const std::exception&) {
    ShowBox(1, (n == 1 ? QStringLiteral("trackbar1") : QStringLiteral("Trackbar 3")) + ConfigText(266, FLanguage));
  }
}

// --- microphones -----------------------------------------------------------------------

void Taudioconfig::MiX1Change(int n) {
  Card& c = card(n);
  try {
    c.lines->setEnabled(true);
    c.micTest->setEnabled(true);
    if (n == 2) c.level->setEnabled(true);
    const int chosen = c.mics->currentIndex();
    if (chosen >= 0) c.micName = c.mics->currentText();
    c.lines->clear();
    if (chosen >= 0 && chosen < mixer->MixerCount()) mixer->SetMixerId(c.mics->itemData(chosen).toInt());
    // Every system lists the recording destination, then its sources, so a
    // list position less 1 is the mixer's line number; a destination called
    // "WAVE" is left out with its lines.
    int defaultLine = 0;
    if (mixer->MixerCount() > 0) {
      if (TMixerDestinations* destinations = mixer->Destinations()) {
        for (int d = 0; d < destinations->Count(); ++d) {
          const TMixerDestination* destination = destinations->Get(d);
          if (destination->Data.Target.dwType != platform::MIXERLINE_TARGETTYPE_WAVEIN) continue;
          c.micDest = d;
          if (text(destination->Data.szName).toUpper() == QLatin1String("WAVE")) continue;
          c.lines->addItem(text(destination->Data.szName));
          for (int j = 0; j < destination->Connections.Count(); ++j) {
            const TMixerConnection* line = destination->Connections.Get(j);
            c.lines->addItem(text(line->Data.szName));
            const LineVolume volume = ReadLineVolume(*mixer, d, j);
            // The entry was just added, so count() - 1 is its position. The last microphone source
            // whose volume is not disabled wins; with none, the default stays at position 0, the
            // destination itself.
            if (line->Data.dwComponentType == platform::MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE && !volume.volumeDisabled)
              defaultLine = c.lines->count() - 1;
          }
        }
      }
    }
    const bool mic = !shows(c.mics).isEmpty();
    c.lines->setEnabled(mic);
    c.level->setEnabled(mic);
    c.micTest->setEnabled(mic);
    c.preview->setEnabled(false);
    c.timer->stop();
    c.meter->setValue(0);
    // Adding items to an empty list selects the first one, so the selection is cleared.
    // AudioOutChange then finds no line and returns early, without touching the mixer; the default
    // set after it is shown in the list but is not made the recording source here.
    c.lines->setCurrentIndex(-1);
    AudioOutChange(n);
    c.lines->setCurrentIndex(c.lines->count() > 0 ? defaultLine : -1);

    if (n != 1) return;
    // Microphone 2 is never microphone 1's card.
    Card& two = card(2);
    const QString kept = shows(two.mics);
    FMic2Devices = FMicDevices;
    for (QString& entry : FMic2Devices)
      if (entry == c.micName) entry.clear();
    FillDeviceList(*two.mics, FMic2Devices, false);
    const int again = kept.isEmpty() ? -1 : two.mics->findText(kept, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (again >= 0) {
      two.mics->setCurrentIndex(again);
      return;
    }
    // What microphone 2 no longer shows is not stored for it either.
    two.micName.clear();
    const bool shown = !shows(two.mics).isEmpty();
    two.lines->setEnabled(shown);
    two.level->setEnabled(shown);
    two.micTest->setEnabled(shown);
    two.preview->setEnabled(false);
    two.timer->stop();
    two.meter->setValue(0);
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(261, FLanguage));
  }
}

void Taudioconfig::lineChosen(int n) {
  // AudioOutChange only looks at a preview button that is still on, so switching it off first
  // keeps it off for the new line.
  card(n).preview->setEnabled(false);
  AudioOutChange(n);
}

// The chosen line becomes the recording source, or is un-muted, keeping its
// level; the level bar moves there.
void Taudioconfig::AudioOutChange(int n) {
  Card& c = card(n);
  try {
    // Without a line or a microphone there is nothing to set, but the step still counts as done:
    // SaveSettings writes a line only once FLineChosen is true.
    if (c.lines->currentIndex() < 0 || c.mics->currentIndex() < 0) {
      if (n == 2) c.level->setEnabled(true);
      FLineChosen = true;
      return;
    }
    mixer->SetMixerId(mixerIdOf(c.mics->currentText()));
    const int line = c.lines->currentIndex() - 1;
    const LineVolume volume = ReadLineVolume(*mixer, c.micDest, line);
    const bool usable = !volume.volumeDisabled;
    c.level->setEnabled(usable);
    c.micTest->setEnabled(usable);
    if (n == 2 && c.preview->isEnabled()) c.preview->setEnabled(usable);
    c.timer->stop();
    c.meter->setValue(0);
    // The right level goes to both sides. The last argument is 1 for a line of the select kind,
    // which is made the recording source, and 0 for the others, which are un-muted.
    mixer->SetVolume(c.micDest, line, volume.right, volume.right, volume.isSelect ? 1 : 0);
    // On card 1 a level of 0 or less leaves the bar where it is; card 2's bar follows whatever was
    // read.
    if (n == 2 || volume.left > 0) ShowLevel(*c.level, volume.left);
    FLineChosen = true;
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(262, FLanguage));
  }
}

void Taudioconfig::micLevelChange(int n) {
  Card& c = card(n);
  try {
    // Both cards share the mixer, which may be set to another device by now, so this card's
    // microphone is selected again before the write.
    if (c.mics->currentIndex() >= 0) mixer->SetMixerId(mixerIdOf(c.micName));
    if (c.lines->currentIndex() < 0) return;
    const int line = c.lines->currentIndex() - 1;
    const LineVolume volume = ReadLineVolume(*mixer, c.micDest, line);
    const int position = c.level->value();
    mixer->SetVolume(c.micDest, line, position, position, volume.isSelect ? 1 : 0);
  } catch (const std::exception&) {
    ShowBox(1, (n == 1 ? QStringLiteral("Trackbar 2") : QStringLiteral("Trackbar 4")) + ConfigText(266, FLanguage));
  }
}

// --- expanding, applying, closing ----------------------------------------------------------

bool Taudioconfig::expanded() const { return half2_->isVisibleTo(this); }

// expanded() asks whether half2_ would be visible within the dialog, so setting its visibility is
// what changes the state, even before the dialog is first shown.
void Taudioconfig::setExpanded(bool expand) {
  half2_->setVisible(expand);
  note_label->setVisible(!expand);
  // Makes the layout count the widgets just shown or hidden; without it minimumSizeHint below
  // could still give the size for the previous state.
  layout()->activate();
  const int width = expand ? std::max(934, minimumSizeHint().width())
                           : std::max(kCollapsedWidth, minimumSizeHint().width());
  const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
  const int height = std::max(556, minimumSizeHint().height());
  setFixedSize(width, height);
  if (isVisible()) move(screen.center().x() - width / 2, y());
}

void Taudioconfig::ExtClick() {
  // Both directions apply first, so the second card's choices are stored before its half is
  // hidden.
  as_apply_btnClick();
  try {
    if (!expanded()) {
      setExpanded(true);
      Ext->setText(QStringLiteral("<<"));
      const bool same = TrimBlanks(shows(card(1).speakers)) == TrimBlanks(shows(card(2).speakers)) &&
                        !shows(card(1).speakers).isEmpty();
      inf->setVisible(same);
    } else {
      setExpanded(false);
      Ext->setText(QStringLiteral(">>"));
      inf->hide();
    }
  } catch (const std::exception& e) {
    ShowDetailsBox(1, QStringLiteral("ERROR"), ErrorText(e));
  }
}

bool Taudioconfig::SecondDeviceChosen() const {
  return !shows(cards_[1].speakers).isEmpty() && !shows(cards_[1].mics).isEmpty();
}

void Taudioconfig::as_apply_btnClick() {
  findMicPositions(true);
  SaveSettings();
  stopTests();
}

void Taudioconfig::SaveSettings() {
  // Without a settings file nothing is saved and no message is shown.
  if (!OpenClientSettings()->fileExists()) return;
  try {
    FIniFile = OpenClientSettings();
    platform::ProfileEdit edit(*FIniFile);  // one write with every change
    const auto name = [&edit](const char* key, const QString& value) {
      edit.writeString(kAudio, key, platform::toCodePage(value));
    };
    const auto number = [&edit](const char* key, int value) { edit.writeInteger(kAudio, key, value); };
    const Card& one = card(1);
    const Card& two = card(2);
    name("MIC1NAME", one.micName);
    name("MIC2NAME", two.micName);
    // The reverse of the + 1 in FormCreate: position 3 is stored as 2. If no line is selected, the
    // stored one is left as it is. For card 1 a disabled level bar stores -1, the destination
    // itself; card 2 stores its position either way.
    if (FLineChosen && one.lines->currentIndex() >= 0)
      number("MIC1LINE", one.level->isEnabled() ? one.lines->currentIndex() - 1 : -1);
    if (FLineChosen && two.lines->currentIndex() >= 0) number("MIC2LINE", two.lines->currentIndex() - 1);
    number("MIC1VOL", one.level->value());
    number("MIC2VOL", two.level->value());
    name("SPK1NAME", one.spkName);
    name("SPK2NAME", two.spkName);
    number("SPK1VOL", one.volume->value());
    number("SPK2VOL", two.volume->value());
    number("MIC1DEST", one.micDest);
    number("MIC2DEST", two.micDest);
    number("SPK1DEST", one.spkDest);
    number("SPK2DEST", two.spkDest);
    edit.commit();
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(271, FLanguage));
  }
}

void Taudioconfig::done(int result) {
  // QDialog's accept and reject both end in done, so FormClose is hooked in here rather than in
  // each button; it runs before the base class hides the dialog.
  FormClose();
  QDialog::done(result);
}
