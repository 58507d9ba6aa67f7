/*
 * Builds and runs the device page, where the user picks a camera, previews it, opens the audio
 * window and runs a final test with a level bar. One media sender, FSender, serves both tests:
 * each stops it, sets it up again, prepares and starts it. FormCreate, called last in the
 * constructor, loads the settings, makes the sender and fills the lists; FormShow sets the texts
 * in the current language; FormClose deletes the sender, so handlers that use it test for null. A
 * camera choice waits in FCamIndex and FCamChanged until it is applied, while the HTTP webcam box
 * is written at once.
 */
#include "configurator/devicepage.h"

#include "configurator/audioconfig.h"
#include "configurator/configtexts.h"
#include "configurator/devicehelpers.h"
#include "configurator/look.h"
#include "configurator/mainwindow.h"
#include "configurator/media/mediasender.h"
#include "configurator/mediafactory.h"
#include "configurator/picture.h"
#include "configurator/videosize.h"
#include "foundation/gcc12restrict.h"
#include "foundation/utility.h"
#include "platform/profile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace configurator;

namespace {

// Takes for granted that the main window and its FIniManager exist; FormCreate tests FIniManager
// before the first use.
TIniManager& store() { return *Client_Configuator()->FIniManager; }

// A check box's label: a click on it is a click on the box.
class BoxLabel : public QLabel {
 public:
  BoxLabel(const QString& text, QCheckBox* box, QWidget* parent) : QLabel(text, parent), box_(box) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    // The button must be released inside the label, so dragging off it cancels the click. click()
    // is used rather than setChecked() because it emits clicked(), which the page's handlers are
    // connected to.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint())) box_->click();
  }

 private:
  QCheckBox* box_;
};

// The object name matters: FormShow finds the heading by it to change its text.
QLabel* heading(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.15);
  label->setFont(font);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, QColor(0x15, 0x5B, 0xA0));
  label->setPalette(p);
  return label;
}

}  // namespace

