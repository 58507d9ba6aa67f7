/*
 * Drives the audio setup window over made-up sound cards and checks its lists, the mixer, the
 * stored keys and the sound played. A choice or a moved slider goes to the mixer at once, while
 * the ADVAUDIOCONFIG keys are written only when a button that stores is clicked. DeviceSetup holds
 * the cards, the installation, the boxes and the played samples, and OpenAudioWindow puts the
 * window on top of it. Cards or files must be changed in DeviceSetup before the window is opened,
 * as it reads them while being built.
 */
#include "configurator/audioconfig.h"
#include "configurator/configtexts.h"
#include "configurator/devicepage.h"
#include "support/devicesetup.h"
#include "support/mixercards.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

using configuratortest::child;
using configuratortest::choose;
using configuratortest::click;
using configuratortest::DeviceSetup;
using configuratortest::named;
using configuratortest::slide;
using platform::MixerValue;
using testsupport::waitUntil;

// Three cards: two that play and record (one choosing its recording source
// from a list, one by switches) named as the test speaker and microphone,
// and a USB microphone.
DeviceSetup::Devices threeCards() {
  // The order gives the card numbers used with the mixer: 0 is the test speaker, 1 the test
  // microphone and 2 the USB microphone. The last can't play, so it is missing from the speaker
  // lists.
  DeviceSetup::Devices devices;
  devices.cards = configuratortest::Cards{named(configuratortest::muxCard(), "Test speaker"),
                   named(configuratortest::switchCard(), "Test microphone"), configuratortest::usbMicrophone()};
  return devices;
}

