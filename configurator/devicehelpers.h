#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QSlider;

namespace platform {
class Profile;
}

namespace configurator {

class TAudioMixer;
class TXJQ_FileReader;
class TXJQ_MediaReceiver;
class TXJQ_MediaSender;

// What the device wizard, the audio window and the device page share.

// The camera tests preview only: their streams go to this group with sending
// off, so nothing leaves the machine.
inline const QString kPreviewGroup = QStringLiteral("239.255.42.99");

// The text without leading and trailing blanks and tabs.
QString TrimBlanks(const QString& text);

// The text of an exception as the boxes show it.
QString ErrorText(const std::exception& e);

// The main window's boxes: kind 1 error, 3 warning; OK only.
void ShowBox(int kind, const QString& message);
void ShowDetailsBox(int kind, const QString& message, const QString& details);

// "ConfigZT.ini" of the media client's data folder, through an INI object of
// the caller's own.
std::unique_ptr<platform::Profile> OpenClientSettings();

// One entry per mixer id, so that a position is a mixer id: the card's
// trimmed name when it has a recording destination (`recording`) or a
// destination of another kind, else an empty entry.
std::vector<QString> ListMixerDevices(TAudioMixer& mixer, bool recording);

// What GetVolume tells of a line; `read` is its result.
struct LineVolume {
  int left = -1, right = -1, mute = -1;
  bool stereo = false, volumeDisabled = true, muteDisabled = true, isSelect = false;
  bool read = false;
};
LineVolume ReadLineVolume(TAudioMixer& mixer, int destination, int connection);

// A volume bar follows the mixer without writing the level back: moving it
// would open the card again under a caller that walks its lines.
void ShowLevel(QSlider& bar, int level);

// Clears the list and adds every named entry with its mixer id as the item's
// data; `selectFirst` then chooses the first, else nothing is chosen.
void FillDeviceList(QComboBox& list, const std::vector<QString>& names, bool selectFirst);

// The first position whose trimmed name equals the trimmed `wanted`, or only
// begins with it (`prefix`); -1 when none does.
int FindDeviceByName(int count, const std::function<QString(int)>& nameAt, const QString& wanted, bool prefix);

// A stored decimal number (with an optional sign); false for anything else.
bool ReadNumber(const std::string& text, int& value);

// The sender's network values of the camera tests.
void SetCameraAddressing(TXJQ_MediaSender& sender);
// The loopback of microphone `device` (1 or 2) towards 127.0.0.1: switches
// off, ports 10100/10300 or 10200/10400, one channel.
void SetMicrophoneLoopback(TXJQ_MediaSender& sender, int device);
// The microphone's level: input 0's, or input 1's when that is 0.
int ReadAudioLevel(const TXJQ_MediaSender& sender);

// The test sound of the speaker tests.
QString TestSoundPath();
// The reader's parameters for playing `path` in a loop on speaker `speaker`,
// each set on its own; a refused one is reported and the next still set.
void SetTestSoundParameters(TXJQ_FileReader& reader, const QString& path, int speaker);
// Starts the prepared sound: raises what the reader raises.
void StartTestSound(TXJQ_FileReader& reader);

}  // namespace configurator
