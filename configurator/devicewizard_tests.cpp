// The device wizard's tests: the camera preview, the microphone with its
// meter, the speaker with the test sound, the final test of camera and
// microphone together; and the two sliders that move the mixer meanwhile.
#include "configurator/audiomixer.h"
#include "configurator/configtexts.h"
#include "configurator/devicehelpers.h"
#include "configurator/devicewizard.h"
#include "configurator/media/filereader.h"
#include "configurator/media/mediareceiver.h"
#include "configurator/media/mediasender.h"
#include "configurator/mediafactory.h"
#include "configurator/videosize.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

using namespace configurator;

// --- camera ------------------------------------------------------------------------

void Twizard::newVideoSender(QWidget* panel) {
  delete FVideoSender;
  // The pointer is cleared before the new sender is made, so if CreateMediaSender throws, the
  // member does not point to the deleted one. The panel must already have a layout.
  FVideoSender = nullptr;
  FVideoSender = CreateMediaSender(panel);
  FVideoSender->move(0, -10000);
  panel->layout()->addWidget(FVideoSender);
}

void Twizard::video_test_Click() {
  if (!FVideoSender) return;
  try {
    // Each click builds a new sender in this page's panel, because the final test may have put the
    // sender into its own. StartCameraPreview reports most failures itself, so the yes and no
    // buttons are enabled even when no picture came up.
    newVideoSender(Test_camera_panel);
    StartCameraPreview();
    testCam_yes->setEnabled(true);
    testCam_no->setEnabled(true);
    testCam_yes->setFocus(Qt::OtherFocusReason);
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(267, FLanguage));
  }
}

void Twizard::StartCameraPreview() {
  if (!FVideoSender) return;
  FVideoSender->Stop();
  try {
    SetCameraAddressing(*FVideoSender);
  } catch (const std::exception&) {
    // The preview goes on after this message, since sending of both sound and picture is switched
    // off further down.
    ShowBox(1, ConfigText(272, FLanguage));
  }
  try {
    for (int s = 0; s < 4; ++s) FVideoSender->SetSwitch(s, 0);
    FVideoSender->VideoDevice = FCamIndex;
    // Every camera is tried at 352x288, whatever it offers.
    const TVideoSize sizes;
    int width = 0, height = 0;
    // Both lookups must succeed before the size is used; otherwise the camera is not started and
    // the message is the only result.
    if (!sizes.GetWidth(6, width) || !sizes.GetHeight(6, height)) {
      ShowBox(1, ConfigText(272, FLanguage));
      return;
    }
    FVideoSender->CameraWidth = width;
    FVideoSender->CameraHeight = height;
    FVideoSender->BitRate = 500;
    FVideoSender->KeyFrameInterval = 50;
    // Device, size and rates are set before Prepare, the TTLs and sender switches after it, and
    // Start comes last. StartMicTest keeps to the same order.
    FVideoSender->Prepare();
    FVideoSender->DestinationTTLAudio = 128;
    FVideoSender->DestinationTTLVideo = 128;
    FVideoSender->EnableSenderAudio = 0;
    FVideoSender->EnableSenderVideo = 0;
    FVideoSender->Start();
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(272, FLanguage));
  }
}

void Twizard::stopCameraTest() {
  try {
    if (FVideoSender) FVideoSender->Stop();
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(263, FLanguage));
  }
}

// --- microphone ----------------------------------------------------------------------

void Twizard::mic_test_Click() {
  try {
    if (FAudioSender) FAudioSender->move(0, -10000);
    StartMicTest();
    // The timer runs even if StartMicTest has reported a failure, because that method handles its
    // own exceptions. stopMicTest ends it.
    Timer1->start();
    Mic_test_yes->setEnabled(true);
    mic_test_no->setEnabled(true);
    Mic_test_yes->setFocus(Qt::OtherFocusReason);
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(274, FLanguage));
  }
}

