/*
 * Checks the choice of a picture size, the conversion of raw camera pictures to RGB, and the two
 * camera systems. The device-backed system is given only a folder without real devices, while the
 * test system is run through a whole stream: open, start, wait for frameReady, take the frame,
 * stop.
 */
#include "platform/camera.h"

#include "support/tempfolder.h"
#include "support/testalsa.h"

#include <gtest/gtest.h>

namespace {

using platform::nearestSize;

TEST(CameraSizes, TheNearestOfferedSizeIsTaken) {
  const std::vector<QSize> offered = {{160, 120}, {320, 240}, {352, 288}, {640, 480}};
  // 336x264 is 16 off in width and 24 in height from both 320x240 and 352x288, so the order of the
  // offer decides. A request larger than everything offered gets 640x480.
  const std::vector<std::pair<QSize, QSize>> cases = {
      {{352, 288}, {352, 288}}, {{330, 250}, {320, 240}}, {{1920, 1072}, {640, 480}},
      {{64, 48}, {160, 120}},   {{336, 264}, {320, 240}},  // equally near: the first offered
  };
  for (const auto& [asked, taken] : cases) EXPECT_EQ(nearestSize(offered, asked), taken) << asked.width();
  EXPECT_FALSE(nearestSize({}, {352, 288}).isValid());
}

TEST(CameraPictures, YuyvBecomesRgb) {
  // black and white, then red and a darker red sharing its colour
  const unsigned char yuyv[] = {16, 128, 235, 128, 81, 90, 41, 240};
  const QImage image = platform::yuyvToImage(yuyv, QSize(4, 1), 8);
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(2, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(3, 0), qRgb(208, 0, 0));
}

TEST(V4l2Cameras, AFolderWithoutCaptureNodesHasNoCamera) {
  testsupport::TempFolder folder;
  // The name looks like a video device but the file is a plain one, so the name alone must not
  // make it a camera.
  folder.write("video0", "not a device");
  platform::V4l2CameraSystem cameras(QString::fromStdString(folder.path()));
  EXPECT_TRUE(cameras.names().isEmpty());
  QString error;
  EXPECT_EQ(cameras.openStream(0, {352, 288}, 15, &error), nullptr);
  EXPECT_EQ(cameras.openControls(0), nullptr);
}

TEST(TestCameras, GiveMovingFramesAtTheOfferedSizeNearestTheOneAsked) {
  platform::TestCameraSystem cameras({"Test camera"});
  EXPECT_EQ(cameras.names(), QStringList{"Test camera"});
  auto odd = cameras.openStream(0, {700, 500}, 15, nullptr);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->size(), QSize(640, 480));

  auto stream = cameras.openStream(0, {352, 288}, 30, nullptr);
  ASSERT_TRUE(stream);
  int told = 0;
  QObject::connect(stream.get(), &platform::CameraStream::frameReady, [&] { ++told; });
  stream->start();
  ASSERT_TRUE(testsupport::waitUntil([&] { return told > 0; }));
  const QImage first = stream->takeFrame();
  EXPECT_EQ(first.size(), QSize(352, 288));
  // Waiting for a second signal makes sure a later frame is there to compare with the first.
  ASSERT_TRUE(testsupport::waitUntil([&] { return told > 1; }));
  EXPECT_NE(stream->takeFrame(), first);
  stream->stop();
  // Only index 0 exists, so index 1 gives no stream.
  EXPECT_EQ(cameras.openStream(1, {352, 288}, 15, nullptr), nullptr);
}

}  // namespace
