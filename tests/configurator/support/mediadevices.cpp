/*
 * Puts test sound devices and cameras in place for a test, and finds a free UDP port.
 */
#include "support/mediadevices.h"

#include <QUdpSocket>

namespace configuratortest {

MediaDevices::MediaDevices(const QStringList& cameraNames) : cameras(cameraNames) {
  alsa.addMicrophone("testmic", "Test microphone", testsupport::sine(440, 10000, 16000));
  alsa.addSpeaker("testspeaker", "Test speaker");
  platform::setCameraSystem(&cameras);
}

MediaDevices::~MediaDevices() { platform::setCameraSystem(nullptr); }

int freeUdpPort() {
  QUdpSocket socket;
  // Port 0 lets the system pick a free one.
  socket.bind(QHostAddress::LocalHost, 0);
  return socket.localPort();
}

}  // namespace configuratortest