// The texts start in column 0, English, and FormShow later replaces those it lists. The widgets,
// layouts and connections must all be in place before FormCreate runs at the end, since it fills
// and switches them.
TConfig::TConfig(TClient_Configuator& main)
    : QDialog(&main, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Config"));
  setWindowTitle(ConfigText(230, 0));
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xD8, 0xE2, 0xEF));  // colour 15721688
  setPalette(p);
  setAutoFillBackground(true);

  Image4 = new TImage(this);
  Image4->setObjectName(QStringLiteral("Image4"));
  connect(Image4, &TImage::doubleClicked, &main, &TClient_Configuator::versioninfo);

  const auto button = [this](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    styleConfiguratorButton(b);
    return b;
  };
  // Takes the member pointer by reference, so one helper creates all three timers. They share
  // Timer1Timer and tick every 200 ms, five times a second, once started.
  const auto timer = [this](QTimer*& into, const char* name) {
    into = new QTimer(this);
    into->setObjectName(QLatin1String(name));
    into->setInterval(200);
    connect(into, &QTimer::timeout, this, &TConfig::Timer1Timer);
  };
  timer(Timer1, "Timer1");
  timer(Timer2, "Timer2");
  timer(Timer3, "Timer3");

  // The camera: its picture on the left, its choices beside it.
  auto* Shape1 = new QFrame(this);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->setFrameShape(QFrame::StyledPanel);
  auto* frame = new QVBoxLayout(Shape1);
  frame->setContentsMargins(4, 4, 4, 4);
  Panel1 = new QFrame(Shape1);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  static_cast<QFrame*>(Panel1)->setFrameShape(QFrame::Panel);
  static_cast<QFrame*>(Panel1)->setFrameShadow(QFrame::Sunken);
  Panel1->setFixedSize(348, 297);
  // Holds nothing until FormCreate adds the sender's picture to it.
  auto* panel = new QVBoxLayout(Panel1);
  panel->setContentsMargins(2, 2, 2, 2);
  frame->addWidget(Panel1);

  CamDev = new QComboBox(this);
  CamDev->setObjectName(QStringLiteral("CamDev"));
  ModeList = new QComboBox(this);
  ModeList->setObjectName(QStringLiteral("ModeList"));
  for (QComboBox* list : {CamDev, ModeList}) {
    // The width follows the 18 characters set below rather than the longest entry, so a long
    // camera name does not widen the page.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(18);
  }
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox2 = new QCheckBox(this);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  all_res = new BoxLabel(ConfigText(226, 0), CheckBox1, this);
  all_res->setObjectName(QStringLiteral("all_res"));
  Label3 = new BoxLabel(QStringLiteral("HTTP webcam"), CheckBox2, this);
  Label3->setObjectName(QStringLiteral("Label3"));
  ConfigCamera = button("ConfigCamera", ConfigText(18, 0));
  CameraTest = button("CameraTest", ConfigText(72, 0));
  configureAudio = button("configureAudio", ConfigText(18, 0));
  localrun = button("localrun", ConfigText(227, 0));
  localrun1 = button("localrun1", ConfigText(229, 0));
  ds_ok_btn = button("ds_ok_btn", QStringLiteral("OK"));
  ds_can_btn = button("ds_can_btn", ConfigText(158, 0));
  ds_apply_btn = button("ds_apply_btn", ConfigText(157, 0));
  // The two final tests open up step by step: localrun after a camera test or the audio window,
  // localrun1 only after the audio window and only when a second device was chosen there. The
  // apply button is enabled by the audio window as well.
  localrun->setEnabled(false);
  localrun1->setEnabled(false);
  ds_apply_btn->setEnabled(false);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setOrientation(Qt::Vertical);
  // QProgressBar ignores a value outside its range, so a level above 32768 or below 0 leaves the
  // bar as it was.
  ProgressBar1->setRange(0, 32768);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setFixedWidth(20);

  // The lambda is called on the spot, so `label` is the finished QLabel, named "Label2" for
  // FormShow, and not a function.
  auto* label = [this](const char* name, int id) {
    auto* l = new QLabel(ConfigText(id, 0), this);
    l->setObjectName(QLatin1String(name));
    return l;
  }("Label2", 225);
  auto* choices = new QVBoxLayout;
  choices->addWidget(CamDev);
  choices->addSpacing(6);
  choices->addWidget(label);
  choices->addWidget(ModeList);
  const auto checkRow = [&](QCheckBox* box, QLabel* caption) {
    auto* row = new QHBoxLayout;
    row->addWidget(box);
    row->addWidget(caption, 1);
    choices->addLayout(row);
  };
  checkRow(CheckBox1, all_res);
  checkRow(CheckBox2, Label3);
  choices->addSpacing(6);
  auto* cameraButtons = new QHBoxLayout;
  cameraButtons->addWidget(ConfigCamera);
  cameraButtons->addWidget(CameraTest);
  cameraButtons->addStretch(1);
  choices->addLayout(cameraButtons);
  choices->addStretch(1);
  auto* video = new QHBoxLayout;
  video->addWidget(Shape1, 0, Qt::AlignTop);
  video->addLayout(choices, 1);
  auto* left = new QVBoxLayout;
  left->addWidget(heading(ConfigText(10, 0), "video_lbl1", this));
  left->addLayout(video, 1);

  // The audio window and the final test.
  auto* right = new QVBoxLayout;
  right->addWidget(heading(ConfigText(228, 0), "spk_lbl1", this));
  right->addWidget(configureAudio, 0, Qt::AlignLeft);
  right->addSpacing(14);
  right->addWidget(heading(ConfigText(47, 0), "Label1", this));
  auto* final = new QHBoxLayout;
  auto* runs = new QVBoxLayout;
  runs->addWidget(localrun);
  runs->addWidget(localrun1);
  runs->addStretch(1);
  final->addLayout(runs, 1);
  auto* meter = new QGridLayout;
  auto* maxLabel = new QLabel(ConfigText(30, 0), this);
  maxLabel->setObjectName(QStringLiteral("final_test_lbl5"));
  auto* minLabel = new QLabel(ConfigText(29, 0), this);
  minLabel->setObjectName(QStringLiteral("final_test_lbl6"));
  meter->addWidget(maxLabel, 0, 0, Qt::AlignTop | Qt::AlignRight);
  // The bar spans both rows, which puts the maximum label beside its top and the minimum label
  // beside its foot.
  meter->addWidget(ProgressBar1, 0, 1, 2, 1);
  meter->addWidget(minLabel, 1, 0, Qt::AlignBottom | Qt::AlignRight);
  final->addLayout(meter);
  right->addLayout(final, 1);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(24);
  columns->addLayout(left, 3);
  columns->addLayout(right, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {ds_ok_btn, ds_can_btn, ds_apply_btn}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 14, 18, 14);
  layout->addLayout(columns, 1);
  layout->addLayout(buttons);
  resize(898, 487);

  // activated() comes only from a choice by the user, so filling the list or setting its index in
  // code does not run CamDevChange and mark the camera as changed.
  connect(CamDev, &QComboBox::activated, this, &TConfig::CamDevChange);
  connect(ConfigCamera, &QPushButton::clicked, this, &TConfig::ConfigCameraClick);
  connect(CheckBox1, &QCheckBox::clicked, this, &TConfig::CheckBox1Click);
  // clicked() is not emitted by setChecked(), so FormCreate can show the stored value without
  // writing it back to the file.
  connect(CheckBox2, &QCheckBox::clicked, this, &TConfig::CheckBox2Click);
  connect(CameraTest, &QPushButton::clicked, this, &TConfig::CameraTestClick);
  connect(configureAudio, &QPushButton::clicked, this, &TConfig::ConfigureClick);
  connect(localrun, &QPushButton::clicked, this, [this] { localrunClick(false); });
  connect(localrun1, &QPushButton::clicked, this, [this] { localrunClick(true); });
  connect(ds_apply_btn, &QPushButton::clicked, this, &TConfig::ds_apply_btnClick);
  // Applying has to come first: closing leads through done() to FormClose, which clears
  // FCamChanged, and the camera would then not be written.
  connect(ds_ok_btn, &QPushButton::clicked, this, [this] {
    ds_apply_btnClick();
    close();
  });
  connect(ds_can_btn, &QPushButton::clicked, this, &QDialog::close);

  FormCreate(main);
}

