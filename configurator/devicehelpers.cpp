/*
 * Gives the device windows their common steps: listing sound cards, reading volumes, filling and
 * searching device lists, setting up a media sender or a test sound, and showing boxes through the
 * main window. The functions keep no state; what they set stays in the mixer, sender or reader
 * passed in. Device positions carry meaning: ListMixerDevices returns a list indexed by mixer id,
 * and FillDeviceList stores that id with each item, so leaving out unnamed entries does not lose
 * it. The set-up functions only assign values; preparing and starting a sender is left to the
 * caller.
 */
#include "configurator/devicehelpers.h"

#include "configurator/audiomixer.h"
#include "configurator/mainwindow.h"
#include "configurator/media/filereader.h"
#include "configurator/media/mediasender.h"
#include "foundation/systemhelpers.h"
#include "platform/codepage.h"
#include "platform/profile.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSlider>

#include <charconv>

namespace configurator {

QString TrimBlanks(const QString& text) {
  // Only blanks and tabs count, unlike QString::trimmed(), so a line break at either end stays. A
  // text of nothing but blanks ends with first == last and gives an empty string.
  const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  qsizetype first = 0, last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return text.mid(first, last - first);
}

QString ErrorText(const std::exception& e) { return platform::fromCodePage(e.what()); }

void ShowBox(int kind, const QString& message) {
  // Without a main window the message is dropped.
  if (TClient_Configuator* main = Client_Configuator()) main->DisplayMessageBox(kind, message, 1);
}

void ShowDetailsBox(int kind, const QString& message, const QString& details) {
  if (TClient_Configuator* main = Client_Configuator()) main->DisplayMessageBox_(kind, message, 1, details);
}

std::unique_ptr<platform::Profile> OpenClientSettings() {
  return std::make_unique<platform::Profile>(platform::kClientSettings);
}

std::vector<QString> ListMixerDevices(TAudioMixer& mixer, bool recording) {
  std::vector<QString> names;
  for (int id = 0; id < mixer.MixerCount(); ++id) {
    // The walk moves the mixer from card to card and does not put the earlier id back, so a caller
    // that needs a certain card must select it again afterwards.
    mixer.SetMixerId(id);
    bool fits = false;
    // A card that did not open is not the one asked for, and has no lines.
    if (mixer.MixerId() == id && mixer.Destinations()) {
      for (int d = 0; d < mixer.Destinations()->Count() && !fits; ++d) {
        const bool waveIn = mixer.Destinations()->Get(d)->Data.Target.dwType == platform::MIXERLINE_TARGETTYPE_WAVEIN;
        // The two flags agree when a recording list meets a wave-in destination, or a playback
        // list meets a destination of another kind; the first such destination ends the search.
        fits = recording == waveIn;
      }
    }
    // Pushed for unfit cards too, to keep index and id equal: if only cards 0 and 2 fit, entry 1
    // is empty and card 2 is still at index 2.
    names.push_back(fits ? TrimBlanks(mixer.ProductName()) : QString());
  }
  return names;
}

LineVolume ReadLineVolume(TAudioMixer& mixer, int destination, int connection) {
  LineVolume v;
  v.read = mixer.GetVolume(destination, connection, v.left, v.right, v.mute, v.stereo, v.volumeDisabled,
                           v.muteDisabled, v.isSelect);
  return v;
}

void ShowLevel(QSlider& bar, int level) {
  const QSignalBlocker quiet(bar);
  bar.setValue(level);
}

void FillDeviceList(QComboBox& list, const std::vector<QString>& names, bool selectFirst) {
  list.clear();
  // The row number is not the mixer id once an entry is skipped: an empty entry 0 and a named
  // entry 1 give one item at row 0 with data 1.
  for (std::size_t id = 0; id < names.size(); ++id)
    if (!names[id].isEmpty()) list.addItem(names[id], static_cast<int>(id));
  list.setCurrentIndex(selectFirst && list.count() > 0 ? 0 : -1);
}

int FindDeviceByName(int count, const std::function<QString(int)>& nameAt, const QString& wanted, bool prefix) {
  const QString name = TrimBlanks(wanted);
  for (int k = 0; k < count; ++k) {
    const QString candidate = TrimBlanks(nameAt(k));
    // With `prefix` an empty `wanted` matches position 0 of a list that is not empty, since every
    // string starts with the empty one.
    if (prefix ? candidate.startsWith(name) : candidate == name) return k;
  }
  return -1;
}

bool ReadNumber(const std::string& text, int& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars accepts a minus sign but no plus, so the plus is stepped over first.
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // The whole text must be used up: "12" passes, "12x" and "+" do not. "12x" has still put 12 into
  // `value`, so a caller must set its own default after a false result.
  return first != last && error == std::errc() && end == last;
}

void SetCameraAddressing(TXJQ_MediaSender& sender) {
  // Clears switches 0 to 3, so a caller that wants one on must set it after this call.
  for (int s = 0; s < 4; ++s) sender.SetSwitch(s, 0);
  sender.LocalPortAudio = 10100;
  sender.LocalPortVideo = 10200;
  sender.DestinationAddressAudio = kPreviewGroup;
  sender.DestinationAddressVideo = kPreviewGroup;
  sender.Stereo = 0;
  sender.DestinationPortAudio = 10300;
  sender.DestinationPortVideo = 10400;
}

void SetMicrophoneLoopback(TXJQ_MediaSender& sender, int device) {
  for (int s = 0; s < 4; ++s) sender.SetSwitch(s, 0);
  // Each microphone has its own pair of ports, 1 sending from 10100 to 10300 and 2 from 10200 to
  // 10400; a `device` other than 1 takes the second pair.
  sender.LocalPortAudio = device == 1 ? 10100 : 10200;
  sender.DestinationAddressAudio = QStringLiteral("127.0.0.1");
  sender.LocalAddressAudio = QStringLiteral("127.0.0.1");
  sender.Stereo = 0;
  sender.DestinationPortAudio = device == 1 ? 10300 : 10400;
}

int ReadAudioLevel(const TXJQ_MediaSender& sender) {
  const int level = sender.GetAudioLevel(0);
  return level != 0 ? level : sender.GetAudioLevel(1);
}

QString TestSoundPath() {
  const TClient_Configuator* main = Client_Configuator();
  return QString::fromStdString(main ? main->ProgramFolder() : UT_getpath()) + QStringLiteral("Audio/Startup.wav");
}

void SetTestSoundParameters(TXJQ_FileReader& reader, const QString& path, int speaker) {
  const std::pair<QString, QString> parameters[] = {
      {QStringLiteral("fr_play"), path},
      {QStringLiteral("speaker_idx"), QStringLiteral("0 %1").arg(speaker)},
      {QStringLiteral("fr_loop"), QStringLiteral("1")},
  };
  for (const auto& [name, value] : parameters) {
    try {
      reader.SetParameter(name, value);
    } catch (const std::exception& e) {
      ShowDetailsBox(1, QString(), ErrorText(e));
    }
  }
}

void StartTestSound(TXJQ_FileReader& reader) {
  reader.EnableVideo = 0;
  reader.SetSwitch(0, 1);
  reader.RenderAudio = 0;
  // The switches above are set before Prepare, and nothing is caught here, so a failing Prepare
  // leaves Stop and Start undone.
  reader.Prepare();
  reader.Stop();
  reader.Start();
}

}  // namespace configurator
