#pragma once

#include "configurator/devicehelpers.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;
class Tadvsetup;
class TImage;

// The guided audio and video device wizard: four sections (camera,
// microphone and its recording line, speakers, a final test), each showing
// the device the media client's settings name, offering the others, testing
// the chosen one and writing the choice into "ConfigZT.ini". A page that has
// only one device to show moves on by itself after its timer.
class Twizard : public QDialog {
  Q_OBJECT

 public:
  explicit Twizard(Tadvsetup& hub);
  ~Twizard() override;

  void done(int result) override;

  int FLanguage = 0;
  QString FErrorText;
  bool FSenderFailed = false;
  bool FReaderFailed = false;
  bool FReceiverFailed = false;
  bool FBackFromFinalVideo = false;
  bool FBackFromFinalMic = false;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Caption;
  class PageBuilder;
  struct PageRow;
  struct PageButton;
  struct PageRows;

  // --- the window and its pages (devicewizard.cpp) ---
  void buildPages();
  QWidget* addPage(const char* name);
  void addPage(const PageRows& rows);
  void buildVideoPages();
  void buildMicPages();
  void buildSpeakerPages();
  void buildFinalAndCheckPages();
  QTimer* pageTimer(const char* name, QWidget* page, std::function<void()> forward);
  void onPage(QWidget* page, std::function<void()> shown, std::function<void()> hidden = {});
  void connectActions();
  void guarded(const std::function<void()>& action);
  void showPage(QWidget* page);
  void FormCreate();
  void createMediaControls();
  void FormShow();
  void FormClose();
  void freeMediaControls();

  // Page moves.
  void Welcome_next_btnClick();
  void Video_dev_Y_btnClick();
  void Video_dev_N_btnClick();
  void Video_dev_Skip_btnClick();
  void default_vid_next_btnClick();
  void videodev_prevClick();
  void videodev_nextClick();
  void testCam_yesClick();
  void testCam_noClick();
  void Go_on_vid_btnClick();
  void check_vid_repeatbtnClick();
  void CheckVid_closebtnClick();
  void Audiodev_yes_btn_Click();
  void audiodev_no_btn_Click();
  void default_Mic_next_btnClick();
  void select_auddev_prvClick();
  void select_audiodev_nextClick();
  void micLine_Y_btnClick();
  void micLine_N_btnClick();
  void mic_line_next_btnClick();
  void micLine_prv_btnClick();
  void MicLine_Next_btnClick();
  void Mic_test_yesClick();
  void mic_test_noClick();
  void check_MicDev_RepeatClick();
  void Check_micline_goonClick();
  void speakerdev_yes_btn_Click();
  void speakerdev_no_btn_Click();
  void default_spk_next_btnClick();
  void select_sek_prvClick();
  void select_spk_nextClick();
  void spk_test_yesClick();
  void spk_test_noClick();
  void check_spkdev_repeatClick();
  void check_spkdev_goonClick();
  void final_videoClick();
  void final_MicaudioClick();
  void Finish_btnClick();
  // The microphone page, or the single one, after the camera section.
  void toMicrophoneSection();
  // The speaker page, or the single one, after the microphone section.
  void toSpeakerSection();
  int videoCount() const;
  int audioInputCount() const;
  int speakerCount() const;

  // --- lists and saved choices (devicewizard_lists.cpp) ---
  void BuildStartChoices();
  void ListCameras();
  void takeStoredCamera();
  std::vector<QString> ListMicDevices();
  std::vector<QString> ListSpeakerDevices();
  void FillDeviceCombo(const std::vector<QString>& names, QComboBox* combo);
  void ListOtherMics(const std::vector<QString>& names, QListWidget* box);
  void ListOtherDevices(const std::vector<QString>& names, QListWidget* box, int kind);
  void openMicMixer();
  void FillLineCombo();
  void ListOtherLines();
  int MicDeviceIndex(const QString& name) const;
  // The line list's position of the line stored as `line` (its connection
  // number, -1 the destination itself); the first line when it is not there.
  int storedLinePosition(int line) const;
  // The connection number of the line list's entry at `position`.
  int lineConnection(int position) const;
  void ReadAudioKeys();
  void SaveCamera();
  void SaveMicrophone();
  void SaveSpeaker();
  void select_video_device_Change();
  void select_Mic_dev_Change();
  void select_mic_lineChange();
  void select_spk_dev_Change();
  bool settingsFileExists() const;

  // --- tests and volume sliders (devicewizard_tests.cpp) ---
  void video_test_Click();
  void StartCameraPreview();
  void mic_test_Click();
  void StartMicTest();
  void Timer1Timer();
  void Timer2Timer();
  void spk_Test_btnClick();
  void PlayTestSound(const QString& name);
  void final_click1Click();
  void TrackBar1_Change();
  void TrackBar2_Change();
  void PrepareSpeakerVolume();
  void openSpeakerMixer();
  void newVideoSender(QWidget* panel);
  void stopCameraTest();
  void stopMicTest();
  void stopSpeakerTest();
  void stopFinalTest();