QStringList itemsOf(const QWidget& window, const char* name) {
  QStringList items;
  const auto* list = child<QComboBox>(window, name);
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

// A list with no choice has the index -1 and gives an empty text, so a test can compare "nothing
// chosen" like any other value.
QString shownIn(const QWidget& window, const char* name) {
  const auto* list = child<QComboBox>(window, name);
  return list->currentIndex() >= 0 ? list->currentText() : QString();
}

// Turns the element's raw level, from 0 to top, into the scale of the window's sliders. The top
// belongs to the element: 87 for Master on card 0 and 31 for Line on card 1.
int mixerLevel(platform::TableMixerSystem& mixers, int card, const char* element, MixerValue what, long top) {
  return static_cast<int>(platform::toMixerVolume(mixers.get(card, element, what), 0, top));
}

// The audio window over the test devices, as the device page opens it but
// not modally.
struct OpenAudioWindow {
  // Uses the main window if the setup has already started one and starts it otherwise, so a test
  // can still prepare files or mixer values before this point.
  explicit OpenAudioWindow(DeviceSetup& setup)
      : page(setup.main ? *setup.main : setup.start()), window(std::make_unique<Taudioconfig>(page)) {
    window->show();
  }
  // The old window is destroyed before the new one is built, so the new one can take its state
  // only from the file and the mixer. References and pointers into the old window are dead after
  // this.
  void reopen() {
    window.reset();
    window = std::make_unique<Taudioconfig>(page);
    window->show();
  }
  // Declared before the window, which is built on this page and must be destroyed first.
  TConfig page;
  std::unique_ptr<Taudioconfig> window;
};

// The lists are filled although nothing is chosen, and the controls that need a card stay
// disabled. MiX offers the two cards that play and MiX1 all three, as each of them records. MIX3
// leaves out the first card even while MiX1 shows no choice.
TEST(AudioWindow, AFreshFileChoosesNothingAndOffersNoTest) {
  DeviceSetup setup(threeCards());
  OpenAudioWindow open(setup);
  const Taudioconfig& w = *open.window;
  for (const char* list : {"MiX", "MIX2", "MiX1", "MIX3", "AudioOut", "AudioOut1"})
    EXPECT_EQ(shownIn(w, list), "") << list;
  EXPECT_EQ(itemsOf(w, "MiX"), (QStringList{"Test speaker", "Test microphone"}));
  EXPECT_EQ(itemsOf(w, "MiX1"), (QStringList{"Test speaker", "Test microphone", "USB Test Microphone"}));
  EXPECT_EQ(itemsOf(w, "MIX3"), (QStringList{"Test microphone", "USB Test Microphone"}));
  for (const char* control : {"TrackBar1", "spk_Test_btn", "AudioOut", "TrackBar2", "TestR", "Preview", "TrackBar3",
                              "Spk_test_btn1", "AudioOut1", "TrackBar4", "TestR_", "Preview_"})
    EXPECT_FALSE(child<QWidget>(w, control)->isEnabled()) << control;
  EXPECT_FALSE(child<QWidget>(w, "MIX2")->isVisible()) << "it opens with card 1 only";
  EXPECT_EQ(child<QPushButton>(w, "Ext")->text(), ">>");
  EXPECT_TRUE(setup.boxes.messages().isEmpty()) << setup.boxes.messages().join('\n').toStdString();
}

// Both speakers report on opening, the second too, though its half of the window is folded away.
// The same text therefore comes twice.
TEST(AudioWindow, WithoutAnyCardBothSpeakersSaySo) {
  DeviceSetup::Devices devices;
  devices.cards = configuratortest::Cards{};
  DeviceSetup setup(devices);
  OpenAudioWindow open(setup);
  const QString why = ConfigText(327, 0).trimmed() + "\n" + ConfigText(328, 0);
  EXPECT_EQ(setup.boxes.messages(), (QStringList{why, why}));
}

TEST(AudioWindow, ChoicesReachTheMixerAtOnceAndApplyStoresThem) {
  DeviceSetup setup(threeCards());
  // Both switches are turned off first, so finding them at 1 later proves that the window's
  // choices turned them on.
  setup.mixers.set(0, "Master", MixerValue::PlaybackSwitch, -1, 0);
  setup.mixers.set(1, "Line", MixerValue::CaptureSwitch, -1, 0);
  OpenAudioWindow open(setup);
  Taudioconfig& w = *open.window;

  choose(w, "MiX", "Test speaker");
  EXPECT_EQ(setup.mixers.get(0, "Master", MixerValue::PlaybackSwitch), 1) << "un-muted";
  auto* volume = child<QSlider>(w, "TrackBar1");
  // Choosing a card brings the slider to the mixer's present level and not the other way round.
  EXPECT_EQ(volume->value(), mixerLevel(setup.mixers, 0, "Master", MixerValue::PlaybackVolume, 87));
  slide(volume, 2);
  // The slider and the element have different steps, so the expected raw level is worked out from
  // where the slider ended and not from the two steps it was moved.
  EXPECT_EQ(setup.mixers.get(0, "Master", MixerValue::PlaybackVolume), platform::toElementVolume(volume->value(), 0, 87));

  choose(w, "MiX1", "Test microphone");
  // The sources belong to the chosen card, so this list can be used only after MiX1 has a choice.
  EXPECT_EQ(itemsOf(w, "AudioOut"), (QStringList{"Capture", "Mic", "Line"}));
  choose(w, "AudioOut", "Line");
  EXPECT_EQ(setup.mixers.get(1, "Line", MixerValue::CaptureSwitch), 1) << "Line records";
  auto* level = child<QSlider>(w, "TrackBar2");
  slide(level, -3);
  EXPECT_EQ(setup.mixers.get(1, "Line", MixerValue::CaptureVolume), platform::toElementVolume(level->value(), 0, 31));

  // Taken after the mixer has been changed, so the difference found after the click comes from
  // Apply alone.
  const std::string before = setup.install.readData("ConfigZT.ini");
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1NAME"), "AUTO") << "nothing is stored before Apply";
  click(w, "as_apply_btn");
  EXPECT_NE(setup.install.readData("ConfigZT.ini"), before);
  // The volumes are stored on the slider's scale and not as the mixer's raw levels, which is why
  // they are compared with the two sliders.
  const std::pair<const char*, std::string> stored[] = {
      {"MIC1NAME", "Test microphone"}, {"MIC1LINE", "1"}, {"MIC1VOL", std::to_string(level->value())},
      {"MIC1DEST", "1"}, {"SPK1NAME", "Test speaker"}, {"SPK1VOL", std::to_string(volume->value())},
      {"SPK1DEST", "0"}, {"MIC2NAME", ""}, {"SPK2NAME", ""}, {"MIC2LINE", "0"},
  };
  for (const auto& [key, value] : stored) EXPECT_EQ(setup.key("ADVAUDIOCONFIG", key), value) << key;

  // The next window starts from what was stored.
  open.reopen();
  // Goes through open.window, because w, volume and level belonged to the window that reopen()
  // destroyed.
  EXPECT_EQ(shownIn(*open.window, "MiX"), "Test speaker");
  EXPECT_EQ(shownIn(*open.window, "MiX1"), "Test microphone");
  EXPECT_EQ(shownIn(*open.window, "AudioOut"), "Line");
  EXPECT_TRUE(child<QWidget>(*open.window, "TestR")->isEnabled());
  EXPECT_TRUE(setup.boxes.messages().isEmpty()) << setup.boxes.messages().join('\n').toStdString();
}

// The warning is for both speakers on one card and follows the lists at once. It comes with "Test
// speaker" in both MiX and MIX2 and goes when MIX2 moves to another card.
TEST(AudioWindow, OneSpeakerChosenTwiceIsWarnedInTheExpandedWindow) {
  DeviceSetup setup(threeCards());
  OpenAudioWindow open(setup);
  Taudioconfig& w = *open.window;
  choose(w, "MiX", "Test speaker");
  click(w, "Ext");
  EXPECT_EQ(child<QPushButton>(w, "Ext")->text(), "<<");
  EXPECT_FALSE(child<QLabel>(w, "inf")->isVisible()) << "nothing chosen twice yet";
  choose(w, "MIX2", "Test speaker");
  EXPECT_TRUE(child<QLabel>(w, "inf")->isVisible());
  EXPECT_EQ(child<QLabel>(w, "inf")->text(), ConfigText(105, 0));
  choose(w, "MIX2", "Test microphone");
  EXPECT_EQ(child<QLabel>(w, "inf")->text(), "");
  // The right half's Cancel stores and folds it away, as its OK does.
  click(w, "as_can_ext_btn");
  // Only the right half is folded away. The window itself stays open, unlike after as_can_btn.
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(child<QWidget>(w, "MIX2")->isVisible());
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "SPK2NAME"), "Test microphone");
}

