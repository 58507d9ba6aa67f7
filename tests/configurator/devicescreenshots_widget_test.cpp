#include "configurator/audioconfig.h"
#include "configurator/devicepage.h"
#include "configurator/devicewizard.h"
#include "configurator/hub.h"
#include "configurator/media/mediasender.h"
#include "support/devicesetup.h"
#include "support/mixercards.h"
#include "support/screenshot.h"

#include <QProgressBar>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

using configuratortest::child;
using configuratortest::choose;
using configuratortest::click;
using configuratortest::DeviceSetup;
using testsupport::screenshotProblems;
using testsupport::waitUntil;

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
  ASSERT_TRUE(waitUntil([&] { return !sender->CurrentFrame().isNull(); }));
  EXPECT_EQ(joined(screenshotProblems(page, QStringLiteral("device-page-preview"), {"Image4"})), "");
}

}  // namespace
