/*
 * Plays a test tone from a simulated microphone through the media sender, over UDP on this
 * machine, into the receiver and a simulated speaker, then tries the sender alone with
 * destinations, invalid calls and a camera preview. The helpers keep to one order: switches,
 * addresses and ports first, then Prepare(), then the sending flags, then Start(). The simulated
 * devices are declared before the senders and receivers, so they outlive them.
 */
#include "configurator/media/audiopacket.h"
#include "configurator/media/mediareceiver.h"
#include "configurator/media/mediasender.h"
#include "configurator/videosize.h"
#include "foundation/error.h"
#include "support/mediadevices.h"
#include "support/screenshot.h"

#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

using configurator::TXJQ_MediaReceiver;
using configurator::TXJQ_MediaSender;
using configuratortest::freeUdpPort;
using configuratortest::MediaDevices;
using testsupport::waitUntil;

// Called before the sender starts in the loopback tests, because UDP drops whatever arrives while
// nobody listens on the port.
void startReceiver(TXJQ_MediaReceiver& receiver, int port, int stereo = 1) {
  receiver.SetSwitch(0, 1);
  receiver.SetSwitch(1, 1);
  receiver.LocalAddressAudio = "127.0.0.1";
  receiver.LocalPortAudio = port;
  receiver.Stereo = stereo;
  receiver.Prepare();
  receiver.Start();
}

void startMicrophone(TXJQ_MediaSender& sender, int destinationPort, int sendAudio) {
  sender.SetSwitch(0, 1);
  sender.SetSwitch(1, 1);
  sender.EnableVideo = 0;
  sender.SelectAudioDevice(0, 0);
  sender.LocalAddressAudio = "127.0.0.1";
  // The sender's own port is a second free one, as the receiver already holds the destination port
  // on the same address.
  sender.LocalPortAudio = freeUdpPort();
  sender.DestinationAddressAudio = "127.0.0.1";
  sender.DestinationPortAudio = destinationPort;
  sender.Prepare();
  // Set after Prepare() and before Start(), which judges the destination by it.
  sender.EnableSenderAudio = sendAudio;
  sender.Start();
}

TEST(MediaLoopback, TheMicrophoneIsHeardOnTheSpeaker) {
  MediaDevices devices;
  const int port = freeUdpPort();
  TXJQ_MediaReceiver receiver;
  startReceiver(receiver, port);
  TXJQ_MediaSender sender;
  ASSERT_EQ(sender.AudioDeviceCount(), 1);
  EXPECT_EQ(sender.GetAudioDeviceName(0), "Test microphone");
  startMicrophone(sender, port, 1);

  EXPECT_TRUE(waitUntil([&] { return sender.GetAudioLevel(0) > 0; }, 1000));
  EXPECT_NEAR(sender.GetAudioLevel(0), 16000, 100);
  EXPECT_EQ(sender.GetAudioLevel(1), 0);  // there is no second input
  // The condition never becomes true, so this simply lets a second pass to gather enough sound to
  // measure.
  waitUntil([] { return false; }, 1000);
  sender.Stop();
  receiver.Stop();

  const auto played = devices.played();
  // At 16000 samples a second the run of about one second must leave more than 8000, so up to half
  // may be lost to starting and stopping.
  EXPECT_GT(played.size(), 16000u / 2);
  EXPECT_GT(testsupport::peakOf(played), 12000);
  // Loudness alone could be noise; finding 440 Hz again shows that sample rate and order survived
  // the trip.
  EXPECT_NEAR(testsupport::toneFrequency(played, 16000), 440, 5);
}

TEST(MediaLoopback, NothingIsSentWhileSendingIsOff) {
  MediaDevices devices;
  const int port = freeUdpPort();
  TXJQ_MediaReceiver receiver;
  startReceiver(receiver, port);
  TXJQ_MediaSender sender;
  startMicrophone(sender, port, 0);
  EXPECT_TRUE(waitUntil([&] { return sender.GetAudioLevel(0) > 0; }, 1000));  // the level still moves
  // Half a second in which a packet sent by mistake would have time to be played.
  waitUntil([] { return false; }, 500);
  sender.Stop();
  receiver.Stop();
  EXPECT_TRUE(devices.played().empty());
}