  Tadvsetup& hub_;
  std::vector<Caption> captions_;
  std::map<QObject*, std::pair<std::function<void()>, std::function<void()>>> pageEvents_;
  std::unique_ptr<platform::Profile> FIniFile;

  // Media controls, owned by the window while they exist.
  configurator::TXJQ_MediaSender* FVideoSender = nullptr;
  configurator::TXJQ_MediaSender* FAudioSender = nullptr;
  configurator::TXJQ_MediaReceiver* FSpeakerReceiver = nullptr;
  configurator::TXJQ_MediaReceiver* FMicReceiver = nullptr;
  configurator::TXJQ_FileReader* FFileReader = nullptr;
  configurator::TAudioMixer* mixer = nullptr;

  // Cameras.
  QStringList FCamNames;
  int FSavedCam = 0;
  int FCamIndex = 0;
  QString FCamName;
  // Per mixer id: the card's name when it records (FMicDevices) or plays
  // (FSpkDevices), else empty.
  std::vector<QString> FMicDevices;
  std::vector<QString> FSpkDevices;
  // Microphone.
  QString FSavedMicName;
  int FSavedMicLine = 0;
  bool FMicFound = false;
  int FMicStartIndex = -1;
  QString FMicName;
  bool FMicChosen = false;
  QString FMicDeviceName;
  // Recording lines: the destination's own (unless it is called "WAVE"), then
  // its sources, offered or not; each with its connection number.
  QStringList FLineNames;
  std::vector<int> FLineConnections;
  int FLineIndex = -1;
  int FMicDest = 0;
  int FMicConnection = -1;
  // Speaker.
  QString FSavedSpkName;
  QString FSpkName;
  bool FSpeakerChosen = false;
  int FSpkMixerId = -1;
  int FSpkDest = 0;
  bool FPlaying = false;

  TImage* Image1 = nullptr;
  QStackedWidget* MainWizard_Pages = nullptr;
  QTimer* Timer1 = nullptr;
  QTimer* Timer2 = nullptr;
  QTimer* MainWizardTimer = nullptr;
  QTimer* VideoDefTimer = nullptr;
  QTimer* MicDefaultTimer = nullptr;
  QTimer* SpkDefTimer = nullptr;
  QTimer* DefMicLineTimer = nullptr;

  QWidget *Welcome_page, *Video_Devices, *default_vid_dev, *change_video_dev, *test_video, *mic_devices,
      *Default_Mic_dev, *chnage_mic_dev, *test_mic, *speaker_devices, *default_spk_dev, *change_spk_dev,
      *test_speaker, *final_test, *no_video_device, *check_video, *micline, *change_micline, *Check_Mic_dev,
      *check_spk_dev, *mic_line_only;

  QLabel *current_video_dev, *default_video_dev, *current_Mic_dev, *default_mic_device, *current_spk_dev,
      *default_spk_device, *mic_line, *only_mic_line, *Image24;
  QListWidget *VideoDevList, *MicDevicesList, *MicLineList, *SpeakerDevList;
  QComboBox *select_video_device, *select_Mic_dev, *select_spk_dev, *select_mic_line;
  QWidget *Test_camera_panel, *test_video_final, *test_audio_panel, *test_speaker_panel;
  QProgressBar *ProgressBar1, *ProgressBar3;
  QSlider *TrackBar1, *TrackBar2;
  QPushButton *Welcome_next_btn, *Video_dev_Y_btn, *Video_dev_N_btn, *Video_dev_Skip_btn, *default_vid_next_btn,
      *videodev_prev, *videodev_next, *video_test, *testCam_yes, *testCam_no, *audiodev_Y_btn, *Audiodev_N_btn,
      *default_Mic_next_btn, *select_auddev_prv, *select_audiodev_next, *mic_test, *Mic_test_yes, *mic_test_no,
      *speakerdev_Y_btn, *speakerdev_N_btn, *default_spk_next_btn, *select_sek_prv, *select_spk_next,
      *spk_Test_btn, *spk_test_yes, *spk_test_no, *final_click1, *final_video, *final_Micaudio, *Finish_btn,
      *Go_on_vid_btn, *Close_vid_btn, *check_vid_repeatbtn, *check_vid_Goonbtn, *CheckVid_closebtn,
      *micLine_Y_btn, *micLine_N_btn, *micLine_prv_btn, *MicLine_Next_btn, *check_MicDev_Repeat, *JvXPButton1,
      *Check_micline_goon, *check_spkdev_repeat, *JvXPButton2, *check_spkdev_goon, *mic_line_next_btn;
};