// After FormClose the pointer is null and the delete does nothing. A sender that is still there
// leaves its parent as it is deleted, so the panel does not delete it a second time.
TConfig::~TConfig() { delete FSender; }

QString TConfig::httpWebcam() const { return CheckBox2->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); }

// Failures have three grades. Without the settings file the page works but writes nothing; without
// a sender it says so and stops filling itself; any other std::exception that gets this far marks
// both the page and the main window's FConfigFailed.
void TConfig::FormCreate(TClient_Configuator& main) {
  FLanguage = main.FLanguage;
  const QString background = QString::fromStdString(main.ProgramFolder()) + QStringLiteral("Configurator/configuration.jpg");
  if (QFileInfo(background).isFile()) {
    QString error;
    if (!Image4->LoadPicture(background, error)) ShowDetailsBox(1, QStringLiteral("Error loading resource"), error);
  }
  try {
    // Set from the start, so the first apply writes the camera in use even if the user never
    // touched the list, for example after a stored index was replaced by 0.
    FCamChanged = true;
    if (!main.FIniManager) throw std::runtime_error("no settings store");
    store().Load();
    try {
      FIniFile = OpenClientSettings();
      // Dropping the object when there is no file makes the null pointer the sign for "do not
      // write", which CheckBox2Click and ds_apply_btnClick test.
      if (!FIniFile->fileExists()) {
        FIniFile.reset();
        ShowBox(1, ConfigText(300, FLanguage));
      }
    } catch (const std::exception& e) {
      ShowDetailsBox(3, ConfigText(301, FLanguage), ErrorText(e));
    }
    CheckBox2->setChecked(UT_int2bool(store().VIDEOCONFIG.HTTP_WEBCAM));
    try {
      FSender = CreateMediaSender(Panel1);
    } catch (const std::exception&) {
      FSenderFailed = true;
      ShowBox(1, QStringLiteral("(sender)") + ConfigText(298, FLanguage));
      return;
    }
    Panel1->layout()->addWidget(FSender);
    // Has to come before the cameras are counted and listed below, so that the sender knows the
    // stored choice by then.
    FSender->SetParameter(QStringLiteral("use_http_webcam"), httpWebcam());
    ConfigCamera->setEnabled(true);
    CameraTest->setEnabled(true);
    // Caught on its own, so trouble with the sizes does not cost the camera list.
    try {
      fillSizes(false);
    } catch (const std::exception& e) {
      ShowDetailsBox(3, ConfigText(299, FLanguage), ErrorText(e));
    }
    FillCameraList();
    int cam = 0;
    // A reference into the settings store: replacing an unreadable value by "0" changes the
    // store's own field, not just a local copy.
    std::string& stored = store().VIDEOCONFIG.CAM;
    // `cam` is set to 0 again on failure because ReadNumber can leave the leading digits behind:
    // "3x" is refused but has already stored 3.
    if (!ReadNumber(stored, cam)) {
      GCC12_STRING_REPLACE_BEGIN
      stored = "0";
      GCC12_STRING_REPLACE_END
      cam = 0;
    }
    const int cameras = FSender->VideoDeviceCount();
    if (cameras <= 0) {
      // No camera: apply would write this -1.
      FCamIndex = -1;
    } else if (!stored.empty()) {
      // A stored index beyond the cameras present falls back to the first. With two cameras a
      // stored 1 stays 1, and a stored 3 becomes 0.
      FCamIndex = cameras > cam ? cam : 0;
      CamDev->setCurrentIndex(FCamIndex);
    }
    // Covers both an absent camera and a list that FillCameraList left empty because the first
    // device has no name.
    if (CamDev->currentText().isEmpty()) {
      ConfigCamera->setEnabled(false);
      CameraTest->setEnabled(false);
    }
  } catch (const std::exception&) {
    FCreateFailed = true;
    main.FConfigFailed = true;
    ShowBox(1, ConfigText(297, FLanguage));
  }
}

