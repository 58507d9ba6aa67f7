// The device wizard's lists of cameras, microphones, recording lines and
// speakers, the choices it starts with and the keys it writes.
#include "configurator/audiomixer.h"
#include "configurator/configtexts.h"
#include "configurator/devicehelpers.h"
#include "configurator/devicewizard.h"
#include "configurator/mainwindow.h"
#include "configurator/media/mediareceiver.h"
#include "configurator/media/mediasender.h"
#include "foundation/gcc12restrict.h"
#include "platform/codepage.h"
#include "platform/profile.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QSlider>

using namespace configurator;

namespace {

constexpr const char* kAudio = "ADVAUDIOCONFIG";

// The manager is reached without a null check, so nothing that calls this may run before the main
// window has its FIniManager.
TIniManager& store() { return *Client_Configuator()->FIniManager; }

QString text(const std::string& bytes) { return platform::fromCodePage(bytes); }


}  // namespace

// The pointer is tested before the file, so a caller that got true can use FIniFile without a
// check of its own.
bool Twizard::settingsFileExists() const { return FIniFile && FIniFile->fileExists(); }

// A stored camera that is no number counts as camera 0.
void Twizard::takeStoredCamera() {
  std::string& cam = store().VIDEOCONFIG.CAM;
  int number = 0;
  if (!ReadNumber(cam, number)) {
    GCC12_STRING_REPLACE_BEGIN
    cam = "0";
    GCC12_STRING_REPLACE_END
    number = 0;
  }
  // A negative number stays in the stored text and only FSavedCam is raised to 0: CAM "-1" is
  // still "-1" afterwards. Code that reads the text again needs its own test for values below 0.
  FSavedCam = number >= 0 ? number : 0;
}

void Twizard::ListCameras() {
  // Both lists are emptied before the sender is looked at, so without a sender they end up empty
  // and show nothing from an earlier call.
  select_video_device->clear();
  VideoDevList->clear();
  if (!FVideoSender) return;
  FVideoSender->SetParameter(QStringLiteral("use_http_webcam"), QStringLiteral("0"));
  const int count = FVideoSender->VideoDeviceCount();
  FCamNames.clear();
  for (int i = 0; i < count; ++i) FCamNames << FVideoSender->GetVideoDeviceName(i);
  takeStoredCamera();
  // An empty first name counts as no usable camera: nothing is listed, though FCamNames still has
  // an entry for each device. Otherwise the combo gets every camera, so its positions equal the
  // device numbers, while VideoDevList leaves out the saved one. With three cameras and FSavedCam
  // 1, the combo holds 0, 1 and 2 and the list 0 and 2.
  if (count > 0 && !FCamNames[0].isEmpty()) {
    select_video_device->addItems(FCamNames);
    for (int i = 0; i < count; ++i)
      if (i != FSavedCam) VideoDevList->addItem(FCamNames[i]);
  }
  int cam = 0;
  ReadNumber(store().VIDEOCONFIG.CAM, cam);
  // A position past the list chooses nothing.
  select_video_device->setCurrentIndex(cam >= 0 ? cam : 0);
}

