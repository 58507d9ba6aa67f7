/*
 * Checks the device wizard by clicking through it over simulated cameras, sound devices and
 * mixers, then reading back the page shown, its widgets and the stored keys. OpenWizard starts the
 * setup, builds the hub and the wizard on it, and shows the wizard without blocking; the opening
 * tests click the hub's button instead. Saved keys have to be in place before the wizard is built,
 * because it takes its first choices from them. The forward tests share forwardPaths() and walk(),
 * which press the buttons and hand each new page to a callback.
 */
#include "configurator/configtexts.h"
#include "configurator/devicewizard.h"
#include "configurator/hub.h"
#include "configurator/media/mediasender.h"
#include "support/devicesetup.h"
#include "support/mixercards.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using configuratortest::child;
using configuratortest::choose;
using configuratortest::click;
using configuratortest::DeviceSetup;
using configuratortest::pageOf;
using testing::ElementsAre;
using testsupport::waitUntil;

// Looks for the name as a combo box and then as a list, so one helper serves both kinds of widget.
// If neither exists the result is empty, and a comparison with expected items fails instead of
// crashing.
QStringList itemsOf(const QWidget& window, const char* name) {
  QStringList items;
  if (auto* list = window.findChild<QComboBox*>(QLatin1String(name)))
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  if (auto* box = window.findChild<QListWidget*>(QLatin1String(name)))
    for (int i = 0; i < box->count(); ++i) items << box->item(i)->text();
  return items;
}

QString textOf(const QWidget& window, const char* name) { return child<QLabel>(window, name)->text(); }

// A wizard over the test devices, shown as the hub shows it but not modally,
// its page timers shortened.
struct OpenWizard {
  // Sets the timers before show(), so the first page already runs with the given interval. The
  // long default leaves the clicking tests time to press a button before a page moves on by
  // itself; a short one lets the wizard walk on without clicks.
  explicit OpenWizard(DeviceSetup& setup, int pageTimerMs = 7000) : hub(setup.start()), wizard(hub) {
    for (const char* name : {"MainWizardTimer", "VideoDefTimer", "MicDefaultTimer", "SpkDefTimer", "DefMicLineTimer"})
      child<QTimer>(wizard, name)->setInterval(pageTimerMs);
    wizard.show();
  }
  // Polls the page instead of reading it once, because a page that moves on by timer changes some
  // time after the last action. Returns false when ms has run out.
  bool reaches(const char* page, int ms = 3000) {
    return waitUntil([&] { return pageOf(wizard) == QLatin1String(page); }, ms);
  }
  // Declared before the wizard, which is built on it: members are constructed in this order and
  // destroyed in reverse, so the hub outlives the wizard.
  Tadvsetup hub;
  Twizard wizard;
};

// Reads an element's raw value, which runs from 0 to top, and converts it to the scale of the
// sliders and the stored volumes. The callers have to pass the element's own range: 31 for the Mic
// capture volume, 87 for the Master playback volume.
int levelOf(platform::TableMixerSystem& mixers, int card, const char* element, platform::MixerValue what, long top) {
  return static_cast<int>(platform::toMixerVolume(mixers.get(card, element, what), 0, top));
}

