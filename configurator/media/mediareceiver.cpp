/*
 * Receives sound over UDP and plays it. Open binds the socket and opens the speaker, each only if
 * its switch is on. Run wraps the speaker in a playback queue and connects the socket, after which
 * the event loop calls takeDatagrams for arriving packets.
 */
#include "configurator/media/mediareceiver.h"

#include "configurator/media/audiopacket.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace configurator {

using namespace std::chrono_literals;


TXJQ_MediaReceiver::TXJQ_MediaReceiver(QWidget* parent) : TXJQ_SpeakerControl(parent) {}

TXJQ_MediaReceiver::~TXJQ_MediaReceiver() { Release(); }

void TXJQ_MediaReceiver::Open() {
  if (Switch(1)) {
    const QHostAddress local(LocalAddressAudio.isEmpty() ? QStringLiteral("127.0.0.1") : LocalAddressAudio);
    socket_ = std::make_unique<QUdpSocket>();
    if (local.isNull() || !socket_->bind(local, static_cast<quint16>(LocalPortAudio), QAbstractSocket::DontShareAddress))
      Raise(QStringLiteral("%1:%2: %3").arg(LocalAddressAudio).arg(LocalPortAudio).arg(socket_->errorString()));
  }
  if (Switch(0)) {
    const platform::AudioDevice& device = speaker(0);
    std::string error;
    pcm_ = platform::AlsaPcm::open(device.pcm, platform::AudioDirection::Playback,
                                   {AudioPacket::kRate, Stereo == 1 ? 2u : 1u}, &error);
    if (!pcm_) Raise(QStringLiteral("%1: %2").arg(device.name, QString::fromStdString(error)));
  }
}

void TXJQ_MediaReceiver::Run() {
  // A short queue: the loopback is heard as it is spoken, not late.
  if (pcm_) playback_ = std::make_unique<platform::AudioPlayback>(std::move(pcm_), 200ms);
  if (socket_) connect(socket_.get(), &QUdpSocket::readyRead, this, &TXJQ_MediaReceiver::takeDatagrams);
}

void TXJQ_MediaReceiver::takeDatagrams() {
  // Reads until nothing is pending, because one readyRead can stand for several datagrams.
  while (socket_ && socket_->hasPendingDatagrams()) {
    // The extra byte lets an oversized datagram show as too long instead of being cut to the
    // permitted size.
    const QNetworkDatagram datagram = socket_->receiveDatagram(static_cast<qint64>(AudioPacket::kMaxSize) + 1);
    const std::optional<AudioPacket> packet = AudioPacket::decode(datagram.data());
    // Without a speaker the datagrams are still read and dropped, so they do not pile up in the
    // socket.
    if (!packet || !playback_) continue;
    playback_->play(platform::convertChannels(packet->samples, packet->channels, playback_->format().channels));
  }
}

// The speaker is in pcm_ until Run and in playback_ afterwards, so both are cleared.
void TXJQ_MediaReceiver::Release() {
  socket_.reset();
  playback_.reset();
  pcm_.reset();
}

}  // namespace configurator