// Rows are added in index order because CameraTestClick uses the chosen row as the index into the
// same size table. That holds as long as no size is skipped in the middle. The first row is chosen
// again after each refill.
void TConfig::fillSizes(bool all) {
  ModeList->clear();
  const TVideoSize sizes;
  for (int i = 0; i < TVideoSize::Count; ++i) {
    std::string text;
    if (all ? sizes.GetSizeText(i, text) : sizes.GetRecommendedSizeText(i, text))
      ModeList->addItem(QString::fromStdString(text));
  }
  ModeList->setCurrentIndex(ModeList->count() > 0 ? 0 : -1);
}

// Needs a sender; its callers make sure of one. A row equals the sender's device number, so names
// must not be sorted or left out. Exceptions end here with a box, and the caller goes on with
// whatever the list holds.
void TConfig::FillCameraList() {
  try {
    CamDev->clear();
    const int count = FSender->VideoDeviceCount();
    FCamDevices.clear();
    for (int i = 0; i < count; ++i) FCamDevices << FSender->GetVideoDeviceName(i);
    // An empty first name counts as no camera at all, and the list stays empty.
    if (count > 0 && !FCamDevices[0].isEmpty()) CamDev->addItems(FCamDevices);
    CamDev->setCurrentIndex(CamDev->count() > 0 ? 0 : -1);
    SayWhenNoCamera();
  } catch (const std::exception& e) {
    ShowBox(3, ErrorText(e));
  }
}

void TConfig::showEvent(QShowEvent* event) {
  // A spontaneous show event comes from the window system, as when a minimised window is restored,
  // and needs no new texts.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TConfig::FormShow() {
  const TClient_Configuator* main = Client_Configuator();
  if (!main) return;
  FLanguage = main->FLanguage;
  setWindowTitle(ConfigText(230, FLanguage));
  const std::pair<const char*, int> captions[] = {
      {"video_lbl1", 10},    {"all_res", 226},       {"Label2", 225},          {"ConfigCamera", 18},
      {"configureAudio", 18}, {"CameraTest", 72},    {"spk_lbl1", 228},        {"Label1", 47},
      {"localrun", 227},     {"localrun1", 229},     {"final_test_lbl5", 30},  {"final_test_lbl6", 29},
      {"ds_apply_btn", 157}, {"ds_can_btn", 158},
  };
  // A name that is not found, or a widget that is neither label nor button, is passed over:
  // qobject_cast of a null pointer gives null. The names must therefore match those given in the
  // constructor.
  for (const auto& [name, id] : captions) {
    QWidget* widget = findChild<QWidget*>(QLatin1String(name));
    if (auto* l = qobject_cast<QLabel*>(widget)) l->setText(ConfigText(id, FLanguage));
    else if (auto* b = qobject_cast<QPushButton*>(widget)) b->setText(ConfigText(id, FLanguage));
  }
  // The label is switched together with the box, since it takes clicks on the box's behalf and
  // looks at its own enabled state.
  CheckBox2->setEnabled(!main->FGuiBlocked);
  Label3->setEnabled(!main->FGuiBlocked);
  SayWhenNoCamera();
}

void TConfig::SayWhenNoCamera() {
  // A combo box shows its placeholder only while no row is chosen, so an empty list can carry the
  // message without a row that could be picked.
  CamDev->setPlaceholderText(CamDev->count() == 0 ? ConfigText(53, FLanguage) : QString());
}