TEST(MediaLoopback, TheReceiverPlaysOnlyTheSendersDatagrams) {
  MediaDevices devices;
  const int port = freeUdpPort();
  TXJQ_MediaReceiver receiver;
  // Mono, so that the samples played can be compared one for one with those sent.
  startReceiver(receiver, port, 0);
  QUdpSocket peer;
  const auto send = [&](const QByteArray& bytes) { peer.writeDatagram(bytes, QHostAddress::LocalHost, port); };
  send("hello");
  send(QByteArray(2000, 'X'));
  QByteArray oversized = configurator::AudioPacket{1, 1, std::vector<std::int16_t>(320, 999)}.encode();
  // A valid packet with 600 bytes too many must be dropped whole. Its samples are all 999, so
  // playing even the start of it would show in the result.
  send(oversized + QByteArray(600, '\0'));
  std::vector<std::int16_t> ramp(320);
  // Rises in steps of 50 to 319 * 50 = 15950, which still fits 16 bits; a lost, repeated or
  // swapped sample would break the ramp.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i * 50);
  send(configurator::AudioPacket{2, 1, ramp}.encode());
  waitUntil([] { return false; }, 300);
  receiver.Stop();
  // Full equality also proves that none of the three bad datagrams added sound before or after the
  // good one.
  EXPECT_EQ(devices.played(), ramp);
}

TEST(MediaSender, SendsToThisMachineOnly) {
  MediaDevices devices;
  // All of 127.x.x.x counts as this machine, not just 127.0.0.1. Private, multicast and empty
  // addresses are refused, and so is the IPv6 loopback ::1.
  const std::vector<std::pair<const char*, bool>> destinations = {
      {"127.0.0.1", true}, {"127.1.2.3", true}, {"192.0.2.1", false},
      {"10.0.0.1", false}, {"224.1.2.3", false}, {"", false}, {"::1", false}};
  for (const auto& [address, accepted] : destinations) {
    TXJQ_MediaSender sender;
    sender.SetSwitch(0, 1);
    sender.SetSwitch(1, 1);
    sender.EnableVideo = 0;
    sender.DestinationAddressAudio = address;
    sender.DestinationPortAudio = freeUdpPort();
    sender.Prepare();
    sender.EnableSenderAudio = 1;
    if (accepted) {
      EXPECT_NO_THROW(sender.Start()) << address;
    } else {
      // The refusal comes from Start(); Prepare() has already accepted the same address.
      EXPECT_THROW(sender.Start(), foundation::Error) << address;
    }
  }
}

TEST(MediaSender, AStreamToElsewhereRunsWithSendingOff) {
  // The device page's final test: streaming switched on towards its multicast
  // group, sending off, only the level wanted.
  MediaDevices devices;
  TXJQ_MediaSender sender;
  sender.DestinationAddressAudio = "239.255.42.1";
  sender.DestinationPortAudio = 10300;
  sender.SelectAudioDevice(0, 0);
  sender.SetSwitch(0, 1);
  sender.SetSwitch(1, 1);
  sender.EnableVideo = 0;
  sender.Prepare();
  // With sending on, Start() would refuse this address as it does the multicast one in the test
  // above.
  sender.EnableSenderAudio = 0;
  sender.Start();
  EXPECT_TRUE(waitUntil([&] { return sender.GetAudioLevel(0) > 0; }, 1000));
}

TEST(MediaSender, CallsOutsideItsDevicesRaise) {
  MediaDevices devices;
  TXJQ_MediaSender sender;
  // One microphone means input 0 and device 0 only, so this call and the next each have one index
  // too high.
  EXPECT_THROW(sender.SelectAudioDevice(0, 1), foundation::Error);
  EXPECT_THROW(sender.SelectAudioDevice(1, 0), foundation::Error);
  EXPECT_THROW(sender.GetAudioDeviceName(-1), foundation::Error);
  // Switches run from 0 to 3 and take 0 or 1; this call breaks the first rule, the next the
  // second.
  EXPECT_THROW(sender.SetSwitch(4, 1), foundation::Error);
  EXPECT_THROW(sender.SetSwitch(0, 2), foundation::Error);
  EXPECT_THROW(sender.Start(), foundation::Error);  // nothing prepared
  sender.VideoDevice = 0;                             // no camera here
  EXPECT_THROW(sender.Prepare(), foundation::Error);
  EXPECT_THROW(sender.ConfigureVideoDevice(), foundation::Error);
}