TEST(DeviceWizard, OneDeviceOfEachMovesByItselfToEachTestAndWritesEachAcceptance) {
  DeviceSetup setup;
  // Values the wizard must replace.
  setup.install.setKey("VIDEOCONFIG", "CAM", "AUTO");
  // The line and both destinations are later expected as 0, so a leftover 7 shows that an
  // acceptance was not written.
  for (const char* key : {"MIC1LINE", "MIC1VOL", "MIC1DEST", "SPK1VOL", "SPK1DEST"})
    setup.install.setKey("ADVAUDIOCONFIG", key, "7");
  // The 40 ms timers carry the wizard over the pages with a single device. At each test it waits
  // for an answer, which the clicks below give.
  OpenWizard open(setup, 40);
  Twizard& w = open.wizard;
  EXPECT_EQ(w.windowTitle(), ConfigText(5, 0));

  // The only camera is shown and taken to its test without a click.
  ASSERT_TRUE(open.reaches("test_video"));
  EXPECT_EQ(textOf(w, "default_video_dev"), "Test camera");
  EXPECT_FALSE(child<QPushButton>(w, "testCam_yes")->isEnabled());
  click(w, "video_test");
  auto* preview = child<QWidget>(w, "Test_camera_panel")->findChild<configurator::TXJQ_MediaSender*>();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !preview->CurrentFrame().isNull(); }));
  EXPECT_EQ(preview->CurrentFrame().size(), QSize(352, 288));
  click(w, "testCam_yes");
  // CAM holds the camera's index and not its name, so the only camera is stored as 0 in place of
  // AUTO.
  EXPECT_EQ(setup.key("VIDEOCONFIG", "CAM"), "0");

  // The only microphone and its only line, then its test.
  ASSERT_TRUE(open.reaches("test_mic"));
  EXPECT_EQ(textOf(w, "default_mic_device"), "Test microphone");
  EXPECT_EQ(textOf(w, "only_mic_line"), "Mic");
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1NAME"), "Test microphone");
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1LINE"), "0");
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1DEST"), "0");
  // The slider starts at the line's level, and that level is what is kept.
  const int micLevel = levelOf(setup.mixers, 0, "Mic", platform::MixerValue::CaptureVolume, 31);
  EXPECT_GT(micLevel, 0);
  EXPECT_EQ(child<QSlider>(w, "TrackBar1")->value(), micLevel);
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1VOL"), std::to_string(micLevel));
  click(w, "mic_test");
  auto* meter = child<QProgressBar>(w, "ProgressBar1");
  EXPECT_EQ(meter->maximum(), 65535);
  EXPECT_TRUE(waitUntil([&] { return meter->value() > 1000; }, 5000)) << meter->value();
  // The slider moves the mixer only: the level kept stays as accepted.
  configuratortest::slide(child<QSlider>(w, "TrackBar1"), -2);
  // The expected raw value is computed back from the slider's new position, which checks the way
  // from slider to mixer. The line after it checks the direction: a move by -2 must make the
  // microphone quieter.
  EXPECT_EQ(setup.mixers.get(0, "Mic", platform::MixerValue::CaptureVolume),
            platform::toElementVolume(child<QSlider>(w, "TrackBar1")->value(), 0, 31));
  EXPECT_LT(levelOf(setup.mixers, 0, "Mic", platform::MixerValue::CaptureVolume, 31), micLevel);
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1VOL"), std::to_string(micLevel));
  click(w, "Mic_test_yes");

  // The only speaker: its volume is kept as the mixer has it.
  ASSERT_TRUE(open.reaches("test_speaker"));
  EXPECT_EQ(textOf(w, "default_spk_device"), "Test speaker");
  // In the default devices card 0 carries the microphone and card 1 the speaker, so Master is read
  // from card 1.
  const int speakerLevel = levelOf(setup.mixers, 1, "Master", platform::MixerValue::PlaybackVolume, 87);
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "SPK1NAME"), "Test speaker");
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "SPK1VOL"), std::to_string(speakerLevel));
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "SPK1DEST"), "0");
  auto* play = child<QPushButton>(w, "spk_Test_btn");
  click(w, "spk_Test_btn");
  // One button starts and stops the sound: it shows text 351 while playing and text 21 again once
  // stopped.
  EXPECT_EQ(play->text(), ConfigText(351, 0));
  EXPECT_TRUE(child<QPushButton>(w, "spk_test_yes")->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return setup.played().size() > 16000; }, 5000)) << "a second of the test sound";
  click(w, "spk_Test_btn");
  EXPECT_EQ(play->text(), ConfigText(21, 0));
  // The amount played is noted after the stop and compared again 300 ms later. The condition of
  // that wait never holds, so the call serves as a pause of its full length; equal sizes mean that
  // nothing more reached the speaker.
  const std::size_t stopped = setup.played().size();
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(setup.played().size(), stopped);
  configuratortest::slide(child<QSlider>(w, "TrackBar2"), 2);
  EXPECT_EQ(setup.mixers.get(1, "Master", platform::MixerValue::PlaybackVolume),
            platform::toElementVolume(child<QSlider>(w, "TrackBar2")->value(), 0, 87));
  EXPECT_GT(levelOf(setup.mixers, 1, "Master", platform::MixerValue::PlaybackVolume, 87), speakerLevel);
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "SPK1VOL"), std::to_string(speakerLevel));
  click(w, "spk_test_yes");

  // The final test: camera and microphone at once.
  ASSERT_TRUE(open.reaches("final_test"));
  click(w, "final_click1");
  auto* finalMeter = child<QProgressBar>(w, "ProgressBar3");
  // A different scale from the microphone page's meter, which runs to 65535. The threshold of 1000
  // is therefore about 3 percent of the range here and about 1.5 percent there.
  EXPECT_EQ(finalMeter->maximum(), 32768);
  EXPECT_TRUE(waitUntil([&] { return finalMeter->value() > 1000; }, 5000)) << finalMeter->value();
  auto* finalPreview = child<QWidget>(w, "test_video_final")->findChild<configurator::TXJQ_MediaSender*>();
  ASSERT_NE(finalPreview, nullptr);
  EXPECT_TRUE(waitUntil([&] { return !finalPreview->CurrentFrame().isNull(); }));
  // These buttons lead back to another choice of camera or microphone. With one device of each
  // there is nothing else to choose, so both are disabled.
  EXPECT_FALSE(child<QPushButton>(w, "final_video")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(w, "final_Micaudio")->isEnabled());
  click(w, "Finish_btn");
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.findChildren<configurator::TXJQ_MediaSender*>().size(), 0u) << "a closed wizard keeps no sender";
  EXPECT_TRUE(setup.boxes.messages().isEmpty()) << setup.boxes.messages().join('\n').toStdString();
}

