/*
 * Tests the page on which camera and sound devices are chosen and tried out, together with the
 * audio window opened from it. DeviceSetup supplies the cameras, sound cards and stored settings,
 * and its start() gives the main window that the page is built on. The tests then click through
 * the page and compare the settings file, the state of the buttons, the media sender's picture and
 * the message boxes. Modal windows are handled by callbacks registered with ModalWindows before
 * the click that opens them. Further cases cover a held sound card, a machine without devices and
 * media controls that cannot be made.
 */
#include "configurator/audioconfig.h"
#include "configurator/configtexts.h"
#include "configurator/devicepage.h"
#include "configurator/media/mediasender.h"
#include "heldcard/heldcard.h"
#include "support/devicesetup.h"
#include "support/mixercards.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using configuratortest::child;
using configuratortest::choose;
using configuratortest::click;
using configuratortest::DeviceSetup;
using configuratortest::ModalWindows;
using testsupport::waitUntil;

// The order gives the positions the tests count on: "Test camera" is 0 and "Second camera" is 1,
// both in CamDev and in the stored CAM value.
DeviceSetup::Devices twoCameras() {
  DeviceSetup::Devices devices;
  devices.cameras = {QStringLiteral("Test camera"), QStringLiteral("Second camera")};
  devices.cards = configuratortest::Cards{configuratortest::named(configuratortest::muxCard(), "Test speaker"),
                   configuratortest::named(configuratortest::switchCard(), "Test microphone")};
  return devices;
}

// Gives nullptr while Panel1 holds no sender, which the tests use to tell whether the page has a
// camera open.
configurator::TXJQ_MediaSender* senderOf(const TConfig& page) {
  return child<QWidget>(page, "Panel1")->findChild<configurator::TXJQ_MediaSender*>();
}

// The audio window, opened from the page and left with `choices` made.
void openAudioWindow(TConfig& page, ModalWindows& windows, std::function<void(QWidget&)> choices) {
  // The callback has to be registered before the click, as it makes the choices inside the open
  // window and leaves it with OK.
  windows.watch("audioconfig", [choices = std::move(choices)](QWidget& window) {
    // Callers pass {} for no choices, and calling an empty std::function would throw.
    if (choices) choices(window);
    click(window, "as_ok_btn");
  });
  click(page, "configureAudio");
}

