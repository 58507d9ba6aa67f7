// The audio window's tests: each microphone sends its sound to this machine,
// shows its level and, on Preview, is played back; each speaker plays the
// test sound in a loop.
#include "configurator/audioconfig.h"
#include "configurator/configtexts.h"
#include "configurator/devicehelpers.h"
#include "configurator/media/filereader.h"
#include "configurator/media/mediareceiver.h"
#include "configurator/media/mediasender.h"

#include <QComboBox>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace configurator;

namespace {

// The test sound is not there: both speaker tests end for good.
struct MissingSound {};

}  // namespace

// Runs the microphone test for card n, which is 1 or 2, since card() subtracts 1 to index the
// array. setUpSender shows its own boxes for failures and returns normally, so reaching the
// Preview line does not mean that the sender has started.
void Taudioconfig::TESTRClick(int n) {
  try {
    card(n).timer->start();
    setUpSender(n);
    card(n).preview->setEnabled(true);
  } catch (const std::exception& e) {
    ShowDetailsBox(1, QString(), ErrorText(e));
  }
}

// Restarts the card's sender from a stopped state: choose the device, prepare, then start. A stage
// that fails shows text 272 and ends the set-up; only a failing Start adds the exception's own
// text after a colon. Without a sender nothing happens and nothing is shown.
void Taudioconfig::setUpSender(int n) {
  TXJQ_MediaSender* sender = card(n).sender;
  if (!sender) return;
  const QString failed = ConfigText(272, FLanguage);
  try {
    sender->Stop();
    sender->resize(352, 288);
    SetMicrophoneLoopback(*sender, n);
    // A capture device's name may run on past the card's.
    const int found = FindDeviceByName(
        sender->AudioDeviceCount(), [sender](int k) { return sender->GetAudioDeviceName(k); }, card(n).micName, true);
    try {
      // A name that is not found gives a negative result, which falls back to position 0, so the
      // test then listens to the first capture device instead of the chosen one.
      sender->SelectAudioDevice(0, found < 0 ? 0 : found);
    } catch (const std::exception&) {
      ShowBox(1, failed);
      return;
    }
    sender->EnableVideo = 0;
    sender->SetSwitch(0, 1);
    sender->SetSwitch(1, 1);
    try {
      sender->Prepare();
    } catch (const std::exception&) {
      ShowBox(1, failed);
      return;
    }
    sender->DestinationTTLAudio = 128;
    sender->DestinationTTLVideo = 128;
    sender->EnableSenderAudio = 1;
    sender->EnableSenderVideo = 0;
    try {
      sender->Start();
    } catch (const std::exception& e) {
      ShowBox(1, failed + QStringLiteral(":") + ErrorText(e));
    }
  } catch (const std::exception&) {
    ShowBox(1, failed);
  }
}

void Taudioconfig::PreviewClick(int n) {
  TXJQ_MediaReceiver* receiver = card(n).receiver;
  if (!receiver) return;
  try {
    receiver->Stop();
    receiver->resize(352, 288);
    // Clears switches 0 to 3 so that nothing stays on from an earlier run; 0 and 1 are set again
    // below, which leaves 2 and 3 off.
    for (int s = 0; s < 4; ++s) receiver->SetSwitch(s, 0);
    receiver->EnableVideo = 0;
    // Each card has its own port, so both previews can receive on the same local address without
    // clashing.
    receiver->LocalPortAudio = n == 1 ? 10300 : 10400;
    receiver->LocalAddressAudio = QStringLiteral("127.0.0.1");
    receiver->Stereo = 1;
    receiver->SetSwitch(0, 1);
    receiver->SetSwitch(1, 1);
    receiver->Language = 0;
    receiver->Prepare();
    receiver->Start();
  } catch (const std::exception& e) {
    // Why the playback did not start: a speaker another program holds is said busy.
    ShowDetailsBox(1, ConfigText(272, FLanguage), ErrorText(e));
  }
}

void Taudioconfig::meterTimer(int n) {
  const Card& c = card(n);
  if (!c.sender) return;
  try {
    c.meter->setValue(ReadAudioLevel(*c.sender));
  } catch (const std::exception& e) {
    if (n == 1) ShowBox(1, QStringLiteral("Timer 1") + ConfigText(265, FLanguage));
    else ShowDetailsBox(1, QString(), ErrorText(e));
  }
}

