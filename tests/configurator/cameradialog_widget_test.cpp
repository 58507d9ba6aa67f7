/*
 * Opens the camera settings dialog over a running test camera and checks that a moved control
 * reaches the picture and the camera while the dialog is still open. ConfigureVideoDevice blocks
 * until the dialog closes, so the test drives the dialog from a timer that it starts beforehand. A
 * second test looks at the dialog's appearance and only does its work under Xvfb.
 */
#include "configurator/media/cameradialog.h"
#include "configurator/media/mediasender.h"
#include "support/mediadevices.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using platform::TestCameraSystem;
using testsupport::waitUntil;

// Scans the middle row for its highest red value. The test camera's brightness setting shows up
// there as it stands: 128 before the change and 200 after it.
int brightest(const QImage& frame) {
  int top = 0;
  for (int x = 0; x < frame.width(); ++x) top = std::max(top, qRed(frame.pixel(x, frame.height() / 2)));
  return top;
}

TEST(CameraDialog, ChangesTheRunningCameraAtOnce) {
  configuratortest::MediaDevices devices({"Test camera"});
  configurator::TXJQ_MediaSender sender;
  sender.VideoDevice = 0;
  sender.Prepare();
  sender.Start();
  ASSERT_TRUE(waitUntil([&] { return !sender.CurrentFrame().isNull(); }));
  EXPECT_EQ(brightest(sender.CurrentFrame()), 128);

  // Stays false if a check in the timer's function returns early, so the test can't pass without
  // having reached the preview.
  bool seen = false;
  // A timer, not a posted call: posted calls wait while one is being delivered.
  QTimer::singleShot(50, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Test camera - Settings");
    auto* brightness = dialog->findChild<QSlider*>("control1");
    auto* mirror = dialog->findChild<QCheckBox*>("control2");
    ASSERT_NE(brightness, nullptr);
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(brightness->value(), 128);
    brightness->setValue(200);
    mirror->click();
    // The preview shows it while the dialog is still open.
    seen = waitUntil([&] { return brightest(sender.CurrentFrame()) == 200; });
    // Closing the dialog lets ConfigureVideoDevice return. The checks after that call show that
    // the values stay in the camera.
    dialog->findChild<QPushButton*>("close_btn")->click();
  });
  sender.ConfigureVideoDevice();
  EXPECT_TRUE(seen);
  EXPECT_EQ(devices.cameras.value(0, TestCameraSystem::kBrightness), 200);
  EXPECT_EQ(devices.cameras.value(0, TestCameraSystem::kMirror), 1);
}

TEST(CameraDialog, LooksRightOnScreen) {
  if (!testsupport::runsUnderXvfb()) return;
  TestCameraSystem cameras({"Test camera"});
  // The dialog works on these controls by reference, so they are declared first and outlive it.
  auto controls = cameras.openControls(0);
  configurator::TCameraSettingsDialog dialog(*controls, "Test camera");
  EXPECT_EQ(testsupport::screenshotProblems(dialog, "camera-settings"), QStringList());
}

}  // namespace