TEST(DevicePage, TheStoredCameraIsChosenAndOkStoresTheOneShown) {
  struct Case {
    const char* cam;
    int shown;          // CamDev's position
    const char* store;  // the store's CAM afterwards
    const char* written;
  };
  // With two cameras, "2" and "5" are out of range: the list shows position 0 and the store keeps
  // the old value until OK writes "0". "AUTO" becomes "0" at once. "-1" means no camera and stays
  // so, even after OK.
  const Case cases[] = {
      {"AUTO", 0, "0", "0"}, {"2", 0, "2", "0"}, {"5", 0, "5", "0"}, {"1", 1, "1", "1"}, {"-1", -1, "-1", "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cam);
    DeviceSetup setup(twoCameras());
    setup.install.setKey("VIDEOCONFIG", "CAM", c.cam);
    TConfig page(setup.start());
    page.show();
    EXPECT_EQ(child<QComboBox>(page, "CamDev")->currentIndex(), c.shown);
    EXPECT_EQ(child<QComboBox>(page, "CamDev")->placeholderText(), "") << "there are cameras, even when none is chosen";
    EXPECT_EQ(setup.main->FIniManager->VIDEOCONFIG.CAM, c.store);
    for (const char* name : {"ConfigCamera", "CameraTest"})
      EXPECT_EQ(child<QWidget>(page, name)->isEnabled(), c.shown >= 0) << name;
    // Filling the page from the store must not count as a change.
    EXPECT_FALSE(child<QWidget>(page, "ds_apply_btn")->isEnabled());
    click(page, "ds_ok_btn");
    EXPECT_FALSE(page.isVisible());
    EXPECT_EQ(setup.key("VIDEOCONFIG", "CAM"), c.written);
    EXPECT_EQ(senderOf(page), nullptr) << "a closed page keeps no camera";
  }
}

TEST(DevicePage, EachCameraChangeIsStoredByTheNextApply) {
  DeviceSetup setup(twoCameras());
  ModalWindows windows;
  TConfig page(setup.start());
  page.show();
  openAudioWindow(page, windows, {});
  EXPECT_EQ(windows.shown("audioconfig"), 1);
  // Leaving the audio window with OK has already enabled Apply, before any camera is chosen. The
  // camera change that follows must be noticed all the same.
  ASSERT_TRUE(child<QWidget>(page, "ds_apply_btn")->isEnabled());
  choose(page, "CamDev", "Second camera");
  click(page, "ds_apply_btn");
  EXPECT_EQ(setup.key("VIDEOCONFIG", "CAM"), "1");
  choose(page, "CamDev", "Test camera");
  click(page, "ds_apply_btn");
  EXPECT_EQ(setup.key("VIDEOCONFIG", "CAM"), "0");
  // Writes 7 behind the page's back. An Apply that stored the camera without a change would put
  // "0" there again.
  setup.install.setKey("VIDEOCONFIG", "CAM", "7");
  click(page, "ds_apply_btn");
  EXPECT_EQ(setup.key("VIDEOCONFIG", "CAM"), "7") << "no change, nothing written";
}

TEST(DevicePage, TheNetworkCameraOptionIsStoredAtOnceEvenWhenCancelled) {
  DeviceSetup setup(twoCameras());
  setup.install.setKey("VIDEOCONFIG", "CAM", "1");
  TConfig page(setup.start());
  page.show();
  auto* label = child<QLabel>(page, "Label3");
  // The click goes to the label and not to the box, so this also checks that the label switches
  // the option.
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_TRUE(child<QCheckBox>(page, "CheckBox2")->isChecked());
  EXPECT_EQ(setup.key("VIDEOCONFIG", "HTTP_WEBCAM"), "1");
  // No network camera is given here: nothing to preview or set up.
  EXPECT_FALSE(child<QWidget>(page, "CameraTest")->isEnabled());
  EXPECT_FALSE(child<QWidget>(page, "ConfigCamera")->isEnabled());
  click(page, "ds_can_btn");
  EXPECT_EQ(setup.key("VIDEOCONFIG", "HTTP_WEBCAM"), "1");
  EXPECT_EQ(setup.key("VIDEOCONFIG", "CAM"), "1") << "Cancel stores no camera";

  // Locked setup buttons lock the option.
  setup.install.setRegistry("[SOFTWARE\\Quorvane\\client]\nGuiBP=1\n");
  // A second main window and page are made after the registry entry is written; the first page was
  // built without it.
  TClient_Configuator locked(setup.install.programFolder());
  TConfig lockedPage(locked);
  lockedPage.show();
  EXPECT_FALSE(child<QWidget>(lockedPage, "CheckBox2")->isEnabled());
  EXPECT_FALSE(child<QWidget>(lockedPage, "Label3")->isEnabled());
}

TEST(DevicePage, ThePreviewShowsTheCameraAtTheChosenSize) {
  struct Case {
    bool all;
    const char* size;
    QSize asked;
  };
  // The first two sizes are in the short list of 4. 1280x720 is chosen after a click on all_res
  // has extended the list to 24.
  const Case cases[] = {{false, "176x144", {176, 144}}, {false, "640x480", {640, 480}}, {true, "1280x720", {1280, 720}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    DeviceSetup setup(twoCameras());
    TConfig page(setup.start());
    page.show();
    EXPECT_EQ(child<QComboBox>(page, "ModeList")->count(), 4);
    if (c.all) QTest::mouseClick(child<QLabel>(page, "all_res"), Qt::LeftButton);
    EXPECT_EQ(child<QComboBox>(page, "ModeList")->count(), c.all ? 24 : 4);
    choose(page, "ModeList", c.size);
    choose(page, "CamDev", "Second camera");
    // Choosing a camera and a size is not enough; the final test becomes available only after the
    // camera has been tried.
    EXPECT_FALSE(child<QWidget>(page, "localrun")->isEnabled());
    click(page, "CameraTest");
    configurator::TXJQ_MediaSender* sender = senderOf(page);
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(QSize(sender->CameraWidth, sender->CameraHeight), c.asked);
    EXPECT_EQ(sender->VideoDevice, 1);
    // Frames arrive while events are handled, so the first one has to be waited for before its
    // size can be compared.
    ASSERT_TRUE(waitUntil([&] { return !sender->CurrentFrame().isNull(); }));
    EXPECT_EQ(sender->CurrentFrame().size(), c.asked);
    EXPECT_TRUE(child<QWidget>(page, "localrun")->isEnabled());
    EXPECT_TRUE(setup.boxes.messages().isEmpty()) << setup.boxes.messages().join('\n').toStdString();
  }
}

TEST(DevicePage, TheChosenCameraOpensItsOwnSettings) {
  DeviceSetup setup(twoCameras());
  ModalWindows windows;
  QString title;
  // The callback closes the dialog itself after noting the title, so that the click on
  // ConfigCamera can come back.
  windows.watch("camera_settings", [&](QWidget& dialog) {
    title = dialog.windowTitle();
    click(dialog, "close_btn");
  });
  TConfig page(setup.start());
  page.show();
  choose(page, "CamDev", "Second camera");
  click(page, "ConfigCamera");
  EXPECT_EQ(windows.shown("camera_settings"), 1);
  EXPECT_EQ(title, "Second camera - Settings");
  EXPECT_TRUE(setup.boxes.messages().isEmpty()) << setup.boxes.messages().join('\n').toStdString();
}

TEST(DevicePage, TheSecondDeviceTestNeedsSpeakerTwoAndMicrophoneTwo) {
  struct Case {
    const char* name;
    const char* speaker2;
    const char* mic2;
    bool second;
  };
  // The card named "Test microphone" serves as speaker 2 as well, so the same name is picked in
  // MIX2 and MIX3. A nullptr leaves that list as it is. Only the row with both choices enables
  // localrun1, while localrun is enabled in all three.
  const Case cases[] = {
      {"both", "Test microphone", "Test microphone", true},
      {"no microphone 2", "Test microphone", nullptr, false},
      {"no speaker 2", nullptr, "Test microphone", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceSetup setup(twoCameras());
    ModalWindows windows;
    TConfig page(setup.start());
    page.show();
    openAudioWindow(page, windows, [&](QWidget& window) {
      click(window, "Ext");
      if (c.speaker2) choose(window, "MIX2", c.speaker2);
      if (c.mic2) choose(window, "MIX3", c.mic2);
    });
    EXPECT_TRUE(child<QWidget>(page, "localrun")->isEnabled());
    EXPECT_EQ(child<QWidget>(page, "localrun1")->isEnabled(), c.second);
  }
}

TEST(DevicePage, TheFinalTestShowsTheMicrophoneLevel) {
  DeviceSetup setup(twoCameras());
  ModalWindows windows;
  TConfig page(setup.start());
  page.show();
  openAudioWindow(page, windows, [](QWidget& window) { choose(window, "MiX1", "Test microphone"); });
  click(page, "localrun");
  auto* meter = child<QProgressBar>(page, "ProgressBar1");
  EXPECT_EQ(meter->maximum(), 32768);
  // The level follows the sound as it comes in, so it gets up to 5 seconds to pass 1000, about 3
  // percent of the meter's range.
  EXPECT_TRUE(waitUntil([&] { return meter->value() > 1000; }, 5000)) << meter->value();
  configurator::TXJQ_MediaSender* sender = senderOf(page);
  ASSERT_NE(sender, nullptr);
  EXPECT_TRUE(waitUntil([&] { return !sender->CurrentFrame().isNull(); }));
  // No size is chosen in this test, so this is the one the page uses by itself.
  EXPECT_EQ(sender->CurrentFrame().size(), QSize(352, 288));
  EXPECT_TRUE(setup.boxes.messages().isEmpty()) << setup.boxes.messages().join('\n').toStdString();
}

// A sound card another program holds: the microphone's test on the page and
// the audio window's preview of that microphone, played back on the held
// card's speaker (the one speaker there is). Each says the device is busy
// while the window goes on, and runs once the card is free.
TEST(DevicePage, ACardAnotherProgramHoldsIsSaidBusyWhileThePageGoesOn) {
  struct Case {
    const char* what;
    bool heldMicrophone;  // else the held card's speaker is the one there is
    const char* device;   // the held one, as the message names it
    const char* button;
    bool inTheAudioWindow;
  };
  const Case cases[] = {
      {"the microphone's test", true, testsupport::HeldCard::kMicrophone, "localrun", false},
      {"the preview of the microphone", false, testsupport::HeldCard::kSpeaker, "Preview", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceSetup::Devices devices;
    // The setup's own microphone, or its speaker in the other case, is left out, so that the
    // device on the held card is the only one of its kind. The card carries HeldCard's name, which
    // the message details are searched for.
    if (c.heldMicrophone) {
      devices.microphone = false;
      devices.cards = configuratortest::Cards{
          configuratortest::testSpeakerCard(),
          configuratortest::named(configuratortest::testMicrophoneCard(), testsupport::HeldCard::kMicrophone)};
    } else {
      devices.speaker = false;
      devices.cards = configuratortest::Cards{
          configuratortest::named(configuratortest::testSpeakerCard(), testsupport::HeldCard::kSpeaker),
          configuratortest::testMicrophoneCard()};
    }
    DeviceSetup setup(devices);
    testsupport::HeldCard card(setup.alsa);
    ModalWindows windows;
    TConfig page(setup.start());
    page.show();

    // Works on whichever window has the button: the page, or the audio window while it is open.
    const auto whileHeld = [&](QWidget& where) {
      // The best of a few tries, so that a loaded machine's hiccup is not taken
      // for a wait: a window that waits for the card pauses for every hold.
      std::chrono::milliseconds shortest = 1h;
      // `tries` is also the number of boxes expected so far, since each click on a held card adds
      // one. The loop ends at the first try that stays below 100 ms, so a smooth run needs only
      // one.
      for (std::size_t tries = 1; tries <= 3 && shortest >= 100ms; ++tries) {
        card.hold();
        // The 1500 ms lie far above the 100 ms limit: a window that blocked until the release
        // would pause that long in all three tries, and the shortest would still fail.
        card.releaseAfter(1500ms);  // a window that waits for the card goes on in the end
        // Made right before the click, so that only pauses caused by the click and the wait for
        // its message are measured.
        const testsupport::EventLoopPauses pauses;
        click(where, c.button);
        // An ASSERT in a lambda leaves only the lambda; the test itself goes on after it.
        ASSERT_TRUE(waitUntil([&] { return setup.boxes.boxes().size() == tries; }, 3000)) << "no message";
        shortest = std::min(shortest, pauses.longest());
        const testsupport::ShownBox& box = setup.boxes.boxes().back();
        EXPECT_EQ(box.message, ConfigText(272, 0));
        EXPECT_TRUE(box.details.contains(c.device)) << box.details.toStdString();
        EXPECT_TRUE(box.details.contains("busy")) << box.details.toStdString();
      }
      EXPECT_LT(shortest, 100ms);

      // Once the card is free, the same test runs.
      card.release();
      // Earlier tries have left their boxes in the list, so success means that the count does not
      // grow.
      const std::size_t before = setup.boxes.boxes().size();
      click(where, c.button);
      EXPECT_EQ(setup.boxes.boxes().size(), before) << setup.boxes.messages().join('\n').toStdString();
    };

    const QString microphone = c.heldMicrophone ? testsupport::HeldCard::kMicrophone : QStringLiteral("Test microphone");
    // For the preview, the whole check runs inside this callback, while the audio window is open.
    // For the page's own test the window only sets the microphone, and the check follows once it
    // has closed.
    openAudioWindow(page, windows, [&](QWidget& window) {
      choose(window, "MiX1", microphone);
      if (!c.inTheAudioWindow) return;
      click(window, "TestR");
      whileHeld(window);
    });
    EXPECT_EQ(windows.shown("audioconfig"), 1);
    if (!c.inTheAudioWindow) whileHeld(page);
  }
}

// A machine without camera and sound card: the empty camera list says so, and
// the audio window's boxes say why its lists are empty.
TEST(DevicePage, WithoutCameraAndSoundCardTheListsSaySo) {
  DeviceSetup setup(configuratortest::noDevices());
  ModalWindows windows;
  TConfig page(setup.start());
  page.show();
  auto* cameras = child<QComboBox>(page, "CamDev");
  EXPECT_EQ(cameras->count(), 0);
  // The counterpart of the empty placeholder expected when cameras exist but none is chosen.
  EXPECT_EQ(cameras->placeholderText(), ConfigText(53, 0));
  for (const char* name : {"ConfigCamera", "CameraTest"}) EXPECT_FALSE(child<QWidget>(page, name)->isEnabled()) << name;

  openAudioWindow(page, windows, {});
  ASSERT_EQ(windows.shown("audioconfig"), 1);
  // The two texts are joined into one message, the first without its outer blanks. Opening the
  // audio window once brings that message twice.
  const QString why = ConfigText(327, 0).trimmed() + "\n" + ConfigText(328, 0);
  EXPECT_EQ(setup.boxes.messages(), (QStringList{why, why}));
}

TEST(DevicePage, AMissingSenderIsSaidAndThePageIsNotShown) {
  DeviceSetup setup(twoCameras());
  ModalWindows windows;
  windows.watch("Config");
  TClient_Configuator& main = setup.start();
  main.show();
  {
    // The sender cannot be made only while this object lives. The braces end that before the
    // second click, which must then open the page, so the failure leaves nothing behind in the
    // main window.
    configuratortest::MissingMediaControl missing(configurator::MediaControlKind::Sender);
    click(main, "advsetup_audvid_btn");
  }
  EXPECT_EQ(setup.boxes.messages(), QStringList{"(sender)" + ConfigText(298, 0)});
  EXPECT_EQ(windows.shown("Config"), 0);
  click(main, "advsetup_audvid_btn");
  EXPECT_EQ(windows.shown("Config"), 1);
}

TEST(DevicePage, AnAudioWindowWithoutItsControlsIsSaidAndNotShown) {
  DeviceSetup setup(twoCameras());
  ModalWindows windows;
  windows.watch("audioconfig");
  TConfig page(setup.start());
  page.show();
  {
    configuratortest::MissingMediaControl missing(configurator::MediaControlKind::FileReader);
    click(page, "configureAudio");
  }
  // Stops the test if there is no box, since the lines below read the first one.
  ASSERT_EQ(setup.boxes.boxes().size(), 1u);
  EXPECT_EQ(setup.boxes.boxes()[0].kind, "TMSGBOX_");
  EXPECT_EQ(setup.boxes.boxes()[0].message, ConfigText(272, 0));
  EXPECT_EQ(windows.shown("audioconfig"), 0);
  // The page remembers the failure and keeps its final test locked, although the page itself stays
  // open.
  EXPECT_TRUE(page.FAudioFailed);
  EXPECT_FALSE(child<QWidget>(page, "localrun")->isEnabled());
}

}  // namespace
