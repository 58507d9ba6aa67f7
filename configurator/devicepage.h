#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;
class TClient_Configuator;
class TImage;
class Taudioconfig;

namespace platform {
class Profile;
}

namespace configurator {
class TXJQ_MediaSender;
}

// The audio and video device page: the camera and its capture size with a
// preview in the page, the network camera option, the audio window, and a
// final test of camera and microphone together. It writes [VIDEOCONFIG]
// CAM on apply and HTTP_WEBCAM at once.
class TConfig : public QDialog {
  Q_OBJECT
  Q_PROPERTY(bool FSenderFailed MEMBER FSenderFailed)

 public:
  explicit TConfig(TClient_Configuator& main);
  ~TConfig() override;

  void done(int result) override;

  bool FSenderFailed = false;
  bool FCreateFailed = false;
  // Raised by the audio window whose media controls could not be made; it
  // is then not shown.
  bool FAudioFailed = false;
  int FLanguage = 0;
  QString FErrorText;
  // The last audio window opened from this page.
  QPointer<Taudioconfig> audioconfig;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate(TClient_Configuator& main);
  void FormShow();
  void FormClose();
  void FillCameraList();
  // An empty camera list tells, in the list itself, that there is no camera.
  void SayWhenNoCamera();
  void fillSizes(bool all);
  void CamDevChange();
  void ConfigCameraClick();
  void CheckBox1Click();
  void CheckBox2Click();
  void CameraTestClick();
  void ConfigureClick();
  void localrunClick(bool second);
  void Timer1Timer();
  void ds_apply_btnClick();
  QString httpWebcam() const;

  configurator::TXJQ_MediaSender* FSender = nullptr;
  QStringList FCamDevices;
  int FCamIndex = -1;
  bool FCamChanged = false;
  std::unique_ptr<platform::Profile> FIniFile;

  TImage* Image4 = nullptr;
  QWidget* Panel1 = nullptr;
  QComboBox *CamDev, *ModeList;
  QCheckBox *CheckBox1, *CheckBox2;
  QLabel *all_res, *Label3;
  QPushButton *ConfigCamera, *CameraTest, *configureAudio, *localrun, *localrun1, *ds_ok_btn, *ds_can_btn,
      *ds_apply_btn;
  QProgressBar* ProgressBar1;
  QTimer *Timer1, *Timer2, *Timer3;
};
