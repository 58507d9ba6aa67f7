/*
 * Shows a camera picture, measures the microphone level and sends the microphone's sound to a
 * receiver on the same machine. Open acquires the camera, microphone and socket, and Run starts
 * the camera and the capture. Captured blocks are queued to the control's own thread, where
 * onBlock updates the level and sends the packet. Camera frames go into frame_, which paintEvent
 * draws. Release undoes all of this and clears the picture and the level.
 */
#include "configurator/media/mediasender.h"

#include "configurator/media/audiopacket.h"
#include "configurator/media/cameradialog.h"

#include <QPainter>
#include <QUdpSocket>

#include <algorithm>

namespace configurator {

using namespace std::chrono_literals;

namespace {

bool onThisMachine(const QHostAddress& address) {
  // Only IPv4 loopback passes. An empty or unreadable destination has no IPv4 protocol and is
  // refused too, as is any IPv6 address.
  return address.protocol() == QAbstractSocket::IPv4Protocol && address.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8);
}

}  // namespace

TXJQ_MediaSender::TXJQ_MediaSender(QWidget* parent)
    : TXJQ_MediaControl(parent),
      audioDevices_(platform::audioDevices(platform::AudioDirection::Capture)),
      cameras_(platform::cameraSystem().names()) {}

TXJQ_MediaSender::~TXJQ_MediaSender() { Release(); }

QString TXJQ_MediaSender::GetAudioDeviceName(int index) const {
  if (index < 0 || index >= AudioDeviceCount()) Raise(QStringLiteral("No audio input device %1").arg(index));
  return audioDevices_[static_cast<std::size_t>(index)].name;
}

QString TXJQ_MediaSender::GetVideoDeviceName(int index) const {
  if (index < 0 || index >= VideoDeviceCount()) Raise(QStringLiteral("No video device %1").arg(index));
  return cameras_[index];
}

void TXJQ_MediaSender::SelectAudioDevice(int index, int device) {
  if (index != 0) Raise(QStringLiteral("No audio input %1").arg(index));
  if (device < 0 || device >= AudioDeviceCount()) Raise(QStringLiteral("No audio input device %1").arg(device));
  // Open reads this choice, so a capture already running keeps its device until the next Open.
  audioDevice_ = device;
}

int TXJQ_MediaSender::GetAudioLevel(int index) const {
  if (index != 0) return 0;
  return *std::max_element(peaks_.begin(), peaks_.end());
}

// Besides checking, this replaces the camera list at once, so later device indexes refer to the
// new list.
void TXJQ_MediaSender::CheckParameter(const QString& name, const QString& value) {
  // A network camera needs an address that no one gives here.
  if (name == QLatin1String("use_http_webcam"))
    cameras_ = value == QLatin1String("1") ? QStringList() : platform::cameraSystem().names();
}

void TXJQ_MediaSender::ConfigureVideoDevice() {
  if (VideoDevice < 0 || VideoDevice >= VideoDeviceCount()) Raise(QStringLiteral("No video device %1").arg(VideoDevice));
  std::unique_ptr<platform::CameraControls> controls = platform::cameraSystem().openControls(VideoDevice);
  if (!controls) Raise(QStringLiteral("The settings of %1 cannot be read").arg(cameras_[VideoDevice]));
  // The dialog holds a reference to the controls. Being declared after them, it is destroyed
  // before them.
  TCameraSettingsDialog dialog(*controls, cameras_[VideoDevice], window());
  dialog.exec();
}