// MIX3 is filled anew at each change of MiX1, without the card that MiX1 took. Its choice is kept
// by name: the USB microphone stays chosen while its neighbour in the list changes from "Test
// microphone" to "Test speaker".
TEST(AudioWindow, MicrophoneTwoNeverOffersMicrophoneOnesCardAndKeepsItsChoice) {
  DeviceSetup setup(threeCards());
  OpenAudioWindow open(setup);
  Taudioconfig& w = *open.window;
  click(w, "Ext");
  choose(w, "MiX1", "Test speaker");
  choose(w, "MIX3", "USB Test Microphone");
  EXPECT_EQ(itemsOf(w, "AudioOut1"), (QStringList{"Capture", "Mic"}));
  EXPECT_TRUE(child<QWidget>(w, "TestR_")->isEnabled());

  choose(w, "MiX1", "Test microphone");
  EXPECT_EQ(itemsOf(w, "MIX3"), (QStringList{"Test speaker", "USB Test Microphone"}));
  EXPECT_EQ(shownIn(w, "MIX3"), "USB Test Microphone");

  // Microphone 1 takes the very card that microphone 2 had. The second choice can't be kept, and
  // the controls that depend on it are disabled again.
  choose(w, "MiX1", "USB Test Microphone");
  EXPECT_EQ(itemsOf(w, "MIX3"), (QStringList{"Test speaker", "Test microphone"}));
  EXPECT_EQ(shownIn(w, "MIX3"), "");
  for (const char* control : {"AudioOut1", "TrackBar4", "TestR_", "Preview_"})
    EXPECT_FALSE(child<QWidget>(w, control)->isEnabled()) << control;
  click(w, "as_apply_ext_btn");
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1NAME"), "USB Test Microphone");
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC2NAME"), "") << "microphone 2 shows no card";
}

TEST(AudioWindow, CancelLeavesTheMixerChangedAndTheFileAsItWas) {
  DeviceSetup setup(threeCards());
  OpenAudioWindow open(setup);
  Taudioconfig& w = *open.window;
  const std::string before = setup.install.readData("ConfigZT.ini");
  choose(w, "MiX", "Test speaker");
  // Read after the card was chosen, so the rise found below comes from the slider and not from the
  // choice.
  const long raw = setup.mixers.get(0, "Master", MixerValue::PlaybackVolume);
  slide(child<QSlider>(w, "TrackBar1"), 3);
  click(w, "as_can_btn");
  EXPECT_FALSE(w.isVisible());
  // Cancel doesn't take the mixer back. Only the storing is left out.
  EXPECT_GT(setup.mixers.get(0, "Master", MixerValue::PlaybackVolume), raw);
  EXPECT_EQ(setup.install.readData("ConfigZT.ini"), before);
}

