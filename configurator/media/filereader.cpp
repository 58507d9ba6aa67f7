/*
 * Plays one WAV file on a chosen speaker from a background thread. Open reads the whole file into
 * memory and opens the device in that file's own format, then Run hands the device to the thread,
 * which writes the samples once or in a loop. Release asks the thread to stop and waits for it, so
 * no playback outlives Stop or the control.
 */
#include "configurator/media/filereader.h"

#include <QStringList>

namespace configurator {

namespace {

// "0 k": the output and the speaker's position; -1 when the text is not that.
int speakerOf(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  bool outputOk = false, speakerOk = false;
  if (parts.size() != 2) return -1;
  parts[0].toInt(&outputOk);
  const int speaker = parts[1].toInt(&speakerOk);
  // The first number only has to parse. "0 2" gives 2, while "2", "0 x" and "0 -1" give -1.
  return outputOk && speakerOk && speaker >= 0 ? speaker : -1;
}

}  // namespace

TXJQ_FileReader::TXJQ_FileReader(QWidget* parent) : TXJQ_SpeakerControl(parent) {}

TXJQ_FileReader::~TXJQ_FileReader() { Release(); }

void TXJQ_FileReader::CheckParameter(const QString& name, const QString& value) {
  if (name == QLatin1String("speaker_idx") && speakerOf(value) < 0)
    Raise(QStringLiteral("No speaker \"%1\"").arg(value));
  if (name == QLatin1String("fr_loop") && value != QLatin1String("0") && value != QLatin1String("1"))
    Raise(QStringLiteral("fr_loop is 0 or 1, not \"%1\"").arg(value));
}

void TXJQ_FileReader::Open() {
  // With the sound gated no file or device is needed. Run then finds no pcm_ and starts no thread.
  if (!Switch(0)) return;
  const QString path = Parameter(QStringLiteral("fr_play"));
  if (path.isEmpty()) Raise(QStringLiteral("No sound file to play"));
  std::string error;
  std::optional<platform::WavSound> sound = platform::readWav(path, &error);
  if (!sound) Raise(QStringLiteral("%1: %2").arg(path, QString::fromStdString(error)));
  const QString index = Parameter(QStringLiteral("speaker_idx"));
  const platform::AudioDevice& device = speaker(index.isEmpty() ? 0 : speakerOf(index));
  pcm_ = platform::AlsaPcm::open(device.pcm, platform::AudioDirection::Playback, sound->format, &error);
  if (!pcm_) Raise(QStringLiteral("%1: %2").arg(device.name, QString::fromStdString(error)));
  sound_ = std::make_shared<const platform::WavSound>(std::move(*sound));
}

void TXJQ_FileReader::Run() {
  if (!pcm_) return;
  const bool loop = Parameter(QStringLiteral("fr_loop")) == QLatin1String("1");
  // The device moves into the thread, leaving pcm_ null, so another Start needs Open to fill it
  // again.
  player_ = std::jthread([pcm = std::move(pcm_), sound = sound_, loop](std::stop_token stop) {
    const auto stopped = [&] { return stop.stop_requested(); };
    do {
      if (!platform::playInterruptibly(*pcm, sound->samples, stopped)) return;
    } while (loop && !stopped());
    // Draining lets the queued tail be heard. After a stop request it is skipped, so Release does
    // not wait for it.
    if (!stopped()) pcm->drain();
  });
}

void TXJQ_FileReader::Release() {
  player_.request_stop();
  // Release also runs before any thread exists, and joining an empty jthread would throw.
  if (player_.joinable()) player_.join();
  player_ = std::jthread();
  pcm_.reset();
}

}  // namespace configurator
