/*
 * Brings the configurator's device windows into a chosen state and checks how they are drawn
 * there. Each test builds a DeviceSetup, makes the window over what start() returns, clicks it
 * forward where needed, waits for a live level or camera frame where the picture depends on one,
 * and compares the joined list from screenshotProblems with an empty string. Outside Xvfb the
 * tests return at once, so a pass there says nothing about the pictures.
 */
#include "configurator/audioconfig.h"
#include "configurator/configtexts.h"
#include "configurator/devicepage.h"
#include "configurator/devicewizard.h"
#include "configurator/hub.h"
#include "configurator/media/mediasender.h"
#include "configurator/messageboxes.h"
#include "support/devicesetup.h"
#include "support/mixercards.h"
#include "support/screenshot.h"
#include "support/windowmanager.h"

#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

using configuratortest::child;
using configuratortest::choose;
using configuratortest::click;
using configuratortest::DeviceSetup;
using testsupport::screenshotProblems;
using testsupport::waitUntil;

// An empty list gives an empty string, so a comparison with "" passes when there are no problems,
// and a failure prints each one on its own line.
std::string joined(const QStringList& problems) { return problems.join('\n').toStdString(); }

// The meter's first level takes well under a second alone and a few under a
// machine's full load.
constexpr int kFirstLevelMs = 15000;

TEST(DeviceScreenshots, WizardDuringTheMicrophoneTest) {
  if (!testsupport::runsUnderXvfb()) return;
  DeviceSetup setup;
  Tadvsetup hub(setup.start());
  Twizard wizard(hub);
  wizard.show();
  // The order matters: each button belongs to a page that the clicks before it have brought up.
  // The last click starts the meter, so it has to come before the wait below.
  for (const char* name : {"Welcome_next_btn", "default_vid_next_btn", "video_test", "testCam_yes",
                           "default_Mic_next_btn", "mic_line_next_btn", "mic_test"})
    click(wizard, name);
  ASSERT_EQ(configuratortest::pageOf(wizard), "test_mic");
  auto* meter = child<QProgressBar>(wizard, "ProgressBar1");
  ASSERT_TRUE(waitUntil([&] { return meter->value() > 1000; }, kFirstLevelMs));
  EXPECT_EQ(joined(screenshotProblems(wizard, QStringLiteral("wizard-mic-test"), {"Image1"})), "");
}

TEST(DeviceScreenshots, EveryWizardPage) {
  if (!testsupport::runsUnderXvfb()) return;
  DeviceSetup setup;
  Tadvsetup hub(setup.start());
  Twizard wizard(hub);
  auto* pages = child<QStackedWidget>(wizard, "MainWizard_Pages");
  ASSERT_NE(pages, nullptr);
  // Sets the index directly instead of clicking, which also reaches pages that a single run of
  // clicks would pass by, such as the one for a missing camera.
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    const QString page = pages->widget(i)->objectName();
    EXPECT_EQ(joined(screenshotProblems(wizard, QStringLiteral("wizard-") + page, {"Image1"})), "") << page.toStdString();
  }
}

TEST(DeviceScreenshots, AudioWindowExpanded) {
  if (!testsupport::runsUnderXvfb()) return;
  DeviceSetup::Devices devices;
  devices.cards = configuratortest::Cards{configuratortest::named(configuratortest::muxCard(), "Test speaker"),
                                          configuratortest::named(configuratortest::switchCard(), "Test microphone")};
  DeviceSetup setup(devices);
  TConfig page(setup.start());
  Taudioconfig window(page);
  window.show();
  click(window, "Ext");
  choose(window, "MiX", "Test speaker");
  choose(window, "MiX1", "Test microphone");
  choose(window, "MIX2", "Test speaker");
  choose(window, "MIX3", "Test speaker");
  // Pressed after the four boxes have been set to their cards. The wait on SL then keeps the
  // picture from being taken with an empty meter.
  click(window, "TestR");
  auto* meter = child<QProgressBar>(window, "SL");
  ASSERT_TRUE(waitUntil([&] { return meter->value() > 1000; }, kFirstLevelMs));
  EXPECT_EQ(joined(screenshotProblems(window, QStringLiteral("audio-window-expanded"), {"Image3"})), "");
}