// The microphone's sound goes to this machine only; nothing plays it back
// here, so an open speaker cannot howl. The meter answers the page's question.
void Twizard::StartMicTest() {
  if (!FAudioSender) return;
  FMicName = current_Mic_dev->text();
  try {
    FAudioSender->Stop();
    FAudioSender->resize(352, 288);
    SetMicrophoneLoopback(*FAudioSender, 1);
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(272, FLanguage));
    // Unlike the camera preview, this test stops here: EnableSenderAudio is switched on below, so
    // without the loopback setting the sound must not be started.
    return;
  }
  try {
    const int device = FindDeviceByName(
        FAudioSender->AudioDeviceCount(), [this](int k) { return FAudioSender->GetAudioDeviceName(k); }, FMicName, false);
    // A microphone whose name the sender does not know gives a negative index, and device 0 is
    // tested instead.
    FAudioSender->SelectAudioDevice(0, device < 0 ? 0 : device);
    FAudioSender->EnableVideo = 0;
    FAudioSender->SetSwitch(0, 1);
    FAudioSender->SetSwitch(1, 1);
    FAudioSender->Prepare();
    FAudioSender->DestinationTTLAudio = 128;
    FAudioSender->DestinationTTLVideo = 128;
    FAudioSender->EnableSenderAudio = 1;
    FAudioSender->EnableSenderVideo = 0;
    FAudioSender->Start();
  } catch (const std::exception& e) {
    // Here the exception's own text is shown, as the failure comes from the device or the sender
    // and not from the addressing above.
    ShowDetailsBox(1, QString(), ErrorText(e));
  }
}

void Twizard::Timer1Timer() {
  if (!FAudioSender) return;
  try {
    // The level is read afresh on every call and nothing is kept between calls. Timer2Timer does
    // the same for the final test's bar, and the "1 " or "2 " in the message tells which of the
    // two failed.
    ProgressBar1->setValue(ReadAudioLevel(*FAudioSender));
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(264, FLanguage) + QStringLiteral("1 ") + ConfigText(265, FLanguage));
  }
}

void Twizard::Timer2Timer() {
  if (!FAudioSender) return;
  try {
    ProgressBar3->setValue(ReadAudioLevel(*FAudioSender));
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(264, FLanguage) + QStringLiteral("2 ") + ConfigText(265, FLanguage));
  }
}

void Twizard::stopMicTest() {
  try {
    if (FAudioSender) FAudioSender->Stop();
    if (FMicReceiver) FMicReceiver->Stop();
    Timer1->stop();
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(270, FLanguage));
  }
}

// --- speaker ---------------------------------------------------------------------------

void Twizard::spk_Test_btnClick() {
  try {
    // The button is a switch kept in FPlaying. The first click raises it, changes the caption and
    // plays; the next one puts the caption back, lowers it and stops the reader. stopSpeakerTest
    // resets both, so the next visit starts with playing.
    if (!FPlaying) {
      FPlaying = true;
      spk_Test_btn->setText(ConfigText(351, FLanguage));
      try {
        PlayTestSound(FSpkName);
      } catch (const std::exception&) {
        ShowBox(1, ConfigText(280, FLanguage));
      }
      spk_test_yes->setEnabled(true);
      spk_test_no->setEnabled(true);
    } else {
      spk_Test_btn->setText(ConfigText(21, FLanguage));
      FPlaying = false;
      if (FFileReader) FFileReader->Stop();
    }
    spk_test_yes->setFocus(Qt::OtherFocusReason);
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(278, FLanguage));
  }
}

void Twizard::PlayTestSound(const QString& name) {
  if (!FFileReader) return;
  try {
    FFileReader->Close();
    // The reader has its own numbering of speakers, so the name is searched there and FSpkMixerId
    // is not used. An unknown name plays on speaker 0.
    const int found = FindDeviceByName(
        FFileReader->SpeakerCount(), [this](int k) { return FFileReader->GetSpeakerName(k); }, name, false);
    const QString path = TestSoundPath();
    if (!QFileInfo(path).isFile()) {
      ShowBox(1, ConfigText(280, FLanguage));
      return;
    }
    SetTestSoundParameters(*FFileReader, path, found < 0 ? 0 : found);
    // The inner block shows a failed start with its own text, while a failure in the steps before
    // it ends in the general message below.
    try {
      StartTestSound(*FFileReader);
    } catch (const std::exception& e) {
      QMessageBox::critical(this, windowTitle(), ErrorText(e));
    }
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(281, FLanguage));
  }
}

void Twizard::stopSpeakerTest() {
  FPlaying = false;
  spk_Test_btn->setText(ConfigText(21, FLanguage));
  // The two senders are stopped as well, so no camera or microphone test goes on beside the sound.
  // An exception from one of these calls is passed to the caller.
  for (TXJQ_MediaSender* sender : {FVideoSender, FAudioSender})
    if (sender) sender->Stop();
  if (FSpeakerReceiver) {
    FSpeakerReceiver->Stop();
    FSpeakerReceiver->Close();
  }
  if (FFileReader) {
    FFileReader->Close();
    FFileReader->Stop();
  }
}

// --- the final test ----------------------------------------------------------------------

