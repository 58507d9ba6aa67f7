#pragma once

#include "configurator/devicehelpers.h"

#include <QDialog>
#include <QString>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class QWidget;
class TConfig;
class TImage;

// The window for up to two audio cards: for each a speaker with its volume
// and a microphone with its recording line and level, set in the mixer as
// the user moves the controls and stored in [ADVAUDIOCONFIG] of
// "ConfigZT.ini" on apply; each can be tested. It opens showing card 1 only.
class Taudioconfig : public QDialog {
  Q_OBJECT

 public:
  explicit Taudioconfig(TConfig& page);
  ~Taudioconfig() override;

  void done(int result) override;

  // The microphones' positions among the sender's capture devices, found on
  // apply and on close.
  int FMic1Index = 0;
  int FMic2Index = 0;
  // Speaker 2 and microphone 2 both show a device.
  bool SecondDeviceChosen() const;

  int FLanguage = 0;
  QString FErrorText;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Saved {
    std::string MIC1NAME, MIC2NAME, SPK1NAME, SPK2NAME;
    int MIC1LINE = 0, MIC2LINE = 0, MIC1VOL = 0, MIC2VOL = 0, SPK1VOL = 0, SPK2VOL = 0, MIC1DEST = 0,
        MIC2DEST = 0, SPK1DEST = 0, SPK2DEST = 0;
  };
  // The controls and choices of one card.
  struct Card {
    QComboBox* speakers;   // MiX, MIX2
    QSlider* volume;       // TrackBar1, TrackBar3
    QPushButton* speakerTest;
    QComboBox* mics;       // MiX1, MIX3
    QComboBox* lines;      // AudioOut, AudioOut1
    QSlider* level;        // TrackBar2, TrackBar4
    QProgressBar* meter;   // SL, SL1
    QPushButton* micTest;  // TestR, TestR_
    QPushButton* preview;  // Preview, Preview_
    QTimer* timer;         // Timer1, Timer2
    QString spkName, micName;
    int spkDest = 0, micDest = 0;
    bool playing = false;
    configurator::TXJQ_MediaSender* sender = nullptr;
    configurator::TXJQ_MediaReceiver* receiver = nullptr;
  };

  // --- the window (audioconfig.cpp) ---
  QWidget* buildHalf(int n, QWidget* parent);
  void FormCreate(TConfig& page);
  void createMediaControls();
  void readSavedValues();
  void FormShow();
  void FormClose();
  void MiXChange(int n);
  void MiX1Change(int n);
  void AudioOutChange(int n);
  void lineChosen(int n);
  void speakerVolumeChange(int n);
  void micLevelChange(int n);
  void enableCard(int n);
  void ExtClick();
  void setExpanded(bool expanded);
  bool expanded() const;
  void as_apply_btnClick();
  void SaveSettings();
  void updateSameSpeakerWarning(bool show);
  int mixerIdOf(const QString& name) const;

  // --- the tests (audioconfig_tests.cpp) ---
  void TESTRClick(int n);
  void setUpSender(int n);
  void PreviewClick(int n);
  void meterTimer(int n);
  void speakerTestClick(int s);
  void playTestSound(int s);
  void findMicPositions(bool reportFirst);
  void stopTests();

  Card& card(int n) { return cards_[static_cast<std::size_t>(n - 1)]; }

  std::array<Card, 2> cards_;
  Saved FSaved;
  std::vector<QString> FMicDevices, FSpkDevices, FMic2Devices;
  bool FVolumesReady = false;
  bool FLineChosen = false;
  int FOSVersion = 0;
  bool FMediaFailed = false;
  bool FSoundFileMissing = false;
  std::unique_ptr<platform::Profile> FIniFile;
  configurator::TXJQ_FileReader* FFileReader = nullptr;
  configurator::TAudioMixer* mixer = nullptr;

  TImage* Image3 = nullptr;
  QWidget* half2_ = nullptr;
  QPushButton* Ext = nullptr;
  QLabel* note_label = nullptr;
  QLabel* inf = nullptr;
  QPushButton* JvXPButton1 = nullptr;
  QPushButton *as_ok_btn, *as_can_btn, *as_apply_btn, *as_ok_ext_btn, *as_can_ext_btn, *as_apply_ext_btn;
  std::vector<std::pair<QWidget*, int>> captions_;
};