TEST(AudioWindow, TheMicrophoneTestShowsTheLevelAndPreviewPlaysItBack) {
  DeviceSetup setup(threeCards());
  OpenAudioWindow open(setup);
  Taudioconfig& w = *open.window;
  choose(w, "MiX1", "Test microphone");
  // Preview has nothing to play back until the microphone test runs, so TestR must be clicked
  // first.
  EXPECT_FALSE(child<QWidget>(w, "Preview")->isEnabled());
  click(w, "TestR");
  auto* meter = child<QProgressBar>(w, "SL");
  EXPECT_EQ(meter->maximum(), 32768);
  // The level comes from sound being recorded in the background, so the test waits for it instead
  // of reading it once.
  EXPECT_TRUE(waitUntil([&] { return meter->value() > 1000; }, 5000)) << meter->value();
  EXPECT_TRUE(setup.played().empty()) << "the test alone plays nothing";
  click(w, "Preview");
  // More than 8000 samples are half a second at the rate of 16000 used below, enough to measure
  // the tone.
  ASSERT_TRUE(waitUntil([&] { return setup.played().size() > 8000; }, 5000));
  // The tone found in the played sound is the one the test microphone hears, so the sound went
  // through recording and playback at the right speed. Five hertz are allowed for the measuring.
  EXPECT_NEAR(testsupport::toneFrequency(setup.played(), 16000), 440, 5);
  // Closing stops them all.
  w.close();
  const std::size_t stopped = setup.played().size();
  // The condition is never true, so this just lets the given time pass. Sound that went on playing
  // would show in the count.
  waitUntil([] { return false; }, 300);
  // Samples already handed to the device may still come out: 3200 are a fifth of a second at
  // 16000.
  EXPECT_LE(setup.played().size(), stopped + 3200) << "at most what was queued";
}

// One button both starts and stops its speaker, and its text tells which: 351 while it plays and
// 21 when it is idle. Starting one speaker stops the other, so the two tests don't sound together.
TEST(AudioWindow, TheSpeakerTestPlaysUntilStoppedAndTheOtherSpeakerTakesOver) {
  DeviceSetup setup(threeCards());
  OpenAudioWindow open(setup);
  Taudioconfig& w = *open.window;
  choose(w, "MiX", "Test speaker");
  click(w, "Ext");
  choose(w, "MIX2", "Test microphone");
  auto* one = child<QPushButton>(w, "spk_Test_btn");
  auto* two = child<QPushButton>(w, "Spk_test_btn1");
  click(w, "spk_Test_btn");
  EXPECT_EQ(one->text(), ConfigText(351, 0));
  ASSERT_TRUE(waitUntil([&] { return setup.played().size() > 16000; }, 5000));
  click(w, "Spk_test_btn1");
  EXPECT_EQ(one->text(), ConfigText(21, 0));
  EXPECT_EQ(two->text(), ConfigText(351, 0));
  // The played samples are counted for both speakers together, so the second one is shown to play
  // by the growth after the switch.
  const std::size_t switched = setup.played().size();
  EXPECT_TRUE(waitUntil([&] { return setup.played().size() > switched + 8000; }, 5000)) << "speaker 2 plays";
  click(w, "Spk_test_btn1");
  EXPECT_EQ(two->text(), ConfigText(21, 0));
  const std::size_t stopped = setup.played().size();
  waitUntil([] { return false; }, 300);
  // No allowance is made here, unlike after closing during a preview: once the button has stopped
  // the test, not one more sample may arrive.
  EXPECT_EQ(setup.played().size(), stopped);
}

TEST(AudioWindow, WithoutTheTestSoundTheSpeakerTestsSaySoOnceAndThenDoNothing) {
  DeviceSetup setup(threeCards());
  // Must come before the window is opened, since OpenAudioWindow starts the program over this
  // installation.
  setup.install.removeProgramFile("Audio/Startup.wav");
  OpenAudioWindow open(setup);
  Taudioconfig& w = *open.window;
  choose(w, "MiX", "Test speaker");
  click(w, "Ext");
  choose(w, "MIX2", "Test microphone");
  click(w, "spk_Test_btn");
  EXPECT_EQ(setup.boxes.messages(), QStringList{ConfigText(280, 0)});
  // Both buttons are tried, and the first one again at the end. The single box holds for the
  // window as a whole and not for each speaker, and a button that can't play must not keep the
  // text for playing.
  for (const char* name : {"spk_Test_btn", "Spk_test_btn1", "spk_Test_btn"}) {
    click(w, name);
    EXPECT_EQ(child<QPushButton>(w, name)->text(), ConfigText(21, 0)) << name;
  }
  // Gives a late box or late sound the time to turn up before the two checks below.
  waitUntil([] { return false; }, 200);
  EXPECT_EQ(setup.boxes.messages().size(), 1);
  EXPECT_TRUE(setup.played().empty());
}

}  // namespace
