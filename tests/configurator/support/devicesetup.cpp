/*
 * Builds the test machine the configurator runs on and drives its windows with clicks and keys.
 * DeviceSetup registers its cameras and mixers with the platform and fills the installation when
 * constructed; start() then creates the main window, so a test changes settings between the two.
 * ModalWindows works from a timer, since a modal window's event loop holds up the code that opened
 * it. The void helpers use ASSERT, which ends the helper but not the calling test.
 */
#include "support/devicesetup.h"

#include "platform/profile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

namespace configuratortest {

DeviceSetup::Devices noDevices() {
  DeviceSetup::Devices devices;
  devices.cameras = {};
  devices.microphone = false;
  devices.speaker = false;
  // An optional that holds an empty list: a test that turns the microphone or speaker back on
  // still gets no mixer card, where an unset optional would add one.
  devices.cards = Cards{};
  return devices;
}

namespace {

using platform::MixerElement;

MixerElement captureElement(const char* name, int channels, long minimum, long maximum, bool volume, bool switched) {
  MixerElement e;
  e.name = name;
  e.capture.volume = volume;
  e.capture.switched = switched;
  e.capture.channels = channels;
  e.capture.minimum = minimum;
  e.capture.maximum = maximum;
  return e;
}

MixerElement playbackElement(const char* name, long maximum, bool switched) {
  MixerElement e;
  e.name = name;
  e.playback.volume = true;
  e.playback.switched = switched;
  e.playback.channels = 2;
  e.playback.maximum = maximum;
  return e;
}

}  // namespace

platform::TableMixerSystem::Card testMicrophoneCard() {
  return {"Test microphone", {captureElement("Mic", 1, 0, 31, true, true)}};
}

platform::TableMixerSystem::Card testSpeakerCard() {
  return {"Test speaker", {playbackElement("Master", 87, true), playbackElement("PCM", 255, false)}};
}

platform::TableMixerSystem::Card named(platform::TableMixerSystem::Card card, const char* name) {
  card.name = name;
  return card;
}

DeviceSetup::DeviceSetup(Devices devices)
    : cameras(devices.cameras),
      mixers(devices.cards ? *devices.cards
                           : [&] {
                               std::vector<platform::TableMixerSystem::Card> cards;
                               if (devices.microphone) cards.push_back(testMicrophoneCard());
                               if (devices.speaker) cards.push_back(testSpeakerCard());
                               return cards;
                             }()) {
  if (devices.microphone)
    alsa.addMicrophone("testmic", QStringLiteral("Test microphone"), testsupport::sine(440, 10000, 16000));
  if (devices.speaker) alsa.addSpeaker("testspeaker", QStringLiteral("Test speaker"));
  platform::setCameraSystem(&cameras);
  platform::setMixerSystem(&mixers);
  // The templates overwrite ConfigZT.ini, so they come before the key is set.
  install.installTemplates();
  install.setKey("LANGUAGE", "INDEX", "0");
}

DeviceSetup::~DeviceSetup() {
  // The window goes first, while the camera and mixer systems are still registered. These are then
  // unregistered before the members they point to are destroyed.
  main.reset();
  platform::setMixerSystem(nullptr);
  platform::setCameraSystem(nullptr);
}

TClient_Configuator& DeviceSetup::start() {
  main = std::make_unique<TClient_Configuator>(install.programFolder());
  return *main;
}

std::string DeviceSetup::key(const std::string& section, const std::string& name) const {
  const platform::Profile file(install.dataFile("ConfigZT.ini"));
  // The marker keeps a missing key apart from one stored with an empty value.
  return file.hasKey(section, name) ? file.readString(section, name, "") : "<none>";
}

void click(const QWidget& window, const char* name) {
  auto* button = child<QAbstractButton>(window, name);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible()) << name << " is not shown";
  ASSERT_TRUE(button->isEnabled()) << name << " is disabled";
  QTest::mouseClick(button, Qt::LeftButton);
}

void choose(const QWidget& window, const char* name, const QString& text) {
  auto* list = child<QComboBox>(window, name);
  ASSERT_NE(list, nullptr);
  const int wanted = list->findText(text);
  ASSERT_GE(wanted, 0) << name << " does not offer " << text.toStdString();
  ASSERT_TRUE(list->isEnabled()) << name << " is disabled";
  // The loop below sends nothing when the entry is already shown, so one step away is made first:
  // with three entries and wanted 2, Up goes to 1 and the loop's Down returns to 2. A list of one
  // entry gets no key.
  if (list->currentIndex() == wanted) {
    // Choosing the entry shown again: down and back up.
    if (wanted + 1 < list->count()) QTest::keyClick(list, Qt::Key_Down);
    else if (wanted > 0) QTest::keyClick(list, Qt::Key_Up);
  }
  while (list->currentIndex() != wanted)
    QTest::keyClick(list, list->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
}

void slide(QSlider* slider, int steps) {
  ASSERT_NE(slider, nullptr);
  ASSERT_TRUE(slider->isEnabled()) << slider->objectName().toStdString() << " is disabled";
  // A value of -2 sends Page Down twice, and 0 sends nothing.
  for (int i = 0; i < std::abs(steps); ++i) QTest::keyClick(slider, steps > 0 ? Qt::Key_PageUp : Qt::Key_PageDown);
}

QString pageOf(const QWidget& wizard) {
  const auto* pages = wizard.findChild<QStackedWidget*>(QStringLiteral("MainWizard_Pages"));
  return pages && pages->currentWidget() ? pages->currentWidget()->objectName() : QString();
}

ModalWindows::ModalWindows() {
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, &ModalWindows::poll);
  timer_.start();
}

void ModalWindows::watch(const QString& name, std::function<void(QWidget&)> action) { actions_[name] = std::move(action); }

void ModalWindows::poll() {
  QPointer<QWidget> window = QApplication::activeModalWidget();
  // handled_ keeps a poll that runs during the action from handling the same window twice. Windows
  // whose names were not given to watch() stay open and uncounted.
  if (!window || !window->isVisible() || !actions_.contains(window->objectName()) || handled_.contains(window)) return;
  handled_.append(window);
  ++counts_[window->objectName()];
  // The action may open windows of its own: they are polled meanwhile.
  if (const auto& action = actions_[window->objectName()]) action(*window);
  // The QPointer is null if the action destroyed the window.
  if (window && window->isVisible()) window->close();
  // Forgetting the window lets the same object count again when it is shown once more. The null
  // entries belong to windows destroyed meanwhile.
  handled_.removeAll(window);
  handled_.removeAll(nullptr);
}

MissingMediaControl::MissingMediaControl(configurator::MediaControlKind kind) : kind_(kind) {
  configurator::SetMediaControlMissing(kind, true);
}

// Sets the flag to false whatever it was before, so the end of an inner scope of the same kind
// also ends the outer one's effect.
MissingMediaControl::~MissingMediaControl() { configurator::SetMediaControlMissing(kind_, false); }

}  // namespace configuratortest