void TXJQ_MediaSender::Open() {
  // A negative VideoDevice means no camera and is no error here, unlike in ConfigureVideoDevice.
  if (EnableVideo != 0 && VideoDevice >= 0) {
    if (VideoDevice >= VideoDeviceCount()) Raise(QStringLiteral("No video device %1").arg(VideoDevice));
    QString error;
    camera_ = platform::cameraSystem().openStream(VideoDevice, QSize(CameraWidth, CameraHeight),
                                                  CameraFPS > 0 ? CameraFPS : 15, &error);
    if (!camera_) Raise(QStringLiteral("%1: %2").arg(cameras_[VideoDevice], error));
  }
  if (Switch(0)) {
    // The choice starts at 0 without a check, so this catches a machine that has no input at all.
    if (audioDevice_ >= AudioDeviceCount()) Raise(QStringLiteral("No audio input device"));
    const platform::AudioDevice& device = audioDevices_[static_cast<std::size_t>(audioDevice_)];
    std::string error;
    // One channel whatever Stereo says, matching the channel count that onBlock writes in the
    // packet.
    pcm_ = platform::AlsaPcm::open(device.pcm, platform::AudioDirection::Capture, {AudioPacket::kRate, 1}, &error);
    if (!pcm_) Raise(QStringLiteral("%1: %2").arg(device.name, QString::fromStdString(error)));
  }
  if (Switch(1)) {
    const QHostAddress destination(DestinationAddressAudio);
    // The camera tests stream to a multicast group with sending off: that is
    // prepared, but no socket is opened, and Start refuses to send there.
    refusedDestination_ = !onThisMachine(destination);
    // Nothing is raised, and the ports and local address go unchecked, because no socket will use
    // them.
    if (refusedDestination_) return;
    if (DestinationPortAudio < 1 || DestinationPortAudio > 65535)
      Raise(QStringLiteral("No destination port %1").arg(DestinationPortAudio));
    const QHostAddress local(LocalAddressAudio.isEmpty() ? QStringLiteral("127.0.0.1") : LocalAddressAudio);
    socket_ = std::make_unique<QUdpSocket>();
    if (local.isNull() || !socket_->bind(local, static_cast<quint16>(LocalPortAudio), QAbstractSocket::DontShareAddress))
      Raise(QStringLiteral("%1:%2: %3").arg(LocalAddressAudio).arg(LocalPortAudio).arg(socket_->errorString()));
    target_ = destination;
    targetPort_ = static_cast<quint16>(DestinationPortAudio);
  }
}

void TXJQ_MediaSender::Run() {
  // This comes before the camera and capture start. If EnableSenderAudio is set only after Start,
  // onBlock still finds no socket and sends nothing.
  if (refusedDestination_ && EnableSenderAudio == 1)
    Raise(QStringLiteral("The destination %1 is not on this machine").arg(DestinationAddressAudio));
  if (camera_) {
    connect(camera_.get(), &platform::CameraStream::frameReady, this, [this] {
      if (!camera_) return;
      frame_ = camera_->takeFrame();
      update();
    });
    // Started after the connection is made, so the first frame's signal has a listener.
    camera_->start();
  }
  if (pcm_) {
    capture_ = std::make_unique<platform::AudioCapture>(std::move(pcm_), 20ms, [this](std::vector<std::int16_t> block) {
      // The queued call brings the block to this object's thread, so the level, the sequence
      // number and the socket are not touched by the capture's callback. The block is moved into
      // the call, which owns it until onBlock has run.
      QMetaObject::invokeMethod(this, [this, block = std::move(block)] { onBlock(block); }, Qt::QueuedConnection);
    });
  }
}

void TXJQ_MediaSender::onBlock(const std::vector<std::int16_t>& block) {
  if (!capture_) return;  // a block still on its way when the capture stopped
  int peak = 0;
  // Widening to int comes first because -32768 has no positive 16-bit counterpart. Its magnitude
  // 32768 is then capped at 32767, the top of the promised range.
  for (std::int16_t s : block) peak = std::max(peak, std::min(std::abs(static_cast<int>(s)), 32767));
  peaks_[nextPeak_] = peak;
  // Ten slots of 20 ms make the 200 ms window: after slot 9 comes slot 0, overwriting the oldest
  // peak.
  nextPeak_ = (nextPeak_ + 1) % peaks_.size();
  // The switch and EnableSenderAudio are read for each block, so turning either off silences the
  // sending without a Stop.
  if (socket_ && Switch(1) && EnableSenderAudio == 1) {
    // The number advances only for packets sent and carries on across Stop and Start. A 20 ms
    // block at 16 kHz holds 320 samples.
    AudioPacket packet{sequence_++, 1, block};
    socket_->writeDatagram(packet.encode(), target_, targetPort_);
  }
}

void TXJQ_MediaSender::Release() {
  // The capture goes first. Blocks already queued then find capture_ null in onBlock and are
  // dropped.
  capture_.reset();
  pcm_.reset();
  socket_.reset();
  refusedDestination_ = false;
  camera_.reset();
  // A null picture makes paintEvent leave the window black.
  frame_ = QImage();
  peaks_.fill(0);
}

void TXJQ_MediaSender::paintEvent(QPaintEvent* event) {
  // The base class fills the window black, which gives the bars beside a picture of another shape.
  TXJQ_MediaControl::paintEvent(event);
  if (frame_.isNull()) return;
  QPainter painter(this);
  // A 352 by 288 frame in a 704 by 600 window becomes 704 by 576, drawn 12 pixels from the top.
  const QSize shown = frame_.size().scaled(size(), Qt::KeepAspectRatio);
  painter.drawImage(QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown), frame_);
}

}  // namespace configurator