void Twizard::BuildStartChoices() {
  TIniManager& settings = store();
  // The camera.
  ListCameras();
  settings.Load();
  // Taken a second time because FSavedCam has to follow the CAM text as it stands after Load;
  // ListCameras read it before.
  takeStoredCamera();
  const int cameras = static_cast<int>(FCamNames.size());
  // value() gives an empty name for a position outside the list, where [] must not be used.
  FCamName = FCamNames.value(FSavedCam);
  if (cameras >= 1) default_video_dev->setText(FCamNames[0]);
  current_video_dev->setText(FCamName);
  int cam = 0;
  ReadNumber(settings.VIDEOCONFIG.CAM, cam);
  if (cameras >= 1 && cam >= 0) {
    // A number past the last camera falls back to the first: with two cameras, 1 stays 1 and 5
    // becomes 0. Combo, name and label follow FCamIndex, which is also what the preview opens and
    // SaveCamera writes.
    FCamIndex = cam < cameras ? cam : 0;
    select_video_device->setCurrentIndex(FCamIndex);
    FCamName = FCamNames[FCamIndex];
    current_video_dev->setText(FCamName);
  }

  // The microphone.
  FMicFound = false;
  ReadAudioKeys();
  FSavedMicName = TrimBlanks(text(settings.ADVAUDIOCONFIG.MIC1NAME));
  FSavedMicLine = settings.ADVAUDIOCONFIG.MIC1LINE;
  FMicDevices = ListMicDevices();
  FillDeviceCombo(FMicDevices, select_Mic_dev);
  ListOtherMics(FMicDevices, MicDevicesList);
  if (audioInputCount() >= 1) {
    const QString saved = text(settings.ADVAUDIOCONFIG.MIC1NAME);
    // Until a match turns up, each pass shows the combo's first entry as current, so a saved
    // microphone that is gone leaves that entry chosen and FMicFound false.
    for (int i = 0; i < select_Mic_dev->count(); ++i) {
      if (select_Mic_dev->itemText(i) == saved) {
        select_Mic_dev->setCurrentIndex(i);
        select_Mic_dev_Change();
        current_Mic_dev->setText(saved);
        FMicFound = true;
        break;
      }
      current_Mic_dev->setText(select_Mic_dev->itemText(0));
      select_Mic_dev->setCurrentIndex(0);
    }
    default_mic_device->setText(FAudioSender->GetAudioDeviceName(0));
  }
  // Read from the label only now, since select_Mic_dev_Change took FMicName before the saved name
  // was put there.
  FMicName = current_Mic_dev->text();
  const int shown = MicDeviceIndex(FMicName);
  // ListOtherMics has already left out the saved microphone, so this matters when another one is
  // shown. Take devices A, B and C. With B saved and shown, index 1 meets C in the list A, C and
  // nothing is removed; with an unknown name saved and A shown, row 0 is A and goes. The text must
  // be compared because left-out names shift the rows.
  if (shown >= 0 && shown < MicDevicesList->count() && MicDevicesList->item(shown)->text() == FMicName)
    delete MicDevicesList->takeItem(shown);

  // Its recording line.
  ListOtherLines();
  FillLineCombo();
  ListOtherLines();
  // The stored line number belongs to the saved microphone, so it is looked up only when that one
  // was found; otherwise the first line is taken.
  const int line = select_mic_line->count() > 1 && FMicFound ? storedLinePosition(FSavedMicLine) : 0;
  select_mic_line->setCurrentIndex(select_mic_line->count() > 0 ? line : -1);
  mic_line->setText(select_mic_line->itemText(line));
  only_mic_line->setText(select_mic_line->itemText(0));
  select_mic_lineChange();
  // select_Mic_dev_Change compares with this position to tell whether the stored line still
  // applies.
  FMicStartIndex = select_Mic_dev->currentIndex();
  // This index also counts lines the combo leaves out, so it fits FLineConnections, where
  // SaveMicrophone uses it. A name that is not there gives -1.
  FLineIndex = FLineNames.indexOf(mic_line->text());

  // The speaker.
  FSpkDevices = ListSpeakerDevices();
  FillDeviceCombo(FSpkDevices, select_spk_dev);
  ListOtherDevices(FSpkDevices, SpeakerDevList, 3);
  FSavedSpkName = TrimBlanks(text(settings.ADVAUDIOCONFIG.SPK1NAME));
  FSpkName = FSavedSpkName;
  if (speakerCount() >= 1) {
    for (int i = 0; i < speakerCount(); ++i) {
      const QString name = FSpeakerReceiver->GetSpeakerName(i);
      if (name == FSavedSpkName) {
        current_spk_dev->setText(name);
        select_spk_dev->setCurrentIndex(select_spk_dev->findText(name));
        const auto id = std::find(FSpkDevices.begin(), FSpkDevices.end(), name);
        // The position in FSpkDevices is kept, not the receiver's own number i, because the two
        // lists come from different sources. A name the mixer does not list gives -1.
        FSpkMixerId = id == FSpkDevices.end() ? -1 : static_cast<int>(id - FSpkDevices.begin());
        break;
      }
      current_spk_dev->setText(select_spk_dev->itemText(0));
    }
    default_spk_device->setText(select_spk_dev->itemText(0));
  }
  const QString speaker = TrimBlanks(current_spk_dev->text()).toUpper();
  const auto at = std::find(FSpkDevices.begin(), FSpkDevices.end(), current_spk_dev->text());
  const int p = at == FSpkDevices.end() ? -1 : static_cast<int>(at - FSpkDevices.begin());
  if (p >= 0 && p < SpeakerDevList->count() && TrimBlanks(SpeakerDevList->item(p)->text()).toUpper() == speaker)
    delete SpeakerDevList->takeItem(p);
}