// --- speakers --------------------------------------------------------------------------

void Taudioconfig::speakerTestClick(int s) {
  // Set by playTestSound when the sound file is absent; while it is set, clicks on either speaker
  // button do nothing.
  if (FSoundFileMissing) return;
  Card& self = card(s);
  // 3 - s names the other card: 1 gives 2 and 2 gives 1.
  Card& other = card(3 - s);
  try {
    if (!self.playing) {
      // The flag and the caption must be set before playTestSound runs. If the sound file is
      // missing, that method resets both, and setting them afterwards would show a test as running
      // when none is.
      self.playing = true;
      // Both cards share one FFileReader, so only one speaker can play at a time. No Stop is
      // needed here, because playTestSound closes the reader before it starts again.
      if (other.playing) {
        other.playing = false;
        other.speakerTest->setText(ConfigText(21, FLanguage));
      }
      self.speakerTest->setText(ConfigText(351, FLanguage));
      try {
        playTestSound(s);
      } catch (const std::exception&) {
        ShowBox(1, ConfigText(280, FLanguage));
      }
    } else {
      self.speakerTest->setText(ConfigText(21, FLanguage));
      self.playing = false;
      if (s == 1) other.playing = false;
      if (!other.playing) other.speakerTest->setText(ConfigText(21, FLanguage));
      if (FFileReader) FFileReader->Stop();
    }
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(278, FLanguage));
  }
}

void Taudioconfig::playTestSound(int s) {
  if (!FFileReader) return;
  try {
    FFileReader->Close();
    const int found = FindDeviceByName(
        FFileReader->SpeakerCount(), [this](int k) { return FFileReader->GetSpeakerName(k); }, card(s).spkName, true);
    const QString path = TestSoundPath();
    // MissingSound does not derive from std::exception, so it reaches its own handler below and is
    // not taken for an ordinary playback failure.
    if (!QFileInfo(path).isFile()) throw MissingSound{};
    SetTestSoundParameters(*FFileReader, path, found < 0 ? 0 : found);
    try {
      StartTestSound(*FFileReader);
    } catch (const std::exception& e) {
      ShowDetailsBox(1, QString(), ErrorText(e));
    }
  } catch (const MissingSound&) {
    FSoundFileMissing = true;
    // Said once; the buttons then stand still at TEST.
    for (Card& c : cards_) {
      c.playing = false;
      c.speakerTest->setText(ConfigText(21, FLanguage));
    }
    ShowBox(1, ConfigText(280, FLanguage));
  } catch (const std::exception&) {
    ShowBox(1, ConfigText(278, FLanguage));
  }
}

// --- positions, stopping -------------------------------------------------------------------

void Taudioconfig::findMicPositions(bool reportFirst) {
  TXJQ_MediaSender* sender = card(1).sender;
  if (!sender) return;
  // Looks a name up among the devices of card 1's sender, which serves for both microphones. A
  // name that is not found leaves the index at its former value.
  const auto position = [sender](const QString& name, int& index) {
    const int found = FindDeviceByName(
        sender->AudioDeviceCount(), [sender](int k) { return sender->GetAudioDeviceName(k); }, name, false);
    if (found >= 0) index = found;
  };
  try {
    position(card(1).micName, FMic1Index);
  } catch (const std::exception& e) {
    if (reportFirst) ShowDetailsBox(1, QString(), ErrorText(e));
  }
  // A separate try, so that a failed search for microphone 1 does not prevent this one. A failure
  // here is never shown, whatever reportFirst says.
  try {
    position(card(2).micName, FMic2Index);
  } catch (const std::exception&) {
  }
}

void Taudioconfig::stopTests() {
  try {
    for (Card& c : cards_) {
      if (c.sender) c.sender->Stop();
      if (c.receiver) c.receiver->Stop();
    }
    if (FFileReader) FFileReader->Close();
  } catch (const std::exception& e) {
    ShowDetailsBox(1, QString(), ErrorText(e));
  }
}

void Taudioconfig::FormClose() {
  // The timers stop first, so that no meter tick reads a sender that is being shut down.
  for (Card& c : cards_) c.timer->stop();
  if (!card(1).sender) return;
  findMicPositions(false);
  stopTests();
}