void Twizard::final_click1Click() {
  if (!FVideoSender || !FMicReceiver) return;
  try {
    const int cameras = videoCount();
    if (cameras >= 1) {
      // The sender is built again because the picture must appear in this page's panel. With no
      // camera this is skipped and the microphone is still tested.
      newVideoSender(test_video_final);
      StartCameraPreview();
    } else {
      final_video->setEnabled(false);
    }
    if (FAudioSender) FAudioSender->move(0, -10000);
    Timer2->start();
    // The microphone page's own method is used again; only the meter differs, with Timer2 and
    // ProgressBar3 in place of Timer1 and ProgressBar1.
    StartMicTest();
    // Each of these two needs at least two devices of its kind. With one camera and three inputs,
    // final_video stays disabled and final_Micaudio is enabled.
    final_video->setEnabled(cameras >= 2);
    final_Micaudio->setEnabled(audioInputCount() >= 2);
    Finish_btn->setEnabled(true);
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(269, FLanguage));
  }
}

void Twizard::stopFinalTest() {
  try {
    for (TXJQ_MediaSender* sender : {FVideoSender, FAudioSender})
      if (sender) sender->Stop();
    Timer2->stop();
    if (FFileReader) {
      FFileReader->Stop();
      FFileReader->Close();
    }
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(270, FLanguage));
  }
}

// --- the sliders -------------------------------------------------------------------------

void Twizard::TrackBar1_Change() {
  if (!mixer) return;
  try {
    if (select_Mic_dev->currentIndex() < 0) return;
    // Microphone and speaker share one mixer object, and the speaker's methods may have left it on
    // another card, so the card is selected again before each change.
    mixer->SetMixerId(MicDeviceIndex(FMicDeviceName));
    // Read only to learn whether the line is a selectable source, since SetVolume has to be told;
    // the level comes from the slider and goes to both channels.
    const LineVolume volume = ReadLineVolume(*mixer, FMicDest, FMicConnection);
    const int position = TrackBar1->value();
    mixer->SetVolume(FMicDest, FMicConnection, position, position, volume.isSelect ? 1 : 0);
  } catch (const std::exception&) {
    ShowBox(1, QStringLiteral("Trackbar1") + ConfigText(266, FLanguage));
  }
}

void Twizard::openSpeakerMixer() {
  const int chosen = select_spk_dev->currentIndex();
  // Callers have already checked the mixer for null. A choice outside the mixer's cards changes
  // nothing, so the card opened last stays in use.
  if (chosen < 0 || chosen >= mixer->MixerCount()) return;
  mixer->SetMixerId(chosen != 0 ? FSpkMixerId : select_spk_dev->itemData(0).toInt());
}

// The speaker's playback line and its first source, un-muted.
void Twizard::TrackBar2_Change() {
  if (!mixer) return;
  try {
    openSpeakerMixer();
    const int position = TrackBar2->value();
    // Connection -1 is the playback line itself and 0 its first source; both get the slider's
    // value, so neither holds the other down.
    mixer->SetVolume(FSpkDest, -1, position, position, 0);
    mixer->SetVolume(FSpkDest, 0, position, position, 0);
  } catch (const std::exception&) {
    ShowBox(1, QStringLiteral("Trackbar2") + ConfigText(266, FLanguage));
  }
}

// The playback path is un-muted at its current volume, and the slider
// starts there.
void Twizard::PrepareSpeakerVolume() {
  if (!mixer) return;
  try {
    openSpeakerMixer();
    TMixerDestinations* destinations = mixer->Destinations();
    if (!destinations) return;
    // Remembers that a playback line has set the slider, so that its sources do not move it again.
    // If the line is read with 40 and a source with 70, both are un-muted at their own level and
    // the slider stays at the line's 40. Only when no line could be read does a source set it.
    bool moved = false;
    for (int d = 0; d < destinations->Count(); ++d) {
      const TMixerDestination* destination = destinations->Get(d);
      if (destination->Data.Target.dwType == platform::MIXERLINE_TARGETTYPE_WAVEOUT) {
        const LineVolume volume = ReadLineVolume(*mixer, d, -1);
        mixer->SetVolume(d, -1, volume.left, volume.right, 0);
        if (volume.read) {
          ShowLevel(*TrackBar2, volume.left);
          moved = true;
        }
      }
      for (int j = 0; j < destination->Connections.Count(); ++j) {
        if (destination->Connections.Get(j)->Data.dwComponentType != platform::MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT)
          continue;
        const LineVolume volume = ReadLineVolume(*mixer, d, j);
        mixer->SetVolume(d, j, volume.left, volume.right, 0);
        if (!moved) ShowLevel(*TrackBar2, volume.left);
      }
    }
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(283, FLanguage));
  }
}