// The section the shown page says it belongs to.
QString sectionOf(const QWidget& wizard) {
  const auto* pages = wizard.findChild<QStackedWidget*>(QStringLiteral("MainWizard_Pages"));
  static const QRegularExpression sectionLabel(QStringLiteral("^lbl_(video|audioin|audiout|gen)_\\d$"));
  QStringList shown;
  for (const QLabel* label : pages->currentWidget()->findChildren<QLabel*>())
    if (sectionLabel.match(label->objectName()).hasMatch() && label->isVisible()) shown << label->text();
  return shown.join(" + ");
}

// Two ways forward through the wizard: the buttons that move on, page by page.
struct ForwardPath {
  const char* what;
  DeviceSetup::Devices devices;
  std::vector<const char*> forward;
};

// The second path answers no to the offered camera and line, which leads through the pages where a
// choice is made. That needs a second camera and a recording card with more than one usable line,
// here the switch card.
std::vector<ForwardPath> forwardPaths() {
  DeviceSetup::Devices two;
  two.cameras = {QStringLiteral("Test camera"), QStringLiteral("Second camera")};
  two.cards = configuratortest::Cards{configuratortest::named(configuratortest::muxCard(), "Test speaker"),
                                      configuratortest::named(configuratortest::switchCard(), "Test microphone")};
  return {
      {"one device of each", DeviceSetup::Devices(),
       {"Welcome_next_btn", "default_vid_next_btn", "video_test", "testCam_yes", "default_Mic_next_btn",
        "mic_line_next_btn", "mic_test", "Mic_test_yes", "default_spk_next_btn", "spk_Test_btn", "spk_test_yes"}},
      {"choices", two,
       {"Welcome_next_btn", "Video_dev_N_btn", "videodev_next", "video_test", "testCam_yes", "default_Mic_next_btn",
        "micLine_N_btn", "MicLine_Next_btn", "mic_test", "Mic_test_yes", "default_spk_next_btn", "spk_Test_btn",
        "spk_test_yes"}},
  };
}

// The section each page belongs to; the welcome page has none.
QString sectionOfPage(const QString& page) {
  // The numbers are ConfigText ids: micline maps to 331 and gives ConfigText(331, 0). A page
  // without an entry gives "?", so a page added to a path has to be entered here too or the
  // comparison fails.
  static const std::map<QString, int> sections = {
      {"Video_Devices", 330},   {"default_vid_dev", 330}, {"change_video_dev", 330}, {"test_video", 330},
      {"mic_devices", 331},     {"Default_Mic_dev", 331}, {"chnage_mic_dev", 331},   {"micline", 331},
      {"change_micline", 331},  {"mic_line_only", 331},   {"test_mic", 331},         {"speaker_devices", 332},
      {"default_spk_dev", 332}, {"change_spk_dev", 332},  {"test_speaker", 332},     {"final_test", 333},
  };
  if (page == QLatin1String("Welcome_page")) return {};
  const auto found = sections.find(page);
  return found == sections.end() ? QStringLiteral("?") : ConfigText(found->second, 0);
}

// Goes along the path; `look` sees each page the first time the wizard shows it.
void walk(OpenWizard& open, const ForwardPath& path, const std::function<void(const QString& page)>& look) {
  QString last = pageOf(open.wizard);
  look(last);
  for (const char* button : path.forward) {
    click(open.wizard, button);
    if (pageOf(open.wizard) != last) look(last = pageOf(open.wizard));
  }
}

TEST(DeviceWizard, EachPageGoingForwardShowsItsSection) {
  for (const ForwardPath& path : forwardPaths()) {
    SCOPED_TRACE(path.what);
    DeviceSetup setup(path.devices);
    OpenWizard open(setup);
    // Both texts are gathered along the way and compared once at the end, so a failure shows the
    // whole path and not just the first page that differs.
    QStringList seen, expected;
    walk(open, path, [&](const QString& page) {
      seen << page + ": " + sectionOf(open.wizard);
      expected << page + ": " + sectionOfPage(page);
    });
    EXPECT_EQ(seen.join('\n').toStdString(), expected.join('\n').toStdString());
  }
}