std::vector<QString> Twizard::ListMicDevices() { return ListMixerDevices(*mixer, true); }

std::vector<QString> Twizard::ListSpeakerDevices() { return ListMixerDevices(*mixer, false); }

void Twizard::FillDeviceCombo(const std::vector<QString>& names, QComboBox* combo) {
  FillDeviceList(*combo, names, true);
}

void Twizard::ListOtherMics(const std::vector<QString>& names, QListWidget* box) {
  box->clear();
  for (const QString& name : names)
    if (!name.isEmpty() && name != FSavedMicName) box->addItem(name);
}

void Twizard::ListOtherDevices(const std::vector<QString>& names, QListWidget* box, int kind) {
  box->clear();
  FSavedMicName = text(store().ADVAUDIOCONFIG.MIC1NAME);
  for (const QString& name : names)
    if (!name.isEmpty()) box->addItem(name);
  // Kind 1 leaves out the stored microphone; another value, such as the 3 passed by
  // BuildStartChoices, leaves out the stored speaker.
  const QString saved = kind == 1 ? FSavedMicName : text(store().ADVAUDIOCONFIG.SPK1NAME);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int row = static_cast<int>(i);
    // Once a row is gone the list is shorter than names, and item() gives null past the end, so
    // the row is checked first. With A, B, C and B stored, row 1 goes at i = 1, and at i = 2 only
    // two rows are left.
    if (row < box->count() && box->item(row)->text() == saved) delete box->takeItem(row);
  }
}

int Twizard::MicDeviceIndex(const QString& name) const {
  const auto found = std::find(FMicDevices.begin(), FMicDevices.end(), name);
  return found == FMicDevices.end() ? -1 : static_cast<int>(found - FMicDevices.begin());
}

// The card of the chosen microphone; while the choice is not yet taken, the
// one shown as current.
void Twizard::openMicMixer() {
  const int chosen = select_Mic_dev->currentIndex();
  if (chosen >= 0 && chosen < mixer->MixerCount()) mixer->SetMixerId(select_Mic_dev->itemData(chosen).toInt());
  // When this call is made it overrides the one above, so the order of the two matters.
  if (select_Mic_dev->currentText() != FSavedMicName) mixer->SetMixerId(MicDeviceIndex(current_Mic_dev->text()));
}

void Twizard::FillLineCombo() {
  if (!mixer) return;
  select_mic_line->setEnabled(true);
  FMicDeviceName = select_Mic_dev->currentText();
  select_mic_line->clear();
  openMicMixer();
  FLineNames.clear();
  FLineConnections.clear();
  // Every line goes into FLineNames and FLineConnections, but only a usable one into the combo,
  // with its index there as item data. If the first line is disabled and the second is not, combo
  // position 0 carries 1. The size is read before the name is appended, so the number is the
  // line's own.
  const auto addLine = [this](const QString& name, int connection, const LineVolume& volume) {
    if (!volume.volumeDisabled) select_mic_line->addItem(name, static_cast<int>(FLineNames.size()));
    FLineNames << name;
    FLineConnections.push_back(connection);
  };
  if (TMixerDestinations* destinations = mixer->Destinations()) {
    for (int d = 0; d < destinations->Count(); ++d) {
      const TMixerDestination* destination = destinations->Get(d);
      if (destination->Data.Target.dwType != platform::MIXERLINE_TARGETTYPE_WAVEIN) continue;
      FMicDest = d;
      const QString name = text(destination->Data.szName);
      // Connection -1 means the destination's own line. One named WAVE is not offered itself, but
      // its sources below still are.
      if (name.toUpper() != QLatin1String("WAVE")) addLine(name, -1, ReadLineVolume(*mixer, d, -1));
      for (int j = 0; j < destination->Connections.Count(); ++j)
        addLine(text(destination->Connections.Get(j)->Data.szName), j, ReadLineVolume(*mixer, d, j));
    }
  }
  select_mic_line->setCurrentIndex(select_mic_line->count() > 0 ? 0 : -1);
}

