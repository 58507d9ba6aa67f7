/*
 * Runs a real sender and receiver in one process as an audio loopback. The receiver is set up and
 * started first, so it already listens when the sender starts towards its port. The test then
 * waits for a level on the sender's side and measures the tone that the devices played.
 */
#include "configurator/media/mediareceiver.h"
#include "configurator/media/mediasender.h"
#include "support/mediadevices.h"
#include "support/mediaports.h"

#include <gtest/gtest.h>

namespace {

// The microphone test of the device windows on their fixed ports, call for
// call: the sender to 127.0.0.1:10300 and the receiver there.
TEST(MediaSequences, TheMicrophoneLoopbackOnTheFixedPorts) {
  // Declared first and so destroyed last, which keeps the lock until the sender, receiver and
  // devices are gone.
  const configuratortest::MediaPortsLock ports;
  configuratortest::MediaDevices devices;
  configurator::TXJQ_MediaReceiver receiver;
  receiver.Stop();
  for (int s = 0; s < 4; ++s) receiver.SetSwitch(s, 0);
  receiver.EnableVideo = 0;
  receiver.LocalPortAudio = 10300;
  receiver.LocalAddressAudio = "127.0.0.1";
  receiver.Stereo = 1;
  receiver.SetSwitch(0, 1);
  receiver.SetSwitch(1, 1);
  receiver.Language = 0;
  receiver.Prepare();
  receiver.Start();

  configurator::TXJQ_MediaSender sender;
  sender.Stop();
  for (int s = 0; s < 4; ++s) sender.SetSwitch(s, 0);
  sender.LocalPortAudio = 10100;
  sender.DestinationAddressAudio = "127.0.0.1";
  sender.LocalAddressAudio = "127.0.0.1";
  sender.Stereo = 0;
  sender.DestinationPortAudio = 10300;
  sender.SelectAudioDevice(0, 0);
  sender.EnableVideo = 0;
  sender.SetSwitch(0, 1);
  sender.SetSwitch(1, 1);
  sender.Prepare();
  sender.DestinationTTLAudio = sender.DestinationTTLVideo = 128;
  sender.EnableSenderAudio = 1;
  sender.EnableSenderVideo = 0;
  sender.Start();

  // Falls back to level 1 when level 0 is zero, so sound on either one ends the wait.
  const auto level = [&] { return sender.GetAudioLevel(0) != 0 ? sender.GetAudioLevel(0) : sender.GetAudioLevel(1); };
  EXPECT_TRUE(testsupport::waitUntil([&] { return level() > 0; }, 1000));
  // The condition is never true, so this waits its full 700 ms while sound is played.
  testsupport::waitUntil([] { return false; }, 700);
  sender.Stop();
  receiver.Stop();
  // The tolerance of 5 accepts 435 to 445.
  EXPECT_NEAR(testsupport::toneFrequency(devices.played(), 16000), 440, 5);
}

}  // namespace