// The camera preview of the device windows: nothing is sent, the multicast
// destination is only kept.
void startPreview(TXJQ_MediaSender& sender, int camera) {
  // Also called on a sender that was never started, so Stop() has to accept that.
  sender.Stop();
  for (int s = 0; s < 4; ++s) sender.SetSwitch(s, 0);
  sender.LocalPortAudio = 10100;
  sender.LocalPortVideo = 10200;
  sender.DestinationAddressAudio = sender.DestinationAddressVideo = "239.255.42.1";
  sender.DestinationPortAudio = 10300;
  sender.DestinationPortVideo = 10400;
  sender.VideoDevice = camera;
  configurator::TVideoSize sizes;
  // Size 6 has to come out as the 352 by 288 that the camera test expects of its frame. A failed
  // ASSERT leaves this helper only, not the calling test.
  ASSERT_TRUE(sizes.GetWidth(6, sender.CameraWidth));
  ASSERT_TRUE(sizes.GetHeight(6, sender.CameraHeight));
  sender.BitRate = 500;
  sender.KeyFrameInterval = 50;
  sender.Prepare();
  sender.DestinationTTLAudio = sender.DestinationTTLVideo = 128;
  // Both off, which is what lets Start() accept the multicast destination.
  sender.EnableSenderAudio = sender.EnableSenderVideo = 0;
  sender.Start();
}

TEST(MediaSenderCamera, ShowsTheCameraAtTheSizeAsked) {
  MediaDevices devices({"Test camera"});
  TXJQ_MediaSender sender;
  sender.resize(352, 288);
  sender.show();
  ASSERT_EQ(sender.VideoDeviceCount(), 1);
  EXPECT_EQ(sender.GetVideoDeviceName(0), "Test camera");
  startPreview(sender, 0);
  // Frames arrive some time after Start(), so the first one has to be waited for.
  ASSERT_TRUE(waitUntil([&] { return !sender.CurrentFrame().isNull(); }));
  EXPECT_EQ(sender.CurrentFrame().size(), QSize(352, 288));
  const QImage shown = sender.grab().toImage();
  // Samples 2 pixels from the left edge at half of the 288 height, where an unpainted preview
  // would be black.
  EXPECT_NE(shown.pixelColor(2, 144), QColor(Qt::black));  // the first bar is white
  sender.Stop();
  // Stopping drops the last frame, so no stale picture remains.
  EXPECT_TRUE(sender.CurrentFrame().isNull());
}

TEST(MediaSenderCamera, ANetworkCameraListsNoCamera) {
  MediaDevices devices({"Test camera"});
  TXJQ_MediaSender sender;
  // Takes effect on the next count, without Prepare() or Start(), and can be taken back just as
  // directly.
  sender.SetParameter("use_http_webcam", "1");
  EXPECT_EQ(sender.VideoDeviceCount(), 0);
  sender.SetParameter("use_http_webcam", "0");
  EXPECT_EQ(sender.VideoDeviceCount(), 1);
}

TEST(MediaSenderCamera, WithoutCamerasTheMicrophoneRunsAlone) {
  testsupport::TestAlsa alsa;
  alsa.addMicrophone("testmic", "Test microphone", testsupport::sine(440, 3000, 16000));
  testsupport::TempFolder emptyDevices;
  // Built by hand instead of through MediaDevices: a camera system that searches an empty folder
  // finds no camera, whatever the machine has.
  platform::V4l2CameraSystem none(QString::fromStdString(emptyDevices.path()));
  platform::setCameraSystem(&none);
  {
    // The inner scope ends the sender while the camera system it may use is still set.
    TXJQ_MediaSender sender;
    EXPECT_EQ(sender.VideoDeviceCount(), 0);
    // The device page's final test with no camera chosen.
    sender.VideoDevice = -1;
    sender.SelectAudioDevice(0, 0);
    sender.SetSwitch(0, 1);
    // EnableVideo is not switched off here; the device number -1 alone must be enough for
    // Prepare() and Start() to do without a camera.
    sender.Prepare();
    sender.Start();
    EXPECT_TRUE(waitUntil([&] { return sender.GetAudioLevel(0) > 0; }, 1000));
    EXPECT_TRUE(sender.CurrentFrame().isNull());
  }
  // The setting is global and points to a local object, so it has to be cleared before that object
  // goes.
  platform::setCameraSystem(nullptr);
}

TEST(MediaSenderCamera, LooksRightOnScreen) {
  if (!testsupport::runsUnderXvfb()) return;
  MediaDevices devices({"Test camera"});
  QWidget window;
  window.setWindowTitle("Camera preview");
  window.resize(352, 288);
  // Owned by the window as its Qt child, hence no delete.
  auto* sender = new TXJQ_MediaSender(&window);
  sender->setObjectName("sender");
  sender->setGeometry(0, 0, 352, 288);
  startPreview(*sender, 0);
  // Without a first frame the screenshot could catch the preview still empty.
  ASSERT_TRUE(waitUntil([&] { return !sender->CurrentFrame().isNull(); }));
  EXPECT_EQ(testsupport::screenshotProblems(window, "mediasender-preview"), QStringList());
}

}  // namespace