TEST(DeviceScreenshots, DevicePagePreviewingTheCamera) {
  if (!testsupport::runsUnderXvfb()) return;
  DeviceSetup setup;
  TConfig page(setup.start());
  page.show();
  click(page, "CameraTest");
  auto* sender = child<QWidget>(page, "Panel1")->findChild<configurator::TXJQ_MediaSender*>();
  ASSERT_NE(sender, nullptr);
  // The sender is there once the click has been handled but may have no frame yet; without the
  // wait the picture could show an empty preview.
  ASSERT_TRUE(waitUntil([&] { return !sender->CurrentFrame().isNull(); }));
  EXPECT_EQ(joined(screenshotProblems(page, QStringLiteral("device-page-preview"), {"Image4"})), "");
}

// Without camera and sound card: the page in every language, its camera list
// saying so in full, and the audio window once its boxes are answered.
TEST(DeviceScreenshots, WithoutCameraAndSoundCard) {
  if (!testsupport::runsUnderXvfb()) return;
  testsupport::WindowManager openbox;
  ASSERT_TRUE(openbox.runs()) << openbox.problem();
  // The hub's boxes, shown once the watcher that answers them has gone.
  std::vector<QString> noDevicesBoxes;
  for (int language = 0; language < 4; ++language) {
    SCOPED_TRACE(language);
    DeviceSetup setup(configuratortest::noDevices());
    // Has to be stored before start(), which loads the language that the assertion below checks.
    setup.install.setKey("LANGUAGE", "INDEX", std::to_string(language));
    TClient_Configuator& main = setup.start();
    ASSERT_EQ(main.FLanguage, language);
    TConfig page(main);
    const QString suffix = QStringLiteral("-%1").arg(language);
    EXPECT_EQ(joined(screenshotProblems(page, "device-page-no-devices" + suffix, {"Image4"})), "");
    const auto* cameras = child<QComboBox>(page, "CamDev");
    QStyleOptionComboBox option;
    option.initFrom(cameras);
    // The edit field leaves out the frame and the arrow, so the placeholder is measured against
    // the room its text really has.
    const QRect field = cameras->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, cameras);
    EXPECT_LE(cameras->fontMetrics().horizontalAdvance(cameras->placeholderText()), field.width())
        << cameras->placeholderText().toStdString();
    // The hub's box in place of the wizard, with what is missing below it.
    Tadvsetup hub(main);
    hub.show();
    // Counted before the click, so that the check afterwards is for exactly one new box, whatever
    // was shown earlier.
    const std::size_t before = setup.boxes.boxes().size();
    click(hub, "WizardBtn");
    ASSERT_EQ(setup.boxes.boxes().size(), before + 1);
    const QString message = setup.boxes.boxes().back().message;
    EXPECT_TRUE(message.startsWith(ConfigText(360, language) + '\n')) << message.toStdString();
    noDevicesBoxes.push_back(message);
    hub.hide();
    if (language == 0 || language == 3) {
      Taudioconfig window(page);
      EXPECT_EQ(joined(screenshotProblems(window, "audio-window-no-sound-card" + suffix, {"Image3"})), "");
    }
  }
  // Each pass of the loop above added one message, so the index here is also the language.
  for (int language = 0; language < int(noDevicesBoxes.size()); ++language) {
    TMSGBOX box(nullptr, 1, noDevicesBoxes[language], 1, ConfigText(0, language));
    box.FLanguage = language;
    EXPECT_EQ(joined(screenshotProblems(box, QStringLiteral("box-no-devices-%1").arg(language), {"Image1"})), "");
  }
}

}  // namespace