// On screen, each page going forward shows its own section and nothing of
// another page's: every label of the window that carries a section's text is
// looked for in the window's pixels.
TEST(DeviceWizard, EachPageGoingForwardShowsOnScreenItsOwnSectionAlone) {
  if (!testsupport::runsUnderXvfb()) return;
  int path = 0;
  for (const ForwardPath& p : forwardPaths()) {
    SCOPED_TRACE(p.what);
    DeviceSetup setup(p.devices);
    OpenWizard open(setup);
    // Gathered by text from the whole window, hidden pages included, so that a title belonging to
    // another page is looked for on the shown one as well.
    QList<QLabel*> sectionLabels;
    for (QLabel* label : open.wizard.findChildren<QLabel*>())
      for (const int id : {330, 331, 332, 333, 363, 364, 365, 366, 367})
        if (label->text() == ConfigText(id, 0)) sectionLabels << label;
    // A label left out of the list would never be searched for in the pixels, and the test would
    // still pass; the fixed count prevents that. Adding or removing a title label in the wizard
    // means changing it.
    ASSERT_EQ(sectionLabels.size(), 20) << "the section labels of every page";
    int step = 0;
    QStringList seen, expected;
    walk(open, p, [&](const QString& page) {
      // The step counts pages, not clicks, and is padded to two digits so that the pictures sort
      // in order: the first page of the first path gives wizard-forward0-00-Welcome_page.
      const QString name = QStringLiteral("wizard-forward%1-%2-%3").arg(path).arg(step++, 2, 10, QLatin1Char('0')).arg(page);
      EXPECT_EQ(testsupport::screenshotProblems(open.wizard, name, {"Image1"}).join('\n').toStdString(), "") << name.toStdString();
      seen << page + ": " + testsupport::drawnTexts(open.wizard, sectionLabels).join(" + ");
      expected << page + ": " + sectionOfPage(page);
    });
    EXPECT_EQ(seen.join('\n').toStdString(), expected.join('\n').toStdString());
    ++path;
  }
}

TEST(DeviceWizard, WithoutACameraItGoesOnToTheMicrophoneAndTheFinalPageShowsThePicture) {
  DeviceSetup::Devices devices;
  devices.cameras = {};
  DeviceSetup setup(devices);
  OpenWizard open(setup);
  Twizard& w = open.wizard;
  click(w, "Welcome_next_btn");
  ASSERT_EQ(pageOf(w), "no_video_device");
  click(w, "Go_on_vid_btn");
  EXPECT_EQ(pageOf(w), "Default_Mic_dev");
  click(w, "default_Mic_next_btn");
  click(w, "mic_line_next_btn");
  click(w, "mic_test");
  click(w, "Mic_test_yes");
  click(w, "default_spk_next_btn");
  click(w, "spk_Test_btn");
  click(w, "spk_test_yes");
  ASSERT_EQ(pageOf(w), "final_test");
  // With no camera to preview, the final page shows Image24, while the microphone half of the test
  // still runs and Finish becomes available.
  EXPECT_TRUE(child<QLabel>(w, "Image24")->isVisible());
  click(w, "final_click1");
  EXPECT_FALSE(child<QPushButton>(w, "final_video")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(w, "Finish_btn")->isEnabled());
  EXPECT_TRUE(waitUntil([&] { return child<QProgressBar>(w, "ProgressBar3")->value() > 0; }, 5000));
  // CAM was never written: there is no camera to keep.
  EXPECT_EQ(setup.key("VIDEOCONFIG", "CAM"), "0");
}

TEST(DeviceWizard, TheCloseChoiceOfThePageWithoutCameraClosesTheWizard) {
  DeviceSetup::Devices devices;
  devices.cameras = {};
  DeviceSetup setup(devices);
  OpenWizard open(setup);
  click(open.wizard, "Welcome_next_btn");
  // Closing also puts the wizard back on its first page, as the last check shows.
  click(open.wizard, "Close_vid_btn");
  EXPECT_FALSE(open.wizard.isVisible());
  EXPECT_EQ(pageOf(open.wizard), "Welcome_page");
}