void Twizard::ListOtherLines() {
  if (!mixer) return;
  FMicDeviceName = select_Mic_dev->currentText();
  MicLineList->clear();
  openMicMixer();
  // Every usable line but the stored one.
  const int stored = store().ADVAUDIOCONFIG.MIC1LINE;
  // The destinations are asked for after openMicMixer, so that they belong to the card just
  // chosen.
  TMixerDestinations* destinations = mixer->Destinations();
  if (!destinations) return;
  for (int d = 0; d < destinations->Count(); ++d) {
    const TMixerDestination* destination = destinations->Get(d);
    if (destination->Data.Target.dwType != platform::MIXERLINE_TARGETTYPE_WAVEIN) continue;
    FMicDest = d;
    const QString name = text(destination->Data.szName);
    // MIC1LINE uses -1 for the destination's own line and numbers from 0 up for its connections,
    // so this line is left out when -1 is stored.
    if (name.toUpper() != QLatin1String("WAVE") && !ReadLineVolume(*mixer, d, -1).volumeDisabled && stored != -1)
      MicLineList->addItem(name);
    for (int j = 0; j < destination->Connections.Count(); ++j)
      if (!ReadLineVolume(*mixer, d, j).volumeDisabled && stored != j)
        MicLineList->addItem(text(destination->Connections.Get(j)->Data.szName));
  }
}

int Twizard::lineConnection(int position) const {
  // Turns a combo position into a mixer connection by way of the item data. A position without an
  // entry gives -1, the same value as the destination's own line. A negative number becomes a huge
  // unsigned one and so fails the size test too.
  const QVariant line = select_mic_line->itemData(position);
  if (!line.isValid()) return -1;
  const auto index = static_cast<std::size_t>(line.toInt());
  return index < FLineConnections.size() ? FLineConnections[index] : -1;
}

int Twizard::storedLinePosition(int line) const {
  for (int position = 0; position < select_mic_line->count(); ++position)
    if (lineConnection(position) == line) return position;
  // A stored line that is not in the combo, for instance because it is disabled, falls back to the
  // first position.
  return 0;
}

void Twizard::ReadAudioKeys() {
  if (!settingsFileExists()) return;
  try {
    auto& keys = store().ADVAUDIOCONFIG;
    // The value in memory is passed as the default for each key.
    keys.MIC1NAME = FIniFile->readString(kAudio, "MIC1NAME", keys.MIC1NAME);
    keys.MIC1LINE = FIniFile->readInteger(kAudio, "MIC1LINE", keys.MIC1LINE);
    keys.SPK1NAME = FIniFile->readString(kAudio, "SPK1NAME", keys.SPK1NAME);
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(282, FLanguage));
  }
}

void Twizard::SaveCamera() {
  if (!settingsFileExists()) {
    ShowBox(1, ConfigText(373, FLanguage));
    return;
  }
  try {
    // The combo is filled in device order, so its position can be written as the camera number.
    FIniFile->writeInteger("VIDEOCONFIG", "CAM", FCamIndex);
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(271, FLanguage));
  }
}

