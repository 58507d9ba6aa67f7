#pragma once

#include "configurator/mainwindow.h"
#include "configurator/mediafactory.h"
#include "platform/camera.h"
#include "platform/mixer.h"
#include "support/boxwatcher.h"
#include "support/installation.h"
#include "support/mediaports.h"
#include "support/testalsa.h"

#include <QComboBox>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSlider;

namespace configuratortest {

using Cards = std::vector<platform::TableMixerSystem::Card>;

// The mixer card of the test microphone: its recording destination has no
// controls of its own and one line, Mic (mono 0..31, switch).
platform::TableMixerSystem::Card testMicrophoneCard();
// The mixer card of the test speaker: Master (stereo 0..87, switch) and PCM
// (stereo 0..255).
platform::TableMixerSystem::Card testSpeakerCard();
// A card under another name.
platform::TableMixerSystem::Card named(platform::TableMixerSystem::Card card, const char* name);

// The configurator over test devices, holding the media ports: the settings
// templates installed (in English), a
// microphone "Test microphone" (a 440 Hz tone) and a speaker "Test speaker"
// (recording what it plays) unless left out, test cameras, mixer cards (by
// default one per sound device, of the same names), and the main window,
// started once the test has set what it needs (start()).
struct DeviceSetup {
  struct Devices {
    QStringList cameras{QStringLiteral("Test camera")};
    bool microphone = true;
    bool speaker = true;
    std::optional<std::vector<platform::TableMixerSystem::Card>> cards;
  };
  DeviceSetup() : DeviceSetup(Devices()) {}
  explicit DeviceSetup(Devices devices);
  ~DeviceSetup();

  TClient_Configuator& start();
  // The stored value of a key of "ConfigZT.ini"; "<none>" when it is missing.
  std::string key(const std::string& section, const std::string& name) const;
  std::vector<std::int16_t> played() const { return alsa.recorded("testspeaker"); }

  MediaPortsLock ports;  // taken first, given back last
  testsupport::ConfiguratorInstallation install;
  testsupport::TestAlsa alsa;
  platform::TestCameraSystem cameras;
  platform::TableMixerSystem mixers;
  testsupport::BoxWatcher boxes;
  std::unique_ptr<TClient_Configuator> main;
};

// A machine without camera, microphone, speaker or mixer card.
DeviceSetup::Devices noDevices();

// A named control of a window; the test fails at once without it.
template <class T>
T* child(const QWidget& window, const char* name) {
  T* found = window.findChild<T*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// A click on a visible, enabled button, as a user makes it.
void click(const QWidget& window, const char* name);
// Chooses the entry of that text with the arrow keys, as a user does.
void choose(const QWidget& window, const char* list, const QString& text);
// Moves a slider by `steps` pages with the keyboard (negative: down).
void slide(QSlider* slider, int steps);
// The name of the page a wizard shows.
QString pageOf(const QWidget& wizard);

// The setup windows that come up modally, by object name: each is counted,
// given the test's action (which drives it as a user would) and then closed
// unless the action closed it.
class ModalWindows : public QObject {
 public:
  ModalWindows();
  void watch(const QString& name, std::function<void(QWidget&)> action = {});
  int shown(const QString& name) const { return counts_.value(name); }

 private:
  void poll();

  QTimer timer_;
  QMap<QString, std::function<void(QWidget&)>> actions_;
  QMap<QString, int> counts_;
  QList<QPointer<QWidget>> handled_;
};

// Sets the given media control missing for the scope.
class MissingMediaControl {
 public:
  explicit MissingMediaControl(configurator::MediaControlKind kind);
  ~MissingMediaControl();

 private:
  configurator::MediaControlKind kind_;
};

}  // namespace configuratortest
