#pragma once

#include "platform/camera.h"
#include "support/testalsa.h"

#include <QStringList>

#include <cstdint>
#include <vector>

namespace configuratortest {

// The devices of a media test: the microphone "Test microphone" that gives a
// 440 Hz tone, the speaker "Test speaker" that records what is played, and
// test cameras with the given names in place of the machine's.
class MediaDevices {
 public:
  explicit MediaDevices(const QStringList& cameraNames = {});
  ~MediaDevices();

  std::vector<std::int16_t> played() const { return alsa.recorded("testspeaker"); }

  testsupport::TestAlsa alsa;
  platform::TestCameraSystem cameras;
};

// A UDP port of 127.0.0.1 that no one holds at the moment.
int freeUdpPort();

}  // namespace configuratortest