// Every camera change is written by the next apply.
void TConfig::CamDevChange() {
  if (CamDev->currentIndex() < 0) return;
  FCamIndex = CamDev->currentIndex();
  FCamChanged = true;
  ConfigCamera->setEnabled(true);
  CameraTest->setEnabled(true);
}

void TConfig::ConfigCameraClick() {
  try {
    // Without a chosen row the earlier index is kept.
    if (CamDev->currentIndex() >= 0) FCamIndex = CamDev->currentIndex();
    if (!FSender) return;
    FSender->VideoDevice = FCamIndex;
    FSender->ConfigureVideoDevice();
  } catch (const std::exception& e) {
    ShowDetailsBox(3, ConfigText(272, FLanguage), ErrorText(e));
  }
}

void TConfig::CheckBox1Click() {
  const bool all = CheckBox1->isChecked();
  try {
    fillSizes(all);
  } catch (const std::exception& e) {
    ShowBox(all ? 1 : 3, ErrorText(e));
  }
}

void TConfig::CheckBox2Click() {
  if (!FSender) return;
  try {
    if (FIniFile) {
      // Written at once, unlike the camera, so cancelling the page does not take it back. Both
      // tests hand the box's state to the sender again before they prepare it.
      FIniFile->writeInteger("VIDEOCONFIG", "HTTP_WEBCAM", CheckBox2->isChecked() ? 1 : 0);
      FSender->SetParameter(QStringLiteral("use_http_webcam"), httpWebcam());
    }
    if (FSender->VideoDeviceCount() <= 0) {
      ConfigCamera->setEnabled(false);
      CameraTest->setEnabled(false);
    } else {
      FillCameraList();
      // The list has just been read anew, so an index from the old one may mean another device.
      // The choice starts over at the first camera and is marked for the next apply.
      FCamIndex = 0;
      FCamChanged = true;
      ConfigCamera->setEnabled(true);
      CameraTest->setEnabled(true);
    }
  } catch (const std::exception& e) {
    ShowDetailsBox(3, ConfigText(301, FLanguage), ErrorText(e));
  }
}

void TConfig::CameraTestClick() {
  if (!FSender) return;
  const QString failed = ConfigText(272, FLanguage);
  try {
    // A running preview is stopped before its values change, so a test can be repeated with
    // another camera or size.
    FSender->Stop();
    FSender->CameraFPS = 20;
    FSender->SetParameter(QStringLiteral("use_http_webcam"), httpWebcam());
    SetCameraAddressing(*FSender);
    for (int s = 0; s < 4; ++s) FSender->SetSwitch(s, 0);
    FSender->VideoDevice = FCamIndex;
    // The size at the same position of the list shown.
    const TVideoSize sizes;
    const int p = ModeList->currentIndex();
    int width = 0, height = 0;
    // CheckBox1 selects the table just as in CheckBox1Click: row 2 is size 2 of all sizes when it
    // is checked, else size 2 of the recommended ones. Width and height must both be found, or the
    // test ends before a 0 reaches the sender.
    const bool found = CheckBox1->isChecked() ? sizes.GetWidth(p, width) && sizes.GetHeight(p, height)
                                              : sizes.GetRecommendedWidth(p, width) && sizes.GetRecommendedHeight(p, height);
    if (!found) {
      ShowBox(1, failed);
      return;
    }
    FSender->CameraWidth = width;
    FSender->CameraHeight = height;
    FSender->BitRate = 500;
    FSender->KeyFrameInterval = 50;
    FSender->SetParameter(QStringLiteral("vc_codec"), QStringLiteral("2"));
    try {
      // A failure here ends the test with a box and leaves localrun as it was.
      FSender->Prepare();
    } catch (const std::exception&) {
      ShowBox(1, failed);
      return;
    }
    FSender->DestinationTTLAudio = 128;
    FSender->DestinationTTLVideo = 128;
    // Sending is off for sound and picture, so Start only shows the preview.
    FSender->EnableSenderAudio = 0;
    FSender->EnableSenderVideo = 0;
    try {
      FSender->Start();
    } catch (const std::exception&) {
    }
    // Also reached when Start raised; only a missing size or an earlier failure leaves the button
    // as it was.
    localrun->setEnabled(true);
  } catch (const std::exception&) {
    ShowBox(1, failed);
  }
}

