#pragma once

#include "configurator/media/mediacontrol.h"
#include "platform/audio.h"

#include <memory>

class QUdpSocket;

namespace configurator {

// The media receiver of the microphone loopback: takes the sender's datagrams
// on its local address and port (switch 1) and plays them on the first
// speaker (switch 0), in two channels with Stereo 1. A datagram that is not a
// sender's is dropped. EnableVideo and Language are only kept.
class TXJQ_MediaReceiver : public TXJQ_SpeakerControl {
  Q_OBJECT

 public:
  explicit TXJQ_MediaReceiver(QWidget* parent = nullptr);
  ~TXJQ_MediaReceiver() override;

  int LocalPortAudio = 0;
  QString LocalAddressAudio;
  int Stereo = 0;
  int EnableVideo = 1;
  int Language = 0;

 protected:
  void Open() override;
  void Run() override;
  void Release() override;

 private:
  void takeDatagrams();

  std::unique_ptr<QUdpSocket> socket_;
  std::unique_ptr<platform::AlsaPcm> pcm_;
  std::unique_ptr<platform::AudioPlayback> playback_;
};

}  // namespace configurator
