#pragma once

#include "configurator/media/mediacontrol.h"
#include "platform/audio.h"
#include "platform/camera.h"

#include <QHostAddress>
#include <QImage>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class QUdpSocket;

namespace configurator {

// The media sender of the device tests: shows the chosen camera in its own
// window (EnableVideo on, VideoDevice a camera) and captures the chosen
// microphone at 16 kHz, one channel (switch 0), keeping its level; with switch
// 1 on and EnableSenderAudio 1 it sends the sound in 20 ms datagrams from the
// local address and port to the destination. It never sends beyond this
// machine: Start refuses to send to a destination outside 127.0.0.0/8. No
// video is sent; the video addresses, BitRate, KeyFrameInterval, the TTLs and
// "vc_codec" are only kept. "use_http_webcam" "1" lists no camera.
class TXJQ_MediaSender : public TXJQ_MediaControl {
  Q_OBJECT

 public:
  explicit TXJQ_MediaSender(QWidget* parent = nullptr);
  ~TXJQ_MediaSender() override;

  int LocalPortAudio = 0;
  int LocalPortVideo = 0;
  QString LocalAddressAudio;
  QString DestinationAddressAudio;
  QString DestinationAddressVideo;
  int DestinationPortAudio = 0;
  int DestinationPortVideo = 0;
  int DestinationTTLAudio = 0;
  int DestinationTTLVideo = 0;
  int Stereo = 0;
  int EnableVideo = 1;
  int EnableSenderAudio = 0;
  int EnableSenderVideo = 0;
  int CameraFPS = 15;
  int CameraWidth = 352;
  int CameraHeight = 288;
  int BitRate = 0;
  int KeyFrameInterval = 0;
  int VideoDevice = 0;

  int AudioDeviceCount() const { return static_cast<int>(audioDevices_.size()); }
  int VideoDeviceCount() const { return static_cast<int>(cameras_.size()); }
  QString GetAudioDeviceName(int index) const;
  QString GetVideoDeviceName(int index) const;
  // The sender has one audio input, index 0.
  void SelectAudioDevice(int index, int device);
  // The loudest sample of the last 200 ms, 0..32767; 0 for an input it does
  // not have.
  int GetAudioLevel(int index) const;
  // The chosen camera's own settings, in a dialog that changes them at once.
  void ConfigureVideoDevice();

  // The camera picture shown; null without one.
  QImage CurrentFrame() const { return frame_; }

 protected:
  void Open() override;
  void Run() override;
  void Release() override;
  void CheckParameter(const QString& name, const QString& value) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void onBlock(const std::vector<std::int16_t>& block);

  std::vector<platform::AudioDevice> audioDevices_;
  QStringList cameras_;
  int audioDevice_ = 0;
  std::unique_ptr<platform::AlsaPcm> pcm_;
  std::unique_ptr<platform::AudioCapture> capture_;
  std::unique_ptr<QUdpSocket> socket_;
  QHostAddress target_;
  quint16 targetPort_ = 0;
  bool refusedDestination_ = false;
  std::uint32_t sequence_ = 0;
  std::unique_ptr<platform::CameraStream> camera_;
  QImage frame_;
  std::array<int, 10> peaks_{};  // one per 20 ms block
  std::size_t nextPeak_ = 0;
};

}  // namespace configurator