void TConfig::ConfigureClick() {
  try {
    Taudioconfig* window = nullptr;
    try {
      window = new Taudioconfig(*this);
      // Kept after the window closes, because localrunClick reads the chosen microphones from it.
      audioconfig = window;
    } catch (const std::exception& e) {
      ShowDetailsBox(1, ConfigText(299, FLanguage) + ConfigText(252, FLanguage), ErrorText(e));
      return;
    }
    // With FAudioFailed set the window is not run and the buttons keep their state.
    if (FAudioFailed) return;
    window->exec();
    localrun->setEnabled(true);
    // Follows the latest visit: choosing no second device disables the second test again.
    localrun1->setEnabled(window->SecondDeviceChosen());
    ds_apply_btn->setEnabled(true);
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(303, FLanguage));
  }
}

void TConfig::localrunClick(bool second) {
  // A camera test alone can enable localrun; without the audio window there is no microphone
  // choice to test, and the click does nothing.
  if (!audioconfig) return;
  try {
    if (FSender) {
      // Runs on until FormClose stops it, so the bar follows the level for as long as the page is
      // open. Starting it again for the second test only restarts its interval.
      Timer1->start();
      FSender->Stop();
      try {
        FSender->SetParameter(QStringLiteral("use_http_webcam"), httpWebcam());
        SetCameraAddressing(*FSender);
        // The same sender input serves both buttons; only the device behind it changes, from
        // FMic1Index to FMic2Index.
        FSender->SelectAudioDevice(0, second ? audioconfig->FMic2Index : audioconfig->FMic1Index);
        // Must follow SetCameraAddressing, which has just turned switches 0 to 3 off.
        FSender->SetSwitch(0, 1);
        FSender->SetSwitch(1, 1);
        FSender->VideoDevice = FCamIndex;
        FSender->CameraFPS = 20;
        // The final test uses a fixed 352 by 288, whatever size the list shows.
        FSender->CameraWidth = 352;
        FSender->CameraHeight = 288;
        FSender->BitRate = 500;
        FSender->KeyFrameInterval = 50;
        FSender->SetParameter(QStringLiteral("vc_codec"), QStringLiteral("1"));
        FSender->Prepare();
        FSender->DestinationTTLAudio = 128;
        FSender->DestinationTTLVideo = 128;
        FSender->EnableSenderAudio = 0;
        FSender->EnableSenderVideo = 0;
        FSender->Start();
      } catch (const std::exception& e) {
        // Why the test did not start: a microphone another program holds is
        // said busy.
        ShowDetailsBox(1, ConfigText(272, FLanguage), ErrorText(e));
      }
      try {
        // Gives the bar a first value now instead of at the first tick, 200 ms later. A failure is
        // passed over, as the timer reads the level again.
        ProgressBar1->setValue(FSender->GetAudioLevel(0));
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(269, FLanguage));
  }
}

void TConfig::Timer1Timer() {
  // The sender is null when it could not be made or the page has been closed.
  if (!FSender) return;
  try {
    ProgressBar1->setValue(ReadAudioLevel(*FSender));
  } catch (const std::exception& e) {
    ShowDetailsBox(3, ConfigText(264, FLanguage) + QStringLiteral("1") + ConfigText(265, FLanguage), ErrorText(e));
  }
}

void TConfig::ds_apply_btnClick() {
  // Without the settings file there is nothing to write to. FCamIndex is the row in the camera
  // list, the same number FormCreate reads back as the stored camera.
  if (FCamChanged && FIniFile) {
    try {
      FIniFile->writeInteger("VIDEOCONFIG", "CAM", FCamIndex);
    } catch (const std::exception& e) {
      ShowDetailsBox(3, ConfigText(301, FLanguage), ErrorText(e));
    }
  }
  // Cleared whether or not a write took place; the next camera choice sets it again.
  FCamChanged = false;
}

// OK, cancel and the window's close button all end here while the page is visible, because closing
// a QDialog rejects it. The devices are released before the dialog is hidden.
void TConfig::done(int result) {
  FormClose();
  QDialog::done(result);
}

// A closed page holds no camera or microphone.
void TConfig::FormClose() {
  try {
    // The timers stop first, so no level is asked of a sender that is going away.
    for (QTimer* t : {Timer1, Timer2, Timer3}) t->stop();
    delete FSender;
    // Null keeps the destructor from deleting it twice and makes the handlers return early.
    // FormShow makes no new sender, so testing again takes a new page.
    FSender = nullptr;
    // Drops a camera choice that was not applied, which is how cancel discards it.
    FCamChanged = false;
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(258, FLanguage));
  }
}