void Twizard::SaveMicrophone() {
  if (!settingsFileExists()) {
    QMessageBox::information(this, windowTitle(), QStringLiteral("Configuration file doesnot exist"));
    return;
  }
  try {
    const QString shown = current_Mic_dev->text();
    // AUTO is written only while no microphone was chosen and the label reads auto in either case;
    // otherwise FMicName goes to the file.
    const QString name = FMicChosen || shown.toUpper() != QLatin1String("AUTO") ? FMicName : QStringLiteral("AUTO");
    platform::ProfileEdit edit(*FIniFile);  // one write with every change
    edit.writeString(kAudio, "MIC1NAME", platform::toCodePage(name));
    // Without a valid line index or a mixer, MIC1LINE is not written by this edit. The card is
    // selected first because the volume is read from whichever one the mixer has open, and a
    // disabled line is stored as -1.
    if (FLineIndex >= 0 && FLineIndex < static_cast<int>(FLineConnections.size()) && mixer) {
      mixer->SetMixerId(MicDeviceIndex(shown));
      const int connection = FLineConnections[static_cast<std::size_t>(FLineIndex)];
      const LineVolume volume = ReadLineVolume(*mixer, FMicDest, connection);
      edit.writeInteger(kAudio, "MIC1LINE", volume.volumeDisabled ? -1 : connection);
    }
    edit.writeInteger(kAudio, "MIC1VOL", TrackBar1->value()).writeInteger(kAudio, "MIC1DEST", FMicDest).commit();
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(277, FLanguage));
  }
}

void Twizard::SaveSpeaker() {
  if (!settingsFileExists()) {
    ShowBox(1, ConfigText(373, FLanguage));
    return;
  }
  try {
    const QString shown = current_spk_dev->text();
    QString name = FSpkName;
    // Without a choice the label decides, and "Auto" in any case is written as AUTO.
    if (!FSpeakerChosen) name = shown.toUpper() == QLatin1String("AUTO") ? QStringLiteral("AUTO") : shown;
    platform::ProfileEdit(*FIniFile)
        .writeString(kAudio, "SPK1NAME", platform::toCodePage(name))
        .writeInteger(kAudio, "SPK1VOL", TrackBar2->value())
        .writeInteger(kAudio, "SPK1DEST", FSpkDest)
        .commit();
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(279, FLanguage));
  }
}

void Twizard::select_video_device_Change() {
  FCamName = current_video_dev->text();
  FCamIndex = select_video_device->currentIndex();
  current_video_dev->setText(select_video_device->currentText());
}

void Twizard::select_Mic_dev_Change() {
  try {
    FMicName = current_Mic_dev->text();
    ReadAudioKeys();
    FillLineCombo();
    ListOtherLines();
    const int line =
        select_Mic_dev->currentIndex() == FMicStartIndex ? storedLinePosition(store().ADVAUDIOCONFIG.MIC1LINE) : 0;
    select_mic_line->setCurrentIndex(select_mic_line->count() > 0 ? line : -1);
    const LineVolume volume = ReadLineVolume(*mixer, FMicDest, lineConnection(line));
    if (volume.left > 0) ShowLevel(*TrackBar1, volume.left);
    select_mic_lineChange();
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(261, FLanguage));
  }
}

// The chosen line becomes the recording source, or is un-muted, at its own
// level; the slider starts there.
void Twizard::select_mic_lineChange() {
  if (!mixer || select_mic_line->currentIndex() < 0) return;
  try {
    // FMicDeviceName is the combo's text as FillLineCombo last saw it, so the card matches the
    // lines now in the combo, whatever the label shows.
    mixer->SetMixerId(MicDeviceIndex(FMicDeviceName));
    FMicConnection = lineConnection(select_mic_line->currentIndex());
    const LineVolume volume = ReadLineVolume(*mixer, FMicDest, FMicConnection);
    mixer->SetVolume(FMicDest, FMicConnection, volume.right, volume.right, volume.isSelect ? 1 : 0);
    TrackBar1->setEnabled(true);
    if (volume.left >= 0) ShowLevel(*TrackBar1, volume.left);
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(262, FLanguage));
  }
}

void Twizard::select_spk_dev_Change() {
  FSpkName = select_spk_dev->currentText();
  // FSpkMixerId has to be set before PrepareSpeakerVolume, which opens the card by it. An entry
  // without data gives -1.
  FSpkMixerId = select_spk_dev->currentData().isValid() ? select_spk_dev->currentData().toInt() : -1;
  PrepareSpeakerVolume();
}