// A test answered NO where there is only one device leads to the page that
// offers to repeat it.
TEST(DeviceWizard, ANoWithOneDeviceOffersTheRepeat) {
  struct Case {
    std::vector<const char*> clicks;
    const char* page;
    // The repeat button has to come first: the end of the test clicks offered[0] and expects to
    // land on a test page.
    std::vector<const char*> offered;
    std::vector<const char*> hidden;
  };
  // The camera's page offers a way on without it, while the pages for the only microphone and the
  // only speaker hide that button. Each click list runs through the earlier tests with a yes,
  // because the wizard reaches the later devices that way.
  const Case cases[] = {
      {{"default_vid_next_btn", "video_test", "testCam_no"},
       "check_video",
       {"check_vid_repeatbtn", "check_vid_Goonbtn", "CheckVid_closebtn"},
       {}},
      {{"default_vid_next_btn", "video_test", "testCam_yes", "default_Mic_next_btn", "mic_line_next_btn", "mic_test",
        "mic_test_no"},
       "Check_Mic_dev",
       {"check_MicDev_Repeat", "JvXPButton1"},
       {"Check_micline_goon"}},
      {{"default_vid_next_btn", "video_test", "testCam_yes", "default_Mic_next_btn", "mic_line_next_btn", "mic_test",
        "Mic_test_yes", "default_spk_next_btn", "spk_Test_btn", "spk_test_no"},
       "check_spk_dev",
       {"check_spkdev_repeat", "JvXPButton2"},
       {"check_spkdev_goon"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    DeviceSetup setup;
    OpenWizard open(setup);
    click(open.wizard, "Welcome_next_btn");
    for (const char* name : c.clicks) click(open.wizard, name);
    ASSERT_EQ(pageOf(open.wizard), c.page);
    for (const char* name : c.offered) EXPECT_TRUE(child<QPushButton>(open.wizard, name)->isVisible()) << name;
    for (const char* name : c.hidden) EXPECT_FALSE(child<QPushButton>(open.wizard, name)->isVisible()) << name;
    // Answering no leaves two senders in place. Closing the wizard is what brings the count to
    // none, as the first test checks.
    EXPECT_EQ(open.wizard.findChildren<configurator::TXJQ_MediaSender*>().size(), 2u);
    // Repeating comes back to the test.
    click(open.wizard, c.offered[0]);
    EXPECT_THAT(pageOf(open.wizard).toStdString(), testing::StartsWith("test_"));
  }
}

TEST(DeviceWizard, BackFromTheFinalPageToTheCameraComesBackAfterItsTest) {
  DeviceSetup::Devices devices;
  devices.cameras = {QStringLiteral("Test camera"), QStringLiteral("Second camera")};
  DeviceSetup setup(devices);
  OpenWizard open(setup);
  Twizard& w = open.wizard;
  click(w, "Welcome_next_btn");
  ASSERT_EQ(pageOf(w), "Video_Devices");
  EXPECT_EQ(textOf(w, "current_video_dev"), "Test camera");
  // The camera already offered is left out of the list of others, so two cameras give one entry.
  EXPECT_EQ(itemsOf(w, "VideoDevList"), QStringList{"Second camera"});
  click(w, "Video_dev_Y_btn");
  click(w, "video_test");
  click(w, "testCam_yes");
  click(w, "default_Mic_next_btn");
  click(w, "mic_line_next_btn");
  click(w, "mic_test");
  click(w, "Mic_test_yes");
  click(w, "default_spk_next_btn");
  click(w, "spk_Test_btn");
  click(w, "spk_test_yes");
  click(w, "final_click1");
  EXPECT_TRUE(child<QPushButton>(w, "final_video")->isEnabled()) << "two cameras";
  click(w, "final_video");
  ASSERT_EQ(pageOf(w), "change_video_dev");
  // The previous button is disabled because this page was reached from the final one and not from
  // the question before it. The last check shows that it is not enabled again on the return.
  EXPECT_FALSE(child<QPushButton>(w, "videodev_prev")->isEnabled());
  choose(w, "select_video_device", "Second camera");
  EXPECT_EQ(textOf(w, "current_video_dev"), "Second camera");
  click(w, "videodev_next");
  EXPECT_EQ(setup.key("VIDEOCONFIG", "CAM"), "1");
  ASSERT_EQ(pageOf(w), "test_video");
  click(w, "video_test");
  click(w, "testCam_yes");
  // On the first run the same yes led to the microphone pages. After the detour from the final
  // page it goes straight back there, without repeating the microphone and speaker tests.
  EXPECT_EQ(pageOf(w), "final_test");
  EXPECT_FALSE(child<QPushButton>(w, "videodev_prev")->isEnabled()) << "it stays disabled";
}

TEST(DeviceWizard, BackFromTheFinalPageToTheMicrophoneComesBackAfterItsTest) {
  DeviceSetup::Devices devices;
  devices.cards = configuratortest::Cards{configuratortest::switchCard(), configuratortest::muxCard(),
                                          configuratortest::testSpeakerCard()};
  DeviceSetup setup(devices);
  // The added microphone carries the name of the mux card, which pairs it with that card's mixer.
  // It has to exist before the wizard is built.
  setup.alsa.addMicrophone("secondmic", QStringLiteral("HDA Test Card"), testsupport::sine(440, 1000, 16000));
  OpenWizard open(setup);
  Twizard& w = open.wizard;
  // With two microphones the wizard asks whether to keep the offered one, so this path presses
  // audiodev_Y_btn and micLine_Y_btn in place of the buttons for a single device.
  for (const char* name : {"Welcome_next_btn", "default_vid_next_btn", "video_test", "testCam_yes", "audiodev_Y_btn",
                           "micLine_Y_btn", "mic_test", "Mic_test_yes", "default_spk_next_btn", "spk_Test_btn",
                           "spk_test_yes", "final_click1"})
    click(w, name);
  ASSERT_EQ(pageOf(w), "final_test");
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1NAME"), "AC97 Test Card");
  EXPECT_FALSE(child<QPushButton>(w, "final_video")->isEnabled()) << "one camera";
  click(w, "final_Micaudio");
  ASSERT_EQ(pageOf(w), "chnage_mic_dev");
  EXPECT_FALSE(child<QPushButton>(w, "select_auddev_prv")->isEnabled());
  choose(w, "select_Mic_dev", "HDA Test Card");
  click(w, "select_audiodev_next");
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1NAME"), "HDA Test Card");
  click(w, "micLine_Y_btn");
  click(w, "mic_test");
  click(w, "Mic_test_yes");
  EXPECT_EQ(pageOf(w), "final_test");
  EXPECT_FALSE(child<QPushButton>(w, "Finish_btn")->isEnabled()) << "until the final test runs again";
  click(w, "final_click1");
  click(w, "Finish_btn");
  EXPECT_FALSE(w.isVisible());
}

TEST(DeviceWizard, WithoutTheTestSoundTheSpeakerTestSaysSoAndStopsOnTheNextClick) {
  DeviceSetup setup;
  setup.install.removeProgramFile("Audio/Startup.wav");
  OpenWizard open(setup);
  Twizard& w = open.wizard;
  for (const char* name : {"Welcome_next_btn", "default_vid_next_btn", "video_test", "testCam_yes",
                           "default_Mic_next_btn", "mic_line_next_btn", "mic_test", "Mic_test_yes",
                           "default_spk_next_btn", "spk_Test_btn"})
    click(w, name);
  // The message appears once, at the click on the speaker button. That button still changes to its
  // playing text and both answers are enabled, so a missing sound does not hold the user on this
  // page.
  EXPECT_EQ(setup.boxes.messages(), QStringList{ConfigText(280, 0)});
  auto* play = child<QPushButton>(w, "spk_Test_btn");
  EXPECT_EQ(play->text(), ConfigText(351, 0));
  EXPECT_TRUE(child<QPushButton>(w, "spk_test_yes")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(w, "spk_test_no")->isEnabled());
  click(w, "spk_Test_btn");
  EXPECT_EQ(play->text(), ConfigText(21, 0));
  EXPECT_TRUE(setup.played().empty());
}

// --- the saved choices ---------------------------------------------------------------

TEST(DeviceWizardLists, StartFromTheSavedChoices) {
  using Card = platform::TableMixerSystem::Card;
  // The keys are stored first; the fields from current on are what the wizard must show as soon as
  // it is built, before a click.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> keys;  // of [ADVAUDIOCONFIG], or CAM
    std::vector<Card> cards;
    QString current;       // current_Mic_dev
    QStringList lines;     // select_mic_line
    QString line;          // mic_line
    QString camera;        // current_video_dev
    QString storedCam;     // the store's CAM afterwards
  };
  Card twoLines = configuratortest::switchCard();  // Capture, Mic (switch only), Line
  Card hda = configuratortest::muxCard();           // Capture, Mic and CD (no volume), Line
  Card wave = configuratortest::named(configuratortest::muxCard(), "Wave Card");
  // With this destination name Capture, the entry for the destination itself, drops out of the
  // list and just the lines with a volume are offered.
  wave.captureLineName = "WAVE";
  const Card speaker = configuratortest::testSpeakerCard();
  const Card microphone = configuratortest::testMicrophoneCard();
  // Saved line numbers count the card's lines from 0, with -1 for the destination. On the AC97
  // card 0 is Mic and 1 is Line: a saved 1 selects Line, while a saved 0 names a line without a
  // volume and falls back to Capture. Where the saved name is not found its line is dropped too,
  // so the first card starts on Capture although 1 was saved.
  const Case cases[] = {
      {"a saved name that differs in case is not found",
       {{"MIC1NAME", "ac97 test card"}, {"MIC1LINE", "1"}},
       {hda, twoLines, speaker},
       "HDA Test Card", {"Capture", "Line"}, "Capture", "Test camera", "0"},
      {"the saved name and line",
       {{"MIC1NAME", "AC97 Test Card"}, {"MIC1LINE", "1"}},
       {hda, twoLines, speaker},
       "AC97 Test Card", {"Capture", "Line"}, "Line", "Test camera", "0"},
      {"a saved line without a volume is not offered",
       {{"MIC1NAME", "AC97 Test Card"}, {"MIC1LINE", "0"}},
       {hda, twoLines, speaker},
       "AC97 Test Card", {"Capture", "Line"}, "Capture", "Test camera", "0"},
      {"a destination called WAVE lists only its lines",
       {{"MIC1NAME", "Wave Card"}, {"MIC1LINE", "-1"}},
       {wave, speaker},
       "Wave Card", {"Line"}, "Line", "Test camera", "0"},
      {"a camera that is no number is camera 0", {{"CAM", "AUTO"}}, {microphone, speaker},
       "Test microphone", {"Mic"}, "Mic", "Test camera", "0"},
      {"a camera past the count is camera 0", {{"CAM", "5"}}, {microphone, speaker},
       "Test microphone", {"Mic"}, "Mic", "Test camera", "5"},
      {"the saved camera", {{"CAM", "1"}}, {microphone, speaker},
       "Test microphone", {"Mic"}, "Mic", "Second camera", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceSetup::Devices devices;
    devices.cameras = {QStringLiteral("Test camera"), QStringLiteral("Second camera")};
    devices.cards = c.cards;
    DeviceSetup setup(devices);
    // CAM belongs to another section than the other keys. The key is turned into a std::string
    // first, because comparing two char pointers would compare addresses and not text.
    for (const auto& [key, value] : c.keys)
      setup.install.setKey(std::string(key) == "CAM" ? "VIDEOCONFIG" : "ADVAUDIOCONFIG", key, value);
    Tadvsetup hub(setup.start());
    Twizard w(hub);
    EXPECT_EQ(textOf(w, "current_Mic_dev"), c.current);
    EXPECT_EQ(itemsOf(w, "select_mic_line"), c.lines);
    EXPECT_EQ(textOf(w, "mic_line"), c.line);
    EXPECT_EQ(textOf(w, "current_video_dev"), c.camera);
    // Two unusable values both show camera 0 but are kept differently: AUTO is replaced by 0 in
    // the loaded settings, while 5, a number past the count, stays as it was.
    EXPECT_EQ(QString::fromStdString(setup.main->FIniManager->VIDEOCONFIG.CAM), c.storedCam);
    EXPECT_TRUE(setup.boxes.messages().isEmpty()) << setup.boxes.messages().join('\n').toStdString();
  }
}

// The line kept is stored as the mixer's number for it; a line that lost its
// volume meanwhile is stored as none.
TEST(DeviceWizardLists, TheKeptLineIsStoredByItsNumber) {
  struct Case {
    const char* name;
    const char* choose;
    bool deactivate;
    const char* stored;
  };
  // In the store -1 has two sources: the recording destination was kept, or the chosen line had no
  // volume any more.
  const Case cases[] = {
      {"the recording destination", "Capture", false, "-1"},
      {"a line", "Line", false, "1"},
      {"a line that lost its volume", "Line", true, "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceSetup::Devices devices;
    devices.cards = configuratortest::Cards{configuratortest::switchCard(), configuratortest::muxCard(), configuratortest::testSpeakerCard()};
    DeviceSetup setup(devices);
    OpenWizard open(setup);
    Twizard& w = open.wizard;
    click(w, "Welcome_next_btn");
    click(w, "default_vid_next_btn");
    click(w, "video_test");
    click(w, "testCam_yes");
    click(w, "default_Mic_next_btn");
    ASSERT_EQ(pageOf(w), "micline");
    click(w, "micLine_N_btn");
    choose(w, "select_mic_line", c.choose);
    // Has to come after the choice and before the next button. The line is still offered and
    // chosen, and the number stored must follow the mixer's state at the press.
    if (c.deactivate) setup.mixers.setActive(0, "Line", false);
    click(w, "MicLine_Next_btn");
    EXPECT_EQ(pageOf(w), "test_mic");
    EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1NAME"), "AC97 Test Card");
    EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1LINE"), c.stored);
    EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1DEST"), "1");
    // The label keeps the name the user chose, even where -1 was stored for it.
    EXPECT_EQ(textOf(w, "mic_line"), c.choose);
  }
}

TEST(DeviceWizardLists, AnotherMicrophoneChosenTakesItsLines) {
  DeviceSetup::Devices devices;
  devices.cards = configuratortest::Cards{configuratortest::switchCard(), configuratortest::muxCard(), configuratortest::testSpeakerCard()};
  DeviceSetup setup(devices);
  setup.alsa.addMicrophone("secondmic", QStringLiteral("HDA Test Card"), testsupport::sine(440, 1000, 16000));
  OpenWizard open(setup);
  Twizard& w = open.wizard;
  click(w, "Welcome_next_btn");
  click(w, "default_vid_next_btn");
  click(w, "video_test");
  click(w, "testCam_yes");
  ASSERT_EQ(pageOf(w), "mic_devices");
  EXPECT_EQ(textOf(w, "current_Mic_dev"), "AC97 Test Card");
  EXPECT_EQ(itemsOf(w, "MicDevicesList"), QStringList{"HDA Test Card"});
  click(w, "Audiodev_N_btn");
  choose(w, "select_Mic_dev", "HDA Test Card");
  click(w, "select_audiodev_next");
  // Taking another microphone leads to the line question with that card's own lines, and the
  // stored line starts at -1, the destination, until one is chosen.
  EXPECT_EQ(pageOf(w), "micline");
  EXPECT_EQ(textOf(w, "current_Mic_dev"), "HDA Test Card");
  EXPECT_EQ(itemsOf(w, "select_mic_line"), (QStringList{"Capture", "Line"}));
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1NAME"), "HDA Test Card");
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1LINE"), "-1");
  // The chosen line becomes the recording source of that card.
  click(w, "micLine_N_btn");
  choose(w, "select_mic_line", "Line");
  // Checked before the next button is pressed: the mixer follows the choice at once. Card 1 is the
  // HDA card, and 1 is the number of its Line.
  EXPECT_EQ(setup.mixers.get(1, "Input Source", platform::MixerValue::CaptureSource), 1);
  click(w, "MicLine_Next_btn");
  EXPECT_EQ(setup.key("ADVAUDIOCONFIG", "MIC1LINE"), "1");
}

// --- opened from the hub --------------------------------------------------------------

// The box says what is missing on the lines below its message.
TEST(DeviceWizardOpening, WithoutASoundDeviceTheBoxSaysWhichIsMissingAndTheNextClickTriesAgain) {
  // The message is compared word for word: the general sentence, then one line for each missing
  // device, microphone before speaker. The third case also checks that the whole box follows the
  // language index.
  const struct {
    bool microphone, speaker;
    int language;
    const char16_t* message;
  } cases[] = {
      {true, false, 0,
       u"There is no Audio/Video devices present on your Computer\n"
       u"No audio output device (speakers) was found in the system."},
      {false, true, 0,
       u"There is no Audio/Video devices present on your Computer\n"
       u"No audio input device (microphone) was found in the system."},
      {false, false, 1,
       u"Sul computer non \u00E8 presente alcun dispositivo audio/video\n"
       u"Nel sistema non \u00E8 stato trovato alcun dispositivo di ingresso audio (microfono).\n"
       u"Nel sistema non \u00E8 stato trovato alcun dispositivo di uscita audio (altoparlanti)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "microphone " << c.microphone << ", speaker " << c.speaker);
    DeviceSetup::Devices devices;
    devices.microphone = c.microphone;
    devices.speaker = c.speaker;
    DeviceSetup setup(devices);
    setup.install.setKey("LANGUAGE", "INDEX", std::to_string(c.language));
    // The hub shows the wizard modally, so the watch has to be in place before a click that could
    // open it. Its count then tells whether the wizard appeared.
    configuratortest::ModalWindows windows;
    windows.watch("wizard");
    Tadvsetup hub(setup.start());
    hub.show();
    click(hub, "WizardBtn");
    EXPECT_EQ(setup.boxes.messages(), QStringList{QString::fromUtf16(c.message)});
    EXPECT_EQ(windows.shown("wizard"), 0);
    // The missing devices are added while the hub stays open, and its second click must find them.
    // The message count staying at 1 shows that no further box came up.
    if (!c.microphone) setup.alsa.addMicrophone("testmic", QStringLiteral("Test microphone"), {});
    if (!c.speaker) setup.alsa.addSpeaker("testspeaker", QStringLiteral("Test speaker"));
    click(hub, "WizardBtn");
    EXPECT_EQ(windows.shown("wizard"), 1);
    EXPECT_EQ(setup.boxes.messages().size(), 1);
  }
}

TEST(DeviceWizardOpening, EachMissingControlIsSaidAndTheWizardIsNotShown) {
  using configurator::MediaControlKind;
  struct Case {
    MediaControlKind kind;
    QString message;
    // Points to the member of Twizard that records this failure, so one loop can check a different
    // flag for each control.
    bool Twizard::*flag;
  };
  const QString notRegistered = ConfigText(298, 0);
  const Case cases[] = {
      {MediaControlKind::Sender, "(sender)" + notRegistered, &Twizard::FSenderFailed},
      {MediaControlKind::FileReader, "(Reader)" + notRegistered, &Twizard::FReaderFailed},
      {MediaControlKind::Receiver, "(Receiver)" + notRegistered, &Twizard::FReceiverFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    DeviceSetup setup;
    configuratortest::ModalWindows windows;
    windows.watch("wizard");
    Tadvsetup hub(setup.start());
    hub.show();
    {
      // The control is missing for as long as this object lives. The inner block ends that before
      // the second click, which has to succeed on the same hub.
      configuratortest::MissingMediaControl missing(c.kind);
      click(hub, "WizardBtn");
    }
    EXPECT_EQ(setup.boxes.messages(), QStringList{c.message});
    EXPECT_EQ(windows.shown("wizard"), 0);
    // The wizard that failed is still a child of the hub after the click, which is how its flag
    // can be read here.
    const auto made = hub.findChildren<Twizard*>();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0]->*c.flag);
    // Once the control is there, the wizard opens.
    click(hub, "WizardBtn");
    EXPECT_EQ(windows.shown("wizard"), 1);
  }
}

}  // namespace
